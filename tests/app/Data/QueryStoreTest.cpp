#include <gtest/gtest.h>

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/JSONSerialization.h"
#include "app/Data/Defaults.h"
#include "app/Data/QueryStore.h"
#include "app/Data/RepositoryInfoService.h"
#include "app/Data/Utilities/FailureReason.h"
#include "tests/app/Data/DataTestSupport.h"
#include "tests/Basalt/Foundation/RecordingLogger.h"
#include "tests/app/Data/ServiceTestSupport.h"
#include "tests/support/HostRedirect.h"
#include "tests/support/HttpFixtures.h"
#include "tests/support/TestSupport.h"

namespace wendaro {
namespace {

using namespace std::chrono_literals;
using foundation::Date;
using foundation::URL;
using testing::FixtureReply;
using testing::HttpFixtureServer;
using testing::RecordingLogger;
namespace fs = std::filesystem;

const std::string twoResults = R"({"results": [
    {"packageId": "1", "packageName": "net-kit", "repositoryOwner": "orvane", "summary": "N"},
    {"packageId": "2", "packageName": "Log", "repositoryOwner": "orvane"}]})";

using testing::cachesFolder;

using testing::readFile;

// Writes the file and sets its modification time the given seconds back.
void writeCacheFile(const fs::path& path, const std::string& content, double age) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
  double when = Date::now().timeIntervalSince1970() - age;
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(when);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::vector<std::string> names(const std::vector<RepositoryInfo>& records) {
  std::vector<std::string> texts;
  for (const auto& record : records) texts.push_back(record.title());
  return texts;
}

// A service with recording stores and the package index on the fixture
// server.
struct QueryFixture {
  HttpFixtureServer server;
  std::unique_ptr<HttpFixtureServer::HostRedirection> redirect =
      server.redirectHost(*URL::withString(Defaults::defaultBrixAndMottEndpointURL)->host());
  testing::RecordingStores stores;
  std::shared_ptr<RepositoryInfoService> service = stores.makeService();
  RecordingLogger::Installed logger;

  std::vector<std::string> lines() {
    std::vector<std::string> texts;
    for (const auto& line : logger.take()) {
      std::string text = line.message;
      for (const auto& value : line.values) text += " " + value;
      texts.push_back(text);
    }
    return texts;
  }
  bool waitForWrite(const fs::path& path) {
    return testing::spinMainLoopUntil([&] { return fs::exists(path); });
  }
};

TEST(QueryStore, CacheFileNamesAndTrimming) {
  struct Case {
    std::string text;       // as typed
    std::string query;      // trimmed
    std::string file;       // below the caches folder
  };
  QueryFixture fixture;
  fixture.server.route("/api/search", FixtureReply::json(twoResults));
  for (const auto& c : std::vector<Case>{
           {" swift\n", "swift", "query-c3dpZnQ=.json"},
           {"Swift", "Swift", "query-U3dpZnQ=.json"},
           {"\t", "", "default-query.json"},
           {"???x", "???x", "query-Pz8/eA==.json"},
       }) {
    SCOPED_TRACE(c.text);
    fixture.server.clearRecords();
    auto source = fixture.service->dataSourceForQuery(c.text);
    ASSERT_TRUE(fixture.waitForWrite(cachesFolder() / c.file));
    ASSERT_EQ(fixture.server.requests().size(), 1u);
    EXPECT_EQ(fixture.server.requests()[0].query, "query=" + c.query);
    EXPECT_TRUE(testing::spinMainLoopUntil([&] { return source->arrangedObjects().size() == 2; }));
    EXPECT_EQ(names(source->arrangedObjects()), (std::vector<std::string>{"net-kit", "Log"}));
    // The whole "results" array, as the index sent it.
    EXPECT_EQ(foundation::JSONSerialization::jsonObject(readFile(cachesFolder() / c.file)),
              foundation::JSONSerialization::jsonObject(twoResults)["results"]);
  }
  // The trimmed and the untrimmed text share one store; its later live
  // queries ask nothing.
  fixture.server.clearRecords();
  auto again = fixture.service->dataSourceForQuery("swift ");
  EXPECT_EQ(names(again->arrangedObjects()), (std::vector<std::string>{"net-kit", "Log"}));
  EXPECT_NE(again, fixture.service->dataSourceForQuery("swift"));
  EXPECT_NE(fixture.service->queryStore("swift"), fixture.service->queryStore("Swift"));
  testing::spinMainLoopFor(200ms);
  EXPECT_TRUE(fixture.server.requests().empty());

  // The next launch reads the file in the sub-folder and, fresh, asks nothing.
  auto nextLaunch = testing::RecordingStores().makeService();
  auto cached = nextLaunch->dataSourceForQuery("???x");
  EXPECT_EQ(names(cached->arrangedObjects()), (std::vector<std::string>{"net-kit", "Log"}));
  testing::spinMainLoopFor(200ms);
  EXPECT_TRUE(fixture.server.requests().empty());
}

TEST(QueryStore, AgeOfTheCacheFile) {
  const std::string cachedEntries = R"([{"packageName": "Old", "repositoryOwner": "o"}])";
  for (double minutes : {30.0, 60.0, 120.0}) {
    SCOPED_TRACE(minutes);
    QueryFixture fixture;
    fixture.server.route("/api/search", FixtureReply::json(twoResults));
    const fs::path file = cachesFolder() / "query-YWdl.json";  // "age"
    writeCacheFile(file, cachedEntries, minutes * 60);
    std::vector<std::vector<std::string>> heard;
    auto source = fixture.service->dataSourceForQuery("age");
    source->onChange([&](const std::vector<RepositoryInfo>& records) { heard.push_back(names(records)); });
    // Shown at once, within the call.
    EXPECT_EQ(names(source->arrangedObjects()), std::vector<std::string>{"Old"});
    auto store = fixture.service->queryStore("age");
    const Date fileTime = store->lastUpdate();
    EXPECT_NEAR(fileTime.timeIntervalSinceNow(), -minutes * 60, 5);
    if (minutes < 60) {
      testing::spinMainLoopFor(300ms);
      EXPECT_TRUE(fixture.server.requests().empty());
      EXPECT_TRUE(heard.empty());
      continue;
    }
    ASSERT_TRUE(testing::spinMainLoopUntil([&] { return !heard.empty(); }));
    EXPECT_EQ(heard, (std::vector<std::vector<std::string>>{{"net-kit", "Log"}}));
    EXPECT_EQ(fixture.server.requests().size(), 1u);
    // The results' time stays the cache file's.
    EXPECT_EQ(store->lastUpdate(), fileTime);
    auto lines = fixture.lines();
    EXPECT_TRUE(std::find(lines.begin(), lines.end(), "run query against API: age") != lines.end());
    // The new results reach the file on the write queue; let that land
    // before the next case writes its own file.
    EXPECT_TRUE(testing::spinMainLoopUntil([&] { return readFile(file).find("net-kit") != std::string::npos; }));
  }
}

TEST(QueryStore, UnusableCacheFilesRunTheQuery) {
  struct Case {
    const char* name;
    std::string content;
    std::string line;  // "%" stands for the file's path
    std::vector<std::string> shown;
  };
  std::vector<Case> cases{
      {"object", R"({"results": []})", "could not parse cached json: % [\"results\": []]", {}},
      {"no JSON", "[{\"packageName\": ", "could not parse cached json: %", {}},
      {"a text among objects", R"([{"packageName": "A", "repositoryOwner": "o"}, "B"])",
       "could not parse cached json: % [[\"packageName\": \"A\", \"repositoryOwner\": \"o\"], \"B\"]", {}},
      {"three usable entries of four", R"([{"packageName": "A", "repositoryOwner": "o"}, {"packageName": "B", "repositoryOwner": "o"},
          {"packageName": "", "repositoryOwner": "o"}, {"packageName": "C", "repositoryOwner": "o"}])",
       "load query from cache #3: %", {"A", "B", "C"}},
      {"nested too deep", std::string(5000, '[') + std::string(5000, ']'), "could not parse cached json: %", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QueryFixture fixture;
    fixture.server.route("/api/search", FixtureReply::json(R"({"results": []})"));
    // A text of its own per case: the query of one case rewrites its file
    // on the cache-write queue.
    const std::string text = c.name;
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(text.data()), text.size());
    const fs::path file = cachesFolder() / ("query-" + std::string(encoded) + ".json");
    g_free(encoded);
    writeCacheFile(file, c.content, 0);
    auto source = fixture.service->dataSourceForQuery(text);
    EXPECT_EQ(names(source->arrangedObjects()), c.shown);
    auto lines = fixture.lines();
    std::string expected = c.line;
    expected.replace(expected.find('%'), 1, file.string());
    if (expected.starts_with("could not parse")) {
      EXPECT_TRUE(std::find(lines.begin(), lines.end(), expected) != lines.end()) << ::testing::PrintToString(lines);
      EXPECT_TRUE(testing::spinMainLoopUntil([&] { return fixture.server.requests().size() == 1; }));
      // The reply replaces the damaged file.
      EXPECT_TRUE(testing::spinMainLoopUntil([&] { return readFile(file) == "[]"; }));
    } else {
      EXPECT_TRUE(std::find(lines.begin(), lines.end(), expected) != lines.end()) << ::testing::PrintToString(lines);
      EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("  was last updated: "); }));
    }
  }
  // No file at all: logged at level log, and the query runs.
  QueryFixture fixture;
  fixture.server.route("/api/search", FixtureReply::json(R"({"results": []})"));
  fixture.service->dataSourceForQuery("none");
  auto lines = fixture.lines();
  EXPECT_TRUE(std::find(lines.begin(), lines.end(), "did not find query in cache: none") != lines.end());
  EXPECT_TRUE(testing::spinMainLoopUntil([&] { return fixture.server.requests().size() == 1; }));
  // The reply reaches its file on the write queue: it lands before the
  // test's home is removed, not into a home half removed.
  const fs::path none = cachesFolder() / "query-bm9uZQ==.json";  // "none"
  EXPECT_TRUE(testing::spinMainLoopUntil([&] { return readFile(none) == "[]"; }));
}

TEST(QueryStore, LiveQueriesHearEveryNewList) {
  QueryFixture fixture;
  fixture.server.route("/api/search", FixtureReply::json(R"({"results": []})").withDelay(300ms));
  const fs::path file = cachesFolder() / "query-bGl2ZQ==.json";  // "live"
  writeCacheFile(file, R"([{"packageName": "A", "repositoryOwner": "o"}, {"packageName": "B", "repositoryOwner": "o"}])", 7200);
  std::vector<std::string> calls;
  auto first = fixture.service->dataSourceForQuery("live");
  auto second = fixture.service->dataSourceForQuery("live");
  auto dropped = fixture.service->dataSourceForQuery("live");
  dropped->onChange([&](const auto&) { calls.push_back("dropped"); });
  dropped.reset();
  first->onChange([&](const auto&) { calls.push_back("first, replaced"); });
  auto handle = first->onChange([&](const auto& records) { calls.push_back("first " + std::to_string(records.size())); });
  second->onChange([&](const auto& records) { calls.push_back("second " + std::to_string(records.size())); });
  first->removeListener(handle);  // holds nothing: the callback stays
  // Registering calls nothing.
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(first->arrangedObjects().size(), 2u);
  // A successful empty reply clears both pages and the file.
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return calls.size() == 2; }));
  EXPECT_EQ(calls, (std::vector<std::string>{"first 0", "second 0"}));
  EXPECT_TRUE(first->arrangedObjects().empty());
  EXPECT_TRUE(testing::spinMainLoopUntil([&] { return readFile(file) == "[]"; }));
}

// A failed search is asked again by the next page that shows it; a
// successful one only once per launch.
TEST(QueryStore, FailedQueryIsTriedAgainByTheNextLiveQuery) {
  QueryFixture fixture;
  std::atomic<int> replies{0};
  fixture.server.route("/api/search", [&](const testing::RecordedRequest&) {
    return ++replies == 1 ? FixtureReply::empty(503) : FixtureReply::json(twoResults);
  });
  auto first = fixture.service->dataSourceForQuery("retry");
  ASSERT_TRUE(testing::spinMainLoopUntil([&] {
    auto lines = fixture.lines();
    return std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("failed to query API:"); });
  }));
  testing::spinMainLoopFor(100ms);
  EXPECT_TRUE(first->arrangedObjects().empty());
  auto second = fixture.service->dataSourceForQuery("retry");
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return second->arrangedObjects().size() == 2; }));
  EXPECT_EQ(fixture.server.requests().size(), 2u);
  auto third = fixture.service->dataSourceForQuery("retry");
  testing::spinMainLoopFor(300ms);
  EXPECT_EQ(fixture.server.requests().size(), 2u);
  EXPECT_EQ(third->arrangedObjects().size(), 2u);
}

// The page hears where its search stands: loading while the query runs,
// failed with the error that ended it, loaded with the reply; Try Again
// runs the query at once, and a second Try Again while it runs adds none.
TEST(QueryStore, LiveQueriesHearTheQueryStateAndTryAgainRunsItAgain) {
  QueryFixture fixture;
  std::atomic<int> replies{0};
  fixture.server.route("/api/search", [&](const testing::RecordedRequest&) {
    return ++replies == 1 ? FixtureReply::empty(503) : FixtureReply::json(twoResults).withDelay(200ms);
  });
  using Phase = RepositoryInfoDataSource::State::Phase;
  auto source = fixture.service->dataSourceForQuery("states");
  EXPECT_EQ(source->state().phase, Phase::loading);
  std::vector<Phase> phases;
  source->onStateChange([&](const RepositoryInfoDataSource::State& state) { phases.push_back(state.phase); });
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return source->state().isFailed(); }));
  ASSERT_TRUE(source->state().error);
  EXPECT_EQ(failureReason(*source->state().error), "The server answered 503 (Service Unavailable).");
  EXPECT_FALSE(isOfflineFailure(*source->state().error));

  source->retry();
  source->retry();
  EXPECT_EQ(source->state().phase, Phase::loading);
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return source->state().phase == Phase::loaded; }));
  EXPECT_EQ(source->arrangedObjects().size(), 2u);
  EXPECT_EQ(phases, (std::vector<Phase>{Phase::failed, Phase::loading, Phase::loaded}));
  EXPECT_EQ(fixture.server.requests().size(), 2u);
  // A list fixed at creation is loaded and has nothing to try again.
  auto fixed = fixture.service->dataSourceForURLs({*URL::withString("https://github.com/o/a")});
  EXPECT_EQ(fixed->state().phase, Phase::loaded);
}

// Offline: nothing answers at the index's address, which the page tells
// apart from a server that answered.
TEST(QueryStore, AFailureToReachTheIndexIsOffline) {
  QueryFixture fixture;
  foundation::detail::redirectHostForTesting(*URL::withString(Defaults::defaultBrixAndMottEndpointURL)->host(),
                                             testing::closedPort());
  auto source = fixture.service->dataSourceForQuery("offline");
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return source->state().isFailed(); }));
  ASSERT_TRUE(source->state().error);
  EXPECT_TRUE(isOfflineFailure(*source->state().error)) << source->state().error->description();
  EXPECT_EQ(failureReason(*source->state().error), "The server could not be reached.");
}

TEST(QueryStore, UnwritableCacheFileIsLogged) {
  QueryFixture fixture;
  fixture.server.route("/api/search", FixtureReply::json(twoResults));
  // A file where the query's folder would be.
  fs::create_directories(cachesFolder());
  std::ofstream(cachesFolder() / "query-Pz8") << "in the way";
  auto source = fixture.service->dataSourceForQuery("???x");
  ASSERT_TRUE(testing::spinMainLoopUntil([&] {
    auto lines = fixture.lines();
    return std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("failed to serialize JSON:"); });
  }));
  EXPECT_EQ(source->arrangedObjects().size(), 2u);
  EXPECT_EQ(readFile(cachesFolder() / "query-Pz8"), "in the way");
}

}  // namespace
}  // namespace wendaro
