#include "tests/support/Sandbox.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <utility>

namespace wendaro::testing {
namespace {

namespace fs = std::filesystem;

// Strictly inside: /tmp itself is what the tmpfs replaces.
bool isInside(const fs::path& path, const fs::path& folder) {
  auto [end, rest] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return end == folder.end() && rest != path.end();
}

}  // namespace

const fs::path& sourceFolder() {
  static const auto& folder = *new fs::path(WENDARO_SOURCE_DIR);
  return folder;
}

const fs::path& buildFolder() {
  static const auto& folder = *new fs::path(WENDARO_BUILD_DIR);
  return folder;
}

std::vector<std::string> privateTmpArguments(const std::vector<fs::path>& reachable) {
  const fs::path tmp = "/tmp";
  // (where it is shown inside, what it is outside)
  std::vector<std::pair<fs::path, fs::path>> binds;
  for (const auto& folder : reachable) {
    std::error_code error;
    const fs::path real = fs::canonical(folder, error);
    if (error) continue;  // nothing there to keep
    // Given through a link under /tmp, the link is gone inside; a link
    // elsewhere leads into /tmp, into the tmpfs: both paths must show it.
    fs::path given = fs::absolute(folder).lexically_normal();
    if (!given.has_filename()) given = given.parent_path();  // a trailing slash
    for (const fs::path& shown : {given, real}) {
      if (isInside(shown, tmp)) binds.emplace_back(shown, real);
    }
  }
  // Outer folders first: a folder inside one bound already shows.
  std::sort(binds.begin(), binds.end());
  std::vector<std::string> arguments{"--tmpfs", tmp.string()};
  std::vector<fs::path> bound;
  for (const auto& [shown, real] : binds) {
    const bool shows = std::any_of(bound.begin(), bound.end(),
                                   [&](const fs::path& outer) { return shown == outer || isInside(shown, outer); });
    if (shows) continue;
    arguments.insert(arguments.end(), {"--bind", real.string(), shown.string()});
    bound.push_back(shown);
  }
  return arguments;
}

bool rerunCaseInSandbox(const char* variable, const std::vector<std::string>& sandbox) {
  if (std::getenv(variable)) return false;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
  std::vector<std::string> arguments{"bwrap"};
  arguments.insert(arguments.end(), sandbox.begin(), sandbox.end());
  arguments.insert(arguments.end(), {"--setenv", variable, "1", self, filter});
  std::vector<const char*> argv;
  for (const auto& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  GError* error = nullptr;
  GSubprocess* inner = g_subprocess_newv(argv.data(), G_SUBPROCESS_FLAGS_NONE, &error);
  if (!inner) {
    ADD_FAILURE() << "bwrap: " << error->message;
    g_error_free(error);
    return true;
  }
  g_subprocess_wait(inner, nullptr, nullptr);
  EXPECT_TRUE(g_subprocess_get_if_exited(inner) && g_subprocess_get_exit_status(inner) == 0)
      << "the case failed in its sandbox (its output above)";
  g_object_unref(inner);
  return true;
}

}  // namespace wendaro::testing
