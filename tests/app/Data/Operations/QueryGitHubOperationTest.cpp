/*
 * Checks how the GitHub repository query maps replies to facts, which errors and log lines it
 * gives, and how it builds its request URL. GitHubFixture sends the API's host to a local server,
 * and runBlockingMainThread queues an operation and hands back its outcome. One table pairs
 * replies with expected facts or failures; another feeds owner and repository names that must be
 * refused before a request is made. The endpoint setting is exercised in child processes, whose
 * printed path and standard error the parent compares.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/JSONSerialization.h"
#include "Platform/Foundation/UserDefaults.h"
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
using GitHubAPIError = QueryGitHubOperation::APIError;
using GitHubInfo = QueryGitHubOperation::GitHubInfo;

// The API's root host comes to the fixture server.
struct GitHubFixture {
  HttpFixtureServer server;
  std::unique_ptr<HttpFixtureServer::HostRedirection> redirect = server.redirectHost("api.github.com");
};

// Joins the messages of the error lines and leaves out their attached values, so the expected
// texts in the tables need not repeat the reply.
std::string errorLines(RecordingLogger::Installed& logger) {
  std::string text;
  for (const auto& line : logger.take()) {
    // Lines of other levels are skipped, so a case that expects no errors may still log at those
    // levels.
    if (line.level != basalt::LogLevel::error) continue;
    text += line.message + "\n";
  }
  return text;
}

TEST(QueryGitHubOperation, RepliesToFacts) {
  // "forks" has no counterpart in GitHubInfo. It must not disturb the mapping, but it has to
  // survive in the raw json of the output.
  const std::string full =
      R"({"id": 7, "name": "net-kit", "owner": {"login": "orvane"}, "license": {"name": "MIT License"},
          "stargazers_count": 42, "description": "Networking", "forks": 3})";
  struct Case {
    const char* name;
    FixtureReply reply;
    std::optional<GitHubInfo> info;  // none: fails
    std::optional<GitHubAPIError::Case> failure;
    std::string errors;  // the error lines, one message per line
  };
  const GitHubInfo netKit{.id = 7, .name = "net-kit", .owner = "orvane", .license = "MIT License", .stars = 42, .summary = "Networking"};
  // Changes a copy, so netKit stays the common starting point and a row states just what its reply
  // lacks.
  auto without = [&](auto change) {
    GitHubInfo info = netKit;
    change(info);
    return info;
  };
  const std::string couldNotMap = "unexpected top-level GH json, could not map:\n";
  // The id, name, owner login and star count are required; one that is missing or of the wrong
  // type fails the reply. Licence and description are optional, and an empty or unusable one
  // becomes no value. Numbers are judged by value: 7.0 passes as 7, while 7.5 and true do not. A
  // 404 with a JSON body is logged as not OK and then still goes through the mapping, hence two
  // error lines and the json kind.
  std::vector<Case> cases{
      {"full reply", FixtureReply::json(full), netKit, {}, ""},
      {"license null", FixtureReply::json(R"({"id": 7, "name": "net-kit", "owner": {"login": "orvane"}, "license": null, "stargazers_count": 42, "description": "Networking"})"),
       without([](GitHubInfo& i) { i.license.reset(); }), {}, ""},
      {"license without name", FixtureReply::json(R"({"id": 7, "name": "net-kit", "owner": {"login": "orvane"}, "license": {"key": "mit"}, "stargazers_count": 42, "description": "Networking"})"),
       without([](GitHubInfo& i) { i.license.reset(); }), {}, ""},
      {"license a text", FixtureReply::json(R"({"id": 7, "name": "net-kit", "owner": {"login": "orvane"}, "license": "MIT", "stargazers_count": 42})"),
       without([](GitHubInfo& i) { i.license.reset(); i.summary.reset(); }), {}, ""},
      {"empty description and licence name", FixtureReply::json(R"({"id": 7, "name": "net-kit", "owner": {"login": "orvane"}, "license": {"name": ""}, "stargazers_count": 42, "description": ""})"),
       without([](GitHubInfo& i) { i.license.reset(); i.summary.reset(); }), {}, ""},
      {"whole numbers written with a fraction", FixtureReply::json(R"({"id": 7.0, "name": "net-kit", "owner": {"login": "orvane"}, "stargazers_count": 42.0})"),
       without([](GitHubInfo& i) { i.license.reset(); i.summary.reset(); }), {}, ""},
      {"no star count", FixtureReply::json(R"({"id": 7, "name": "net-kit", "owner": {"login": "orvane"}})"), {}, GitHubAPIError::Case::json, couldNotMap},
      {"star count a text", FixtureReply::json(R"({"id": 7, "name": "net-kit", "owner": {"login": "orvane"}, "stargazers_count": "42"})"), {}, GitHubAPIError::Case::json, couldNotMap},
      {"id with a fraction", FixtureReply::json(R"({"id": 7.5, "name": "net-kit", "owner": {"login": "orvane"}, "stargazers_count": 42})"), {}, GitHubAPIError::Case::json, couldNotMap},
      {"id true", FixtureReply::json(R"({"id": true, "name": "net-kit", "owner": {"login": "orvane"}, "stargazers_count": 42})"), {}, GitHubAPIError::Case::json, couldNotMap},
      {"owner a text", FixtureReply::json(R"({"id": 7, "name": "net-kit", "owner": "orvane", "stargazers_count": 42})"), {}, GitHubAPIError::Case::json, couldNotMap},
      {"empty name", FixtureReply::json(R"({"id": 7, "name": "", "owner": {"login": "orvane"}, "stargazers_count": 42})"), {}, GitHubAPIError::Case::json, couldNotMap},
      {"error document with 404", FixtureReply::json(R"({"message": "Not Found"})", 404), {}, GitHubAPIError::Case::json,
       "response not OK:\n" + couldNotMap},
      {"array at top level", FixtureReply::json(R"([{"id": 7}])"), {}, GitHubAPIError::Case::json, "unexpected top-level GH json:\n"},
      {"empty body", FixtureReply::empty(200), {}, GitHubAPIError::Case::transport, ""},
      {"no JSON", FixtureReply::malformedJSON(), {}, GitHubAPIError::Case::transport, "could not parse JSON data (#29:\n"},
      {"connection reset", FixtureReply::reset(), {}, GitHubAPIError::Case::transport, ""},
  };
  GitHubFixture fixture;
  auto session = testing::dataSession();
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The request says "Orvane" but the replies say "orvane". The expected owner is the latter,
    // which shows that the facts come from the reply and not from the words asked for.
    fixture.server.route("/repos/Orvane/net-kit", c.reply);
    RecordingLogger::Installed logger;
    auto operation = std::make_shared<QueryGitHubOperation>("Orvane", "net-kit", session);
    auto result = testing::runBlockingMainThread(operation);
    ASSERT_TRUE(result.completed);
    EXPECT_EQ(result.calls, 1);
    EXPECT_FALSE(result.onMainThread);
    if (c.info) {
      ASSERT_TRUE(result.output) << (result.error ? result.error->description() : "");
      EXPECT_EQ(result.output->parsed, *c.info);
      EXPECT_EQ(result.output->json, foundation::JSONSerialization::jsonObject(c.reply.body));
      // Without a licence the encoded dictionary has no "license" key at all, rather than one with
      // a null value.
      EXPECT_EQ(result.output->parsed.encoded().asDictionary()->contains("license"), c.info->license.has_value());
    } else {
      EXPECT_FALSE(result.output);
      ASSERT_TRUE(result.error);
      const auto* apiError = result.error->as<GitHubAPIError>();
      ASSERT_NE(apiError, nullptr) << result.error->description();
      // Dereferenced without a check, so a row without info must name its failure.
      EXPECT_EQ(apiError->kind(), *c.failure);
    }
    // Compared for successes too: a missing optional fact must not log an error.
    EXPECT_EQ(errorLines(logger), c.errors);
  }
}

TEST(QueryGitHubOperation, RequestPathAndUnusableWords) {
  GitHubFixture fixture;
  // Dots, an underscore, a hyphen and capital letters must reach the path as they are, neither
  // escaped nor lower-cased.
  fixture.server.route("/repos/Orvane/Net.Kit_2-x", FixtureReply::json(R"({"id": 1, "name": "n", "owner": {"login": "o"}, "stargazers_count": 0})"));
  auto session = testing::dataSession();

  auto good = std::make_shared<QueryGitHubOperation>("Orvane", "Net.Kit_2-x", session);
  ASSERT_TRUE(good->url());
  EXPECT_EQ(good->url()->absoluteString(), "https://api.github.com/repos/Orvane/Net.Kit_2-x");
  auto result = testing::runBlockingMainThread(good);
  EXPECT_TRUE(result.output);
  ASSERT_EQ(fixture.server.requests().size(), 1u);
  EXPECT_EQ(fixture.server.requests()[0].path, "/repos/Orvane/Net.Kit_2-x");

  // Words that would change the path, or cannot stand in it, send nothing.
  struct Case {
    std::string owner, name, word;
  };
  // The third column is the word that the error must blame: the owner in the first row, the
  // repository name in the second. "r%2e" is refused because "%2e" is an escaped dot, so the
  // server could read another name than the one given.
  for (const auto& c : std::vector<Case>{{"..", "repo", ".."},
                                         {"o", "..", ".."},
                                         {".", "repo", "."},
                                         {"a/b", "repo", "a/b"},
                                         {"o", "a b", "a b"},
                                         {"", "repo", ""},
                                         {"o", "r%2e", "r%2e"},
                                         {"o", "caf\xC3\xA9", "caf\xC3\xA9"}}) {
    SCOPED_TRACE(c.owner + " " + c.name);
    auto operation = std::make_shared<QueryGitHubOperation>(c.owner, c.name, session);
    // The missing URL is visible before the operation runs. Running it must still call the
    // completion once, so a caller waiting for it is not left hanging.
    EXPECT_FALSE(operation->url());
    auto failed = testing::runBlockingMainThread(operation);
    ASSERT_TRUE(failed.completed);
    EXPECT_EQ(failed.calls, 1);
    ASSERT_TRUE(failed.error);
    const auto* apiError = failed.error->as<GitHubAPIError>();
    ASSERT_NE(apiError, nullptr);
    EXPECT_EQ(apiError->kind(), GitHubAPIError::Case::transport);
    // The reason sits one level down: the API error of kind transport wraps an UnusableNameError
    // that carries the word.
    ASSERT_TRUE(apiError->error());
    const auto* unusable = apiError->error()->as<QueryGitHubOperation::UnusableNameError>();
    ASSERT_NE(unusable, nullptr);
    EXPECT_EQ(unusable->word(), c.word);
    // The quotes keep this check meaningful for the empty owner, where it looks for two adjacent
    // quotes instead of an empty text that would be found anywhere.
    EXPECT_NE(failed.error->description().find("\"" + c.word + "\""), std::string::npos) << failed.error->description();
  }
  // Still the one request of the good name above; none of the refused words added another.
  EXPECT_EQ(fixture.server.requests().size(), 1u);
}

// Stores GITHUB_ENDPOINT (or an array when it is "<array>") as the setting,
// then prints the path the fixture server gets for "o/r", or "no request".
TEST_CHILD(queryWithEndpointSetting) {
  std::string endpoint = std::getenv("GITHUB_ENDPOINT");
  HttpFixtureServer server;
  // Needed for the rows that fall back: the default endpoint's host then leads to this server as
  // well, and the request can be recorded.
  auto redirect = server.redirectHost("api.github.com");
  // An environment variable can carry only text, so this marker stands for a setting of another
  // type.
  if (endpoint == "<array>") {
    foundation::UserDefaults::standard()->set(AnyValue(foundation::AnyArray{AnyValue(1)}), "GitHubEndpointURL");
  } else {
    if (auto at = endpoint.find("PORT"); at != std::string::npos) endpoint.replace(at, 4, std::to_string(server.port()));
    foundation::UserDefaults::standard()->set(AnyValue(endpoint), "GitHubEndpointURL");
  }
  server.route("/repos/O/R", FixtureReply::json(R"({"id": 1, "name": "n", "owner": {"login": "o"}, "stargazers_count": 0})"));
  // Answers the same as the default path, so the printed path is what shows which endpoint was
  // used.
  server.route("/v3/repos/O/R", FixtureReply::json(R"({"id": 1, "name": "n", "owner": {"login": "o"}, "stargazers_count": 0})"));
  auto operation = std::make_shared<QueryGitHubOperation>("O", "R", testing::dataSession());
  auto result = testing::runBlockingMainThread(operation);
  auto requests = server.requests();
  std::printf("%s %s\n", requests.empty() ? "no request" : requests[0].path.c_str(), result.output ? "ok" : "failed");
}

TEST(QueryGitHubOperation, OddEndpointSettingFallsBackToTheDefault) {
  struct Case {
    const char* setting;
    const char* out;
    const char* err;  // contained in standard error
  };
  // The first row ends in a slash, and the path must still come out as "/v3/repos/O/R" without a
  // doubled one. A relative text such as "api/v3" is refused like any other unusable one. The
  // array is reported as missing, not invalid, because it holds no text to show.
  for (const auto& c : std::vector<Case>{
           {"http://127.0.0.1:PORT/v3/", "/v3/repos/O/R ok\n", ""},
           {"", "/repos/O/R ok\n", "ERROR: invalid endpoint URL: \n"},
           {"not a url", "/repos/O/R ok\n", "ERROR: invalid endpoint URL: not a url\n"},
           {"api/v3", "/repos/O/R ok\n", "ERROR: invalid endpoint URL: api/v3\n"},
           {"<array>", "/repos/O/R ok\n", "ERROR: missing endpoint URL\n"},
       }) {
    SCOPED_TRACE(c.setting);
    auto child = testing::runTestChild("queryWithEndpointSetting", {{"GITHUB_ENDPOINT", c.setting}});
    EXPECT_EQ(child.exitCode, 0) << child.err;
    EXPECT_EQ(child.out, c.out) << child.err;
    // An empty expected text is found in any output, so the row with the usable setting puts no
    // condition on standard error.
    EXPECT_NE(child.err.find(c.err), std::string::npos) << child.err;
  }
}

}  // namespace
}  // namespace wendaro
