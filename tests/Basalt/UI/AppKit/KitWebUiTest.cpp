// The web view controller against pages of the fixture server on the shared
// display: the steps it logs, the user agent the server sees, what each kind
// of represented object loads, and the switch controller handing it a URL.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "Basalt/UI/AppKit/ViewControllers/OvSwitchViewController.h"
#include "Basalt/UI/AppKit/ViewControllers/OvWebViewController.h"
#include "Platform/WebKit/WebKitEngine.h"
#include "tests/Basalt/Foundation/LogCapture.h"
#include "tests/support/HttpFixtures.h"
#include "tests/support/TestSupport.h"

using namespace appkit;
using basalt::OvWebViewController;
using foundation::AnyValue;
using foundation::URL;
using wendaro::testing::FixtureReply;
using wendaro::testing::HttpFixtureServer;
using wendaro::testing::spinMainLoopFor;
using wendaro::testing::spinMainLoopUntil;

namespace {

using namespace std::chrono_literals;

// The title is also the body text. The charset stays in the header only: the response line in the
// log shows the bare type, text/html.
FixtureReply webPage(const std::string& title) {
  return FixtureReply::text("<html><head><title>" + title + "</title></head><body>" + title + "</body></html>", 200,
                            "text/html; charset=utf-8");
}

// Each call wraps a new URL object, so two calls with the same text give objects that differ by
// identity and match only by value. The text must form a URL, because the result of the parse is
// dereferenced at once.
AnyValue urlObject(const std::string& text) { return AnyValue(std::make_shared<URL>(*URL::withString(text))); }

class KitWebUi : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The module logger "WVC" is made once per process, under the global
    // logger of that moment: the capture stays for the whole program.
    setenv("LOGLEVEL_WVC", "trace", 1);
    capture() = new basalt::testing::LogCapture();
  }

  void SetUp() override {
    ASSERT_TRUE(gtk_init_check());
    // One capture serves the whole suite, so lines left by an earlier test would satisfy logged()
    // too soon and upset the exact comparisons and counts.
    capture()->clear();
  }

  // Returns the pointer by reference so that SetUpTestSuite can assign through it. It is null
  // until then, and the other helpers dereference it without a check.
  static basalt::testing::LogCapture*& capture() {
    static basalt::testing::LogCapture* instance = nullptr;
    return instance;
  }

  // The lines logged so far, "WVC:" and its padding taken out of module lines.
  static std::vector<std::string> lines() {
    std::vector<std::string> result;
    for (auto line : capture()->lines()) {
      // With "Trace: WVC:   didStart: x" the module name is found at 7, the search for text begins
      // at 11 and stops at 14, and the line becomes "Trace: didStart: x". The level in front is
      // kept, so tests can tell a trace from an error.
      auto module = line.find("WVC:");
      if (module != std::string::npos) {
        auto text = line.find_first_not_of(' ', module + 4);
        line = line.substr(0, module) + line.substr(text);
      }
      result.push_back(line);
    }
    return result;
  }
  static bool logged(const std::string& start) {
    for (const auto& line : lines()) {
      // Searching backwards from position 0 can match only at the very start, which makes this a
      // prefix test. An entry may hold line breaks of its own and still counts as one.
      if (line.rfind(start, 0) == 0) return true;
    }
    return false;
  }
  static int count(const std::string& start) {
    int n = 0;
    for (const auto& line : lines()) n += line.rfind(start, 0) == 0;
    return n;
  }

  std::shared_ptr<OvWebViewController> makeLoaded() {
    auto controller = make<OvWebViewController>();
    // Asking for the view is what sets up the web view. An object given earlier is refused with an
    // error line, so tests that load something start from here.
    controller->view();
    return controller;
  }

  // gtest constructs the fixture anew for each test, so routes and hit counts do not carry over as
  // the log capture does.
  HttpFixtureServer server;
};

TEST_F(KitWebUi, ALocalPageIsLoggedStepByStepWithTheKitsUserAgent) {
  server.route("/page", webPage("page"));
  auto controller = makeLoaded();
  ASSERT_TRUE(controller->webView());
  EXPECT_EQ(controller->webView()->customUserAgent(), "Kitté/0.42.0 Tove/0.1");
  controller->setRepresentedObject(urlObject(server.url("/page")));
  ASSERT_TRUE(spinMainLoopUntil([] { return logged("Trace: didFinish:"); }, 60s)) << testing::PrintToString(lines());
  std::string navigation = "<WKNavigation: " + server.url("/page") + ">";
  // The whole log is compared, so an extra, missing or reordered line fails. Both policy decisions
  // are part of the order: the action is allowed before the load starts, the response before it
  // commits.
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "Trace: allow: <WKNavigationAction: other GET " + server.url("/page") + ">",
                         "Trace: didStart: " + navigation,
                         "Trace: allow: <WKNavigationResponse: 200 text/html " + server.url("/page") + ">",
                         "Trace: didCommit: " + navigation,
                         "Trace: didFinish: " + navigation,
                     }));
  ASSERT_EQ(server.requests().size(), 1u);
  // The accent of the bundle's name goes percent-encoded: a header carries
  // visible ASCII only.
  EXPECT_EQ(server.requests()[0].header("User-Agent"), "Kitt%C3%A9/0.42.0 Tove/0.1");
}

TEST_F(KitWebUi, ARefusedPortIsOneFailedLineWithoutRetry) {
  auto controller = makeLoaded();
  std::string refused = "http://127.0.0.1:" + std::to_string(wendaro::testing::closedPort()) + "/page";
  controller->setRepresentedObject(urlObject(refused));
  ASSERT_TRUE(spinMainLoopUntil([] { return logged("ERROR: Failed:"); }, 60s)) << testing::PrintToString(lines());
  // The failure is already logged here; the extra half second gives a second attempt time to show
  // up in the counts below.
  spinMainLoopFor(500ms);
  EXPECT_EQ(count("ERROR: Failed:"), 1);
  EXPECT_EQ(count("Trace: didStart:"), 1) << "no retry";
  EXPECT_FALSE(logged("Trace: didFinish:"));
  // The failure has to be the last entry. Its "on:" part follows a line break inside that same
  // entry, so one string holds both the failing URL and the navigation.
  auto failed = lines().back();
  EXPECT_NE(failed.find("NSErrorFailingURLStringKey=" + refused), std::string::npos) << failed;
  EXPECT_NE(failed.find("\n  on: <WKNavigation: " + refused + ">"), std::string::npos) << failed;
  EXPECT_FALSE(controller->webView()->isLoading());
}

TEST_F(KitWebUi, AReplyTheViewCannotShowIsAnInterruptionNotADownload) {
  server.route("/archive.bin", FixtureReply::text(std::string(2048, 'x'), 200, "application/octet-stream"));
  auto controller = makeLoaded();
  controller->setRepresentedObject(urlObject(server.url("/archive.bin")));
  ASSERT_TRUE(spinMainLoopUntil([] { return logged("Trace: Frame load interrupted:"); }, 60s))
      << testing::PrintToString(lines());
  // Time for a late failure or finish line to arrive, since the checks that follow are mostly
  // about what must not be logged.
  spinMainLoopFor(300ms);
  EXPECT_FALSE(logged("ERROR: Failed:"));
  EXPECT_FALSE(logged("Trace: didFinish:"));
  EXPECT_NE(lines().back().find("Error Domain=WebKitErrorDomain Code=102"), std::string::npos) << lines().back();
}

TEST_F(KitWebUi, WhatEachKindOfObjectLoads) {
  server.route("/docs/a", webPage("a"));
  server.route("/docs/b", webPage("b"));
  auto before = make<OvWebViewController>();
  before->setRepresentedObject(urlObject(server.url("/docs/a")));
  before->loadHTML("<p>early</p>");
  // One line for the represented object and one for the HTML: both ways of loading are refused
  // alike before the view exists.
  EXPECT_EQ(count("ERROR: attempt to load HTML into a WebView not yet setup:"), 2) << testing::PrintToString(lines());
  before->view();
  spinMainLoopFor(300ms);
  EXPECT_EQ(server.hitCount("/docs/a"), 0u) << "an object given before the view is not kept";

  auto controller = makeLoaded();
  // Counts every finish since SetUp. The controller above loaded nothing, so the count starts at 0
  // and each wait below names a running total.
  auto loadsFinished = [] { return count("Trace: didFinish:"); };
  // The same URL (as another object) loads once; the same text twice.
  controller->setRepresentedObject(urlObject(server.url("/docs/a")));
  // The wait for one finish cannot show by itself that this second object was ignored; the single
  // hit on /docs/a checked further down does.
  controller->setRepresentedObject(urlObject(server.url("/docs/a")));
  ASSERT_TRUE(spinMainLoopUntil([&] { return loadsFinished() == 1; }, 60s));
  // A text resolves against the page shown.
  controller->setRepresentedObject("b");
  // Against /docs/a the text "b" gives /docs/b. The next "b" resolves against /docs/b and gives
  // the same address, yet it must load again and bring the total to 3.
  ASSERT_TRUE(spinMainLoopUntil([&] { return loadsFinished() == 2; }, 60s));
  controller->setRepresentedObject("b");
  ASSERT_TRUE(spinMainLoopUntil([&] { return loadsFinished() == 3; }, 60s));
  EXPECT_EQ(server.hitCount("/docs/a"), 1u);
  // Only a lower bound, because a web engine may answer a repeated load from its cache; the finish
  // count already proves that both loads ran.
  EXPECT_GE(server.hitCount("/docs/b"), 1u);
  EXPECT_EQ(controller->webView()->URL()->absoluteString(), server.url("/docs/b"));

  // A text that forms no URL loads nothing and says nothing; nil and other
  // kinds of object are refused with a line.
  capture()->clear();
  controller->setRepresentedObject("a b");
  controller->setRepresentedObject(AnyValue());
  controller->setRepresentedObject(42);
  // Three objects but two lines: the comparison is exact, so it also proves that "a b" was passed
  // over silently.
  EXPECT_EQ(lines(), (std::vector<std::string>{"ERROR: cannot load object into WebView: <nil>",
                                               "ERROR: cannot load object into WebView: 42"}));
  EXPECT_FALSE(controller->webView()->isLoading());

  controller->loadHTML("<p>text</p>");
  // HTML given as text has no address, hence "no URL" in the navigation. The log was cleared
  // above, so an earlier finish cannot match.
  ASSERT_TRUE(spinMainLoopUntil([&] { return logged("Trace: didFinish: <WKNavigation: no URL>"); }, 60s));
}

TEST_F(KitWebUi, AnEmptyUserAgentLeavesTheWebViewsOwn) {
  EXPECT_EQ(OvWebViewController::defaultUserAgent(), "Kitté/0.42.0 Tove/0.1");
  for (auto agent : {std::optional<std::string>(), std::optional<std::string>("")}) {
    auto controller = make<OvWebViewController>();
    // Set before view(), which creates the web view that takes the agent. Unset and empty must
    // behave the same.
    controller->wvUserAgent = agent;
    controller->view();
    EXPECT_FALSE(controller->webView()->customUserAgent());
    EXPECT_EQ(controller->webView()->customUserAgentOrDefault().find("Tove/0.1"), std::string::npos);
  }
}

TEST_F(KitWebUi, AnEndedWebProcessIsOnlyLogged) {
  server.route("/page", webPage("page"));
  auto controller = makeLoaded();
  controller->setRepresentedObject(urlObject(server.url("/page")));
  ASSERT_TRUE(spinMainLoopUntil([] { return logged("Trace: didFinish:"); }, 60s));
  webkit_web_view_terminate_web_process(controller->webView()->webKitWebView());
  ASSERT_TRUE(spinMainLoopUntil([] { return logged("ERROR: WebView died ..."); }, 30s)) << testing::PrintToString(lines());
  spinMainLoopFor(300ms);
  // The one hit is the first load; a reload after the process ended would make it two.
  EXPECT_EQ(server.hitCount("/page"), 1u) << "the page is not loaded again";
}

// The switch gives a web URL to a new web view controller whose web view
// already exists, so the page loads.
TEST_F(KitWebUi, TheSwitchShowsAWebURLInAWebViewController) {
  server.route("/account", webPage("account"));
  auto controller = make<basalt::OvSwitchViewController>();
  controller->view();
  controller->setRepresentedObject(urlObject(server.url("/account")));
  // The cast gives null if the switch chose another kind of controller, and the test stops there.
  auto web = std::dynamic_pointer_cast<OvWebViewController>(controller->visibleViewController);
  ASSERT_TRUE(web);
  ASSERT_TRUE(spinMainLoopUntil([] { return logged("Trace: didFinish:"); }, 60s)) << testing::PrintToString(lines());
  EXPECT_EQ(server.hitCount("/account"), 1u);
  // The same message covers represented objects, so its absence shows that the web view was set up
  // before the URL was handed over.
  EXPECT_FALSE(logged("ERROR: attempt to load HTML into a WebView not yet setup:"));
  EXPECT_EQ(web->view()->superview(), controller->view());
}

}  // namespace
