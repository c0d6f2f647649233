// The real application in a child process, quit by a termination signal:
// the quit path writes the repository record that was still waiting for its
// delayed save, and the process exits with status 0; a signal that comes
// while a catalog of 16,000 sections loads ends it as well.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <variant>

#include "Platform/AppKit/NSApplication.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/UserDefaults.h"
#include "app/Data/CatalogService.h"
#include "app/Data/RepositoryInfoCache.h"
#include "app/Data/RepositoryInfoService.h"
#include "app/Shell/ApplicationMain.h"
#include "tests/app/Shell/LargeCatalog.h"
#include "tests/support/HttpFixtures.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace std::chrono_literals;

// Once the application runs: a new record (its save waits two seconds),
// then SIGTERM at once.
gboolean recordThenTerminate(gpointer) {
  if (!appkit::NSApplication::shared()->isRunning()) return G_SOURCE_CONTINUE;
  auto url = foundation::URL::withString("https://github.com/orvane/quit-path-test.git");
  wendaro::RepositoryInfoService::shared()->info(*url);
  std::printf("save pending: %s\n", wendaro::RepositoryInfoService::shared()->workItem() ? "yes" : "no");
  std::raise(SIGTERM);
  return G_SOURCE_REMOVE;
}

TEST_CHILD(applicationQuitOnSIGTERM) {
  if (!wendaro::testing::usePrivateDisplay()) {
    std::printf("no display\n");
    return;
  }
  g_timeout_add(20, recordThenTerminate, nullptr);
  std::string program = "wendaro";
  char* argv[] = {program.data(), nullptr};
  int status = wendaro::applicationMain(1, argv);
  auto cache = foundation::FileManager::default_().cachesFolderURL().appendingPathComponent("repositories.cache");
  // Read as the program reads it: the file may be compressed.
  bool holds = false;
  for (const auto& record : wendaro::readRepositoryInfoCache(cache)) {
    holds = holds || record.url.absoluteString().find("quit-path-test") != std::string::npos;
  }
  std::printf("status %d, cache %s\n", status, holds ? "holds the record" : "lacks the record");
}

TEST(QuitPathTest, SIGTERMWritesThePendingSaveAndExitsWithZero) {
  auto result = wendaro::testing::runTestChild("applicationQuitOnSIGTERM", {}, 60s);
  EXPECT_EQ(result.signal, 0) << result.err;
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "save pending: yes\nstatus 0, cache holds the record\n") << result.err;
}

// The cached catalog is one of 16,000 sections (kept, since a catalog
// address is set; nothing answers there). SIGTERM comes as soon as its
// sections are there, while the sidebar and the first page still have to
// be made.
TEST_CHILD(applicationQuitWhileALargeCatalogLoads) {
  if (!wendaro::testing::usePrivateDisplay()) {
    std::printf("no display\n");
    return;
  }
  const auto caches = foundation::FileManager::default_().cachesFolderURL();
  std::filesystem::create_directories(caches.path());
  std::ofstream(caches.appendingPathComponent("Sections.json").path(), std::ios::binary)
      << wendaro::testing::largeCatalogDocument(16'000);
  foundation::UserDefaults::standard()->set(
      foundation::AnyValue("http://127.0.0.1:" + std::to_string(wendaro::testing::closedPort()) + "/catalog.json"),
      "CatalogInfoURL");
  static auto handle = wendaro::CatalogService::shared()->onChange([](const std::monostate&) {
    static bool raised = false;
    if (raised || wendaro::CatalogService::shared()->sections().size() < 16'000) return;
    raised = true;
    std::printf("loading\n");
    std::fflush(stdout);
    std::raise(SIGTERM);
  });
  std::string program = "wendaro";
  char* argv[] = {program.data(), nullptr};
  int status = wendaro::applicationMain(1, argv);
  std::printf("status %d\n", status);
}

// The program ends, not a minute later when the load is done: through the
// main thread's quit path when the load is over in time, else without it
// (a busy machine), 2 seconds after the signal.
TEST(QuitPathTest, SIGTERMWhileALargeCatalogLoadsEndsTheProgram) {
  auto result = wendaro::testing::runTestChild("applicationQuitWhileALargeCatalogLoads", {}, 20s);
  ASSERT_FALSE(result.timedOut) << "the signal was not honoured";
  EXPECT_EQ(result.signal, 0) << result.err;
  if (result.exitCode == 0) {
    EXPECT_EQ(result.out, "loading\nstatus 0\n") << result.err;
  } else {
    EXPECT_EQ(result.exitCode, 128 + SIGTERM) << result.err;
    EXPECT_EQ(result.out, "loading\n");
    EXPECT_NE(result.err.find("quitting on signal 15 without the main thread"), std::string::npos) << result.err;
  }
}

}  // namespace
