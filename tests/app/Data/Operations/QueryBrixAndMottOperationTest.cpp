/*
 * Drives the package index query against a local fixture server and checks what comes back, what
 * is logged and what goes over the wire. IndexFixture redirects the registered endpoint's host, a
 * test sets a route, and runBlockingMainThread then queues the operation and collects its result
 * while the main thread waits. Parsing of identifiers and the building of clone URLs are checked
 * without a server. The endpoint setting is tested in child processes, which print the request
 * they caused for the parent to compare. A route has to be set before the operation runs, and
 * recorded requests pile up on a fixture until clearRecords is called.
 */
#include <gtest/gtest.h>

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "Platform/Foundation/JSONSerialization.h"
#include "Platform/Foundation/UserDefaults.h"
#include "app/Data/Defaults.h"
#include "app/Data/Operations/QueryBrixAndMottOperation.h"
#include "app/Data/Operations/QueryGitHubOperation.h"
#include "tests/Basalt/Foundation/RecordingLogger.h"
#include "tests/app/Data/Operations/RunOperation.h"
#include "tests/support/HttpFixtures.h"
#include "tests/support/TestSupport.h"

namespace wendaro {
namespace {

using foundation::AnyValue;
using testing::FixtureReply;
using testing::HttpFixtureServer;
using testing::RecordingLogger;
using IndexAPIError = QueryBrixAndMottOperation::APIError;
using Package = QueryBrixAndMottOperation::Package;

// The registered endpoint's host comes to the fixture server.
struct IndexFixture {
  HttpFixtureServer server;
  // Declared after the server because it is made from it. Members are destroyed in reverse order,
  // so the redirection goes before the server it points to.
  std::unique_ptr<HttpFixtureServer::HostRedirection> redirect =
      server.redirectHost(*foundation::URL::withString(Defaults::defaultBrixAndMottEndpointURL)->host());
};

// "name/owner/summary" per package.
std::vector<std::string> describe(const std::vector<Package>& packages) {
  std::vector<std::string> texts;
  for (const auto& p : packages) texts.push_back(p.name + "/" + p.owner + "/" + p.summary);
  return texts;
}

// regex_match has to cover the whole text, so extra characters around a UUID fail, as do
// lower-case hex digits.
bool isUpperCaseUUID(const std::string& text) {
  static const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
  return std::regex_match(text, form);
}

// The "query" item as a form-reading server sees it ("+" is a blank there).
std::optional<std::string> serverQueryText(const testing::RecordedRequest& request) {
  // Form decoding turns "+" into a blank and "%2B" into "+", so a plus sign that was sent
  // unescaped shows up as a changed text. A query that cannot be parsed gives null, reported here
  // as no value.
  GHashTable* params = g_uri_parse_params(request.query.c_str(), -1, "&", G_URI_PARAMS_WWW_FORM, nullptr);
  if (!params) return std::nullopt;
  std::optional<std::string> value;
  // The table owns the found text, so it is copied into value before the table is released. An
  // absent "query" item gives nullopt, while "query=" gives an empty text; the two stay
  // distinguishable.
  if (auto* found = static_cast<const char*>(g_hash_table_lookup(params, "query"))) value = found;
  g_hash_table_unref(params);
  return value;
}

TEST(QueryBrixAndMottOperation, RepliesToPackages) {
  struct Case {
    const char* name;
    std::string body;
    std::optional<std::vector<std::string>> packages;  // none: fails with json
  };
  // Two levels of strictness are pinned down. An object with an unusable name or owner is dropped
  // and its neighbours stay, as with Before and After; a missing or non-text summary becomes an
  // empty one. A results member that is absent, is no array or holds something other than an
  // object fails the whole reply, even when a good entry precedes the bad one.
  std::vector<Case> cases{
      {"no results", R"({"results": []})", std::vector<std::string>{}},
      {"summaries", R"({"results": [
          {"packageId": "a", "packageName": "One", "repositoryOwner": "o", "summary": "S"},
          {"packageId": "b", "packageName": "Two", "repositoryOwner": "o", "summary": ""},
          {"packageId": "c", "packageName": "Three", "repositoryOwner": "o"},
          {"packageId": "d", "packageName": "Four", "repositoryOwner": "o", "summary": 4}]})",
       std::vector<std::string>{"One/o/S", "Two/o/", "Three/o/", "Four/o/"}},
      {"entries without name or owner are skipped", R"({"results": [
          {"packageName": "Before", "repositoryOwner": "o"},
          {"packageName": 42, "repositoryOwner": "o"},
          {"packageName": "", "repositoryOwner": "o"},
          {"packageName": "NoOwner"},
          {"packageName": "NullOwner", "repositoryOwner": null},
          {"packageName": "After", "repositoryOwner": "o", "extra": [1, 2]}], "more": true})",
       std::vector<std::string>{"Before/o/", "After/o/"}},
      {"a text among the results", R"({"results": [{"packageName": "A", "repositoryOwner": "o"}, "B"]})", std::nullopt},
      {"results an object", R"({"results": {"packageName": "A", "repositoryOwner": "o"}})", std::nullopt},
      {"no results member", R"({"message": "rate limited"})", std::nullopt},
      {"array at top level", R"([{"packageName": "A", "repositoryOwner": "o"}])", std::nullopt},
  };
  IndexFixture fixture;
  auto session = testing::dataSession();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixture.server.route("/api/search", FixtureReply::json(c.body));
    // Installed anew for each case, so the lines taken below belong to this reply alone.
    RecordingLogger::Installed logger;
    auto result = testing::runBlockingMainThread(std::make_shared<QueryBrixAndMottOperation>("q", session));
    ASSERT_TRUE(result.completed);
    EXPECT_EQ(result.calls, 1);
    EXPECT_FALSE(result.onMainThread);
    auto lines = logger.take();
    if (c.packages) {
      ASSERT_TRUE(result.output) << (result.error ? result.error->description() : "");
      EXPECT_EQ(describe(result.output->parsed), *c.packages);
      // The raw results stay whole, skipped entries included.
      EXPECT_EQ(result.output->json, foundation::JSONSerialization::jsonObject(c.body)["results"]);
      EXPECT_TRUE(lines.empty());
    } else {
      // A reply of the wrong shape was still valid JSON, so the error kind is json, not transport.
      // It leaves one log line, with the description of the complete reply as its single value.
      EXPECT_FALSE(result.output);
      ASSERT_TRUE(result.error && result.error->as<IndexAPIError>());
      EXPECT_EQ(result.error->as<IndexAPIError>()->kind(), IndexAPIError::Case::json);
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].message, "unexpected top-level B&M json:");
      EXPECT_EQ(lines[0].values, std::vector<std::string>{foundation::JSONSerialization::jsonObject(c.body).description()});
    }
  }
}

TEST(QueryBrixAndMottOperation, PackageIdentifiers) {
  const AnyValue reply = foundation::JSONSerialization::jsonObject(std::string_view(R"({"results": [
      {"packageId": "id-1", "packageName": "A", "repositoryOwner": "o"},
      {"packageName": "B", "repositoryOwner": "o"},
      {"packageId": "", "packageName": "C", "repositoryOwner": "o"},
      {"packageId": 5, "packageName": "D", "repositoryOwner": "o"}]})"));
  // The same parsed reply goes through twice, so identifiers that differ between the two outputs
  // must have been made during the parse.
  auto first = QueryBrixAndMottOperation::outputOfReply(reply);
  auto second = QueryBrixAndMottOperation::outputOfReply(reply);
  ASSERT_TRUE(first && second);
  ASSERT_EQ(first->parsed.size(), 4u);
  EXPECT_EQ(first->parsed[0].id, "id-1");
  // Starts at 1 because entry 0 brings its own identifier, "id-1". The other three have an absent,
  // an empty and a numeric packageId, and each gets a generated UUID instead.
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_TRUE(isUpperCaseUUID(first->parsed[i].id)) << first->parsed[i].id;
    // A new one at every parse.
    EXPECT_NE(first->parsed[i].id, second->parsed[i].id);
  }
}

TEST(QueryBrixAndMottOperation, CloneURLs) {
  struct Case {
    std::string owner, name;
    std::optional<std::string> url;
  };
  for (const auto& c : std::vector<Case>{{"Orvane", "NetKit", "https://github.com/Orvane/NetKit.git"},
                                         {"orvane", "net-kit.swift", "https://github.com/orvane/net-kit.swift.git"},
                                         {"o w", "r", std::nullopt},
                                         {"..", "r", std::nullopt},
                                         {"o", "a/b", std::nullopt}}) {
    // Package takes the name before the owner, the reverse of the order in Case. Swapping them
    // would still compile, since both are strings.
    auto url = Package{"i", c.name, c.owner, ""}.gitHubURL();
    EXPECT_EQ(url ? std::optional(url->absoluteString()) : std::nullopt, c.url) << c.owner << " " << c.name;
  }
}

TEST(QueryBrixAndMottOperation, QueryTextReachesTheServerUnchanged) {
  IndexFixture fixture;
  fixture.server.route("/api/search", FixtureReply::json(R"({"results": []})"));
  auto session = testing::dataSession();
  // Covers characters with a meaning of their own in a URL: "&" and "=" would split the item, "#"
  // would start a fragment, "%" would start an escape. The empty text must still send a request.
  for (const std::string text : {"", "swift json", "c++", "a+b", "a&b=c", "x=1", "#tag", "caf\xC3\xA9 \xE2\x9C\x93", "100%", "a/b?c"}) {
    SCOPED_TRACE(text);
    // Dropping the records of the previous text lets the size check below prove that this one
    // caused exactly one request.
    fixture.server.clearRecords();
    auto result = testing::runBlockingMainThread(std::make_shared<QueryBrixAndMottOperation>(text, session));
    ASSERT_TRUE(result.output);
    auto requests = fixture.server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/api/search");
    // Compared after decoding: "c++" travels as "c%2B%2B" and reads back as "c++", whereas a bare
    // "c++" would read back as "c" and two blanks.
    EXPECT_EQ(serverQueryText(requests[0]), text) << requests[0].query;
  }
  // Escaped once: "+" goes out as %2B, never %252B.
  fixture.server.clearRecords();
  testing::runBlockingMainThread(std::make_shared<QueryBrixAndMottOperation>("c++", session));
  ASSERT_EQ(fixture.server.requests().size(), 1u);
  EXPECT_EQ(fixture.server.requests()[0].query, "query=c%2B%2B");
}

TEST(QueryBrixAndMottOperation, CompletionRunsOnceOffTheMainThread) {
  struct Case {
    const char* name;
    FixtureReply reply;
    bool succeeds;
  };
  // The deep reply is well-formed JSON, yet it has to end in an ordinary error rather than exhaust
  // the stack of the thread that parses it.
  std::vector<Case> cases{
      {"success", FixtureReply::json(R"({"results": [{"packageName": "A", "repositoryOwner": "o"}]})"), true},
      {"server error without body", FixtureReply::empty(500), false},
      {"no reply within the time-out", FixtureReply::noReply(), false},
      {"reply nested 100,000 deep", FixtureReply::json("{\"results\": " + std::string(100'000, '[') + std::string(100'000, ']') + "}"), false},
      {"garbage", FixtureReply::garbage(), false},
  };
  IndexFixture fixture;
  // The one-second time-out makes the case without a reply fail long before runBlockingMainThread
  // gives up after 20 seconds. Otherwise completed could be false and the test would say nothing
  // about the error.
  auto session = testing::dataSession(1.0);
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixture.server.route("/api/search", c.reply);
    RecordingLogger::Installed quiet;
    auto result = testing::runBlockingMainThread(std::make_shared<QueryBrixAndMottOperation>("q", session));
    ASSERT_TRUE(result.completed);
    EXPECT_EQ(result.calls, 1);
    EXPECT_FALSE(result.onMainThread);
    EXPECT_EQ(result.output.has_value(), c.succeeds);
    if (!c.succeeds) {
      ASSERT_TRUE(result.error && result.error->as<IndexAPIError>()) << (result.error ? result.error->description() : "");
      // Parsing failures count as transport here too. The json kind is kept for replies that parse
      // but have the wrong shape, as in RepliesToPackages.
      EXPECT_EQ(result.error->as<IndexAPIError>()->kind(), IndexAPIError::Case::transport);
    }
  }
  // The GitHub query keeps the same promise.
  auto redirect = fixture.server.redirectHost("api.github.com");
  fixture.server.route("/repos/O/R", FixtureReply::json("{\"a\": " + std::string(100'000, '[') + std::string(100'000, ']') + "}"));
  RecordingLogger::Installed quiet;
  auto result = testing::runBlockingMainThread(std::make_shared<QueryGitHubOperation>("O", "R", session));
  ASSERT_TRUE(result.completed);
  EXPECT_EQ(result.calls, 1);
  EXPECT_FALSE(result.onMainThread);
  EXPECT_FALSE(result.output);
}

// A cancelled operation still completes once, without output.
TEST(QueryBrixAndMottOperation, CancelledBeforeStartCompletesOnce) {
  IndexFixture fixture;
  // Cancelled before it is queued and even before the completion is registered, which
  // runBlockingMainThread does. The completion must therefore be called although the cancellation
  // came first.
  auto operation = std::make_shared<QueryBrixAndMottOperation>("q", testing::dataSession());
  operation->cancel();
  auto result = testing::runBlockingMainThread(operation);
  ASSERT_TRUE(result.completed);
  EXPECT_EQ(result.calls, 1);
  EXPECT_FALSE(result.output);
  EXPECT_TRUE(result.error);
  EXPECT_TRUE(fixture.server.requests().empty());
}

// Stores INDEX_ENDPOINT as the setting (PORT: the fixture server's), then
// prints the request's path and query.
TEST_CHILD(searchWithEndpointSetting) {
  std::string endpoint = std::getenv("INDEX_ENDPOINT");
  IndexFixture fixture;
  // The port is known once the fixture server exists, so the placeholder is filled in here and not
  // by the parent test. The 4 is the length of "PORT".
  if (auto at = endpoint.find("PORT"); at != std::string::npos) endpoint.replace(at, 4, std::to_string(fixture.server.port()));
  foundation::UserDefaults::standard()->set(AnyValue(endpoint), "BrixAndMottEndpointURL");
  // Both paths answer alike, so the printed path alone tells whether the setting or the registered
  // default was used.
  fixture.server.route("/api/search", FixtureReply::json(R"({"results": []})"));
  fixture.server.route("/v2/find", FixtureReply::json(R"({"results": []})"));
  auto result = testing::runBlockingMainThread(std::make_shared<QueryBrixAndMottOperation>("a b", testing::dataSession()));
  auto requests = fixture.server.requests();
  if (requests.empty()) {
    std::printf("no request\n");
  } else {
    std::printf("%s?%s %s\n", requests[0].path.c_str(), requests[0].query.c_str(), result.output ? "ok" : "failed");
  }
}

TEST(QueryBrixAndMottOperation, EndpointSetting) {
  struct Case {
    const char* setting;
    const char* out;
    const char* err;
  };
  // In the first row the setting already has a query, so the item is added with "&" and key=k1
  // survives. The other settings are unusable: an error naming the text is logged and the request
  // goes to the default endpoint.
  for (const auto& c : std::vector<Case>{
           {"http://127.0.0.1:PORT/v2/find?key=k1", "/v2/find?key=k1&query=a%20b ok\n", ""},
           {"", "/api/search?query=a%20b ok\n", "ERROR: invalid endpoint URL: \n"},
           {"ftp://index.example/api/search", "/api/search?query=a%20b ok\n", "ERROR: invalid endpoint URL: ftp://index.example/api/search\n"},
           {"http://exa mple.com/", "/api/search?query=a%20b ok\n", "ERROR: invalid endpoint URL: http://exa mple.com/\n"},
       }) {
    SCOPED_TRACE(c.setting);
    auto child = testing::runTestChild("searchWithEndpointSetting", {{"INDEX_ENDPOINT", c.setting}});
    EXPECT_EQ(child.exitCode, 0) << child.err;
    EXPECT_EQ(child.out, c.out) << child.err;
    // Searching for an empty text succeeds at position 0, so the first row demands nothing of
    // standard error.
    EXPECT_NE(child.err.find(c.err), std::string::npos) << child.err;
  }
}

}  // namespace
}  // namespace wendaro
