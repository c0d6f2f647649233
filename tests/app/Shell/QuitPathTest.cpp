// The real application in a child process, quit by a termination signal:
// the quit path writes the repository record that was still waiting for its
// delayed save, and the process exits with status 0.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>

#include "Platform/AppKit/NSApplication.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/URL.h"
#include "app/Data/RepositoryInfoService.h"
#include "app/Shell/ApplicationMain.h"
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
  std::string written = wendaro::testing::readFile(cache.path());
  std::printf("status %d, cache %s\n", status,
              written.find("quit-path-test") != std::string::npos ? "holds the record" : "lacks the record");
}

TEST(QuitPathTest, SIGTERMWritesThePendingSaveAndExitsWithZero) {
  auto result = wendaro::testing::runTestChild("applicationQuitOnSIGTERM", {}, 60s);
  EXPECT_EQ(result.signal, 0) << result.err;
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "save pending: yes\nstatus 0, cache holds the record\n") << result.err;
}

}  // namespace
