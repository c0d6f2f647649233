// JSON data tasks against the fixture server, and the classification of
// URL-loading errors.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Dispatch/MainThread.h"
#include "Platform/Foundation/JSONSerialization.h"
#include "Platform/Foundation/URLError.h"
#include "Platform/Foundation/URLSession.h"
#include "Platform/Foundation/URLSessionDataTask.h"
#include "tests/Basalt/Foundation/RecordingLogger.h"
#include "tests/support/HttpFixtures.h"
#include "tests/support/TestSupport.h"

namespace {

using foundation::AnyValue;
using foundation::Error;
using foundation::URL;
using foundation::URLRequest;
using foundation::URLSession;
using wendaro::testing::FixtureReply;
using wendaro::testing::HttpFixtureServer;
using wendaro::testing::RecordingLogger;
using ::testing::HasSubstr;
using ::testing::Not;

// What one completion call received, together with the context it ran in, so that a test can check
// both after the call has returned.
struct JSONOutcome {
  std::optional<Error> error;
  AnyValue value;
  std::shared_ptr<dispatch::DispatchQueue> dispatchQueue;
  std::shared_ptr<foundation::OperationQueue> operationQueue;
  bool onMainThread = false;
};

// Turns the asynchronous task into a blocking call. The calling thread is held until the
// completion has run, so `queue` must not be one that needs this thread, such as the main queue in
// a test on the main thread.
JSONOutcome fetchJSON(const std::shared_ptr<URLSession>& session, const std::string& url,
                      std::shared_ptr<dispatch::DispatchQueue> queue = nullptr) {
  JSONOutcome outcome;
  dispatch::DispatchSemaphore done(0);
  auto task = session->jsonDataTask(URLRequest::withURL(*URL::withString(url)), queue, [&](std::optional<Error> error, AnyValue value) {
    // The queues and the thread are read inside the completion because they describe whoever is
    // running it; read after the wait, they would describe the test.
    outcome = {std::move(error), std::move(value), dispatch::DispatchQueue::current(), foundation::OperationQueue::current(),
               dispatch::isMainThread()};
    // Has to come last: once signalled, the waiting function may return, and the locals captured
    // by reference are gone.
    done.signal();
  });
  task->resume();
  done.wait();
  return outcome;
}

// Null means either no error or an error of another type, so one assertion on the result rules out
// both. The pointer leads into the outcome and must not outlive it.
const URLSession::OvJSONError* jsonError(const JSONOutcome& outcome) {
  return outcome.error ? outcome.error->as<URLSession::OvJSONError>() : nullptr;
}

class JSONDataTaskTest : public ::testing::Test {
 protected:
  // Declared before the session, so it is running before the session exists and is destroyed after
  // it.
  HttpFixtureServer server;
  std::shared_ptr<URLSession> session = URLSession::withConfiguration(foundation::URLSessionConfiguration::default_());
};

TEST_F(JSONDataTaskTest, RepliesBecomeValuesOrJSONErrors) {
  enum class Expect { value, noContent, parseError };
  struct Case {
    std::string name;
    // The HTTP status does not decide the outcome. A 404 with JSON still delivers its value and
    // merely logs a line, and an empty 404 is reported as no content, just like an empty 200. The
    // reply "42" is a parse error because only an object or an array is accepted at the top level.
    FixtureReply reply;
    Expect expect;
    std::vector<std::string> lines;  // message and values of each logged line
  };
  // 7 bytes of opening tag and newline, 3000 letters and 7 bytes of closing tag make the 3014
  // expected in the log line. The logged text stops after 1024 bytes of body, which leaves room
  // for 1017 letters after the first 7 bytes.
  std::string longPage = "<html>\n" + std::string(3000, 'a') + "</html>";
  Case cases[] = {
      {"object", FixtureReply::json(R"({"id": 1})"), Expect::value, {}},
      {"array", FixtureReply::json("[1, 2]"), Expect::value, {}},
      {"error status with JSON", FixtureReply::json(R"({"message": "Not Found"})", 404), Expect::value,
       {"response not OK:"}},
      {"empty 200", FixtureReply::empty(200), Expect::noContent, {}},
      {"204", FixtureReply::noContent(), Expect::noContent, {}},
      {"empty 404", FixtureReply::empty(404), Expect::noContent, {}},
      {"number", FixtureReply::json("42"), Expect::parseError, {"could not parse JSON data (#2: 42"}},
      {"malformed", FixtureReply::malformedJSON(), Expect::parseError,
       {R"(could not parse JSON data (#29: {"name": "wendaro", "stars": )"}},
      {"deep", FixtureReply::deepJSON(100000), Expect::parseError, {"could not parse JSON data (#200000:"}},
      {"invalid UTF-8", FixtureReply::invalidUTF8(), Expect::parseError,
       {R"(could not parse JSON data (#19: {"name": "caf\x{e9} \x{ff}\x{fe}"})"}},
      {"long page", FixtureReply::text(longPage), Expect::parseError,
       {"could not parse JSON data (#3014: <html>\\n" + std::string(1017, 'a') + "…"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The position in the array gives each case its own path. This works only because the loop
    // variable is a reference to the element.
    std::string path = "/" + std::to_string(&c - cases);
    server.route(path, c.reply);
    RecordingLogger::Installed log;
    auto outcome = fetchJSON(session, server.url(path));
    std::vector<std::string> lines;
    // Message and values are joined by spaces into one text, the form in which the table lists its
    // expected lines.
    for (const auto& line : log.take()) {
      EXPECT_EQ(line.level, basalt::LogLevel::error);
      std::string text = line.message;
      for (const auto& value : line.values) text += " " + value;
      lines.push_back(text);
    }
    // Stops the test on a mismatch, since the loop below uses one index for both lists.
    ASSERT_EQ(lines.size(), c.lines.size()) << ::testing::PrintToString(lines);
    // Only the beginning is compared, because the table leaves out the end of the longer lines.
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_THAT(lines[i], ::testing::StartsWith(c.lines[i]));
    switch (c.expect) {
      case Expect::value:
        EXPECT_FALSE(outcome.error);
        EXPECT_TRUE(outcome.value.asDictionary() || outcome.value.asArray());
        break;
      case Expect::noContent:
        ASSERT_TRUE(jsonError(outcome));
        EXPECT_EQ(jsonError(outcome)->kind(), URLSession::OvJSONError::Case::noContent);
        // The error carries the response, so a caller can still tell an empty 404 from an empty
        // 200.
        ASSERT_TRUE(std::dynamic_pointer_cast<foundation::HTTPURLResponse>(jsonError(outcome)->response()));
        EXPECT_TRUE(outcome.value.isNil());
        break;
      case Expect::parseError:
        ASSERT_TRUE(jsonError(outcome));
        EXPECT_EQ(jsonError(outcome)->kind(), URLSession::OvJSONError::Case::parseError);
        // The parser's own error stays available inside the wrapping one.
        EXPECT_TRUE(jsonError(outcome)->parserError()->is<foundation::JSONSerializationError>());
        EXPECT_TRUE(outcome.value.isNil());
        break;
    }
  }
}

TEST_F(JSONDataTaskTest, TheStatusLineShowsTheResponseWithoutCredentials) {
  server.route("/denied", FixtureReply::json(R"({"message": "Bad credentials"})", 401)
                              .withHeader("Set-Cookie", "session=s3cret")
                              .withHeader("X-RateLimit-Remaining", "59"));
  RecordingLogger::Installed log;
  auto outcome = fetchJSON(session, server.url("/denied"));
  // A 401 is no error at this level: the decoded body reaches the caller, who has to look at it or
  // at the status.
  EXPECT_EQ(outcome.value["message"], AnyValue("Bad credentials"));
  auto lines = log.take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].message, "response not OK:");
  ASSERT_EQ(lines[0].values.size(), 1u);
  // The logged value is the response's description, so the status and harmless fields remain
  // useful for diagnosis while the cookie's value is masked.
  EXPECT_THAT(lines[0].values[0], HasSubstr("Status Code: 401"));
  EXPECT_THAT(lines[0].values[0], HasSubstr("X-RateLimit-Remaining: 59"));
  EXPECT_THAT(lines[0].values[0], HasSubstr("Set-Cookie: <redacted>"));
  EXPECT_THAT(lines[0].values[0], Not(HasSubstr("s3cret")));
}

TEST_F(JSONDataTaskTest, AFileReplyIsNoContent) {
  auto path = wendaro::testing::testHome() / "local.json";
  // The content is valid JSON, so the result below can only come from the kind of response and not
  // from the data.
  std::ofstream(path) << R"({"local": true})";
  RecordingLogger::Installed log;
  auto outcome = fetchJSON(session, URL::fileURLWithPath(path.string()).absoluteString());
  ASSERT_TRUE(jsonError(outcome));
  EXPECT_EQ(jsonError(outcome)->kind(), URLSession::OvJSONError::Case::noContent);
  ASSERT_TRUE(jsonError(outcome)->response());
  // A file URL yields a response that is not an HTTP one. The error still carries it, and nothing
  // is logged.
  EXPECT_FALSE(std::dynamic_pointer_cast<foundation::HTTPURLResponse>(jsonError(outcome)->response()));
  EXPECT_TRUE(log.take().empty());
}

TEST_F(JSONDataTaskTest, TransportErrorsArePassedOnUnchanged) {
  // The server never answers, so the request ends through its own timeout of 0.2 seconds, set
  // below.
  server.route("/silent", FixtureReply::noReply());
  RecordingLogger::Installed log;
  std::optional<Error> delivered;
  dispatch::DispatchSemaphore done(0);
  auto task = session->jsonDataTask(URLRequest::withURL(*URL::withString(server.url("/silent")),
                                                        URLRequest::CachePolicy::useProtocolCachePolicy, 0.2),
                                    nullptr, [&](std::optional<Error> error, AnyValue) {
                                      delivered = std::move(error);
                                      done.signal();
                                    });
  task->resume();
  done.wait();
  ASSERT_TRUE(delivered);
  // The completion gets the very error the task holds, not one wrapped as a JSON error, so callers
  // can check its code directly. Logging it is left to them as well.
  EXPECT_EQ(*delivered, *task->error());
  EXPECT_EQ(delivered->as<foundation::NSError>()->code(), foundation::URLError::timedOut);
  EXPECT_TRUE(log.take().empty());
}

TEST_F(JSONDataTaskTest, CompletionRunsOnTheGivenQueueElseOnTheDelegateQueue) {
  server.route("/x", FixtureReply::json("{}"));
  auto queue = dispatch::DispatchQueue::withLabel("org.orvane.test.json");
  auto outcome = fetchJSON(session, server.url("/x"), queue);
  EXPECT_EQ(outcome.dispatchQueue, queue);
  // The given queue replaces the delegate queue for the completion; it is not merely added on top
  // of it.
  EXPECT_NE(outcome.operationQueue, session->delegateQueue());
  EXPECT_FALSE(outcome.onMainThread);

  // With no queue given, the completion stays on the session's delegate queue, which is not the
  // main thread here. Code that needs the main thread has to pass a queue for it.
  outcome = fetchJSON(session, server.url("/x"));
  EXPECT_EQ(outcome.operationQueue, session->delegateQueue());
  EXPECT_FALSE(outcome.onMainThread);
}

TEST(URLSessionOvError, ClassifiesByCodeWhateverTheDomain) {
  using OvError = URLSession::OvError;
  using Reason = OvError::ConnectErrorReason;
  auto error = [](const char* domain, int code) {
    return Error(foundation::NSError({.domain = domain, .code = code}));
  };
  // Codes in the same range can fall into different classes: -1017 is a server error that keeps
  // its number, while its neighbour -1018 is a connection failure with a reason.
  struct Case {
    int code;
    OvError expected;
  } cases[] = {
      {-999, OvError::cancelled()},
      {-1001, OvError::timeout()},
      {-1003, OvError::cannotConnect(Reason::cannotFindHost)},
      {-1009, OvError::cannotConnect(Reason::notConnectedToInternet)},
      {-1011, OvError::serverError(-1011)},
      {-1017, OvError::serverError(-1017)},
      {-1018, OvError::cannotConnect(Reason::roamingOff)},
      {-1019, OvError::cannotConnect(Reason::callIsActive)},
      {-1022, OvError::cannotConnect(Reason::appTransportSecurity)},
      {-1200, OvError::cannotConnect(Reason::secureConnectionFailed)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OvError::fromError(error("NSURLErrorDomain", c.code)), c.expected) << c.code;
    // Repeated with a foreign domain to show that the code alone decides, so an unrelated error
    // that shares a number is classified the same way.
    EXPECT_EQ(OvError::fromError(error("SomeOtherDomain", c.code)), c.expected) << c.code;
  }
  // No error in means no classification out, so a caller can pass a task's optional error without
  // testing it first.
  EXPECT_EQ(OvError::fromError(std::nullopt), std::nullopt);
  // An error that is already classified comes back as it was, code included, so classifying twice
  // does no harm.
  Error classified = OvError::serverError(-1011);
  EXPECT_EQ(OvError::fromError(classified)->description(), "serverError(code: -1011)");
  // Both a code without a class of its own, here -1004, and an error of an entirely different type
  // end up as other. The error is kept inside, so no detail is lost.
  for (Error other : {error("NSURLErrorDomain", -1004), Error(foundation::JSONSerializationError::nestingTooDeep())}) {
    auto result = OvError::fromError(other);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->kind(), OvError::Case::other);
    EXPECT_EQ(*result->error(), other);
  }
}

}  // namespace
