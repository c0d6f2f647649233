// URL sessions against the fixture server: errors and their codes,
// time-outs, cancellation, configuration, cookies, the URL cache and the
// host-redirect hook.

#include <gio/gio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Dispatch/MainThread.h"
#include "Platform/Foundation/HTTPCookieStorage.h"
#include "Platform/Foundation/NetworkThread.h"
#include "Platform/Foundation/URLCache.h"
#include "Platform/Foundation/URLError.h"
#include "Platform/Foundation/URLSession.h"
#include "Platform/Foundation/URLSessionDataTask.h"
#include "tests/support/HttpFixtures.h"
#include "tests/support/TestSupport.h"
#include "tests/support/URLLoading.h"

namespace {

using foundation::URL;
using foundation::URLError;
using foundation::URLRequest;
using foundation::URLSession;
using foundation::URLSessionConfiguration;
using wendaro::testing::FixtureReply;
using wendaro::testing::HttpFixtureServer;
using wendaro::testing::closedPort;
using wendaro::testing::load;
using wendaro::testing::TaskWaiter;
using namespace std::chrono_literals;

std::shared_ptr<URLSession> sessionWith(const std::function<void(URLSessionConfiguration&)>& change = {}) {
  auto configuration = URLSessionConfiguration::default_();
  configuration->urlCache = nullptr;
  if (change) change(*configuration);
  return URLSession::withConfiguration(configuration);
}

std::string cacheFolder() { return (wendaro::testing::testHome() / "cache" / "Wendaro" / "HTTPCache").string(); }

class URLSessionTest : public ::testing::Test {
 protected:
  HttpFixtureServer server;
};

TEST_F(URLSessionTest, DeliversStatusHeadersAndBodyOfAReply) {
  server.route("/repo", FixtureReply::json(R"({"id": 7})", 201)
                            .withHeader("X-Trace", "a")
                            .withHeader("Set-Cookie", "one=1")
                            .withHeader("X-Trace", "b")
                            .withHeader("Set-Cookie", "two=2"));
  auto outcome = load(sessionWith(), server.url("/repo?page=2#top"));

  ASSERT_FALSE(outcome.error) << outcome.error->description();
  EXPECT_EQ(outcome.body(), R"({"id": 7})");
  auto response = outcome.httpResponse();
  ASSERT_TRUE(response);
  EXPECT_EQ(response->statusCode(), 201);
  EXPECT_EQ(response->url()->absoluteString(), server.url("/repo?page=2#top"));
  EXPECT_EQ(response->mimeType(), "application/json");
  EXPECT_EQ(response->expectedContentLength(), 9);
  EXPECT_EQ(response->valueForHTTPHeaderField("x-trace"), "a, b");
  ASSERT_TRUE(response->valueForHTTPHeaderField("Set-Cookie"));
  const auto* cookies = [&]() -> const foundation::AnyArray* {
    for (const auto& [name, value] : response->allHeaderFields()) {
      if (name == "Set-Cookie") return value.asArray();
    }
    return nullptr;
  }();
  ASSERT_TRUE(cookies);
  EXPECT_EQ(*cookies, (foundation::AnyArray{"one=1", "two=2"}));
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].query, "page=2");
}

TEST_F(URLSessionTest, FailuresCarryThePlatformCodeAndTheURL) {
  server.route("/silent", FixtureReply::noReply());
  server.route("/closed", FixtureReply::reset());
  server.route("/cut", FixtureReply::resetMidBody());
  server.route("/garbage", FixtureReply::garbage());
  server.route("/loop", FixtureReply::redirect("/loop"));
  std::string refused = "http://127.0.0.1:" + std::to_string(closedPort()) + "/";
  struct Case {
    std::string url;
    int code;
    double timeout = 60;
  } cases[] = {
      {refused, URLError::cannotConnectToHost},
      {"http://no-such-host.invalid/x", URLError::cannotFindHost},
      {server.url("/silent"), URLError::timedOut, 0.3},
      {server.url("/closed"), URLError::networkConnectionLost},
      {server.url("/cut"), URLError::networkConnectionLost},
      {server.url("/garbage"), URLError::cannotParseResponse},
      {server.url("/loop"), URLError::httpTooManyRedirects},
      {"ftp://127.0.0.1/file", URLError::unsupportedURL},
      {"http:///no-host", URLError::badURL},
      {"file:///no/such/file.json", URLError::fileDoesNotExist},
  };
  auto session = sessionWith();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto outcome = load(session, c.url, c.timeout);
    ASSERT_TRUE(outcome.error);
    const auto* error = outcome.error->as<foundation::NSError>();
    ASSERT_TRUE(error) << outcome.error->description();
    EXPECT_EQ(error->domain(), "NSURLErrorDomain");
    EXPECT_EQ(error->code(), c.code) << error->description();
    EXPECT_EQ(error->failingURLString(), URL::withString(c.url)->absoluteString());
    EXPECT_FALSE(outcome.data);
    EXPECT_FALSE(outcome.response);
  }
  // 16 redirects are followed, the 17th is refused.
  EXPECT_EQ(server.hitCount("/loop"), 17u);
}

TEST_F(URLSessionTest, OtherFailuresKeepTheSourceError) {
  auto outcome = load(sessionWith(), "http://no-such-host.invalid/x");
  const auto* error = outcome.error->as<foundation::NSError>();
  ASSERT_TRUE(error && error->underlyingError());
  EXPECT_EQ(error->underlyingError()->domain(), "g-resolver-error-quark");
  EXPECT_THAT(error->description(), ::testing::HasSubstr("no-such-host.invalid"));
}

TEST(URLErrorMapping, GLibAndLibsoupErrorsGetThePlatformCodes) {
  struct Case {
    GQuark domain;
    int code;
    int expected;
  } cases[] = {
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, -1004},
      {G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE, -1004},
      {G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, -1009},
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, -1005},
      {G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT, -1005},
      {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, -1001},
      {G_IO_ERROR, G_IO_ERROR_INVALID_DATA, -1011},
      {G_IO_ERROR, G_IO_ERROR_PROXY_FAILED, -1},
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, -1003},
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE, -1003},
      {G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, -1202},
      {G_TLS_ERROR, G_TLS_ERROR_HANDSHAKE, -1200},
      {G_TLS_ERROR, G_TLS_ERROR_NOT_TLS, -1200},
      {SOUP_SESSION_ERROR, SOUP_SESSION_ERROR_PARSING, -1017},
      {SOUP_SESSION_ERROR, SOUP_SESSION_ERROR_ENCODING, -1011},
      {SOUP_SESSION_ERROR, SOUP_SESSION_ERROR_TOO_MANY_REDIRECTS, -1007},
      {G_FILE_ERROR, G_FILE_ERROR_NOENT, -1},
  };
  for (const auto& c : cases) {
    GError* error = g_error_new_literal(c.domain, c.code, "source");
    EXPECT_EQ(URLError::codeForGError(error), c.expected) << g_quark_to_string(c.domain) << " " << c.code;
    auto made = URLError::fromGError(error, URL::withString("https://example.org/"));
    EXPECT_EQ(made.underlyingError()->code(), c.code);
    EXPECT_EQ(made.underlyingError()->localizedDescription(), "source");
    g_error_free(error);
  }
}

TEST_F(URLSessionTest, TheTimeOutCountsFromTheLastDataSoASteadyBodyFinishes) {
  // 8 chunks 150 ms apart: 1.05 s in all, well beyond the 0.4 s time-out.
  // The pace and the time-outs are stretched alike in a slow build, so
  // that their ratios, which the test is about, stay as they are.
  const double scale = wendaro::testing::waitScale();
  const auto gap = wendaro::testing::scaledTimeout(150ms);
  std::vector<std::string> chunks = {"[", "1,", "2,", "3,", "4,", "5,", "6", "]"};
  server.route("/steady", FixtureReply::chunked(chunks, gap));
  server.route("/late", FixtureReply::json("[]").withDelay(gap));
  auto session = sessionWith([scale](auto& c) { c.timeoutIntervalForRequest = 0.4 * scale; });
  auto outcome = load(session, server.url("/steady"));
  ASSERT_FALSE(outcome.error) << outcome.error->description();
  EXPECT_EQ(outcome.body(), "[1,2,3,4,5,6]");
  // The smaller of the request's and the session's time-out applies.
  EXPECT_EQ(load(session, server.url("/late"), 60).errorCode(), 0);
  EXPECT_EQ(load(session, server.url("/late"), 0.05 * scale).errorCode(), URLError::timedOut);
}

TEST_F(URLSessionTest, BodiesArriveWholeAndByteForByte) {
  server.route("/huge", FixtureReply::huge());
  server.route("/random", FixtureReply::testData("lzfse/inputs/random-20000.bin", "application/octet-stream"));
  auto session = sessionWith();
  auto outcome = load(session, server.url("/huge"));
  ASSERT_FALSE(outcome.error) << outcome.error->description();
  EXPECT_EQ(outcome.data->size(), 50'000'000u);

  outcome = load(session, server.url("/random"));
  ASSERT_FALSE(outcome.error) << outcome.error->description();
  const std::string path = std::string(WENDARO_TEST_DATA_DIR) + "/lzfse/inputs/random-20000.bin";
  std::ifstream file(path, std::ios::binary);
  ASSERT_TRUE(file) << "missing test data file " << path;
  std::string expected((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(expected.empty());
  EXPECT_TRUE(outcome.body() == expected);
}

TEST_F(URLSessionTest, CancelledTasksCompleteOnceWithMinus999) {
  server.route("/slow", FixtureReply::noReply());
  auto session = sessionWith();

  TaskWaiter before;
  auto unstarted = session->dataTask(URLRequest::withURL(*URL::withString(server.url("/slow"))), before.completion());
  unstarted->cancel();
  unstarted->resume();
  auto outcome = before.wait();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->errorCode(), URLError::cancelled);

  TaskWaiter after;
  auto running = session->dataTask(URLRequest::withURL(*URL::withString(server.url("/slow"))), after.completion());
  running->resume();
  ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return server.hitCount("/slow") == 1; }));
  running->cancel();
  running->cancel();
  outcome = after.wait();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->errorCode(), URLError::cancelled);
  EXPECT_EQ(running->state(), foundation::URLSessionDataTask::State::completed);

  session->delegateQueue()->waitUntilAllOperationsAreFinished();
  EXPECT_EQ(before.calls(), 1);
  EXPECT_EQ(after.calls(), 1);
  EXPECT_EQ(server.hitCount("/slow"), 1u);
}

TEST_F(URLSessionTest, FollowsRelativeAndAbsoluteRedirects) {
  server.route("/start", FixtureReply::redirect("next?x=1", 301));
  server.route("/next", FixtureReply::redirect(server.url("/end"), 307));
  server.route("/end", FixtureReply::json("{}"));
  auto outcome = load(sessionWith(), server.url("/start"));
  ASSERT_FALSE(outcome.error);
  EXPECT_EQ(outcome.httpResponse()->statusCode(), 200);
  EXPECT_EQ(outcome.response->url()->absoluteString(), server.url("/end"));
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].query, "x=1");
}

TEST_F(URLSessionTest, ReadsFileURLsIntoAPlainResponse) {
  auto path = wendaro::testing::testHome() / "reply.json";
  std::ofstream(path) << R"({"local": true})";
  auto outcome = load(sessionWith(), URL::fileURLWithPath(path.string()).absoluteString());
  ASSERT_FALSE(outcome.error);
  EXPECT_EQ(outcome.body(), R"({"local": true})");
  ASSERT_TRUE(outcome.response);
  EXPECT_FALSE(outcome.httpResponse());
  EXPECT_EQ(outcome.response->expectedContentLength(), 15);
}

TEST_F(URLSessionTest, CompletionsRunOnTheDelegateQueueAlsoWhileTheMainThreadIsBlocked) {
  server.route("/x", FixtureReply::json("{}"));
  auto given = foundation::OperationQueue::make();
  auto withQueue = URLSession::withConfiguration(URLSessionConfiguration::default_(), given);
  auto outcome = load(withQueue, server.url("/x"));
  EXPECT_EQ(outcome.queue, given);
  EXPECT_NE(outcome.thread, std::this_thread::get_id());

  auto plain = sessionWith();
  outcome = load(plain, server.url("/x"));
  EXPECT_EQ(outcome.queue, plain->delegateQueue());
  EXPECT_NE(outcome.thread, std::this_thread::get_id());

  // The main thread waits without running its loop; the task still ends.
  dispatch::DispatchSemaphore done(0);
  auto task = plain->dataTask(*URL::withString(server.url("/x")), [&](auto, auto, auto) { done.signal(); });
  task->resume();
  EXPECT_EQ(done.wait(dispatch::DispatchTime::now() + 20.0), dispatch::DispatchTimeoutResult::success);
}

TEST_F(URLSessionTest, UserAgentIsTheDefaultTheSettingOrTheRequestsOwn) {
  server.route("/ua", FixtureReply::json("{}"));
  auto agentSent = [&](const std::shared_ptr<URLSession>& session, std::optional<std::string> own = std::nullopt) {
    server.clearRecords();
    auto request = URLRequest::withURL(*URL::withString(server.url("/ua")));
    if (own) request.setValue(*own, "User-Agent");
    load(session, request);
    return server.requests().at(0).header("User-Agent");
  };
  auto plain = agentSent(sessionWith());
  ASSERT_TRUE(plain);
  EXPECT_THAT(*plain, ::testing::MatchesRegex(".+ libsoup/[0-9]+\\.[0-9]+\\.[0-9]+"));

  auto named = sessionWith([](auto& c) { c.httpAdditionalHeaders = foundation::HTTPHeaderList{{"User-Agent", "Catalog/2"}}; });
  EXPECT_EQ(agentSent(named), "Catalog/2");
  EXPECT_EQ(agentSent(named, "Own/1"), "Own/1");
  auto empty = sessionWith([](auto& c) { c.httpAdditionalHeaders = foundation::HTTPHeaderList{{"user-agent", ""}}; });
  EXPECT_EQ(agentSent(empty), "");
}

TEST_F(URLSessionTest, HeaderValuesWithLineBreaksAreDroppedWithAWarning) {
  server.route("/h", FixtureReply::json("{}"));
  auto session = sessionWith([](auto& c) {
    c.httpAdditionalHeaders = foundation::HTTPHeaderList{{"User-Agent", "Catalog\r\nX-Injected: yes"}, {"X-Fine", "ok"}};
  });
  auto request = URLRequest::withURL(*URL::withString(server.url("/h")));
  request.setValue(std::string("a\0b", 3), "X-Nul");
  ::testing::internal::CaptureStderr();
  auto outcome = load(session, request);
  std::string warnings = ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(outcome.error);
  auto sent = server.requests().at(0);
  EXPECT_FALSE(sent.header("X-Injected"));
  EXPECT_FALSE(sent.header("X-Nul"));
  EXPECT_EQ(sent.header("X-Fine"), "ok");
  // The bad value is dropped, not replaced by the default agent's.
  EXPECT_FALSE(sent.header("User-Agent"));
  EXPECT_THAT(warnings, ::testing::HasSubstr("WARN: URLSession: dropped the request header field User-Agent"));
  EXPECT_THAT(warnings, ::testing::HasSubstr("X-Nul"));
  EXPECT_THAT(warnings, ::testing::Not(::testing::HasSubstr("Injected")));
}

TEST_F(URLSessionTest, AtMostTheConfiguredConnectionsPerHost) {
  server.route("/slow", FixtureReply::json("{}").withDelay(400ms));
  auto session = sessionWith([](auto& c) { c.httpMaximumConnectionsPerHost = 4; });
  std::vector<TaskWaiter> waiters(10);
  std::vector<std::shared_ptr<foundation::URLSessionDataTask>> tasks;
  for (auto& waiter : waiters) {
    tasks.push_back(session->dataTask(*URL::withString(server.url("/slow")), waiter.completion()));
    tasks.back()->resume();
  }
  // A waiting task can be cancelled without taking a connection.
  tasks.back()->cancel();
  for (auto& waiter : waiters) ASSERT_TRUE(waiter.wait());
  EXPECT_EQ(waiters.back().wait()->errorCode(), URLError::cancelled);
  EXPECT_EQ(server.maxConcurrentRequests(), 4);
  EXPECT_EQ(server.hitCount("/slow"), 9u);
}

TEST_F(URLSessionTest, CookiesAreStoredAndSentBackWhenOn) {
  server.route("/login", FixtureReply::json("{}").withHeader("Set-Cookie", "session=s3cret; Path=/"));
  server.route("/me", FixtureReply::json("{}"));
  for (const auto& cookie : foundation::HTTPCookieStorage::shared()->cookies()) {
    foundation::HTTPCookieStorage::shared()->deleteCookie(cookie);
  }
  // Set through a session with a cache, sent by one without: one store.
  auto cached = URLSessionConfiguration::default_();
  cached->urlCache = foundation::URLCache::withMemoryCapacity(1 << 20, 1 << 20, cacheFolder());
  load(URLSession::withConfiguration(cached), server.url("/login"));
  auto withCookies = sessionWith();
  auto stored = foundation::HTTPCookieStorage::shared()->cookiesForURL(*URL::withString(server.url("/me")));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]->name(), "session");
  EXPECT_EQ(stored[0]->value(), "s3cret");

  load(withCookies, server.url("/me"));
  auto withoutCookies = sessionWith([](auto& c) { c.httpShouldSetCookies = false; });
  load(withoutCookies, server.url("/me"));
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].header("Cookie"), "session=s3cret");
  EXPECT_FALSE(requests[2].header("Cookie"));

  foundation::HTTPCookieStorage::shared()->deleteCookie(stored[0]);
  EXPECT_TRUE(foundation::HTTPCookieStorage::shared()->cookies().empty());
}

TEST_CHILD(loadThroughCacheFolder) {
  auto cache = foundation::URLCache::withMemoryCapacity(12'697'600, 12'697'600, std::string(std::getenv("CACHE_FOLDER")));
  auto configuration = URLSessionConfiguration::default_();
  configuration->urlCache = cache;
  auto outcome = load(URLSession::withConfiguration(configuration), std::getenv("CACHED_URL"));
  std::printf("%d %s\n", outcome.errorCode(), outcome.body().c_str());
}

TEST_F(URLSessionTest, CacheableRepliesComeFromTheCacheAlsoAfterARestart) {
  server.route("/catalog", FixtureReply::json(R"({"sections": []})").withHeader("Cache-Control", "max-age=3600"));
  auto cache = foundation::URLCache::withMemoryCapacity(12'697'600, 12'697'600, cacheFolder());
  EXPECT_EQ(cache->diskPath(), cacheFolder());
  auto configuration = URLSessionConfiguration::default_();
  configuration->urlCache = cache;
  auto session = URLSession::withConfiguration(configuration);

  EXPECT_EQ(load(session, server.url("/catalog")).body(), R"({"sections": []})");
  // The entry is written in the background; a flush waits for it.
  cache->flush();
  EXPECT_EQ(load(session, server.url("/catalog")).body(), R"({"sections": []})");
  EXPECT_EQ(server.hitCount("/catalog"), 1u);

  // Asked to reload, the request goes out.
  load(session, URLRequest::withURL(*URL::withString(server.url("/catalog")),
                                    URLRequest::CachePolicy::reloadIgnoringLocalCacheData));
  EXPECT_EQ(server.hitCount("/catalog"), 2u);

  // A later launch finds the flushed entry in the folder.
  cache->flush();
  auto child = wendaro::testing::runTestChild("loadThroughCacheFolder",
                                              {{"CACHE_FOLDER", cacheFolder()}, {"CACHED_URL", server.url("/catalog")}});
  EXPECT_EQ(child.exitCode, 0) << child.err;
  EXPECT_EQ(child.out, "0 {\"sections\": []}\n");
  EXPECT_EQ(server.hitCount("/catalog"), 2u);
}

TEST_F(URLSessionTest, TheSharedSessionUsesTheSharedCacheInstalledLater) {
  server.route("/doc", FixtureReply::json("{}").withHeader("Cache-Control", "max-age=3600"));
  auto before = URLSession::shared();
  foundation::URLCache::setShared(foundation::URLCache::withMemoryCapacity(1 << 20, 1 << 20, cacheFolder()));
  load(before, server.url("/doc"));
  foundation::URLCache::shared()->flush();
  load(before, server.url("/doc"));
  EXPECT_EQ(server.hitCount("/doc"), 1u);
}

TEST_F(URLSessionTest, RedirectedHostsReachTheFixtureServerUnderTheirOwnNames) {
  server.route("/repos/a/b", FixtureReply::redirect("/repos/a/c"));
  server.route("/repos/a/c", FixtureReply::json("{}"));
  server.route("/silent", FixtureReply::noReply());
  auto redirection = server.redirectHost("api.example.test");
  auto session = sessionWith();

  auto outcome = load(session, "https://api.example.test/repos/a/b?per_page=1");
  ASSERT_FALSE(outcome.error) << outcome.error->description();
  EXPECT_EQ(outcome.response->url()->absoluteString(), "https://api.example.test/repos/a/c");
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].query, "per_page=1");

  outcome = load(session, "https://api.example.test/silent", 0.2);
  EXPECT_EQ(outcome.errorCode(), URLError::timedOut);
  EXPECT_EQ(outcome.error->as<foundation::NSError>()->failingURLString(), "https://api.example.test/silent");

  redirection.reset();
  EXPECT_EQ(load(session, "https://api.example.test/repos/a/c").errorCode(), URLError::cannotFindHost);
}

}  // namespace

namespace {

// A worker still running an operation while the process exits may make the
// first request then: it starts nothing (loading GIO's modules at that point
// aborts the process) and the exit goes on.
TEST_CHILD(requestAfterExitBegan) {
  foundation::detail::NetworkThread::closeForExit();
  bool called = false;
  auto task = URLSession::shared()->dataTask(URLRequest::withURL(*URL::withString("http://127.0.0.1:9/")),
                                             [&](auto&&...) { called = true; });
  task->resume();
  foundation::detail::NetworkThread::shared().sync([&] { called = true; });
  std::ifstream maps("/proc/self/maps");
  std::string line;
  bool modules = false;
  while (std::getline(maps, line)) modules = modules || line.find("/gio/modules/") != std::string::npos;
  std::printf("%s %s\n", called ? "ran" : "dropped", modules ? "modules" : "no-modules");
}

TEST(NetworkThreadExit, AFirstRequestAfterTheExitBeganStartsNothing) {
  auto child = wendaro::testing::runTestChild("requestAfterExitBegan", {}, std::chrono::seconds(20));
  EXPECT_FALSE(child.timedOut);
  EXPECT_EQ(child.exitCode, 0) << child.err;
  EXPECT_EQ(child.out, "dropped no-modules\n") << child.err;
}

}  // namespace
