// The HTTP fetch operation against the fixture server: how exchanges reach
// the hooks, when it finishes, and what it logs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "Basalt/Foundation/OvHTTPFetchOperation.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/OperationQueue.h"
#include "tests/Basalt/Foundation/RecordingLogger.h"
#include "tests/support/HttpFixtures.h"
#include "tests/support/TestSupport.h"

namespace {

using basalt::OvHTTPFetchOperation;
using foundation::URL;
using foundation::URLRequest;
using foundation::URLSession;
using wendaro::testing::FixtureReply;
using wendaro::testing::HttpFixtureServer;
using wendaro::testing::RecordingLogger;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;

// Fetches its requests in `asyncMain` and records the hooks; like every
// subclass it removes a transaction once the exchange is handled (unless
// told to keep them).
class RecordingFetch : public OvHTTPFetchOperation {
 public:
  // With `overrideHooks` false the three hooks below pass on to the base class, so its default
  // behaviour can be observed.
  RecordingFetch(std::vector<URLRequest> requests, bool overrideHooks = true)
      : OvHTTPFetchOperation(*URL::withString("https://api.example.org/"),
                             URLSession::withConfiguration(foundation::URLSessionConfiguration::default_())),
        requests_(std::move(requests)),
        overrideHooks_(overrideHooks) {}

  // Set these before the operation is queued; they are read without a lock once it runs.
  bool cancelBeforeFetching = false;
  bool keepTransactions = false;

  // The copy is made under the lock because tests poll this while the hooks may still be
  // recording.
  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

  // The completion callback stays unused: the operation ends when its table of running
  // transactions becomes empty.
  void asyncMain(std::function<void()>) override {
    if (cancelBeforeFetching) cancel();
    for (const auto& request : requests_) fetch(request).resume();
  }

  void handleResponse(std::optional<foundation::Data> data, std::shared_ptr<foundation::URLResponse> response,
                      std::optional<foundation::Error> error, std::shared_ptr<HTTPTransaction> transaction) override {
    // The base class runs first and calls the matching hook, so the hook's event is recorded
    // before the "transaction response" event. `transaction` is passed without a move because it
    // is still needed below.
    OvHTTPFetchOperation::handleResponse(std::move(data), std::move(response), std::move(error), transaction);
    // 0 stands for an exchange that left no HTTP response on its transaction.
    record("transaction response " + std::to_string(transaction->response ? transaction->response->statusCode() : 0));
    if (keepTransactions) return;
    // The table is changed in a copy and written back through the setter; writing back an empty
    // table is what lets the operation finish.
    auto table = runningTransactions();
    table.erase(transaction.get());
    setRunningTransactions(table);
  }

  void handleResult(std::optional<foundation::Data> data, std::shared_ptr<foundation::HTTPURLResponse> response) override {
    if (!overrideHooks_) return OvHTTPFetchOperation::handleResult(std::move(data), std::move(response));
    // Relies on both a body and a response being present, as both are dereferenced.
    record("result " + std::to_string(response->statusCode()) + " " + std::string(data->textView()));
  }

  void handleRedirect(const URLRequest& request, const URL& location) override {
    if (!overrideHooks_) return OvHTTPFetchOperation::handleRedirect(request, location);
    record("redirect " + request.url()->path() + " to " + location.absoluteString());
  }

  // The kind is narrowed step by step: it stays "transport" unless the wrapped error is a status
  // error, an HTTPOtherError or an NSError, whose code is then recorded.
  void handleError(const HTTPTransactionError& error) override {
    if (!overrideHooks_) return OvHTTPFetchOperation::handleError(error);
    std::string kind = "transport";
    if (auto status = error.error.as<HTTPStatusError>()) kind = status->description();
    if (error.error.is<HTTPOtherError>()) kind = "other";
    if (auto platform = error.error.as<foundation::NSError>()) kind = std::to_string(platform->code());
    record("error " + kind);
  }

 private:
  void record(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }

  std::vector<URLRequest> requests_;
  bool overrideHooks_;
  std::mutex mutex_;
  std::vector<std::string> events_;
};

// The URL must parse, since the optional is dereferenced unchecked.
URLRequest get(const std::string& url) { return URLRequest::withURL(*URL::withString(url)); }

// Sleeps instead of running the main loop, so the condition has to be brought about by other
// threads. After 30 seconds it returns false, which fails the caller's assertion rather than
// hanging the test.
bool waitUntil(const std::function<bool()>& condition) {
  auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// The "HTTP" module logger's messages without the name and its padding.
std::vector<std::string> httpLines(RecordingLogger::Installed& log, basalt::LogLevel level) {
  std::vector<std::string> lines;
  for (const auto& line : log.take()) {
    if (line.level != level || line.message.rfind("HTTP:", 0) != 0) continue;
    // The search starts at 5, just past "HTTP:", and skips the padding: "HTTP:    start tx:"
    // becomes "start tx:". The logged values follow, each after one space.
    std::string text = line.message.substr(line.message.find_first_not_of(' ', 5));
    for (const auto& value : line.values) text += " " + value;
    lines.push_back(text);
  }
  return lines;
}

// GoogleTest builds a new fixture for each test, so routes, hit counts and queued operations do
// not carry over.
class OvHTTPFetchOperationTest : public ::testing::Test {
 protected:
  HttpFixtureServer server;
  std::shared_ptr<foundation::OperationQueue> queue = foundation::OperationQueue::make();
};

TEST(OvHTTPFetchOperationState, StartsEmptyWithAnUnregisteredHTTPLogger) {
  auto session = URLSession::withConfiguration(foundation::URLSessionConfiguration::default_());
  auto operation = std::make_shared<OvHTTPFetchOperation>(*URL::withString("https://api.example.org/"), session);
  EXPECT_EQ(operation->log()->prefix, "HTTP");
  // The operation's logger reports to the global logger but is not the one the registry returns
  // for the same name.
  EXPECT_EQ(operation->log()->parent, basalt::globalLogger());
  EXPECT_NE(operation->log(), basalt::ModuleLogger::named("HTTP"));
  EXPECT_EQ(operation->startDate(), std::nullopt);
  EXPECT_EQ(operation->endDate(), std::nullopt);
  EXPECT_EQ(operation->requestCount(), 0);
  EXPECT_EQ(operation->runningTransactionCount(), 0);
  EXPECT_EQ(operation->session(), session);
  EXPECT_EQ(operation->baseURL().absoluteString(), "https://api.example.org/");
  // Creating a transaction sends nothing: its task and response stay null.
  OvHTTPFetchOperation::HTTPTransaction transaction(get("https://api.example.org/x"), operation);
  EXPECT_EQ(transaction.task, nullptr);
  EXPECT_EQ(transaction.response, nullptr);
}

TEST_F(OvHTTPFetchOperationTest, ExchangesReachTheirHooks) {
  server.route("/ok", FixtureReply::text("hello"));
  server.route("/missing", FixtureReply::json("{}", 404));
  // The session follows 301, 302, 303, 307 and 308 itself; 300 comes through.
  server.route("/choices", FixtureReply::redirect("next?page=2", 300));
  // Without a Location header the session has nothing to follow, so the 302 comes through and ends
  // as an error.
  server.route("/lost", FixtureReply::empty(302));
  server.route("/same", FixtureReply::empty(304));
  server.route("/broken", FixtureReply::json("{}", 503));
  auto file = wendaro::testing::testHome() / "page.txt";
  std::ofstream(file) << "local";
  // The last two cases never get an HTTP status. A name under .invalid cannot be resolved, which
  // Foundation reports as code -1003, and a file URL loads without HTTP, which ends as "other".
  struct Case {
    std::string url;
    std::string event;
  } cases[] = {
      {server.url("/ok"), "result 200 hello"},
      {server.url("/missing"), "error client(404)"},
      {server.url("/choices"), "redirect /choices to " + server.url("/next?page=2")},
      {server.url("/lost"), "error redirect(302)"},
      {server.url("/same"), "error redirect(304)"},
      {server.url("/broken"), "error server(503)"},
      {"http://no-such-host.invalid/", "error -1003"},
      {URL::fileURLWithPath(file.string()).absoluteString(), "error other"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto operation = std::make_shared<RecordingFetch>(std::vector<URLRequest>{get(c.url)});
    queue->addOperation(operation);
    ASSERT_TRUE(waitUntil([&] { return operation->isFinished(); }));
    // The first event is the hook's, since the "transaction response" event is recorded after it.
    EXPECT_EQ(operation->events().at(0), c.event);
    EXPECT_EQ(operation->runningTransactionCount(), 0);
  }
  // The 300 was only handed to the redirect hook; neither the session nor the operation fetched
  // its target.
  EXPECT_EQ(server.hitCount("/next"), 0u);
}

// Replies are passed straight to handleResponse, so statuses the session would follow itself can
// be tested without any traffic.
TEST_F(OvHTTPFetchOperationTest, RedirectsWithALocationResolveAgainstTheRequest) {
  auto operation = std::make_shared<RecordingFetch>(std::vector<URLRequest>{});
  auto request = get("https://api.example.org/repos/a/b");
  auto transaction = std::make_shared<OvHTTPFetchOperation::HTTPTransaction>(request, operation);
  auto reply = [](int status, foundation::HTTPHeaderFields fields) {
    return foundation::HTTPURLResponse::withURL(*URL::withString("https://api.example.org/repos/a/b"), status, "HTTP/1.1",
                                                std::move(fields));
  };
  // Resolved against /repos/a/b, "../c/d" drops "b", goes up from /repos/a/ to /repos/ and gives
  // /repos/c/d. The lower-case header name is found too.
  operation->handleResponse(std::nullopt, reply(302, {{"location", "../c/d"}}), std::nullopt, transaction);
  operation->handleResponse(std::nullopt, reply(307, {{"Location", "https://cdn.example.org/x"}}), std::nullopt, transaction);
  // A Location that is not a valid URL makes the redirect an error.
  operation->handleResponse(std::nullopt, reply(303, {{"Location", "http://bad host/"}}), std::nullopt, transaction);
  // The Location is valid here, but 308 is not among the statuses passed to the redirect hook, so
  // it also ends as an error.
  operation->handleResponse(std::nullopt, reply(308, {{"Location", "/e"}}), std::nullopt, transaction);
  EXPECT_THAT(operation->events(),
              ElementsAre("redirect /repos/a/b to https://api.example.org/repos/c/d", "transaction response 302",
                          "redirect /repos/a/b to https://cdn.example.org/x", "transaction response 307",
                          "error redirect(303)", "transaction response 303", "error redirect(308)",
                          "transaction response 308"));
}

TEST_F(OvHTTPFetchOperationTest, FinishesWhenTheLastTransactionIsRemoved) {
  server.route("/a", FixtureReply::text("a"));
  server.route("/b", FixtureReply::text("b"));
  auto operation = std::make_shared<RecordingFetch>(std::vector<URLRequest>{get(server.url("/a")), get(server.url("/b"))});
  queue->addOperation(operation);
  ASSERT_TRUE(waitUntil([&] { return operation->isFinished(); }));
  // The two exchanges run side by side, so their events may be interleaved in any order.
  EXPECT_THAT(operation->events(), ::testing::UnorderedElementsAre("result 200 a", "result 200 b", "transaction response 200",
                                                                  "transaction response 200"));

  // Transactions that stay registered keep the operation running.
  auto keeping = std::make_shared<RecordingFetch>(std::vector<URLRequest>{get(server.url("/a"))});
  keeping->keepTransactions = true;
  queue->addOperation(keeping);
  // Two events mean that the hook and the override of handleResponse have both recorded. Draining
  // the delegate queue then gives a wrongly triggered finish the time to happen before
  // isExecuting() is checked.
  ASSERT_TRUE(waitUntil([&] { return keeping->events().size() == 2; }));
  keeping->session()->delegateQueue()->waitUntilAllOperationsAreFinished();
  EXPECT_TRUE(keeping->isExecuting());
  EXPECT_EQ(keeping->runningTransactionCount(), 1);
  // Ends the operation by hand so that it does not outlive the test. The extra finish() is allowed
  // even if the empty table has already ended it, because a repeated finish only warns.
  keeping->setRunningTransactions({});
  keeping->finish();
}

TEST_F(OvHTTPFetchOperationTest, AnOperationCancelledWhileStartingFinishesWithoutSending) {
  server.route("/a", FixtureReply::text("a"));
  auto operation = std::make_shared<RecordingFetch>(std::vector<URLRequest>{get(server.url("/a"))});
  operation->cancelBeforeFetching = true;
  queue->addOperation(operation);
  ASSERT_TRUE(waitUntil([&] { return operation->isFinished(); }));
  // The cancelled exchange does not show up as an error either: no hook is called, and the
  // transaction is gone from the table.
  EXPECT_TRUE(operation->events().empty());
  EXPECT_EQ(operation->runningTransactionCount(), 0);
  EXPECT_EQ(server.hitCount("/a"), 0u);
}

TEST_F(OvHTTPFetchOperationTest, TracesStartTransactionsAndFinishWithoutCredentials) {
  server.route("/user", FixtureReply::json("{}"));
  RecordingLogger::Installed log;
  auto request = get(server.url("/user"));
  request.setValue("token s3cret", "Authorization");
  request.setValue("sid=s3cret", "Cookie");
  auto operation = std::make_shared<RecordingFetch>(std::vector<URLRequest>{request});
  queue->addOperation(operation);
  ASSERT_TRUE(waitUntil([&] { return operation->isFinished(); }));
  // The finish is traced after the state changes, still on the delegate queue.
  operation->session()->delegateQueue()->waitUntilAllOperationsAreFinished();

  // One exchange gives exactly three traces, in the order start, transaction, finish.
  auto traces = httpLines(log, basalt::LogLevel::trace);
  ASSERT_EQ(traces.size(), 3u);
  EXPECT_THAT(traces[0], ::testing::StartsWith("starting operation: <"));
  EXPECT_THAT(traces[0], HasSubstr(" at: " + operation->startDate()->description()));
  // Header names stay readable in the trace while the values of these two are replaced.
  EXPECT_EQ(traces[1], "start tx: <HTTPTransaction: GET " + server.url("/user") +
                           " { Authorization: <redacted>; Cookie: <redacted> }>");
  // The number may have an exponent, as in 5e-05, for a very short run.
  EXPECT_THAT(traces[2], ::testing::MatchesRegex("finished operation: <.*> at: .* took: [0-9.e-]+"));
  for (const auto& line : traces) EXPECT_THAT(line, Not(HasSubstr("s3cret")));

  // Later starts and finishes only warn; the dates stay.
  auto ended = operation->endDate();
  operation->start();
  // A second finish must not move the end date, which the warning below repeats.
  operation->finish();
  EXPECT_EQ(operation->endDate(), ended);
  auto warnings = httpLines(log, basalt::LogLevel::warn);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_THAT(warnings[0], ::testing::StartsWith("operation already started at: " + operation->startDate()->description()));
  EXPECT_THAT(warnings[1], ::testing::EndsWith(" at: " + ended->description()));
  EXPECT_THAT(warnings[1], ::testing::StartsWith("operation already finished: <"));
}

// Although the default hooks only log, the operation still finishes, because the override of
// handleResponse removes each transaction whichever hooks are in use.
TEST_F(OvHTTPFetchOperationTest, TheDefaultHooksLogWhatASubclassShouldHandle) {
  server.route("/ok", FixtureReply::text("line one\nline two"));
  server.route("/choices", FixtureReply::redirect("/elsewhere", 300));
  server.route("/missing", FixtureReply::empty(404));
  RecordingLogger::Installed log;
  auto operation = std::make_shared<RecordingFetch>(
      std::vector<URLRequest>{get(server.url("/ok")), get(server.url("/choices")), get(server.url("/missing"))}, false);
  queue->addOperation(operation);
  ASSERT_TRUE(waitUntil([&] { return operation->isFinished(); }));
  // The exchanges may end in any order.
  EXPECT_THAT(httpLines(log, basalt::LogLevel::error),
              ::testing::UnorderedElementsAre(
                  "subclass needs to override handleResult(_:response:) line one\\nline two",
                  "supposed to handle redirect: " + server.url("/choices") + " to: /elsewhere -- " + server.url("/choices"),
                  ::testing::AllOf(::testing::StartsWith("subclass needs to override handleError(_:) HTTPTransactionError("),
                                   HasSubstr("error: client(404)"))));
}

}  // namespace
