// An update check writes only inside its private copy. A fake `swift` that
// writes through every path it finds (links followed, dangling ones created)
// must leave every regular file reachable from the tracked folder exactly as
// it was, for tracked folders with links of every kind, through the update
// service and through `package-tool check`. Links that stay inside keep
// working in the copy; links to what cannot be copied are left out with one
// warn line.

#include <gtest/gtest.h>
#include <glib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "app/Updates/PackageUpdateService.h"
#include "tests/Basalt/Foundation/LogCapture.h"
#include "tests/app/Updates/FakeSwiftFixture.h"

namespace wendaro {
namespace {

namespace fs = std::filesystem;
using testing::json;
using testing::resolvedV1;

// Every regular file reachable from `start`, links followed (each folder
// once), by its real path, with the SHA-256 of its content.
std::map<std::string, std::string> reachableFileHashes(const fs::path& start) {
  std::map<std::string, std::string> hashes;
  std::set<std::pair<dev_t, ino_t>> seen;
  std::function<void(const fs::path&)> visit = [&](const fs::path& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return;
    if (S_ISREG(info.st_mode)) {
      const std::string content = testing::fileText(path);
      gchar* hash = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(content.data()),
                                                content.size());
      hashes[fs::canonical(path).string()] = hash;
      g_free(hash);
      return;
    }
    if (!S_ISDIR(info.st_mode) || !seen.insert({info.st_dev, info.st_ino}).second) return;
    for (const auto& entry : fs::directory_iterator(path)) visit(entry.path());
  };
  visit(start);
  return hashes;
}

struct CopyCase {
  std::string name;
  // Builds the case's links around the package folder (outside things go
  // into `outside`) and answers the path to track.
  std::function<fs::path(const fs::path& package, const fs::path& outside)> setUp;
  // Top-level entries of the copy and what they are there ("link", "file",
  // "dir"; "absent" for one left out).
  std::map<std::string, std::string> copyEntries;
  // The entry left out of the copy with a warn line, if any.
  std::string leftOut;
};

const std::vector<CopyCase>& copyCases() {
  static const std::vector<CopyCase> cases{
      {"linked folder",
       [](const fs::path& package, const fs::path& outside) {
         fs::create_symlink(package, outside / "tracked");
         return outside / "tracked";
       },
       {{"Package.swift", "file"}},
       ""},
      {"linked Package.resolved",
       [](const fs::path& package, const fs::path& outside) {
         fs::rename(package / "Package.resolved", outside / "Package.resolved");
         fs::create_symlink(outside / "Package.resolved", package / "Package.resolved");
         return package;
       },
       {{"Package.resolved", "file"}},
       ""},
      {"relative link outside",
       [](const fs::path& package, const fs::path& outside) {
         testing::writeText(outside / "Shared.swift", "let shared = 1\n");
         fs::create_symlink(fs::relative(outside / "Shared.swift", package), package / "Shared.swift");
         return package;
       },
       {{"Shared.swift", "file"}},
       ""},
      {"linked .build",
       [](const fs::path& package, const fs::path& outside) {
         fs::create_directories(outside / "build" / "debug");
         testing::writeText(outside / "build" / "debug" / "App.o", "object");
         fs::create_symlink(outside / "build", package / ".build");
         return package;
       },
       {{".build", "dir"}},
       ""},
      {"relative link inside",
       [](const fs::path& package, const fs::path&) {
         fs::create_directories(package / "Sources" / "Lib");
         testing::writeText(package / "Sources" / "Lib" / "Lib.swift", "let x = 1\n");
         fs::create_symlink("Lib", package / "Sources" / "Alias");
         fs::create_symlink("Sources/Lib/Lib.swift", package / "main.swift");
         fs::create_symlink("Sources/Alias/../Lib/Lib.swift", package / "through-link");
         return package;
       },
       {{"main.swift", "link"}, {"through-link", "link"}, {"Sources", "dir"}},
       ""},
      {"a loop inside",
       [](const fs::path& package, const fs::path&) {
         fs::create_symlink(".", package / "loop");
         fs::create_symlink("b", package / "a");
         fs::create_symlink("a", package / "b");
         fs::create_directories(package / "sub");
         fs::create_symlink("..", package / "sub" / "up");
         return package;
       },
       {{"loop", "link"}, {"a", "link"}, {"b", "link"}, {"sub", "dir"}},
       ""},
      {"link to a device",
       [](const fs::path& package, const fs::path&) {
         fs::create_symlink("/dev/null", package / "null");
         return package;
       },
       {{"null", "absent"}},
       "null"},
      {"dangling link outside",
       [](const fs::path& package, const fs::path& outside) {
         fs::create_symlink(outside / "ghost", package / "ghost");
         return package;
       },
       {{"ghost", "absent"}},
       "ghost"},
      {"absolute link inside",
       [](const fs::path& package, const fs::path&) {
         fs::create_symlink(package / "Package.swift", package / "manifest");
         return package;
       },
       {{"manifest", "link"}},
       ""},
  };
  return cases;
}

class UpdateCheckCopyTest : public testing::FakeSwiftTest {
 protected:
  // The package of a case: its `swift` writes through everything and then
  // resolves to newer pins.
  fs::path makeCase(const CopyCase& c, fs::path& outside) {
    auto package = makePackage(c.name, {{"write_through", true}, {"resolved", resolvedV1({{"a", "2"}})}},
                               resolvedV1({{"a", "1"}}));
    outside = root_ / "outside" / c.name;
    fs::create_directories(outside);
    testing::writeText(outside / "unrelated", "u");
    return c.setUp(package, outside);
  }

  // What the last run of the fake saw in its working folder.
  void expectCopyEntries(const CopyCase& c) {
    auto logged = runs();
    ASSERT_FALSE(logged.empty());
    const json& entries = logged.back()["entries"];
    for (const auto& [name, type] : c.copyEntries) {
      if (type == "absent") {
        EXPECT_FALSE(entries.contains(name)) << name;
      } else {
        EXPECT_EQ(entries.value(name, "absent"), type) << name;
      }
    }
  }

  // Runs one check of the case's tracked folder through the update service
  // and compares.
  void checkThroughTheService(const CopyCase& c) {
    fs::path outside;
    const fs::path tracked = makeCase(c, outside);
    const auto before = reachableFileHashes(tracked);
    const auto outsideBefore = reachableFileHashes(outside);
    basalt::testing::LogCapture log;

    auto service = std::make_shared<PackageUpdateService>();
    service->addPackages({folderURL(tracked)});
    auto package = service->trackedPackages().at(0);
    ASSERT_TRUE(testing::spinMainLoopUntil([&] { return !package->isLoading(); }));
    EXPECT_EQ(package->state().kind(), LocalPackageInfo::State::Case::updatesAvailable) << package->state().description();

    EXPECT_EQ(reachableFileHashes(tracked), before);
    EXPECT_EQ(reachableFileHashes(outside), outsideBefore);
    expectCopyEntries(c);
    std::vector<std::string> warnings;
    for (const auto& line : log.lines()) {
      if (line.starts_with("WARN:")) warnings.push_back(line + "\n");
    }
    expectLeftOut(c, tracked, warnings);
  }

  // The same through `package-tool check`, which logs on standard error.
  void checkThroughThePackageTool(const CopyCase& c) {
    fs::path outside;
    const fs::path tracked = makeCase(c, outside);
    const auto before = reachableFileHashes(tracked);
    const auto outsideBefore = reachableFileHashes(outside);

    const fs::path out = root_ / "tool-out", err = root_ / "tool-err";
    const std::string command = "LOGLEVEL=warn " + std::string(PACKAGE_TOOL) + " check '" + tracked.string() + "' >'" +
                                out.string() + "' 2>'" + err.string() + "'";
    const int raw = std::system(command.c_str());
    const std::string errors = testing::fileText(err);
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << errors;
    EXPECT_EQ(json::parse(testing::fileText(out))["state"], "updatesAvailable");

    EXPECT_EQ(reachableFileHashes(tracked), before);
    EXPECT_EQ(reachableFileHashes(outside), outsideBefore);
    expectCopyEntries(c);
    std::vector<std::string> warnings;
    for (std::size_t at = errors.find("WARN:"); at != std::string::npos; at = errors.find("WARN:", at + 1)) {
      warnings.push_back(errors.substr(at, errors.find('\n', at) + 1 - at));
    }
    expectLeftOut(c, tracked, warnings);
  }

  // One warn line naming the entry left out, or none.
  static void expectLeftOut(const CopyCase& c, const fs::path& tracked, const std::vector<std::string>& warnings) {
    if (c.leftOut.empty()) {
      EXPECT_TRUE(warnings.empty()) << warnings[0];
      return;
    }
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find((tracked / c.leftOut).string() + " "), std::string::npos) << warnings[0];
  }
};

TEST_F(UpdateCheckCopyTest, TheUpdateServiceWritesNothingOutsideItsCopy) {
  for (const auto& c : copyCases()) {
    SCOPED_TRACE(c.name);
    checkThroughTheService(c);
  }
}

TEST_F(UpdateCheckCopyTest, PackageToolCheckWritesNothingOutsideItsCopy) {
  for (const auto& c : copyCases()) {
    SCOPED_TRACE(c.name);
    checkThroughThePackageTool(c);
  }
}

}  // namespace
}  // namespace wendaro
