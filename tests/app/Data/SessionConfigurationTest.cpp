#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Platform/Foundation/HTTPCookieStorage.h"
#include "Platform/Foundation/UserDefaults.h"
#include "app/Data/RepositoryInfoService.h"
#include "tests/support/HttpFixtures.h"
#include "tests/support/TestSupport.h"
#include "tests/support/URLLoading.h"

namespace wendaro {
namespace {

using testing::FixtureReply;
using testing::HttpFixtureServer;

TEST(SessionConfiguration, SettingsOfTheDataSessions) {
  auto a = RepositoryInfoService::makeSessionConfiguration();
  auto b = RepositoryInfoService::makeSessionConfiguration();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  for (const auto& configuration : {a, b}) {
    EXPECT_TRUE(configuration->httpShouldSetCookies);
    EXPECT_EQ(configuration->httpCookieStorage, foundation::HTTPCookieStorage::shared());
    EXPECT_FALSE(configuration->httpShouldUsePipelining);
    EXPECT_EQ(configuration->timeoutIntervalForRequest, 5);
    EXPECT_EQ(configuration->httpMaximumConnectionsPerHost, 4);
    EXPECT_EQ(configuration->httpAdditionalHeaders, std::nullopt);
  }
  // A change to one reaches neither the other nor a later one.
  a->timeoutIntervalForRequest = 30;
  EXPECT_EQ(b->timeoutIntervalForRequest, 5);
  EXPECT_EQ(RepositoryInfoService::makeSessionConfiguration()->timeoutIntervalForRequest, 5);
}

// Stores CATALOG_USER_AGENT (when given) as the setting before its first
// read, then prints the User-Agent the fixture server gets from the
// service's session and from a session of the platform's defaults.
TEST_CHILD(printUserAgents) {
  if (const char* agent = std::getenv("CATALOG_USER_AGENT")) {
    foundation::UserDefaults::standard()->set(foundation::AnyValue(agent), "CatalogUserAgent");
  }
  HttpFixtureServer server;
  server.route("/api/search", FixtureReply::json(R"({"results": []})"));
  auto service = RepositoryInfoService::make({});
  auto plain = foundation::URLSession::withConfiguration(foundation::URLSessionConfiguration::default_());
  for (const auto& session : {service->urlSession(), plain}) {
    server.clearRecords();
    auto outcome = testing::load(session, server.url("/api/search?query=x"));
    auto requests = server.requests();
    if (outcome.error || requests.size() != 1) {
      std::printf("failed\n");
      continue;
    }
    auto agent = requests[0].header("User-Agent");
    std::printf("%s\n", agent ? ("'" + *agent + "'").c_str() : "none");
  }
  // The service makes its session once.
  std::printf("%s\n", service->urlSession() == service->urlSession() ? "one session" : "two sessions");
}

TEST(SessionConfiguration, UserAgentFromTheSetting) {
  auto child = testing::runTestChild("printUserAgents", {{"CATALOG_USER_AGENT", std::nullopt}});
  // Not set: the session's own default, as any session sends it.
  auto firstLine = child.out.find('\n');
  ASSERT_NE(firstLine, std::string::npos) << child.err;
  const std::string defaultAgent = child.out.substr(0, firstLine);
  EXPECT_NE(defaultAgent, "none");
  EXPECT_NE(defaultAgent, "''");
  EXPECT_EQ(child.out, defaultAgent + "\n" + defaultAgent + "\none session\n");

  child = testing::runTestChild("printUserAgents", {{"CATALOG_USER_AGENT", "Wendaro/1.0 (catalog)"}});
  EXPECT_EQ(child.out, "'Wendaro/1.0 (catalog)'\n" + defaultAgent + "\none session\n") << child.err;
  // Set but empty: the field goes out empty.
  child = testing::runTestChild("printUserAgents", {{"CATALOG_USER_AGENT", ""}});
  EXPECT_EQ(child.out, "''\n" + defaultAgent + "\none session\n") << child.err;
}

}  // namespace
}  // namespace wendaro
