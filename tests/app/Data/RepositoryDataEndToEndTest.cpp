// A search through the application's repository-information service on a
// main loop, the way the application runs one: the results page holds the
// live query, and every result's cell subscribes to its record, which
// fetches the README parts. Two launches in the same
// HOME: the first with the package index answering, the second with it gone
// and the query age at 0, which must show the same records from the caches.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/UserDefaults.h"
#include "app/Data/Defaults.h"
#include "app/Data/RepositoryInfoService.h"
#include "tests/app/Data/DataTestSupport.h"
#include "tests/support/HostRedirect.h"
#include "tests/support/HttpFixtures.h"
#include "tests/support/TestSupport.h"

namespace wendaro {
namespace {

using namespace std::chrono_literals;
using foundation::URL;
using testing::FixtureReply;
using testing::HttpFixtureServer;
namespace fs = std::filesystem;

const std::string searchText = "json";
const std::string searchReply = R"({"results": [
    {"packageId": "P1", "packageName": "JSONKit", "repositoryOwner": "orvane", "summary": "Reads and writes JSON"},
    {"packageId": "P2", "packageName": "json-stream", "repositoryOwner": "flowfield"},
    {"packageId": "P3", "packageName": "bad owner", "repositoryOwner": "a b", "summary": "left out"},
    {"packageId": "P4", "packageName": "Coder", "repositoryOwner": "orvane", "summary": "Codable helpers"}]})";

using testing::cachesFolder;
fs::path queryFile() { return cachesFolder() / "query-anNvbg==.json"; }
fs::path repositoryCache() { return cachesFolder() / "repositories.cache"; }

// Every launch of the test program gets a home of its own; the two
// launches share the caches folder the parent names.
void useSharedCaches() { setenv("XDG_CACHE_HOME", std::getenv("E2E_CACHES"), 1); }

// JSONKit's README is on "master", json-stream's only on "main", Coder has
// none.
const std::string jsonKitReadme =
    "# JSONKit\n"
    "[![Build](https://img.shields.io/badge/build-passing-green.svg)](https://ci.example.org/jsonkit)\n"
    "![Screenshot](https://orvane.org/jsonkit/screenshot.png)\n"
    "See `https://orvane.org/docs/` for more.\n";
const std::string jsonStreamReadme =
    "json-stream <img src=\"https://flowfield.net/stream.gif\"> ![Swift](https://img.shields.io/badge/Swift-5.9-orange.svg)\n";

// The service of the application, as a launch makes it.
std::shared_ptr<RepositoryInfoService> launchService() {
  const auto& service = RepositoryInfoService::shared();
  service->loadCache();
  return service;
}

// The results page and its cells.
struct ResultsPage {
  std::shared_ptr<RepositoryInfoDataSource> source;
  std::vector<RepositoryInfo> shown;
  std::vector<std::shared_ptr<basalt::ListenerType>> cells;
  std::chrono::steady_clock::time_point lastChange = std::chrono::steady_clock::now();

  ResultsPage(const std::shared_ptr<RepositoryInfoService>& service, const std::string& text) {
    source = service->dataSourceForQuery(text);
    auto reload = [this, service](const std::vector<RepositoryInfo>& records) {
      for (const auto& cell : cells) service->removeListener(cell);
      cells.clear();
      shown = records;
      lastChange = std::chrono::steady_clock::now();
      for (std::size_t i = 0; i < records.size(); ++i) {
        cells.push_back(service->addListener(records[i].url, false, [this, i](const RepositoryInfo& record) {
          if (i < shown.size()) shown[i] = record;
          lastChange = std::chrono::steady_clock::now();
        }));
      }
    };
    source->onChange(reload);
    reload(source->arrangedObjects());
  }

  void print() const {
    for (const auto& record : shown) {
      std::string line = record.url.absoluteString() + " | " + record.title() + " | " + record.summary().value_or("<none>") + " |";
      for (const auto& badge : record.badges()) line += " " + badge;
      line += " |";
      for (const auto& image : record.images()) line += " " + image.absoluteString();
      std::printf("%s\n", line.c_str());
    }
  }
};

TEST_CHILD(firstLaunch) {
  useSharedCaches();
  HttpFixtureServer server;
  auto redirect = server.redirectHost(*URL::withString(Defaults::defaultBrixAndMottEndpointURL)->host());
  auto rawFiles = server.redirectHost("raw.githubusercontent.com");
  server.route("/api/search", FixtureReply::json(searchReply));
  server.route("/orvane/JSONKit/master/README.md", FixtureReply::text(jsonKitReadme));
  server.route("/flowfield/json-stream/main/README.md", FixtureReply::text(jsonStreamReadme));
  auto service = launchService();
  ResultsPage page(service, searchText);
  // The README parts, then the debounced save of the table (two seconds
  // after the last change) and the query's own file.
  bool saved = testing::spinMainLoopUntil(
      [&] {
        return page.shown.size() == 3 && page.shown[0].readmeInfo && page.shown[1].readmeInfo &&
               std::chrono::steady_clock::now() - page.lastChange > 3s && fs::exists(repositoryCache()) &&
               fs::exists(queryFile());
      },
      20s);
  if (!saved) std::fprintf(stderr, "caches not written\n");
  page.print();
}

TEST_CHILD(secondLaunch) {
  useSharedCaches();
  foundation::UserDefaults::standard()->set(foundation::AnyValue(0), "BrixQueryRefreshAgeInSeconds");
  // The index's host now leads to a port where nothing listens.
  std::uint16_t port;
  {
    HttpFixtureServer gone;
    port = gone.port();
  }
  foundation::detail::redirectHostForTesting(*URL::withString(Defaults::defaultBrixAndMottEndpointURL)->host(), port);
  foundation::detail::redirectHostForTesting("raw.githubusercontent.com", port);
  auto service = launchService();
  ResultsPage page(service, searchText);
  testing::spinMainLoopFor(2s);
  page.print();
}

using testing::readFile;

int count(const std::string& text, const std::string& part) {
  int found = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
  return found;
}

TEST(RepositoryDataEndToEnd, SearchThenRelaunchFromTheCaches) {
  const std::string caches = (testing::testHome() / "shared-cache").string();
  setenv("E2E_CACHES", caches.c_str(), 1);
  setenv("XDG_CACHE_HOME", caches.c_str(), 1);
  auto first = testing::runTestChild("firstLaunch");
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(first.out,
            "https://github.com/orvane/JSONKit.git | JSONKit | Reads and writes JSON | build-passing-green |"
            " https://orvane.org/jsonkit/screenshot.png\n"
            "https://github.com/flowfield/json-stream.git | json-stream |  | Swift-5.9-orange | https://flowfield.net/stream.gif\n"
            "https://github.com/orvane/Coder.git | Coder | Codable helpers | |\n");
  ASSERT_TRUE(fs::exists(repositoryCache()));
  ASSERT_TRUE(fs::exists(queryFile()));
  const std::string queryFileText = readFile(queryFile());
  const auto queryFileTime = fs::last_write_time(queryFile());

  auto second = testing::runTestChild("secondLaunch");
  ASSERT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(second.out, first.out);
  EXPECT_EQ(count(second.err, "failed to query API:"), 1) << second.err;
  EXPECT_EQ(readFile(queryFile()), queryFileText);
  EXPECT_EQ(fs::last_write_time(queryFile()), queryFileTime);
}

}  // namespace
}  // namespace wendaro
