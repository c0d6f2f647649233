/*
 * Drives the GitHub, README and package API stores through a RepositoryInfoService against a local
 * HTTP server, and checks requests sent, records stored and lines logged. Each test builds a
 * StoresFixture, sets the routes it needs, starts a fetch or refresh and then runs the main loop
 * until the store's set of running fetches empties or a record appears. Results arrive only while
 * that loop runs, so a check placed before the wait sees the state of a fetch still under way.
 * Reading the log hands its lines over, so a later read sees newer lines only.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/OperationQueue.h"
#include "app/Data/BrixAndMottAPIInfoStore.h"
#include "app/Data/Defaults.h"
#include "app/Data/GitHubStore.h"
#include "app/Data/ReadmeStore.h"
#include "app/Data/RepositoryInfoService.h"
#include "tests/app/Data/DataTestSupport.h"
#include "tests/Basalt/Foundation/RecordingLogger.h"
#include "tests/support/HttpFixtures.h"
#include "tests/support/TestSupport.h"

namespace wendaro {
namespace {

using namespace std::chrono_literals;
using foundation::URL;
using testing::FixtureReply;
using testing::HttpFixtureServer;
using testing::RecordingLogger;

using testing::url;

const std::string gitHubReply = R"({"id": 7, "name": "net-kit", "owner": {"login": "orvane"}, "stargazers_count": 42})";

// A service with the application's stores, all talking to the fixture
// server.
struct StoresFixture {
  HttpFixtureServer server;
  // Redirections last as long as these handles. They are declared after the server and so are
  // destroyed before it.
  std::unique_ptr<HttpFixtureServer::HostRedirection> gitHubRedirect = server.redirectHost("api.github.com");
  std::unique_ptr<HttpFixtureServer::HostRedirection> rawFilesRedirect = server.redirectHost("raw.githubusercontent.com");
  // The host is taken from the default endpoint, so the redirection follows if that setting
  // changes.
  std::unique_ptr<HttpFixtureServer::HostRedirection> indexRedirect =
      server.redirectHost(*URL::withString(Defaults::defaultBrixAndMottEndpointURL)->host());
  std::shared_ptr<foundation::OperationQueue> repoQueue = foundation::OperationQueue::make();
  // The three store pointers are null until the matching factory in the constructor runs.
  std::shared_ptr<ReadmeStore> readme;
  std::shared_ptr<BrixAndMottAPIInfoStore> info;
  std::shared_ptr<GitHubStore> gitHub;
  std::shared_ptr<RepositoryInfoService> service;
  RecordingLogger::Installed logger;

  StoresFixture() {
    // Each factory keeps the concrete store in the fixture as well as returning it, so tests can
    // call methods the service does not offer. They capture this, so the fixture must stay at its
    // address. shared_from_this needs a service already held by a shared_ptr, so a factory can run
    // only after make has built the service.
    service = RepositoryInfoService::make({
        .infoStore = [this](RepositoryInfoService& owner) { return info = BrixAndMottAPIInfoStore::make(owner.shared_from_this()); },
        .readmeStore = [this](RepositoryInfoService& owner) { return readme = ReadmeStore::make(owner.shared_from_this()); },
        .gitHubStore = [this](RepositoryInfoService& owner) { return gitHub = GitHubStore::make(owner.shared_from_this(), repoQueue); },
    });
    // Asking for a store runs its factory, so gitHub and info are set before a test body uses
    // them. The README store is left to the tests that need it.
    service->gitHubStore();
    service->infoStore();
  }

  // "message value value" of the lines logged so far at any level.
  std::vector<std::string> lines() {
    std::vector<std::string> texts;
    // A message "a:" with the values "b" and "c" becomes "a: b c".
    for (const auto& line : logger.take()) {
      std::string text = line.message;
      for (const auto& value : line.values) text += " " + value;
      texts.push_back(text);
    }
    return texts;
  }
};

// Compares whole lines, values included. Where only the start of a line is known, the tests use
// starts_with instead.
bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Two spellings of one repository, the second asked while the first still waits, must end in a
// single request.
TEST(GitHubStore, OneDelayedQueryPerRepository) {
  struct Case {
    std::string first, second;  // the second has the same repository key
    std::string path;
  };
  // The path has the first letters of owner and name in upper case and the rest as in the first
  // URL: apple/SwiftNIO becomes Apple/SwiftNIO. The second spelling would give Apple/Swiftnio, so
  // a hit on this path also shows which URL was used.
  for (const auto& c : std::vector<Case>{
           {"https://github.com/orvane/net-kit.git", "https://GitHub.com/Orvane/Net-Kit", "/repos/Orvane/Net-kit"},
           {"https://github.com/apple/SwiftNIO", "https://github.com/apple/swiftnio.git", "/repos/Apple/SwiftNIO"},
       }) {
    SCOPED_TRACE(c.first);
    StoresFixture fixture;
    fixture.server.route(c.path, FixtureReply::json(gitHubReply));
    std::vector<RepositoryInfo> heard;
    auto handle = fixture.service->addListener(url(c.first), false, [&](const RepositoryInfo& record) { heard.push_back(record); });
    // The result is dropped on purpose: lines logged so far must not reach the checks at the end.
    fixture.lines();

    fixture.gitHub->fetch(url(c.first));
    // Recorded before it is queued, and it stays while it waits.
    EXPECT_EQ(fixture.gitHub->runningFetches().size(), 1u);
    // This wait must be shorter than the store's delay, or the request would be out before the
    // second fetch is made.
    testing::spinMainLoopFor(250ms);
    EXPECT_EQ(fixture.server.hitCount(c.path), 0u);
    // The key is already running, so this call adds no request and logs no line of its own.
    fixture.gitHub->fetch(url(c.second));
    ASSERT_TRUE(testing::spinMainLoopUntil([&] { return fixture.gitHub->runningFetches().empty(); }));
    EXPECT_EQ(fixture.server.hitCount(c.path), 1u);

    auto stored = fixture.service->info(url(c.first));
    ASSERT_TRUE(stored.gitHubInfo);
    EXPECT_EQ(stored.stars(), 42);
    // The new part, then the end of the fetch (for a page that showed it
    // was on its way).
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].stars(), 42);
    EXPECT_EQ(heard[1].stars(), 42);
    auto lines = fixture.lines();
    EXPECT_TRUE(contains(lines, "fetch GH for: " + c.first));
    EXPECT_FALSE(contains(lines, "fetch GH for: " + c.second));
    EXPECT_TRUE(contains(lines, "finished GH fetch"));
    // The listener writes to heard, which is destroyed before the fixture, so it has to be gone by
    // then.
    fixture.service->removeListener(handle);
  }
}

TEST(RepositoryStores, TwoRefreshesWithinTheDelayFetchEachPartOnce) {
  StoresFixture fixture;
  fixture.server.route("/repos/Orvane/Net-kit", FixtureReply::json(gitHubReply));
  fixture.server.route("/api/search", FixtureReply::json(R"({"results": []})"));
  fixture.server.route("/orvane/net-kit/master/README.md", FixtureReply::text("![b](https://img.shields.io/badge/a-b-c.svg)"));
  const URL repo = url("https://github.com/orvane/net-kit.git");
  // With true, adding the listener starts the first refresh. The reload that follows at once finds
  // those fetches still running.
  auto handle = fixture.service->addListener(repo, true, [](const RepositoryInfo&) {});
  fixture.service->refresh(repo, RepositoryInfoService::RefreshMode::reload);
  // The three stores finish independently, so all three parts are awaited. An empty search result
  // still fills packageInfo.
  ASSERT_TRUE(testing::spinMainLoopUntil([&] {
    auto record = fixture.service->info(repo);
    return record.gitHubInfo && record.readmeInfo && record.packageInfo;
  }));
  // Gives a surplus request time to reach the server before the hits are counted.
  testing::spinMainLoopFor(200ms);
  EXPECT_EQ(fixture.server.hitCount("/repos/Orvane/Net-kit"), 1u);
  EXPECT_EQ(fixture.server.hitCount("/orvane/net-kit/master/README.md"), 1u);
  EXPECT_EQ(fixture.server.hitCount("/api/search"), 1u);
  EXPECT_EQ(fixture.service->info(repo).badges(), std::vector<std::string>{"a-b-c"});
  fixture.service->removeListener(handle);
}

TEST(RepositoryStores, TheServiceGoesWithItsLastUserWhileFetchesAreUnderWay) {
  StoresFixture fixture;
  // Makes the README store too, so that all three stores exist when the service is released.
  fixture.service->readmeStore();
  auto results = fixture.service->dataSourceForQuery("net");
  // No route is set for this repository: the test needs the fetch to end, not to succeed.
  fixture.gitHub->fetch(url("https://github.com/orvane/net-kit"));
  std::weak_ptr<RepositoryInfoService> watch = fixture.service;
  // Drops the last strong reference. The fixture still holds the stores, so gitHub can be asked
  // about its fetches afterwards.
  fixture.service.reset();
  // Neither its stores nor its query stores keep it.
  EXPECT_TRUE(watch.expired());
  // The fetch under way ends, and its result finds no service to go to.
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return fixture.gitHub->runningFetches().empty(); }));
}

TEST(GitHubStore, FailuresAndCancelLeaveTheRecordAndFreeTheKey) {
  StoresFixture fixture;
  fixture.server.route("/repos/Orvane/Missing", FixtureReply::json(R"({"message": "Not Found"})", 404));
  const URL missing = url("https://github.com/orvane/missing");
  fixture.gitHub->fetch(missing);
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return fixture.gitHub->runningFetches().empty(); }));
  EXPECT_FALSE(fixture.service->hasInfo(missing));
  auto lines = fixture.lines();
  // Only the start is compared, as more text may follow it. Taking the lines here also keeps this
  // failure out of the check after the cancel.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("failed to query GH: json"); }));

  // Cancelled while it waits: it is queued all the same, sends nothing, and
  // its completion logs the failure.
  const URL waiting = url("https://github.com/orvane/net-kit");
  // The route would answer, so zero hits below mean that no request was sent, not that one failed.
  fixture.server.route("/repos/Orvane/Net-kit", FixtureReply::json(gitHubReply));
  fixture.gitHub->fetch(waiting);
  fixture.gitHub->cancel(waiting);
  // The key is freed by cancel itself, before the queued operation has ended.
  EXPECT_TRUE(fixture.gitHub->runningFetches().empty());
  // Has to outlast the delay, so that the cancelled operation gets its turn and logs its failure.
  testing::spinMainLoopFor(800ms);
  EXPECT_EQ(fixture.server.hitCount("/repos/Orvane/Net-kit"), 0u);
  lines = fixture.lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("failed to query GH:"); }));
  // Free for the next fetch.
  fixture.gitHub->fetch(waiting);
  // Waits for the record rather than an empty set of fetches, because a failed fetch would empty
  // that set too.
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return fixture.service->hasInfo(waiting); }));
  EXPECT_EQ(fixture.server.hitCount("/repos/Orvane/Net-kit"), 1u);
}

TEST(BrixAndMottAPIInfoStore, EmptyReplyGivesTheNameOnlyPart) {
  StoresFixture fixture;
  fixture.server.route("/api/search", FixtureReply::json(R"({"results": []})"));
  const URL repo = url("https://github.com/orvane/net-kit.git");
  fixture.info->fetch(repo);
  // Another spelling of the same repository key, so it joins the fetch above.
  fixture.info->fetch(url("https://github.com/Orvane/Net-Kit"));
  EXPECT_EQ(fixture.info->runningInfoFetches().size(), 1u);
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return fixture.info->runningInfoFetches().empty(); }));
  ASSERT_EQ(fixture.server.requests().size(), 1u);
  // The query carries the name alone. The owner has to be matched in the reply.
  EXPECT_EQ(fixture.server.requests()[0].query, "query=net-kit");
  auto stored = fixture.service->info(repo);
  ASSERT_TRUE(stored.packageInfo);
  // No package was found, so the name comes from the URL with its first letter in upper case, and
  // the summary is nullopt rather than an empty string.
  EXPECT_EQ(stored.packageInfo->value, (RepositoryInfo::PackageInfo{repo, "Net-kit", std::nullopt}));
  auto lines = fixture.lines();
  EXPECT_TRUE(contains(lines, "run info query against API: net-kit " + repo.absoluteString()));
  // The 404 is the store's wording for an empty result; the route itself sets no error status.
  EXPECT_TRUE(contains(lines, "finished info query against API, 404: net-kit " + repo.absoluteString()));
}

TEST(BrixAndMottAPIInfoStore, EveryPackageOfTheReplyUpdatesItsRecord) {
  StoresFixture fixture;
  // The third package has no summary. Its record gets an empty string, unlike the nullopt of a
  // repository that was not found.
  const std::string three = R"({"results": [
      {"packageName": "net-kit", "repositoryOwner": "orvane", "summary": "N"},
      {"packageName": "Log", "repositoryOwner": "orvane", "summary": "L"},
      {"packageName": "Json", "repositoryOwner": "other"}]})";
  fixture.server.route("/api/search", [&](const testing::RecordedRequest& request) {
    // The other two repositories' own queries are still running when the
    // first reply is applied.
    if (request.query == "query=net-kit") return FixtureReply::json(three);
    return FixtureReply::json(R"({"results": []})").withDelay(1500ms);
  });
  const URL netKit = url("https://github.com/orvane/net-kit");
  const URL log = url("https://github.com/orvane/Log.git");
  const URL json = url("https://github.com/other/Json.git");
  fixture.info->fetch(log);
  fixture.info->fetch(json);
  // Asked last but answered first, since the replies to the other two are held back for 1500 ms.
  fixture.info->fetch(netKit);
  EXPECT_EQ(fixture.info->runningInfoFetches().size(), 3u);
  // Json is the last package of the reply, so once it has a record the two before it can be
  // checked as well.
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return fixture.service->hasInfo(json); }));
  // A package in the reply ends the fetch of its own repository, so Log and Json are free although
  // their own replies are still to come.
  EXPECT_TRUE(fixture.info->runningInfoFetches().empty());
  EXPECT_EQ(fixture.service->info(netKit).packageInfo->value.info, "N");
  EXPECT_EQ(fixture.service->info(log).packageInfo->value.name, "Log");
  EXPECT_EQ(fixture.service->info(json).packageInfo->value.info, "");
  auto lines = fixture.lines();
  // The URLs are built from owner and name with ".git" added, even for net-kit, which was asked
  // without it.
  EXPECT_TRUE(contains(lines, "finished info query against API: net-kit [\"https://github.com/orvane/net-kit.git\", "
                              "\"https://github.com/orvane/Log.git\", \"https://github.com/other/Json.git\"]"));
}

// A reply that names other repositories only still ends the asked one's
// fetch, so the next refresh of its stale part asks again.
TEST(BrixAndMottAPIInfoStore, ReplyWithoutTheAskedRepositoryFreesItsKey) {
  StoresFixture fixture;
  fixture.server.route("/api/search", FixtureReply::json(R"({"results": [{"packageName": "Other", "repositoryOwner": "o"}]})"));
  const URL repo = url("https://github.com/orvane/net-kit");
  fixture.info->fetch(repo);
  // The record of o/Other is the sign that the reply was applied, because the asked repository
  // never gets one.
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return fixture.service->hasInfo(url("https://github.com/o/Other.git")); }));
  EXPECT_TRUE(fixture.info->runningInfoFetches().empty());
  EXPECT_FALSE(fixture.service->hasInfo(repo));
  fixture.info->fetch(repo);
  // Waiting for o/Other again would return at once, as its record exists since the first reply.
  // The set of running fetches shows when the second one ends.
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return fixture.info->runningInfoFetches().empty(); }));
  EXPECT_EQ(fixture.server.hitCount("/api/search"), 2u);
}

TEST(BrixAndMottAPIInfoStore, FailureFreesTheKey) {
  StoresFixture fixture;
  fixture.server.route("/api/search", FixtureReply::json(R"({"message": "down"})", 503));
  const URL repo = url("https://github.com/orvane/net-kit");
  fixture.info->fetch(repo);
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return fixture.info->runningInfoFetches().empty(); }));
  EXPECT_FALSE(fixture.service->hasInfo(repo));
  auto lines = fixture.lines();
  // The whole line is compared, so neither the status nor the reply's message may appear in it.
  EXPECT_TRUE(contains(lines, "failed to query API: json"));
}

}  // namespace
}  // namespace wendaro
