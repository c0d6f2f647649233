// Proves the sandboxes of the tests that run programs with a /tmp of their
// own: what they need stays reachable wherever the clone and the build lie,
// and the rest of /tmp stays out.

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/Sandbox.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using wendaro::testing::privateTmpArguments;

namespace {

// Which of the paths a program in the sandbox cannot see, one a line; the
// sandbox's own failure as such a line too.
std::string missingInSandbox(const std::vector<std::string>& sandbox, const std::vector<fs::path>& paths) {
  std::vector<std::string> argv{"bwrap", "--dev-bind", "/", "/"};
  argv.insert(argv.end(), sandbox.begin(), sandbox.end());
  argv.insert(argv.end(), {"/bin/sh", "-c", "for f; do [ -e \"$f\" ] || echo \"$f\"; done", "sh"});
  for (const auto& path : paths) argv.push_back(path.string());
  std::vector<char*> args;
  for (auto& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  GError* error = nullptr;
  std::string missing;
  if (!g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, &err, &status, &error)) {
    missing = std::string("bwrap: ") + error->message + "\n";
    g_error_free(error);
  } else if (!g_spawn_check_wait_status(status, nullptr)) {
    missing = std::string("the sandbox failed: ") + err + "\n";
  } else {
    missing = out;
  }
  g_free(out);
  g_free(err);
  return missing;
}

TEST(Sandbox, TheCheckoutAndTheBuildAreReachableInside) {
  const fs::path self = fs::read_symlink("/proc/self/exe");
  EXPECT_EQ(missingInSandbox(privateTmpArguments(), {wendaro::testing::sourceFolder() / "CMakeLists.txt",
                                                     wendaro::testing::buildFolder() / "CMakeCache.txt", self}),
            "");
}

// A clone and builds under /tmp, in a folder only its owner can enter: the
// folders given are reachable, by their own paths and through links, and
// nothing else of /tmp is.
TEST(Sandbox, FoldersUnderTmpAreBoundBackAndNothingElse) {
  char pattern[] = "/tmp/wendaro-sandbox-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path root = pattern;
  fs::create_directories(root / "clone" / "build");
  fs::create_directories(root / "elsewhere" / "build");
  fs::create_directories(root / "hidden");
  fs::create_directory_symlink(root / "elsewhere", root / "link");
  for (const char* file : {"clone/file", "clone/build/file", "elsewhere/build/file", "hidden/file"}) {
    std::ofstream(root / file) << file;
  }
  struct Case {
    const char* name;
    std::vector<fs::path> reachable;
    std::vector<fs::path> shown;
  };
  const Case cases[] = {
      {"a build inside its clone", {root / "clone", root / "clone" / "build"}, {root / "clone/file", root / "clone/build/file"}},
      {"a build beside its clone", {root / "clone", root / "elsewhere/build"}, {root / "clone/file", root / "elsewhere/build/file"}},
      {"a build given through a link", {root / "link" / "build"}, {root / "link/build/file", root / "elsewhere/build/file"}},
      {"a folder given with a trailing slash", {root / "clone/"}, {root / "clone/build/file"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto paths = c.shown;
    paths.push_back(root / "hidden" / "file");
    EXPECT_EQ(missingInSandbox(privateTmpArguments(c.reachable), paths), (root / "hidden" / "file").string() + "\n");
  }
  fs::remove_all(root);
}

}  // namespace
