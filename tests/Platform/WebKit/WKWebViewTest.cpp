// The web view against pages of the fixture server on the shared display:
// the order of its navigation notices and policy questions, the user agent
// the server sees, HTML texts, replies it cannot show (never downloaded),
// downloads started anyway, and the request's time-out.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URLError.h"
#include "Platform/WebKit/WKWebView.h"
#include "Platform/WebKit/WebKitEngine.h"
#include "tests/support/HttpFixtures.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using foundation::URL;
using foundation::URLRequest;
using wendaro::testing::FixtureReply;
using wendaro::testing::HttpFixtureServer;
using wendaro::testing::spinMainLoopFor;
using wendaro::testing::spinMainLoopUntil;
using webkit::WKNavigation;
using webkit::WKWebView;

// The body goes in as raw markup, unescaped. The explicit text/html type is what lets the view
// show the reply as a page.
FixtureReply htmlPage(std::string body) {
  return FixtureReply::text("<html><body>" + std::move(body) + "</body></html>", 200, "text/html; charset=utf-8");
}

// An NSError becomes "domain code", such as "WebKitErrorDomain 102", which the tests compare as a
// whole. Another kind of error falls back to its description, so a failed comparison still shows
// what came.
std::string errorText(const foundation::Error& error) {
  auto ns = error.as<foundation::NSError>();
  return ns ? ns->domain() + " " + std::to_string(ns->code()) : error.description();
}

// Notes every notice and question as one line; answers the questions as
// told (allow by default) or drops the handler unanswered.
class NoticeRecorder : public webkit::WKNavigationDelegate {
 public:
  // With drop neither branch of the action question calls the handler, so it is destroyed
  // unanswered when the question returns.
  enum class Answer { allow, cancel, drop };

  void webView_decidePolicyForNavigationAction_decisionHandler(
      const std::shared_ptr<WKWebView>&, const webkit::WKNavigationAction& action,
      std::function<void(webkit::WKNavigationActionPolicy)> decisionHandler) override {
    // The line is noted before the answer is given, so notices that the answer sets off come after
    // the question in the list.
    lines.push_back("action " + action.description());
    if (actionAnswer == Answer::allow) decisionHandler(webkit::WKNavigationActionPolicy::allow);
    if (actionAnswer == Answer::cancel) decisionHandler(webkit::WKNavigationActionPolicy::cancel);
  }
  void webView_decidePolicyForNavigationResponse_decisionHandler(
      const std::shared_ptr<WKWebView>&, const webkit::WKNavigationResponse& response,
      std::function<void(webkit::WKNavigationResponsePolicy)> decisionHandler) override {
    lines.push_back("response " + response.description() + (response.canShowMIMEType ? "" : " unshowable"));
    // Allowed even when the view cannot show the reply: a load that then fails was stopped by the
    // view itself, not by this answer.
    decisionHandler(webkit::WKNavigationResponsePolicy::allow);
  }
  void webView_didStartProvisionalNavigation(const std::shared_ptr<WKWebView>&,
                                             const std::shared_ptr<WKNavigation>& navigation) override {
    lines.push_back("start " + navigation->description());
  }
  void webView_didReceiveServerRedirectForProvisionalNavigation(const std::shared_ptr<WKWebView>&,
                                                                const std::shared_ptr<WKNavigation>& navigation) override {
    lines.push_back("redirect " + navigation->description());
  }
  void webView_didCommitNavigation(const std::shared_ptr<WKWebView>&,
                                   const std::shared_ptr<WKNavigation>& navigation) override {
    lines.push_back("commit " + navigation->description());
  }
  void webView_didFinishNavigation(const std::shared_ptr<WKWebView>&,
                                   const std::shared_ptr<WKNavigation>& navigation) override {
    lines.push_back("finish " + navigation->description());
    // A finish and both kinds of failure count as an end, noted after its line, so a test woken by
    // the count finds that line already in the list.
    ++ends;
  }
  void webView_didFailNavigation_withError(const std::shared_ptr<WKWebView>&, const std::shared_ptr<WKNavigation>&,
                                           const foundation::Error& error) override {
    lines.push_back("fail " + errorText(error));
    ++ends;
  }
  void webView_didFailProvisionalNavigation_withError(const std::shared_ptr<WKWebView>&,
                                                      const std::shared_ptr<WKNavigation>&,
                                                      const foundation::Error& error) override {
    lines.push_back("provisional fail " + errorText(error));
    ++ends;
  }

  // Governs actions only; responses are allowed whatever it says. It is read at each question, so
  // a test may change it between loads.
  Answer actionAnswer = Answer::allow;
  // Grows over the whole life of the recorder. A test that starts a second load clears it and sets
  // ends back to 0 first, or it would read the earlier load's lines.
  std::vector<std::string> lines;
  int ends = 0;
};

// GoogleTest builds a new fixture object for each test, so routes, hit counts, noted lines and the
// view start afresh every time.
class WKWebViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test reaches the null
    // webView when there is no display.
    ASSERT_TRUE(gtk_init_check());
    webView = appkit::make<WKWebView>(appkit::NSMakeRect(0, 0, 400, 300), webkit::WKWebViewConfiguration{});
    webView->setNavigationDelegate(recorder);
  }

  // True as soon as one end has been counted, false if none comes within 60 seconds. An end left
  // over from an earlier load satisfies it too, so ends must be 0 before the next load is started.
  bool loadEnds() {
    return spinMainLoopUntil([&] { return recorder->ends > 0; }, 60s);
  }

  // Members are destroyed in reverse order: the fixture lets go of the view first, then of the
  // recorder, and the server goes last, so it is still there while the view is released.
  HttpFixtureServer server;
  std::shared_ptr<NoticeRecorder> recorder = std::make_shared<NoticeRecorder>();
  std::shared_ptr<WKWebView> webView;
};

TEST_F(WKWebViewTest, NoticesOfARedirectedLoadComeInOrderWithTheCustomUserAgent) {
  server.route("/old", FixtureReply::redirect("/new"));
  server.route("/new", htmlPage("new"));
  webView->setCustomUserAgent("Probe/1.0 Tove/0.1");
  EXPECT_EQ(webView->customUserAgentOrDefault(), "Probe/1.0 Tove/0.1");
  auto navigation = webView->loadRequest(URLRequest::withURL(*URL::withString(server.url("/old"))));
  ASSERT_TRUE(loadEnds());
  // Keeps the loop running a little after the end, so that a late or repeated notice would land in
  // the list and break the comparison below.
  spinMainLoopFor(100ms);
  std::string old = server.url("/old"), now = server.url("/new");
  // The redirect's own question comes from another process: it may come
  // before or after the redirect notice.
  auto& lines = recorder->lines;
  // Takes out a single matching line. What remains has a fixed order, and a second question for
  // the same URL would stay in the list and fail the comparison.
  auto redirected = std::find(lines.begin(), lines.end(), "action <WKNavigationAction: other GET " + now + ">");
  // Must stop the test here, since erasing the end iterator is undefined.
  ASSERT_NE(redirected, lines.end());
  lines.erase(redirected);
  // The navigation goes on describing the URL first asked for, /old, after the redirect, while the
  // response names /new, where the reply came from.
  EXPECT_EQ(lines, (std::vector<std::string>{
                                 "action <WKNavigationAction: other GET " + old + ">",
                                 "start <WKNavigation: " + old + ">",
                                 "redirect <WKNavigation: " + old + ">",
                                 "response <WKNavigationResponse: 200 text/html " + now + ">",
                                 "commit <WKNavigation: " + old + ">",
                                 "finish <WKNavigation: " + old + ">",
                             }));
  // One request each for /old and /new at least. Without this bound the loop below would pass on
  // an empty list; further requests are allowed but must carry the same agent.
  ASSERT_GE(server.requests().size(), 2u);
  for (const auto& request : server.requests()) {
    EXPECT_EQ(request.header("User-Agent").value_or(""), "Probe/1.0 Tove/0.1") << request.path;
  }

  // An agent WebKit would refuse (and replace with its own) goes with the
  // bytes that make it so percent-encoded; a valid one goes as it is.
  const std::pair<std::string, std::string> agents[] = {
      {"Kitté/1.0 Tove/0.1", "Kitt%C3%A9/1.0 Tove/0.1"},
      {"Kit/1.0\r\nX-Injected: 1", "Kit/1.0%0D%0AX-Injected%3A 1"},
      {"My App/2 (X11; Linux) Tove/0.1", "My App/2 (X11; Linux) Tove/0.1"},
      {"A (open/2 B//3 /C ", "A %28open/2 B/%2F3 %2FC"},
  };
  // The agent as set reads back unchanged; only the one in effect is encoded. The é is two UTF-8
  // bytes, hence %C3%A9, and a line break becomes %0D%0A, so it cannot begin a new header. In the
  // last row the unclosed bracket becomes %28, the second slash of "B//3" and the slash that
  // starts "/C" become %2F, and the trailing space goes. The balanced comment in the third row
  // passes untouched.
  for (const auto& [agent, sent] : agents) {
    webView->setCustomUserAgent(agent);
    EXPECT_EQ(webView->customUserAgent(), agent);
    EXPECT_EQ(webView->customUserAgentOrDefault(), sent) << agent;
  }

  // No custom agent (none or empty) gives the view's own back.
  for (const auto& agent : {std::optional<std::string>(), std::optional<std::string>("")}) {
    // An absent agent and an empty one stay distinct when read back, though both fall back to the
    // view's own.
    webView->setCustomUserAgent(agent);
    EXPECT_EQ(webView->customUserAgent(), agent);
    EXPECT_EQ(webView->customUserAgentOrDefault().find("Probe"), std::string::npos);
    EXPECT_NE(webView->customUserAgentOrDefault(), "");
  }
}

TEST_F(WKWebViewTest, AnHTMLTextLoadsItsLinksFromTheBaseURL) {
  // A 404 is enough: only the request counts, and an image that fails does not keep the page from
  // finishing.
  server.route("/pixel.png", FixtureReply::empty(404));
  auto base = URL::withString(server.url("/docs/"));
  // Against the base /docs/ the link ../pixel.png resolves to /pixel.png, so a hit there shows
  // that the base was used.
  webView->loadHTMLString("<html><body><img src='../pixel.png'></body></html>", base);
  ASSERT_TRUE(loadEnds());
  EXPECT_EQ(recorder->lines.back(), "finish <WKNavigation: " + server.url("/docs/") + ">");
  // Can be checked without a further wait: a page's load finishes only after its images have
  // loaded or failed.
  EXPECT_EQ(server.hitCount("/pixel.png"), 1u);

  // Both are reset together; with the old count left in place, loadEnds would return before the
  // second text had loaded.
  recorder->lines.clear();
  recorder->ends = 0;
  webView->loadHTMLString("<p>no base</p>", std::nullopt);
  ASSERT_TRUE(loadEnds());
  EXPECT_EQ(recorder->lines.back(), "finish <WKNavigation: no URL>");
}

// A reply the view cannot show ends the load as interrupted by a policy
// decision; nothing is downloaded.
TEST_F(WKWebViewTest, AReplyItCannotShowIsNeverDownloaded) {
  // Both the type and the attachment header mark this reply as something to save rather than show.
  server.route("/archive.bin", FixtureReply::text(std::string(4096, 'x'), 200, "application/octet-stream")
                                   .withHeader("Content-Disposition", "attachment; filename=archive.bin"));
  webView->loadRequest(URLRequest::withURL(*URL::withString(server.url("/archive.bin"))));
  ASSERT_TRUE(loadEnds());
  // Leaves time for a second end to be reported or a file to be written, which the checks below
  // would then catch.
  spinMainLoopFor(300ms);
  // Guards the index below: with fewer than two lines the unsigned size minus 2 would wrap round.
  ASSERT_GE(recorder->lines.size(), 2u);
  EXPECT_EQ(recorder->lines[recorder->lines.size() - 2],
            "response <WKNavigationResponse: 200 application/octet-stream " + server.url("/archive.bin") + "> unshowable");
  // A provisional failure, since the load is stopped at the response, before anything is
  // committed.
  EXPECT_EQ(recorder->lines.back(), "provisional fail WebKitErrorDomain 102");
  EXPECT_EQ(recorder->ends, 1);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(wendaro::testing::testHome())) {
    EXPECT_NE(entry.path().filename(), "archive.bin") << entry.path();
  }
}

TEST_F(WKWebViewTest, ADownloadStartedAnywayIsCancelled) {
  server.route("/file.bin", FixtureReply::text(std::string(4096, 'x'), 200, "application/octet-stream"));
  struct Seen {
    bool failed = false;
    bool cancelled = false;
  } seen;
  // The session belongs to WebKitGTK and is only borrowed here; downloads are announced on it, not
  // on the view.
  WebKitNetworkSession* session = webkit_web_view_get_network_session(webView->webKitWebView());
  // Runs after the view's own handler, which cancels the download.
  gulong handler = g_signal_connect(
      session, "download-started", G_CALLBACK(+[](WebKitNetworkSession*, WebKitDownload* download, gpointer data) {
        // Connected while the download is being announced, with the same Seen passed on. The
        // lambdas capture nothing, as a C callback must be a plain function, so all state travels
        // through the data pointer.
        g_signal_connect(download, "failed", G_CALLBACK(+[](WebKitDownload*, GError* error, gpointer data) {
                           auto* seen = static_cast<Seen*>(data);
                           seen->failed = true;
                           // Tells a cancelled download from one that failed for another reason,
                           // such as a broken connection.
                           seen->cancelled = g_error_matches(error, WEBKIT_DOWNLOAD_ERROR,
                                                             WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
                         }),
                         data);
      }),
      &seen);
  testing::internal::CaptureStderr();
  // Asks WebKitGTK for the download directly, so no navigation or policy question of the view
  // comes before it.
  webkit_web_view_download_uri(webView->webKitWebView(), server.url("/file.bin").c_str());
  // The outcome is kept rather than asserted at once, so that the capture is ended and the handler
  // disconnected before a failed assertion can leave the test.
  bool failed = spinMainLoopUntil([&] { return seen.failed; }, 30s);
  std::string log = testing::internal::GetCapturedStderr();
  // Views on the default store share one session, which can outlive this view. A handler left
  // behind would run for later downloads with a pointer to a Seen that is gone.
  g_signal_handler_disconnect(session, handler);
  ASSERT_TRUE(failed);
  EXPECT_TRUE(seen.cancelled);
  EXPECT_NE(log.find("WKWebView: cancelled a download (web views show pages, they download nothing): " +
                     server.url("/file.bin")),
            std::string::npos)
      << log;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(wendaro::testing::testHome())) {
    EXPECT_NE(entry.path().filename(), "file.bin") << entry.path();
  }
}

TEST_F(WKWebViewTest, ACancelledOrUnansweredActionLoadsNothing) {
  // The route exists so that a load let through by mistake would be counted; the hit count runs on
  // over both answers and must stay 0.
  server.route("/page", htmlPage("page"));
  for (auto answer : {NoticeRecorder::Answer::cancel, NoticeRecorder::Answer::drop}) {
    recorder->actionAnswer = answer;
    recorder->lines.clear();
    webView->loadRequest(URLRequest::withURL(*URL::withString(server.url("/page"))));
    // Waits for the question instead of loadEnds, as the test does not rely on any end being
    // reported for a load that was never allowed.
    ASSERT_TRUE(spinMainLoopUntil([&] { return !recorder->lines.empty(); }, 30s)) << static_cast<int>(answer);
    // Gives a load that went ahead all the same the time to reach the server before its hits are
    // counted.
    spinMainLoopFor(500ms);
    EXPECT_EQ(recorder->lines.front(), "action <WKNavigationAction: other GET " + server.url("/page") + ">");
    EXPECT_EQ(server.hitCount("/page"), 0u);
    EXPECT_FALSE(webView->isLoading());
  }
}

// The request's time-out ends a load that makes no progress, as a time-out.
TEST_F(WKWebViewTest, ALoadWithoutProgressTimesOut) {
  server.route("/silent", FixtureReply::noReply());
  auto request = URLRequest::withURL(*URL::withString(server.url("/silent")));
  // Far below the 60 seconds loadEnds waits, so it is the request's own limit that ends the load.
  request.setTimeoutInterval(0.5);
  webView->loadRequest(request);
  ASSERT_TRUE(loadEnds());
  spinMainLoopFor(200ms);
  EXPECT_EQ(recorder->lines.back(), "provisional fail NSURLErrorDomain -1001");
  // Still one after the extra 200 ms: stopping the load at its time-out must not be reported as a
  // second failure.
  EXPECT_EQ(recorder->ends, 1);
  EXPECT_FALSE(webView->isLoading());
}

// A load that goes on making progress outlasts its time-out.
TEST_F(WKWebViewTest, ALoadThatKeepsArrivingDoesNotTimeOut) {
  std::vector<std::string> chunks{"<html><body>"};
  // Makes eight chunks with the opening and closing ones. At 300 ms apart, their seven gaps take
  // about 2.1 seconds, well past the 1 second limit, while no single gap comes near it. A limit on
  // the total time would fail this load.
  for (int i = 0; i < 6; ++i) chunks.push_back("<p>" + std::string(2048, 'x') + "</p>");
  chunks.push_back("</body></html>");
  server.route("/slow", FixtureReply::chunked(chunks, 300ms, "text/html"));
  auto request = URLRequest::withURL(*URL::withString(server.url("/slow")));
  request.setTimeoutInterval(1);
  webView->loadRequest(request);
  ASSERT_TRUE(loadEnds());
  EXPECT_EQ(recorder->lines.back(), "finish <WKNavigation: " + server.url("/slow") + ">");
}

// Only the interrupted frame load is renamed to WebKitErrorDomain. The second row keeps another
// code of the same domain as it is, and the third has the number 102 in another domain, so neither
// domain nor code alone may decide.
TEST(WKWebViewErrors, PolicyInterruptionsCountAsTheWebKitDomain) {
  struct Row {
    GQuark domain;
    int code;
    std::string expected;
  };
  const Row rows[] = {
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE, "WebKitErrorDomain 102"},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_MIME_TYPE, "WebKitPolicyError 100"},
      {WEBKIT_NETWORK_ERROR, 102, "WebKitNetworkError 102"},
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, std::string(g_quark_to_string(G_IO_ERROR)) + " " +
                                                      std::to_string(G_IO_ERROR_CONNECTION_REFUSED)},
  };
  for (const auto& row : rows) {
    // The test owns this error and frees it below, after its conversion has been compared.
    GError* error = g_error_new_literal(row.domain, row.code, "message");
    EXPECT_EQ(errorText(webkit::errorOfGError(error)), row.expected);
    g_error_free(error);
  }
}

}  // namespace

namespace {

// What a user script posts to its handler, as it arrives.
class MessageRecorder : public webkit::WKScriptMessageHandler {
 public:
  void userContentController_didReceiveScriptMessage(webkit::WKUserContentController&,
                                                     const webkit::WKScriptMessage& message) override {
    // The pointer is null for a body that is not a string. A number is noted by kind only, and
    // whatever is left, such as the object {a: 1}, becomes "nothing".
    const std::string* text = message.body.asString();
    lines.push_back(message.name + " " + (text ? *text : message.body.isNumber() ? "number" : "nothing"));
    from = message.webView;
  }
  std::vector<std::string> lines;
  // Weak, so that the recorder does not keep the view alive; the test locks it to see which view
  // sent the message.
  std::weak_ptr<webkit::WKWebView> from;
};

// Evaluations, title notices, page scripts off, user scripts and their
// messages, reloads and new-window requests in one view (a web process is
// slow to start).
TEST_F(WKWebViewTest, EvaluationsTitlesReloadsAndNewWindowRequests) {
  webkit::WKWebViewConfiguration configuration;
  // Turns off the page's own scripts only. The user scripts added below and the evaluations must
  // still run.
  configuration.defaultWebpagePreferences.allowsContentJavaScript = false;
  configuration.userContentController->addUserScript({.source = "document.body.dataset.user = 'ran';"});
  // Messages under a registered name reach its handler; an unregistered
  // name is no handler, and posting to it throws.
  auto messages = std::make_shared<MessageRecorder>();
  configuration.userContentController->addScriptMessageHandler(messages, "probe");
  configuration.userContentController->addUserScript(
      {.source = "var m = window.webkit.messageHandlers; m.probe.postMessage('from ' + document.title); "
                 "m.probe.postMessage(7); m.probe.postMessage({a: 1}); "
                 "try { m.other.postMessage('x'); } catch (e) { m.probe.postMessage('no other'); }"});
  // A second view, because the configuration is passed in when a view is made. The fixture's own
  // view loads nothing here, so the shared recorder notes only this one's navigations.
  auto quiet = appkit::make<WKWebView>(appkit::NSMakeRect(0, 0, 400, 300), configuration);
  quiet->setNavigationDelegate(recorder);
  std::vector<std::string> titles;
  auto observer = quiet->addTitleObserver([&] { titles.push_back(quiet->title().value_or("none")); });

  server.route("/target", htmlPage("target"));
  // Each place a page script could run sets a different title, so a wrong title tells which of
  // them ran.
  quiet->loadHTMLString("<html><head><title>Mine</title><script>document.title = 'script';</script></head>"
                        "<body><img src='/missing.png' onerror=\"document.title = 'attribute'\">"
                        "<a id='out' href='" + server.url("/target") + "' target='_blank'>out</a>"
                        "<a id='js' href=\"javascript:document.title = 'link'\">js</a></body></html>",
                        URL::withString(server.url("/")));
  ASSERT_TRUE(loadEnds());

  struct Answer {
    bool done = false;
    std::string text;
  };
  // Turns the asynchronous evaluation into a plain call by running the main loop until the answer
  // is in. The result names its kind first, so the number 4 reads "number 4.000000"
  // (std::to_string prints six decimals) and cannot be taken for a text.
  auto evaluate = [&](const std::string& script) {
    Answer answer;
    quiet->evaluateJavaScript(script, [&](foundation::AnyValue value, std::optional<foundation::Error> error) {
      answer.done = true;
      if (error) {
        answer.text = "error";
      } else if (auto number = value.asDouble(); number && value.isNumber()) {
        answer.text = "number " + std::to_string(*number);
      } else if (const auto* text = value.asString()) {
        answer.text = "text " + *text;
      } else {
        answer.text = value.isNil() ? "nil" : "other";
      }
    });
    EXPECT_TRUE(spinMainLoopUntil([&] { return answer.done; }, 30s)) << script;
    return answer.text;
  };
  const std::pair<std::string, std::string> rows[] = {
      {"1000.5", "number 1000.500000"},
      {"2 + 2", "number 4.000000"},
      {"'a' + 'b'", "text ab"},
      {"null", "nil"},
      {"throw new Error('no')", "error"},
      {"document.body.dataset.user", "text ran"},
  };
  for (const auto& [script, expected] : rows) EXPECT_EQ(evaluate(script), expected) << script;
  // Messages come separately from the answers to evaluations, so the four are waited for on their
  // own.
  EXPECT_TRUE(spinMainLoopUntil([&] { return messages->lines.size() >= 4; }, 10s));
  // The first message carries the title the user script saw: still Mine, so the script in the head
  // had not run. The last comes from the catch branch, reached when posting to the unregistered
  // name throws.
  EXPECT_EQ(messages->lines, (std::vector<std::string>{"probe from Mine", "probe number", "probe nothing", "probe no other"}));
  EXPECT_EQ(messages->from.lock(), quiet);

  // The page's own scripts ran nowhere: not in the head, the attribute or
  // the javascript: link.
  EXPECT_EQ(evaluate("document.getElementById('js').click(); 0"), "number 0.000000");
  spinMainLoopFor(200ms);
  EXPECT_EQ(quiet->title(), "Mine");
  // A document to assistive technologies, not a filler.
  EXPECT_TRUE(gtk_test_accessible_has_role(GTK_ACCESSIBLE(quiet->webKitWebView()), GTK_ACCESSIBLE_ROLE_DOCUMENT));
  // One notice for the whole load; a title changed and then set back would show up here as extra
  // entries.
  EXPECT_EQ(titles, (std::vector<std::string>{"Mine"}));
  EXPECT_EQ(evaluate("document.title = 'Evaluated'"), "text Evaluated");
  // The title's notice may come after the evaluation's answer, so it is waited for separately.
  ASSERT_TRUE(spinMainLoopUntil([&] { return titles.size() == 2; }, 10s));
  EXPECT_EQ(titles.back(), "Evaluated");
  // The observer refers to local variables of this test, so it is removed once the title checks
  // are done.
  quiet->removeTitleObserver(observer);

  // A link with a target asks for a new window: no target frame.
  recorder->lines.clear();
  // Cancelling keeps the click from opening or loading anything, so the hit count at the end
  // covers only the two loads that follow.
  recorder->actionAnswer = NoticeRecorder::Answer::cancel;
  evaluate("document.getElementById('out').click(); 0");
  ASSERT_TRUE(spinMainLoopUntil([&] { return !recorder->lines.empty(); }, 10s));
  EXPECT_EQ(recorder->lines.front(), "action <WKNavigationAction: linkActivated GET " + server.url("/target") + " new window>");

  recorder->actionAnswer = NoticeRecorder::Answer::allow;
  recorder->lines.clear();
  recorder->ends = 0;
  quiet->loadRequest(URLRequest::withURL(*URL::withString(server.url("/target"))));
  ASSERT_TRUE(loadEnds());
  // Reset again, so that the wait and the first line below belong to the reload and not to the
  // load before it.
  recorder->lines.clear();
  recorder->ends = 0;
  quiet->reload();
  ASSERT_TRUE(loadEnds());
  EXPECT_EQ(recorder->lines.front(), "action <WKNavigationAction: reload GET " + server.url("/target") + ">");
  // One hit for the load and one for the reload: the cancelled click sent nothing, and the reload
  // did go back to the server.
  EXPECT_EQ(server.hitCount("/target"), 2u);
}

TEST(WKWebViewStores, NonPersistentStoresShareOneEphemeralSession) {
  ASSERT_TRUE(gtk_init_check());
  auto make = [](std::shared_ptr<webkit::WKWebsiteDataStore> store) {
    webkit::WKWebViewConfiguration configuration;
    configuration.websiteDataStore = std::move(store);
    return appkit::make<WKWebView>(appkit::NSMakeRect(0, 0, 10, 10), configuration);
  };
  // Each call asks for a store anew, yet both views must end up in the same session, compared by
  // pointer.
  auto first = make(webkit::WKWebsiteDataStore::nonPersistentDataStore());
  auto second = make(webkit::WKWebsiteDataStore::nonPersistentDataStore());
  // A null store means the default one, so this view must share the session of the view given the
  // default store by name.
  auto plain = make(nullptr);
  auto persistent = make(webkit::WKWebsiteDataStore::defaultDataStore());
  auto sessionOf = [](const std::shared_ptr<WKWebView>& view) {
    return webkit_web_view_get_network_session(view->webKitWebView());
  };
  EXPECT_EQ(sessionOf(first), sessionOf(second));
  EXPECT_TRUE(webkit_network_session_is_ephemeral(sessionOf(first)));
  EXPECT_NE(sessionOf(plain), sessionOf(first));
  EXPECT_EQ(sessionOf(plain), sessionOf(persistent));
  EXPECT_FALSE(webkit_network_session_is_ephemeral(sessionOf(plain)));
}

// In a process of its own: the switch holds for the rest of the process.
TEST_CHILD(defaultStoreKeptInMemory) {
  // Returns without printing, so the parent's comparison of the output fails instead of passing
  // unnoticed.
  if (!gtk_init_check()) return;
  webkit::WKWebsiteDataStore::keepDefaultStoreInMemory();
  auto make = [](std::shared_ptr<webkit::WKWebsiteDataStore> store, const std::shared_ptr<WKWebView>& related) {
    webkit::WKWebViewConfiguration configuration;
    configuration.websiteDataStore = std::move(store);
    configuration.relatedWebView = related;
    return appkit::make<WKWebView>(appkit::NSMakeRect(0, 0, 10, 10), configuration);
  };
  auto memoryOnly = make(webkit::WKWebsiteDataStore::nonPersistentDataStore(), nullptr);
  auto plain = make(nullptr, nullptr);
  // Covers a view tied to another one as well: it too must end up in the shared session, with the
  // default store named outright.
  auto relatedToPlain = make(webkit::WKWebsiteDataStore::defaultDataStore(), plain);
  // Prints one line for each view, in this order. The parent can judge the sessions only by this
  // text, since the pointers mean nothing outside the child.
  for (const auto& view : {plain, relatedToPlain}) {
    WebKitNetworkSession* session = webkit_web_view_get_network_session(view->webKitWebView());
    const WebKitNetworkSession* shared = webkit_web_view_get_network_session(memoryOnly->webKitWebView());
    std::printf("%s, %s\n", webkit_network_session_is_ephemeral(session) ? "in memory" : "on disk",
                session == shared ? "the shared session" : "a session of its own");
  }
}

TEST(WKWebViewStores, TheDefaultStoreKeptInMemoryUsesTheEphemeralSession) {
  // The exit code is checked first, so a child that crashed is reported as such, along with what
  // it wrote to standard error.
  auto result = wendaro::testing::runTestChild("defaultStoreKeptInMemory");
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "in memory, the shared session\nin memory, the shared session\n") << result.err;
}

}  // namespace
