/*
 * Drives a ReadmeStore through a RepositoryInfoService on the main loop, with the README host
 * redirected to a local fixture server and the other two stores replaced by recording ones. Adding
 * a listener or refreshing starts a fetch that first waits, so a test can look at runningFetches()
 * before a request goes out. It then spins the main loop until the fetch has ended and checks the
 * record, the server's hits and the logged lines.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/Data/ReadmeStore.h"
#include "app/Data/RepositoryInfoService.h"
#include "tests/app/Data/DataTestSupport.h"
#include "tests/Basalt/Foundation/RecordingLogger.h"
#include "tests/app/Data/ServiceTestSupport.h"
#include "tests/support/HttpFixtures.h"
#include "tests/support/TestSupport.h"

namespace wendaro {
namespace {

using foundation::URL;
using testing::FixtureReply;
using testing::HttpFixtureServer;
using testing::RecordingLogger;
using Mode = RepositoryInfoService::RefreshMode;

using testing::url;

class ReadmeStoreTest : public ::testing::Test {
 protected:
  // Members are destroyed in reverse order: the service goes first, then the redirection, the
  // server and last the logger, so nothing the service still does outlives what it relies on.
  RecordingLogger::Installed logger;
  HttpFixtureServer server;
  std::unique_ptr<HttpFixtureServer::HostRedirection> rawFiles = server.redirectHost("raw.githubusercontent.com");
  testing::RecordingStores others;
  // The factories run with the service already owned by a shared_ptr, since shared_from_this()
  // would throw otherwise. The other two capture stores out of `others`, which must therefore be
  // declared above.
  std::shared_ptr<RepositoryInfoService> service = RepositoryInfoService::make({
      .infoStore = [store = others.info](RepositoryInfoService&) { return store; },
      .readmeStore = [](RepositoryInfoService& s) { return ReadmeStore::make(s.shared_from_this()); },
      .gitHubStore = [store = others.gitHub](RepositoryInfoService&) { return store; },
  });

  // The reference cast throws std::bad_cast if the service holds another kind of store, so a wrong
  // set-up fails at once.
  ReadmeStore& store() { return dynamic_cast<ReadmeStore&>(service->readmeStore()); }

  // The store's lines: "message value…".
  std::vector<std::string> storeLines() {
    // take() hands over the lines since the last call, so lines of other origin are dropped here
    // for good.
    std::vector<std::string> texts;
    for (const auto& line : logger.take()) {
      if (line.message.rfind("ReadmeStore:", 0) != 0) continue;
      std::string text = line.message;
      for (const auto& value : line.values) text += " " + value;
      texts.push_back(text);
    }
    return texts;
  }
};

TEST_F(ReadmeStoreTest, TwoRefreshesWithinTheDelayFetchOnce) {
  const URL repo = url("https://github.com/o/widgets.git");
  server.route("/o/widgets/master/README.md",
               FixtureReply::text("![b](https://img.shields.io/badge/ci-ok-green.svg) ![s](https://h.test/s.png)"));
  std::vector<RepositoryInfo> heard;
  auto handle = service->addListener(repo, false, [&](const RepositoryInfo& record) { heard.push_back(record); });
  // Within the half second the fetch waits, a refresh of the same repository
  // (in another spelling of its URL) finds it running.
  service->refresh(url("https://github.com/O/Widgets"), Mode::none);
  // The listener started the fetch and the refresh joined it: "O/Widgets" and "o/widgets.git"
  // count as one repository.
  EXPECT_EQ(store().runningFetches().size(), 1u);
  EXPECT_EQ(server.requests().size(), 0u);

  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return !heard.empty(); }));
  ASSERT_TRUE(heard.back().readmeInfo);
  EXPECT_EQ(heard.back().readmeInfo->value.badges, std::vector<std::string>{"ci-ok-green"});
  EXPECT_EQ(heard.back().readmeInfo->value.images, std::vector<URL>{url("https://h.test/s.png")});
  EXPECT_TRUE(store().runningFetches().empty());
  EXPECT_EQ(server.hitCount("/o/widgets/master/README.md"), 1u);
  // The logged URL has the listener's spelling, because that call started the fetch.
  EXPECT_EQ(storeLines(), (std::vector<std::string>{"ReadmeStore: fetch readme for: https://github.com/o/widgets.git",
                                                    "ReadmeStore: finished readme fetch"}));
  service->removeListener(handle);
}

// No route is set up for this repository, so its README cannot be found.
TEST_F(ReadmeStoreTest, AFailedFetchLeavesThePartAndTheStoreIdle) {
  const URL repo = url("https://github.com/o/empty");
  service->addListener(repo, false, [](const RepositoryInfo&) {});
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return store().runningFetches().empty(); }));
  EXPECT_FALSE(service->info(repo).readmeInfo);
  EXPECT_EQ(storeLines(), (std::vector<std::string>{"ReadmeStore: fetch readme for: https://github.com/o/empty",
                                                    "ReadmeStore: failed to query readme: couldNotFetchReadme(noContent)"}));
  // Idle again: the next refresh of the stale part tries again.
  service->refresh(repo, Mode::none);
  EXPECT_EQ(store().runningFetches().size(), 1u);
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return store().runningFetches().empty(); }));
  EXPECT_EQ(server.hitCount("/o/empty/master/README.md"), 2u);
}

TEST_F(ReadmeStoreTest, CancelDuringTheDelayFetchesNothing) {
  const URL repo = url("https://github.com/o/gone");
  // The README is served, so a fetch that ran despite the cancel would show up as a request and a
  // filled part.
  server.route("/o/gone/master/README.md", FixtureReply::text("# Gone"));
  service->addListener(repo, false, [](const RepositoryInfo&) {});
  ASSERT_EQ(store().runningFetches().size(), 1u);
  store().cancel(repo);
  EXPECT_TRUE(store().runningFetches().empty());
  store().cancel(repo);  // nothing runs: nothing happens
  // The cancelled fetch leaves runningFetches() at once, but its failure line comes later through
  // the main loop. Waiting for it makes the check for no requests meaningful.
  ASSERT_TRUE(testing::spinMainLoopUntil([&] {
    for (const auto& line : storeLines()) {
      if (line.rfind("ReadmeStore: failed to query readme:", 0) == 0) return true;
    }
    return false;
  }));
  EXPECT_EQ(server.requests().size(), 0u);
  EXPECT_FALSE(service->info(repo).readmeInfo);
}

}  // namespace
}  // namespace wendaro
