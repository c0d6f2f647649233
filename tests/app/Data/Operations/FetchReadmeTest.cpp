#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Basalt/Foundation/OvHTTPFetchOperation.h"
#include "Basalt/Operations/OvOperationErrors.h"
#include "Platform/Dispatch/MainThread.h"
#include "Platform/Foundation/URLCache.h"
#include "Platform/Foundation/URLSession.h"
#include "app/Data/Operations/FetchReadmeInfoOperation.h"
#include "app/Data/Operations/FetchReadmeOperation.h"
#include "app/Data/RepoHosterService.h"
#include "app/Data/Utilities/FailureReason.h"
#include "app/Data/RepositoryInfoService.h"
#include "tests/app/Data/DataTestSupport.h"
#include "tests/Basalt/Foundation/RecordingLogger.h"
#include "tests/support/HostRedirect.h"
#include "tests/support/HttpFixtures.h"
#include "tests/support/TestSupport.h"

namespace wendaro {
namespace {

using foundation::Error;
using foundation::URL;
using testing::FixtureReply;
using testing::HttpFixtureServer;
using testing::RecordingLogger;
using testing::RecordedRequest;
using RawFileAPIError = FetchRawRepositoryFileOperation::APIError;
using Paths = std::vector<std::string>;

using testing::url;

// A GitHub repository; its raw files are served by the fixture server.
const URL repo = url("https://github.com/o/r.git");

// What one run of an operation ended with, and how often its completion ran.
template <class Output>
class Completion {
 public:
  template <class Op>
  void attach(const std::shared_ptr<Op>& operation) {
    operation->template onComplete<Op>(
        [shared = shared_](const auto&, const std::optional<Error>& error, const std::optional<Output>& output) {
          std::lock_guard lock(shared->mutex);
          shared->error = error;
          shared->output = output;
          shared->onMainThread = dispatch::isMainThread();
          ++shared->calls;
          shared->done.notify_all();
        });
  }
  bool wait(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    std::unique_lock lock(shared_->mutex);
    return shared_->done.wait_for(lock, timeout, [&] { return shared_->calls > 0; });
  }
  std::optional<Error> error() const { return locked([](auto& s) { return s.error; }); }
  std::optional<Output> output() const { return locked([](auto& s) { return s.output; }); }
  int calls() const { return locked([](auto& s) { return s.calls; }); }
  bool ranOnMainThread() const { return locked([](auto& s) { return s.onMainThread; }); }

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<Error> error;
    std::optional<Output> output;
    bool onMainThread = false;
    int calls = 0;
  };
  template <class F>
  auto locked(F f) const {
    std::lock_guard lock(shared_->mutex);
    return f(*shared_);
  }
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

// "text <content> etag <tag>" for an output, else the error: "noContent",
// "transport(<what>)", a status error's "server(500)", "cancelled".
std::string outcome(const std::optional<Error>& error, const std::optional<RawRepositoryFile>& output) {
  if (output) return "text " + output->content.value_or("<none>") + " etag " + output->etag.value_or("<none>");
  if (!error) return "<nothing>";
  if (const auto* api = error->as<RawFileAPIError>()) {
    if (api->kind() == RawFileAPIError::Case::noContent) return "noContent";
    if (api->kind() == RawFileAPIError::Case::refused) return "refused";
    if (!api->error()) return "transport(nil)";
    if (api->error()->is<basalt::OvHTTPFetchOperation::HTTPOtherError>()) return "transport(unexpected response)";
    return "transport(session error)";
  }
  if (const auto* status = error->as<basalt::OvHTTPFetchOperation::HTTPStatusError>()) return status->description();
  if (const auto* op = error->as<basalt::OvOperationError>()) {
    if (op->kind() == basalt::OvOperationError::Case::cancelled) return "cancelled";
  }
  return error->description();
}

Paths requestedPaths(const HttpFixtureServer& server) {
  Paths paths;
  for (const auto& request : server.requests()) paths.push_back(request.path);
  return paths;
}

class FetchReadme : public ::testing::Test {
 protected:
  HttpFixtureServer server;
  std::unique_ptr<HttpFixtureServer::HostRedirection> rawFiles = server.redirectHost("raw.githubusercontent.com");
  std::shared_ptr<foundation::URLSession> session =
      foundation::URLSession::withConfiguration(RepositoryInfoService::makeSessionConfiguration());
  std::shared_ptr<foundation::OperationQueue> queue = foundation::OperationQueue::make();

  // Runs a README search to its end.
  std::string run(const URL& repository, std::optional<std::string> ifNoneMatch = std::nullopt) {
    auto operation = std::make_shared<FetchReadmeOperation>(repository, std::move(ifNoneMatch), session);
    Completion<RawRepositoryFile> completion;
    completion.attach(operation);
    queue->addOperation(operation);
    if (!completion.wait()) return "<no completion>";
    EXPECT_EQ(completion.calls(), 1);
    EXPECT_FALSE(completion.ranOnMainThread());
    return outcome(completion.error(), completion.output());
  }
};

const std::string master = "/o/r/master/README.md";
const std::string main_ = "/o/r/main/README.md";
const std::string develop = "/o/r/develop/README.md";
const std::string masterReadme = "/o/r/master/Readme.md";
const Paths allFour{master, main_, develop, masterReadme};

TEST_F(FetchReadme, ServerLayouts) {
  struct Case {
    const char* name;
    std::map<std::string, FixtureReply> routes;
    std::string expected;
    Paths requested;
  };
  const Case cases[] = {
      {"README only on develop", {{develop, FixtureReply::text("# Dev")}}, "text # Dev etag <none>", {master, main_, develop}},
      {"first try wins", {{master, FixtureReply::text("# M")}, {main_, FixtureReply::text("# N")}}, "text # M etag <none>", {master}},
      {"Readme.md only on main is not tried", {{"/o/r/main/Readme.md", FixtureReply::text("# R")}}, "noContent", allFour},
      {"a lower-case name is not tried", {{"/o/r/master/readme.md", FixtureReply::text("# r")}}, "noContent", allFour},
      {"Readme.md on master is the last try", {{masterReadme, FixtureReply::text("# R")}}, "text # R etag <none>", allFour},
      {"500 then 200", {{master, FixtureReply::text("oops", 500)}, {main_, FixtureReply::text("# N")}}, "text # N etag <none>", {master, main_}},
      {"empty 200 counts as no file", {{master, FixtureReply::empty(200)}, {main_, FixtureReply::text("# N")}}, "text # N etag <none>", {master, main_}},
      {"a body that is no UTF-8 counts as no file",
       {{master, FixtureReply::text("caf\xE9", 200, "text/plain")}, {main_, FixtureReply::text("caf\xC3\xA9")}},
       "text caf\xC3\xA9 etag <none>", {master, main_}},
      {"the ETag comes with the text", {{master, FixtureReply::text("# M").withHeader("ETag", "\"v7\"")}}, "text # M etag \"v7\"", {master}},
      {"ETag in any case", {{master, FixtureReply::text("# M").withHeader("etag", "W/\"w\"")}}, "text # M etag W/\"w\"", {master}},
      {"a NUL is a character", {{master, FixtureReply::text(std::string("a\0b", 3))}}, std::string("text a\0b etag <none>", 20), {master}},
      // What the search fails with: the first network or server failure met,
      // else "no README".
      {"nothing anywhere", {}, "noContent", allFour},
      {"only client errors", {{master, FixtureReply::text("no", 403)}, {main_, FixtureReply::text("gone", 410)}}, "noContent", allFour},
      {"server errors", {{main_, FixtureReply::text("busy", 503)}, {develop, FixtureReply::text("down", 500)}}, "server(503)", allFour},
      {"no HTTP reply", {{master, FixtureReply::garbage()}}, "transport(session error)", allFour},
      {"only a file that is no UTF-8", {{develop, FixtureReply::invalidUTF8()}}, "transport(unexpected response)", allFour},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [path, reply] : c.routes) server.route(path, reply);
    EXPECT_EQ(run(repo), c.expected);
    EXPECT_EQ(requestedPaths(server), c.requested);
    server.clearRecords();
    // Routes cannot be removed: the next case uses another repository's paths.
    for (const auto& [path, reply] : c.routes) server.route(path, FixtureReply::empty(404));
  }
}

TEST_F(FetchReadme, EntityTagIsSentAndUnchangedEndsTheSearch) {
  server.route(master, [](const RecordedRequest& request) {
    if (request.header("If-None-Match") == "\"v1\"") return FixtureReply::empty(304).withHeader("ETag", "\"v1\"");
    return FixtureReply::text("# New").withHeader("ETag", "\"v2\"");
  });
  EXPECT_EQ(run(repo, "\"v1\""), "text <none> etag \"v1\"");
  EXPECT_EQ(run(repo, "\"v0\""), "text # New etag \"v2\"");
  EXPECT_EQ(run(repo), "text # New etag \"v2\"");
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].header("If-None-Match"), "\"v1\"");
  EXPECT_EQ(requests[1].header("If-None-Match"), "\"v0\"");
  EXPECT_FALSE(requests[2].header("If-None-Match"));
}

TEST_F(FetchReadme, AnUnrecognisedHostIsAskedAtTheURLItself) {
  auto other = server.redirectHost("git.example.test");
  server.route("/team/tool/Readme.md", FixtureReply::text("# Tool"));
  EXPECT_EQ(run(url("https://git.example.test/team/tool")), "text # Tool etag <none>");
  EXPECT_EQ(requestedPaths(server),
            (Paths{"/team/tool/README.md", "/team/tool/README.md", "/team/tool/README.md", "/team/tool/Readme.md"}));
  // A GitHub URL of one path part likewise.
  auto web = server.redirectHost("github.com");
  server.clearRecords();
  EXPECT_EQ(run(url("https://github.com/solo")), "noContent");
  EXPECT_EQ(requestedPaths(server), (Paths{"/solo/README.md", "/solo/README.md", "/solo/README.md", "/solo/Readme.md"}));
}

TEST_F(FetchReadme, AllTriesRefusedEndsWithTheTransportError) {
  std::uint16_t closedPort;
  {
    HttpFixtureServer gone;
    closedPort = gone.port();
  }
  foundation::detail::redirectHostForTesting("raw.githubusercontent.com", closedPort);
  EXPECT_EQ(run(repo), "transport(session error)");
}

// A repository whose address is no web address (here a folder of this
// computer with a README in it) is never read nor asked for: the search
// and a single file fetch end as refused, with no try.
TEST_F(FetchReadme, OtherAddressesAreRefusedWithoutATry) {
  const auto folder = testing::testHome() / "readme-here";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "README.md") << "# Here\n";
  const URL here = url("file://" + folder.string());
  EXPECT_EQ(run(here), "refused");
  EXPECT_EQ(run(url("ftp://files.test/o/readme.git")), "refused");
  auto file = std::make_shared<FetchRawRepositoryFileOperation>(here, "master", "README.md", std::nullopt, session);
  Completion<RawRepositoryFile> completion;
  completion.attach(file);
  queue->addOperation(file);
  ASSERT_TRUE(completion.wait());
  EXPECT_EQ(outcome(completion.error(), completion.output()), "refused");
  EXPECT_EQ(requestedPaths(server), Paths{});
}

TEST_F(FetchReadme, CancelledBeforeItRunsNothingIsFetched) {
  auto operation = std::make_shared<FetchReadmeOperation>(repo, std::nullopt, session);
  Completion<RawRepositoryFile> completion;
  completion.attach(operation);
  operation->cancel();
  queue->addOperation(operation);
  ASSERT_TRUE(completion.wait());
  EXPECT_EQ(outcome(completion.error(), completion.output()), "cancelled");
  EXPECT_EQ(requestedPaths(server), Paths{});
}

TEST_F(FetchReadme, CancelledDuringATryNoFurtherTryStarts) {
  server.route(master, FixtureReply::empty(404).withDelay(std::chrono::milliseconds(300)));
  server.route(main_, FixtureReply::text("# N"));
  auto operation = std::make_shared<FetchReadmeOperation>(repo, std::nullopt, session);
  Completion<RawRepositoryFile> completion;
  completion.attach(operation);
  queue->addOperation(operation);
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return server.hitCount(master) == 1; }));
  operation->cancel();
  ASSERT_TRUE(completion.wait());
  EXPECT_EQ(outcome(completion.error(), completion.output()), "cancelled");
  EXPECT_EQ(completion.calls(), 1);
  EXPECT_EQ(server.hitCount(main_), 0u);
}

// The package page's fetch: the callback runs on the main run loop with
// what came of it (the text, no README, a failure with its error), and
// never once the page has cancelled the fetch.
TEST_F(FetchReadme, FetchReadmeCallsBackWithWhatCameOfItUnlessCancelled) {
  RecordingLogger::Installed logger;
  server.route(master, FixtureReply::text("# Hello"));
  std::vector<ReadmeFetchResult> results;
  bool onMain = false;
  auto callback = [&](const ReadmeFetchResult& result) {
    results.push_back(result);
    onMain = dispatch::isMainThread();
  };
  auto& hoster = RepoHosterService::shared();
  EXPECT_EQ(hoster.repoQueue()->maxConcurrentOperationCount(), 4);
  EXPECT_EQ(&hoster, &RepoHosterService::shared());
  auto operation = hoster.fetchReadme(repo, callback);
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return !results.empty(); }));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].kind, ReadmeFetchResult::Kind::text);
  EXPECT_EQ(results[0].text, "# Hello");
  EXPECT_TRUE(onMain);

  // Cancelled at once (before or while it runs), and cancelled after the
  // text arrived but before the main run loop took it.
  results.clear();
  auto early = hoster.fetchReadme(repo, callback);
  early->cancel();
  auto late = hoster.fetchReadme(repo, callback);
  while (!early->isFinished() || !late->isFinished()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  late->cancel();
  testing::spinMainLoopFor(std::chrono::milliseconds(200));
  EXPECT_TRUE(results.empty());

  // No README anywhere: one error line and "none"; a server failure on one
  // try: "failed" with the server's status.
  logger.take();
  hoster.fetchReadme(url("https://github.com/o/none"), callback);
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return !results.empty(); }));
  EXPECT_EQ(results[0].kind, ReadmeFetchResult::Kind::none);
  EXPECT_FALSE(results[0].error);
  int errors = 0;
  for (const auto& line : logger.take()) {
    if (line.message == "failed to fetch readme:") {
      ++errors;
      EXPECT_EQ(line.level, basalt::LogLevel::error);
      EXPECT_EQ(line.values, std::vector<std::string>{"noContent"});
    }
  }
  EXPECT_EQ(errors, 1);

  results.clear();
  server.route(master, FixtureReply::text("down", 503));
  hoster.fetchReadme(repo, callback);
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return !results.empty(); }));
  EXPECT_EQ(results[0].kind, ReadmeFetchResult::Kind::failed);
  ASSERT_TRUE(results[0].error);
  EXPECT_EQ(failureReason(*results[0].error), "The server answered 503 (Service Unavailable).");
}

// With the URL cache on, the cache's own revalidation answered by 304 gives
// the cached text, not an unchanged file without text.
TEST_F(FetchReadme, CacheRevalidationYieldsTheCachedText) {
  server.route(master, [](const RecordedRequest& request) {
    if (request.header("If-None-Match") == "\"r1\"") {
      return FixtureReply::empty(304).withHeader("ETag", "\"r1\"").withHeader("Cache-Control", "max-age=0");
    }
    return FixtureReply::text("# Cached").withHeader("ETag", "\"r1\"").withHeader("Cache-Control", "max-age=0");
  });
  auto configuration = RepositoryInfoService::makeSessionConfiguration();
  auto cache = foundation::URLCache::withMemoryCapacity(1 << 20, 1 << 22, (testing::testHome() / "readme-cache").string());
  configuration->urlCache = cache;
  session = foundation::URLSession::withConfiguration(configuration);
  EXPECT_EQ(run(repo), "text # Cached etag \"r1\"");
  cache->flush();
  EXPECT_EQ(run(repo), "text # Cached etag \"r1\"");
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].header("If-None-Match"), "\"r1\"");
}

// The README information operation over the fetch.
TEST_F(FetchReadme, ReadmeInformationOfAFetchedReadme) {
  struct Case {
    const char* name;
    std::optional<FixtureReply> reply;
    std::string expected;  // badges and images, or the error
  };
  const Case cases[] = {
      {"parsed", FixtureReply::text("[![v](https://img.shields.io/badge/v-1-blue.svg)](x) ![s](https://h.test/s.png)"),
       "badges [v-1-blue] images [https://h.test/s.png]"},
      {"empty text", FixtureReply::empty(200), "couldNotFetchReadme(noContent)"},
      {"no links", FixtureReply::text("# Plain"), "badges [] images []"},
      {"no README", std::nullopt, "couldNotFetchReadme(noContent)"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = "r" + std::to_string(n++);
    if (c.reply) server.route("/o/" + name + "/master/README.md", *c.reply);
    auto operation = std::make_shared<FetchReadmeInfoOperation>(url("https://github.com/o/" + name), session);
    Completion<ReadmeInfo> completion;
    completion.attach(operation);
    queue->addOperation(operation);
    ASSERT_TRUE(completion.wait());
    EXPECT_FALSE(completion.ranOnMainThread());
    EXPECT_FALSE(operation->fetchOp());
    std::string got;
    if (auto info = completion.output()) {
      got = "badges [";
      for (const auto& badge : info->badges) got += (got.back() == '[' ? "" : " ") + badge;
      got += "] images [";
      for (const auto& image : info->images) got += (got.back() == '[' ? "" : " ") + image.absoluteString();
      got += "]";
      EXPECT_FALSE(info->title || info->info);
    } else if (auto error = completion.error()) {
      got = error->description();
    }
    EXPECT_EQ(got, c.expected);
  }
}

TEST_F(FetchReadme, UnchangedReadmeGivesEmptyInformationAndCancelledFails) {
  // Unchanged (304): success with nothing in it.
  server.route(master, FixtureReply::empty(304));
  auto unchanged = std::make_shared<FetchReadmeInfoOperation>(repo, session);
  Completion<ReadmeInfo> first;
  first.attach(unchanged);
  queue->addOperation(unchanged);
  ASSERT_TRUE(first.wait());
  EXPECT_EQ(first.output(), ReadmeInfo{});

  // Cancelled while its README fetch waits on the server: it fails.
  server.route("/o/slow/master/README.md", FixtureReply::text("# S").withDelay(std::chrono::milliseconds(300)));
  auto slow = std::make_shared<FetchReadmeInfoOperation>(url("https://github.com/o/slow"), session);
  Completion<ReadmeInfo> second;
  second.attach(slow);
  queue->addOperation(slow);
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return server.hitCount("/o/slow/master/README.md") == 1; }));
  slow->cancel();
  ASSERT_TRUE(second.wait());
  EXPECT_FALSE(second.output());
  ASSERT_TRUE(second.error());
  EXPECT_EQ(second.error()->description(), "couldNotFetchReadme(cancelled)");
}

}  // namespace
}  // namespace wendaro
