// The article page against pages of the fixture server: links on the same
// page stay and are logged, others leave through the workspace's hook; the
// title follows the page; "Done" and its validation go to the navigator;
// clearing blanks the page; only web pages load, and nothing downloads;
// the wheel over the page scrolls it; a page whose web process ended says
// so, lets the keyboard go on, and loads again with Try Again.
// Screenshots: build/tests/artifacts/article-page-light.png, -dark.png.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSMenu.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/NSWorkspace.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/AppKit/Peers/WindowPeer.h"
#include "Platform/WebKit/WebKitEngine.h"
#include "app/Pages/WebArticlePageVC.h"
#include "tests/Basalt/Foundation/LogCapture.h"
#include "tests/Basalt/UI/AppKit/PeerChecks.h"
#include "tests/app/Pages/PagesWebTestSupport.h"
#include "tests/support/HttpFixtures.h"
#include "tests/support/RecordingNavigator.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XTestInput.h"

namespace {

using namespace std::chrono_literals;
using foundation::URL;
using wendaro::ArticleInfo;
using wendaro::WebArticlePageVC;
using wendaro::testing::evaluated;
using wendaro::testing::FixtureReply;
using wendaro::testing::spinMainLoopFor;
using wendaro::testing::spinMainLoopUntil;

FixtureReply articlePage(const std::string& title, const std::string& body) {
  return FixtureReply::text("<html><head><title>" + title + "</title></head><body>" + body + "</body></html>", 200,
                            "text/html; charset=utf-8");
}

class ArticlePageUi : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check());
    appkit::NSWorkspace::shared()->setOpenURLHookForTesting([this](const URL& url) { opened.push_back(url.absoluteString()); });
    navigator->addChildViewController(page);
    page->view();
  }
  void TearDown() override { appkit::NSWorkspace::shared()->setOpenURLHookForTesting(nullptr); }

  // Shows the article and waits until its page has loaded.
  void show(const std::string& url) {
    page->setObject(ArticleInfo{.url = *URL::withString(url), .imageURL = std::nullopt});
    ASSERT_TRUE(spinMainLoopUntil([&] { return !page->webView()->isLoading(); }, 30s)) << url;
    spinMainLoopFor(100ms);
  }
  std::string currentURL() { return page->webView()->URL() ? page->webView()->URL()->absoluteString() : "none"; }

  wendaro::testing::HttpFixtureServer server;
  std::vector<std::string> opened;
  std::shared_ptr<wendaro::testing::RecordingNavigator> navigator =
      appkit::make<wendaro::testing::RecordingNavigator>();
  std::shared_ptr<WebArticlePageVC> page = appkit::make<WebArticlePageVC>();
};

TEST_F(ArticlePageUi, LinksTitlesDoneAndClearing) {
  server.route("/post", articlePage("First", "<a id='part' href='#part'>part</a> <a id='query' href='?page=2'>query</a> "
                                             "<a id='other' href='/other'>other</a> "
                                             "<a id='new' href='/new' target='_blank'>new</a><h2 id='part'>Part</h2>"));
  basalt::testing::LogCapture log;
  show(server.url("/post"));
  EXPECT_EQ(page->title(), "First");
  EXPECT_EQ(page->titleView()->stringValue(), "First");
  EXPECT_FALSE(page->titleView()->isHidden());
  EXPECT_EQ(page->sharingButton()->representedURL()->absoluteString(), server.url("/post"));

  // The same page (another fragment or query) stays, and is logged.
  evaluated(*page->webView(), "document.getElementById('part').click(); 0");
  ASSERT_TRUE(spinMainLoopUntil([&] { return currentURL() == server.url("/post#part"); }, 10s)) << currentURL();
  bool logged = false;
  for (const auto& line : log.lines()) logged |= line.find("internal URL: " + server.url("/post#part")) != std::string::npos;
  EXPECT_TRUE(logged);
  // Another path, also for a new window, opens outside; the article stays.
  evaluated(*page->webView(), "document.getElementById('other').click(); 0");
  evaluated(*page->webView(), "document.getElementById('new').click(); 0");
  // The clicks' questions come from the web process.
  EXPECT_TRUE(spinMainLoopUntil([&] { return opened.size() >= 2; }));
  spinMainLoopFor(200ms);
  EXPECT_EQ(opened, (std::vector<std::string>{server.url("/other"), server.url("/new")}));
  EXPECT_EQ(server.hitCount("/other") + server.hitCount("/new"), 0u);
  EXPECT_EQ(currentURL(), server.url("/post#part"));

  // An empty web title keeps the last one; a new one replaces it.
  evaluated(*page->webView(), "document.title = ''; 0");
  spinMainLoopFor(200ms);
  EXPECT_EQ(page->title(), "First");
  EXPECT_EQ(page->titleView()->stringValue(), "First");
  // A title of any length is kept as catalog titles are: its first 1,000
  // characters.
  evaluated(*page->webView(), "document.title = 'W'.repeat(200000); 0");
  EXPECT_TRUE(spinMainLoopUntil([&] { return page->title() != "First"; }, 5s));
  EXPECT_EQ(page->title(), std::string(1000, 'W'));
  EXPECT_EQ(page->titleView()->stringValue(), std::string(1000, 'W'));
  evaluated(*page->webView(), "document.title = 'Second'; 0");
  EXPECT_TRUE(spinMainLoopUntil([&] { return page->title() == "Second"; }, 5s));
  EXPECT_EQ(page->titleView()->stringValue(), "Second");

  // "Done" asks the navigator; its validation follows canGoBack.
  page->backButton()->performClick(nullptr);
  EXPECT_EQ(navigator->calls, (std::vector<std::string>{"goBack"}));
  auto done = appkit::make<appkit::NSMenuItem>("Done", appkit::Selector("navigateBack:"), "");
  auto reload = appkit::make<appkit::NSMenuItem>("Reload", appkit::Selector("reload:"), "r");
  EXPECT_FALSE(page->validateUserInterfaceItem(done));
  EXPECT_TRUE(page->validateUserInterfaceItem(reload));
  navigator->backSteps = 1;
  EXPECT_TRUE(page->validateUserInterfaceItem(done));

  // Clearing blanks the page and the header but keeps the controller's title.
  page->setObject(std::nullopt);
  ASSERT_TRUE(spinMainLoopUntil([&] { return currentURL() == "about:blank" && !page->webView()->isLoading(); }, 10s))
      << currentURL();
  EXPECT_EQ(page->title(), "Second");
  EXPECT_EQ(page->titleView()->stringValue(), "");
  EXPECT_TRUE(page->titleView()->isHidden());
  EXPECT_FALSE(page->sharingButton()->representedURL());
}

// Only web pages load; a reply that is no page downloads nothing.
TEST_F(ArticlePageUi, FilesAndAttachmentsLoadNothing) {
  basalt::testing::LogCapture log;
  auto file = std::filesystem::path(wendaro::testing::testHome()) / "secret.html";
  FILE* out = std::fopen(file.c_str(), "w");
  ASSERT_NE(out, nullptr);
  std::fputs("<title>Secret</title>", out);
  std::fclose(out);
  show("file://" + file.string());
  EXPECT_EQ(currentURL(), "about:blank");
  EXPECT_EQ(evaluated(*page->webView(), "document.title"), "text ");
  bool warned = false;
  for (const auto& line : log.lines()) warned |= line.find("file://" + file.string()) != std::string::npos;
  EXPECT_TRUE(warned);

  // A page cannot lead off the web either.
  server.route("/post", articlePage("Post", ""));
  show(server.url("/post"));
  evaluated(*page->webView(), "location.href = 'file://" + file.string() + "'; 0");
  spinMainLoopFor(500ms);
  EXPECT_EQ(currentURL(), server.url("/post"));

  server.route("/archive.zip", FixtureReply::text(std::string(4096, 'x'), 200, "application/zip")
                                   .withHeader("Content-Disposition", "attachment; filename=archive.zip"));
  show(server.url("/archive.zip"));
  EXPECT_TRUE(spinMainLoopUntil([&] { return server.hitCount("/archive.zip") > 0; }));
  spinMainLoopFor(500ms);  // what a download would write
  EXPECT_EQ(server.hitCount("/archive.zip"), 1u);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(wendaro::testing::testHome())) {
    EXPECT_NE(entry.path().filename(), "archive.zip") << entry.path();
  }
}

// A page that cannot be reached says so in the article's place, with the
// reason; Try Again asks for it anew, and it shows once it answers.
TEST_F(ArticlePageUi, APageThatCannotBeLoadedSaysSoAndTryAgainLoadsIt) {
  using State = basalt::OvStatusPageView::State;
  auto status = page->statusView();
  show("http://127.0.0.1:" + std::to_string(wendaro::testing::closedPort()) + "/gone");
  ASSERT_TRUE(spinMainLoopUntil([&] { return status->state() == State::message; }));
  EXPECT_EQ(status->message().title, "The page could not be loaded.");
  EXPECT_FALSE(status->message().detail.empty());
  EXPECT_TRUE(page->webView()->isHidden());

  server.route("/back", articlePage("Back", "<p>here</p>"));
  page->setObject(ArticleInfo{.url = *URL::withString(server.url("/back")), .imageURL = std::nullopt});
  EXPECT_EQ(status->state(), State::loading);
  ASSERT_TRUE(spinMainLoopUntil([&] { return status->state() == State::nothing; }));
  EXPECT_FALSE(page->webView()->isHidden());

  // Try Again after a failure loads the same address again.
  show("http://127.0.0.1:" + std::to_string(wendaro::testing::closedPort()) + "/flaky");
  ASSERT_TRUE(spinMainLoopUntil([&] { return status->state() == State::message; }));
  EXPECT_EQ(status->actionButton()->title(), "Try Again");
  status->actionButton()->performClick(nullptr);
  EXPECT_EQ(status->state(), State::loading);
}

TEST_F(ArticlePageUi, InAWindowPeersFollowTheModelInLightAndDark) {
  server.route("/post", articlePage("A Swift article", "<h1>A Swift article</h1><p>Some text of the article.</p>"));
  auto window = appkit::make<appkit::NSWindow>(appkit::NSMakeRect(0, 0, 560, 360), appkit::NSWindowStyleMaskTitled,
                                               appkit::NSBackingStoreType::buffered, false);
  window->setContentView(page->view());
  window->makeKeyAndOrderFront(nullptr);
  show(server.url("/post"));
  ASSERT_TRUE(spinMainLoopUntil([&] { return page->titleView()->peer() && !page->titleView()->isHidden(); }, 5s));
  EXPECT_TRUE(spinMainLoopUntil([&] { return wendaro::testing::misplacedPeers(*page->view(), 5).empty(); }))
      << wendaro::testing::misplacedPeers(*page->view(), 5);
  // The article's frames come from the web process a little after its load.
  spinMainLoopFor(1500ms);
  EXPECT_EQ(page->backButton()->frame().origin.x + page->backButton()->frame().size.width, 560 - 7);
  auto artifacts = std::filesystem::path(WENDARO_ARTIFACTS_DIR);
  wendaro::testing::saveScreenshot(window->peer()->widget(), artifacts / "article-page-light.png");
  appkit::NSApplication::shared()->setAppearance(appkit::NSAppearance::appearanceNamed(appkit::NSAppearanceNameDarkAqua));
  spinMainLoopFor(1000ms);
  wendaro::testing::saveScreenshot(window->peer()->widget(), artifacts / "article-page-dark.png");
  appkit::NSApplication::shared()->setAppearance(nullptr);
  window->close();
}

// In a shown window, on a display of its own (the wheel is real input): the
// wheel over a long article scrolls the article.
class ArticlePageShownUi : public ArticlePageUi {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(wendaro::testing::usePrivateDisplay()); }
};

TEST_F(ArticlePageShownUi, TheWheelScrollsTheArticle) {
  std::string body = "<h1>A long article</h1>";
  for (int i = 0; i < 200; ++i) body += "<p>Paragraph " + std::to_string(i) + " of the article.</p>";
  server.route("/long", articlePage("A long article", body));
  auto window = appkit::make<appkit::NSWindow>(appkit::NSMakeRect(0, 0, 560, 360), appkit::NSWindowStyleMaskTitled,
                                               appkit::NSBackingStoreType::buffered, false);
  window->setContentView(page->view());
  window->makeKeyAndOrderFront(nullptr);
  show(server.url("/long"));
  wendaro::testing::XTestInput input;
  ASSERT_TRUE(input.isOpen());
  GtkWidget* web = page->webView()->peer()->widget();
  ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_widget_get_mapped(web); }));
  ASSERT_TRUE(input.moveToCentre(web));
  // A notch at a time until the page has moved (its first frames and the
  // notches take their time on a loaded machine).
  EXPECT_TRUE(spinMainLoopUntil([&] {
    input.wheel(5);
    return spinMainLoopUntil([&] { return evaluated(*page->webView(), "window.scrollY > 0") == "true"; }, 1s);
  }, 30s)) << "the article did not scroll";
  window->close();
}

// The keyboard in the article, its web process ended: the status view
// says so in the article's place within two seconds, Try Again holds the
// keyboard, Tab and Shift+Tab go on from it and never into the dead view,
// and Try Again loads the article in a new process, with the keyboard.
TEST_F(ArticlePageShownUi, AnEndedWebProcessSaysSoAndTryAgainLoadsTheArticle) {
  using State = basalt::OvStatusPageView::State;
  server.route("/post", articlePage("A post", "<p><a href='/a'>A link</a> of the article.</p>"));
  auto window = appkit::make<appkit::NSWindow>(appkit::NSMakeRect(0, 0, 560, 360), appkit::NSWindowStyleMaskTitled,
                                               appkit::NSBackingStoreType::buffered, false);
  window->setContentView(page->view());
  window->makeKeyAndOrderFront(nullptr);
  show(server.url("/post"));
  wendaro::testing::XTestInput input;
  ASSERT_TRUE(input.isOpen());
  GtkWidget* gtkWindow = window->peer()->widget();
  ASSERT_TRUE(input.focus(gtkWindow));
  ASSERT_TRUE(window->makeFirstResponder(page->webView()));
  auto focus = [&] { return gtk_root_get_focus(GTK_ROOT(gtkWindow)); };
  ASSERT_TRUE(spinMainLoopUntil([&] { return focus() == page->webView()->peer()->widget(); }));
  auto status = page->statusView();
  auto tryAgain = [&]() -> GtkWidget* {
    return status->actionButton()->peer() ? status->actionButton()->peer()->widget() : nullptr;
  };
  basalt::testing::LogCapture log;
  webkit_web_view_terminate_web_process(page->webView()->webKitWebView());
  EXPECT_TRUE(spinMainLoopUntil([&] {
    return status->state() == State::message && status->peer() && gtk_widget_get_mapped(status->peer()->widget()) &&
           tryAgain() && gtk_widget_get_mapped(tryAgain()) && focus() == tryAgain() && page->webView()->isHidden();
  }, 2s));
  EXPECT_EQ(status->message().title, "The article view stopped.");
  EXPECT_EQ(status->message().detail, "The web engine's process was ended.");
  EXPECT_EQ(status->actionButton()->title(), "Try Again");
  EXPECT_TRUE(gtk_test_accessible_has_role(GTK_ACCESSIBLE(status->peer()->widget()), GTK_ACCESSIBLE_ROLE_STATUS));
  int lines = 0;
  for (const auto& line : log.lines()) lines += line == "ERROR: article page: its web process was ended by the program";
  EXPECT_EQ(lines, 1);

  auto pressed = [&](GdkModifierType modifiers) {
    GtkWidget* before = focus();
    EXPECT_TRUE(input.key("Tab", modifiers));
    EXPECT_TRUE(spinMainLoopUntil([&] { return focus() != before; }, 10s));
    return focus();
  };
  EXPECT_NE(pressed(GdkModifierType(0)), page->webView()->peer()->widget());
  EXPECT_EQ(pressed(GDK_SHIFT_MASK), tryAgain());
  EXPECT_NE(pressed(GDK_SHIFT_MASK), page->webView()->peer()->widget());
  EXPECT_EQ(pressed(GdkModifierType(0)), tryAgain());
  ASSERT_TRUE(input.key("Return"));
  EXPECT_TRUE(spinMainLoopUntil([&] {
    return status->state() == State::nothing && !page->webView()->isHidden() && !page->webView()->isLoading() &&
           evaluated(*page->webView(), "document.title") == "text A post";
  }, 30s));
  EXPECT_EQ(server.hitCount("/post"), 2u);
  EXPECT_EQ(focus(), page->webView()->peer()->widget());
  window->close();
}

}  // namespace
