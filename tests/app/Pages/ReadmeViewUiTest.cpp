// The README view against its own pages and the fixture server: its
// height measurement, when it renders, the policy that keeps a README's
// scripts, navigations and files in check, wheel scrolling through to the
// enclosing scroll view, and a README far taller than the screen.
// Screenshots: build/tests/artifacts/readme-view-light.png, -dark.png and
// -tall-end.png.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Basalt/UI/Common/Views/OvTopLeftView.h"
#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSScrollView.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/NSWorkspace.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/AppKit/Peers/WindowPeer.h"
#include "Platform/WebKit/WebKitEngine.h"
#include "app/Pages/MarkdownInlineView.h"
#include "tests/Basalt/Foundation/LogCapture.h"
#include "tests/Basalt/UI/AppKit/PeerChecks.h"
#include "tests/app/Pages/PagesWebTestSupport.h"
#include "tests/support/ContrastRatio.h"
#include "tests/support/HttpFixtures.h"
#include "tests/support/PixelTestSupport.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XTestInput.h"

namespace {

using namespace std::chrono_literals;
using appkit::NSMakeRect;
using foundation::URL;
using wendaro::MarkdownInlineView;
using wendaro::testing::evaluated;
using wendaro::testing::spinMainLoopFor;
using wendaro::testing::spinMainLoopUntil;

// Counts the loads that start and finish; runs a hook right after a
// finished load has scheduled its measurement.
class CountingReadmeView : public MarkdownInlineView {
 public:
  using MarkdownInlineView::MarkdownInlineView;
  void webView_didStartProvisionalNavigation(const std::shared_ptr<webkit::WKWebView>&,
                                             const std::shared_ptr<webkit::WKNavigation>&) override {
    ++starts;
  }
  void webView_didFinishNavigation(const std::shared_ptr<webkit::WKWebView>& view,
                                   const std::shared_ptr<webkit::WKNavigation>& navigation) override {
    MarkdownInlineView::webView_didFinishNavigation(view, navigation);
    ++finishes;
    if (afterFinish) afterFinish();
  }
  int starts = 0;
  int finishes = 0;
  std::function<void()> afterFinish;
};

std::string tallBlock(int pixels) { return "<div style=\"height:" + std::to_string(pixels) + "px\"></div>"; }

class ReadmeViewUi : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check());
    view = appkit::make<CountingReadmeView>(NSMakeRect(0, 0, 480, 240));
    ASSERT_TRUE(finished(1)) << "the empty page";
    spinMainLoopFor(300ms);
  }

  bool finished(int count) {
    return spinMainLoopUntil([&] { return view->finishes >= count; }, 30s);
  }
  bool heightBecomes(appkit::CGFloat height) {
    return spinMainLoopUntil([&] { return view->heightConstraint()->constant() == height; }, 10s);
  }
  // Sets the text and waits for its page to load and be measured.
  void show(const std::string& markdown) {
    int before = view->finishes;
    view->setMarkdown(markdown);
    ASSERT_TRUE(finished(before + 1)) << markdown;
    ASSERT_TRUE(spinMainLoopUntil([&] { return !view->heightUpdate(); }, 5s));
    spinMainLoopFor(100ms);
  }

  std::shared_ptr<CountingReadmeView> view;
};

TEST_F(ReadmeViewUi, TheHeightFollowsTheDocumentWithOneMeasurementPerBurst) {
  EXPECT_EQ(view->heightConstraint()->constant(), 240);
  show(tallBlock(1000));
  EXPECT_TRUE(heightBecomes(1032)) << view->heightConstraint()->constant();

  // A new text is 240 at once; a document of 8 px changes nothing.
  view->setMarkdown(tallBlock(8));
  EXPECT_EQ(view->heightConstraint()->constant(), 240);
  show(tallBlock(8));
  EXPECT_EQ(view->heightConstraint()->constant(), 240);

  // A finished load and two width changes: one pending measurement.
  std::vector<const void*> items;
  view->afterFinish = [&] {
    items.push_back(view->heightUpdate().get());
    view->setFrameSize({view->frame().size.width + 10, 240});
    items.push_back(view->heightUpdate().get());
    view->setFrameSize({view->frame().size.width + 10, 240});
    items.push_back(view->heightUpdate().get());
  };
  show(tallBlock(600));
  ASSERT_EQ(items.size(), 3u);
  EXPECT_NE(items[0], nullptr);
  EXPECT_EQ(items[1], items[0]);
  EXPECT_EQ(items[2], items[0]);
  EXPECT_TRUE(heightBecomes(632));
  view->afterFinish = nullptr;

  // A change of height alone is no trigger.
  view->setFrameSize({view->frame().size.width, 900});
  EXPECT_FALSE(view->heightUpdate());
}

TEST_F(ReadmeViewUi, RendersOnlyNewTextsAndOnlyTheLatest) {
  show("# First");
  int starts = view->starts;
  view->setMarkdown("# First");
  spinMainLoopFor(400ms);
  EXPECT_EQ(view->starts, starts) << "the same text again renders nothing";

  // Two texts in quick succession: only the second loads.
  int finishes = view->finishes;
  view->setMarkdown("# Second");
  view->setMarkdown("# Third");
  ASSERT_TRUE(finished(finishes + 1));
  spinMainLoopFor(400ms);
  EXPECT_EQ(view->starts, starts + 1);
  EXPECT_EQ(evaluated(*view, "document.body.textContent.trim()"), "text Third");
  // A screen reader gets the shown README's text.
  EXPECT_EQ(view->accessibilityHelp(), "Third");

  // The empty text: an empty body, not an error, and nothing to read.
  show("");
  EXPECT_EQ(evaluated(*view, "document.body.innerHTML"), "text ");
  EXPECT_EQ(view->heightConstraint()->constant(), 240);
  EXPECT_EQ(view->accessibilityHelp().value_or(""), "");

  // After the web process of a view that shows nothing ends, the view
  // lets its engine go; the next text shows in a new one.
  WebKitWebView* ended = view->webKitWebView();
  webkit_web_view_terminate_web_process(ended);
  ASSERT_TRUE(spinMainLoopUntil([&] { return !view->hasEngine(); }, 10s));
  EXPECT_FALSE(view->isStopped());
  show("# Again");
  EXPECT_NE(view->webKitWebView(), ended);
  EXPECT_EQ(evaluated(*view, "document.body.textContent.trim()"), "text Again");
}

// Conversions run on workers and may end in any order: an older text's
// page that comes after a newer one's never loads, and a page loads with
// the base URL set while its text was converted.
TEST_F(ReadmeViewUi, AnOlderConversionThatEndsLastNeverLoads) {
  using Gate = wendaro::testing::ConversionGate;
  auto gate = std::make_shared<Gate>();
  MarkdownInlineView::setConversionHookForTesting([gate](const std::string& text) { gate->pass(text); });
  struct Unhook {
    ~Unhook() { MarkdownInlineView::setConversionHookForTesting(nullptr); }
  } unhook;
  basalt::testing::LogCapture log;
  const std::string oldBase = "https://example.com/o/old/blob/master/README.md";
  const std::string newBase = "https://example.com/o/new/blob/master/README.md";

  gate->held = "# Old";
  view->setBaseURL(URL::withString(oldBase));
  view->setMarkdown("# Old");
  ASSERT_TRUE(spinMainLoopUntil([&] { return gate->isWaiting(); }, 10s));
  view->setBaseURL(URL::withString(newBase));
  show("# New");
  const int starts = view->starts;
  gate->release();
  auto dropped = [&] {
    for (const auto& line : log.lines()) {
      if (line.find("dropped the page of a text replaced") != std::string::npos) return true;
    }
    return false;
  };
  ASSERT_TRUE(spinMainLoopUntil(dropped, 10s)) << "the old conversion came back";
  EXPECT_EQ(view->starts, starts);
  EXPECT_EQ(evaluated(*view, "document.body.textContent.trim()"), "text New");
  EXPECT_EQ(view->accessibilityHelp(), "New");

  // The base URL changed while the text is converted: the page takes it.
  auto later = std::make_shared<Gate>();
  later->held = "# Later";
  MarkdownInlineView::setConversionHookForTesting([later](const std::string& text) { later->pass(text); });
  const int finishes = view->finishes;
  view->setMarkdown("# Later");
  ASSERT_TRUE(spinMainLoopUntil([&] { return later->isWaiting(); }, 10s));
  view->setBaseURL(URL::withString(oldBase));
  later->release();
  ASSERT_TRUE(finished(finishes + 1));
  EXPECT_EQ(evaluated(*view, "document.body.textContent.trim()"), "text Later");
  EXPECT_EQ(evaluated(*view, "document.baseURI"), "text " + oldBase);
}

// WebKit reports a replaced load's commit late: after the view has started
// its next page, and before it asks about that page (seen on the first
// package page after launch, whose empty page was still committing when
// the README arrived). The late commit must not turn the README's own load
// into a navigation of the page, which would be cancelled.
class LateCommitReadmeView : public CountingReadmeView {
 public:
  using CountingReadmeView::CountingReadmeView;
  void webView_decidePolicyForNavigationAction_decisionHandler(
      const std::shared_ptr<webkit::WKWebView>& webView, const webkit::WKNavigationAction& action,
      std::function<void(webkit::WKNavigationActionPolicy)> decisionHandler) override {
    if (lateCommitBefore && action.url && action.url->absoluteString() == *lateCommitBefore) {
      lateCommitBefore.reset();
      webView_didCommitNavigation(webView, nullptr);
    }
    CountingReadmeView::webView_decidePolicyForNavigationAction_decisionHandler(webView, action,
                                                                               std::move(decisionHandler));
  }
  std::optional<std::string> lateCommitBefore;
};

TEST(ReadmeViewLateEvents, AReplacedLoadsLateCommitLeavesTheReadmeAllowed) {
  ASSERT_TRUE(gtk_init_check());
  auto view = appkit::make<LateCommitReadmeView>(NSMakeRect(0, 0, 480, 240));
  ASSERT_TRUE(spinMainLoopUntil([&] { return view->finishes >= 1; }, 30s)) << "the empty page";
  const std::string readme = "https://github.com/orvane/net-kit/blob/master/README.md";
  view->setBaseURL(URL::withString(readme));
  view->lateCommitBefore = readme;
  view->setMarkdown("# Early");
  ASSERT_TRUE(spinMainLoopUntil([&] { return view->finishes >= 2; }, 30s)) << "the README's load was cancelled";
  EXPECT_FALSE(view->lateCommitBefore) << "no decision was asked for the README";
  EXPECT_EQ(evaluated(*view, "document.body.textContent.trim()"), "text Early");
}

// What a README may do: it shows, it is measured, its broken pictures go;
// its own scripts never run, and nothing it holds reaches a server or the
// desktop but web and mail links that the user follows.
TEST_F(ReadmeViewUi, AReadmeRunsNoScriptAndLeavesOnlyThroughTheOpener) {
  wendaro::testing::HttpFixtureServer server;
  server.route("/missing.png", wendaro::testing::FixtureReply::empty(404));
  std::vector<std::string> opened;
  appkit::NSWorkspace::shared()->setOpenURLHookForTesting([&](const URL& url) { opened.push_back(url.absoluteString()); });
  basalt::testing::LogCapture log;

  view->setBaseURL(URL::withString(server.url("/o/r/blob/master/README.md")));
  show("# Readme\n\n<script>document.title = 'script';</script>\n\n"
       "<img id='broken' src='/missing.png' onerror=\"document.title = 'attribute'\">\n\n"
       "<a id='js' href=\"javascript:document.title = 'link'\">js</a> "
       "<a id='file' href='file:///etc/passwd'>file</a> <a id='smb' href='smb://server/share'>smb</a> "
       "<a id='blank' href='https://example.com/blank' target='_blank'>blank</a> "
       "<a id='web' href='https://example.com/web'>web</a> <a id='mail' href='mailto:someone@example.com'>mail</a>\n\n"
       "<iframe src='" + server.url("/frame") + "'></iframe>\n\n"
       "<meta http-equiv='refresh' content='0; url=" + server.url("/refresh") + "'>\n\n"
       "<form id='form' action='" + server.url("/form") + "' method='post'><input name='a' value='b'></form>\n\n" +
       tallBlock(400));
  EXPECT_TRUE(spinMainLoopUntil([&] { return view->heightConstraint()->constant() > 432; }, 10s))
      << "the height is measured with page scripts off";
  EXPECT_TRUE(spinMainLoopUntil([&] { return evaluated(*view, "document.getElementById('broken') === null") == "true"; }, 10s))
      << "a broken picture disappears";
  for (const char* id : {"js", "file", "smb", "blank", "web", "mail"}) {
    evaluated(*view, std::string("document.getElementById('") + id + "').click(); 0");
  }
  evaluated(*view, "document.getElementById('form').submit(); 0");
  spinMainLoopFor(800ms);
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/blank", "https://example.com/web",
                                              "mailto:someone@example.com"}));
  EXPECT_NE(view->title().value_or(""), "script");
  EXPECT_NE(view->title().value_or(""), "attribute");
  EXPECT_NE(view->title().value_or(""), "link");
  EXPECT_EQ(evaluated(*view, "document.title"), "text ");
  for (const char* path : {"/frame", "/refresh", "/form"}) EXPECT_EQ(server.hitCount(path), 0u) << path;
  EXPECT_EQ(view->URL()->absoluteString(), server.url("/o/r/blob/master/README.md"));
  EXPECT_EQ(evaluated(*view, "document.body.textContent.indexOf('Readme') >= 0"), "true") << "the page stayed";

  // A base URL that is no web address is not used: the page gets none.
  log.clear();
  view->setBaseURL(URL::withString("file:///tmp/o/r/README.md"));
  show("[relative](docs/a.md)");
  EXPECT_EQ(evaluated(*view, "document.baseURI"), "text about:blank");
  bool warned = false;
  for (const auto& line : log.lines()) warned |= line.find("file:///tmp/o/r/README.md") != std::string::npos;
  EXPECT_TRUE(warned);
  appkit::NSWorkspace::shared()->setOpenURLHookForTesting(nullptr);
}

// In a shown window, on a display of its own (the wheel is real input).
class ReadmeViewShownUi : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ready() = wendaro::testing::usePrivateDisplay() && gtk_init_check(); }
  static bool& ready() {
    static bool value = false;
    return value;
  }

  void SetUp() override {
    ASSERT_TRUE(ready());
    ASSERT_TRUE(input.isOpen());
    appkit::NSApplication::shared()->setAppearance(appkit::NSAppearance::appearanceNamed(appkit::NSAppearanceNameAqua));
    window = appkit::make<appkit::NSWindow>(NSMakeRect(0, 0, 560, 420), appkit::NSWindowStyleMaskTitled,
                                            appkit::NSBackingStoreType::buffered, false);
    content = appkit::make<appkit::NSView>(NSMakeRect(0, 0, 560, 420));
    window->setContentView(content);
    scroll = appkit::make<appkit::NSScrollView>(NSMakeRect(0, 0, 560, 420));
    scroll->setIdentifier("scroll");
    content->addSubview(scroll);
    document = appkit::make<basalt::OvTopLeftView>(NSMakeRect(0, 0, 540, 3000));
    document->setIdentifier("document");
    view = appkit::make<CountingReadmeView>(NSMakeRect(0, 0, 500, 240));
    view->setIdentifier("readme");
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    document->addSubview(view);
    appkit::NSLayoutConstraint::activateConstraints({
        view->leadingAnchor()->constraintEqualToAnchor(document->leadingAnchor(), 20),
        view->trailingAnchor()->constraintEqualToAnchor(document->trailingAnchor(), -20),
        view->topAnchor()->constraintEqualToAnchor(document->topAnchor(), 20),
    });
    scroll->setDocumentView(document);
    window->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(spinMainLoopUntil([&] { return view->peer() && gtk_widget_get_mapped(view->peer()->widget()); }));
    ASSERT_TRUE(spinMainLoopUntil([&] { return view->finishes >= 1; }, 30s));
  }
  void TearDown() override {
    appkit::NSApplication::shared()->setAppearance(nullptr);
    if (window) window->close();
  }

  void show(const std::string& markdown) {
    int before = view->finishes;
    view->setMarkdown(markdown);
    ASSERT_TRUE(spinMainLoopUntil([&] { return view->finishes > before; }, 30s));
    ASSERT_TRUE(spinMainLoopUntil([&] { return !view->heightUpdate(); }, 5s));
    ASSERT_TRUE(spinMainLoopUntil([&] { return view->heightConstraint()->constant() != 240; }, 10s));
    // The document grows with the README, as the package page's does.
    document->setFrameSize({540, view->heightConstraint()->constant() + 40});
    // The page's frames come from the web process a little after the load.
    spinMainLoopFor(1500ms);
  }
  // With room to scroll below the README, the wheel over the view moves
  // the scroll view around it.
  bool wheelScrollsThePage() {
    document->setFrameSize({540, 2000});
    if (!input.moveTo(view->peer()->widget(), 100, 60)) return false;
    const double before = scroll->contentView()->offsetFromTopLeft().y;
    for (int i = 0; i < 3; ++i) input.wheel(5);
    return spinMainLoopUntil([&] { return scroll->contentView()->offsetFromTopLeft().y > before; }, 5s);
  }
  GtkWidget* gtkWindow() const { return window->peer()->widget(); }
  // The window and its scroll view this tall.
  void setShownHeight(appkit::CGFloat height) {
    window->setContentSize({560, height});
    content->setFrameSize({560, height});
    scroll->setFrameSize({560, height});
    ASSERT_TRUE(spinMainLoopUntil([&] { return scroll->contentView()->bounds().size.height == height; }));
  }
  // Where an element of the README is, from the top of what the scroll
  // view shows (the view lies 20 below the document's top).
  double shownTop(const std::string& selector) {
    std::string answer = evaluated(*view, "document.querySelector('" + selector + "').getBoundingClientRect().top");
    return 20 + std::stod(answer.substr(7)) - scroll->contentView()->offsetFromTopLeft().y;
  }
  // The README's task boxes as the window draws them, each against the
  // page beside it: the contrast of its most contrasting colour and the
  // share of its pixels at 3:1 or more (an open box's edge, a ticked box's
  // fill). The page's frame comes from the web process some time after
  // the load: until then a box is all the colour beside it, so this waits
  // for both boxes to show, then keeps the window's picture in `shot`.
  struct BoxContrast {
    double ratio = 0;
    double share = 0;
  };
  std::vector<BoxContrast> taskBoxContrasts(const std::filesystem::path& shot, const std::string& appearance) {
    graphene_point_t zero{0, 0}, origin{};
    if (!gtk_widget_compute_point(view->peer()->widget(), gtkWindow(), &zero, &origin)) return {};
    struct Area {
      int left, top, right, bottom;
    };
    std::vector<Area> areas;
    for (int i = 0; i < 2; ++i) {
      auto edge = [&](const std::string& side) {
        std::string box = "document.querySelectorAll('li > input[type=checkbox]')[" + std::to_string(i) +
                          "].getBoundingClientRect()." + side;
        return std::stod(evaluated(*view, box).substr(7));
      };
      areas.push_back({static_cast<int>(std::floor(origin.x + edge("left"))), static_cast<int>(std::floor(origin.y + edge("top"))),
                       static_cast<int>(std::ceil(origin.x + edge("right"))), static_cast<int>(std::ceil(origin.y + edge("bottom")))});
    }
    std::vector<BoxContrast> found;
    std::vector<std::uint32_t> pages;
    auto measure = [&] {
      const wendaro::testing::TexturePixels pixels = wendaro::testing::renderedPixels(gtkWindow());
      auto rgb = [&](int x, int y) {
        auto p = pixels.at(x, y);
        return (std::uint32_t(p.red) << 16) | (std::uint32_t(p.green) << 8) | p.blue;
      };
      found.clear();
      pages.clear();
      for (const Area& area : areas) {
        const std::uint32_t page = rgb(area.left - 4, (area.top + area.bottom) / 2);
        BoxContrast box;
        int strong = 0, all = 0;
        for (int y = area.top; y < area.bottom; ++y) {
          for (int x = area.left; x < area.right; ++x) {
            const double ratio = wendaro::testing::contrastRatio(rgb(x, y), page);
            box.ratio = std::max(box.ratio, ratio);
            strong += ratio >= 3;
            ++all;
          }
        }
        box.share = all > 0 ? static_cast<double>(strong) / all : 0;
        found.push_back(box);
        pages.push_back(page);
      }
      return std::all_of(found.begin(), found.end(), [](const BoxContrast& box) { return box.ratio > 1; });
    };
    EXPECT_TRUE(spinMainLoopUntil(measure, 10s)) << "the task boxes were not drawn";
    for (std::size_t i = 0; i < found.size(); ++i) {
      std::printf("the %s task box (%s) %dx%d: %.2f:1 against the page #%06x, %.0f%% of it at 3:1 or more\n",
                  i == 0 ? "open" : "ticked", appearance.c_str(), areas[i].right - areas[i].left,
                  areas[i].bottom - areas[i].top, found[i].ratio, pages[i], found[i].share * 100);
    }
    wendaro::testing::saveScreenshot(gtkWindow(), shot);
    return found;
  }
  std::filesystem::path artifact(const std::string& name) const {
    return std::filesystem::path(WENDARO_ARTIFACTS_DIR) / name;
  }

  wendaro::testing::XTestInput input;
  std::shared_ptr<appkit::NSWindow> window;
  std::shared_ptr<appkit::NSView> content;
  std::shared_ptr<appkit::NSScrollView> scroll;
  std::shared_ptr<appkit::NSView> document;
  std::shared_ptr<CountingReadmeView> view;
};

const char* sampleReadme =
    "# Sample package\n\nA *Swift* package with a [link](https://example.com) and `code`, ~~no longer~~ "
    "Supercalifragilisticexpialidocious-and-then-some-more-letters-without-a-break-anywhere-in-them.\n\n"
    "- [ ] open task\n- [x] done task\n\n"
    "| Platform | Minimum | Notes |\n|:---|:---:|---:|\n| iOS | 13.0 | tested |\n| macOS | 10.15 | ~~Intel~~ |\n"
    "| Linux | 5.9 | without Foundation networking |\n\n"
    "```swift\nlet answer = 42 // a long line of code that scrolls inside its own block instead of the page\n```\n\n"
    "> A quote -- with \"typography\"...\n";

TEST_F(ReadmeViewShownUi, WheelOverTheReadmeScrollsTheEnclosingViewAndPeersFollowTheModel) {
  show(sampleReadme);
  EXPECT_EQ(wendaro::testing::misplacedPeers(*content, 3), "");
  // Its task boxes, open and ticked, stand out from the page.
  auto boxes = taskBoxContrasts(artifact("readme-view-light.png"), "light");
  ASSERT_EQ(boxes.size(), 2u);
  for (const auto& box : boxes) {
    EXPECT_GE(box.ratio, 3.0);
    EXPECT_GE(box.share, 0.1);
  }
  EXPECT_EQ(evaluated(*view, "document.querySelectorAll('li > input[type=checkbox]:disabled').length"), "number 2");
  // Taller than what shows, the view stops there and the README scrolls
  // inside it, but only down: a long word wraps.
  EXPECT_TRUE(view->scrollsInside());
  EXPECT_EQ(view->heightConstraint()->constant(), 420);
  EXPECT_EQ(evaluated(*view, "var d = document.documentElement; "
                             "d.scrollHeight > window.innerHeight && d.scrollWidth <= window.innerWidth"),
            "true");
  // With room for all of it, the page fits the view: nothing scrolls
  // inside it, across or down (a scroll bar would run along the view's
  // edge).
  setShownHeight(720);
  ASSERT_TRUE(spinMainLoopUntil([&] { return !view->scrollsInside(); }, 10s));
  EXPECT_LT(view->heightConstraint()->constant(), 720);
  document->setFrameSize({540, view->heightConstraint()->constant() + 40});
  EXPECT_TRUE(spinMainLoopUntil([&] {
    return evaluated(*view, "var d = document.documentElement; "
                            "d.scrollHeight <= window.innerHeight && d.scrollWidth <= window.innerWidth") == "true";
  }, 10s));

  EXPECT_TRUE(wheelScrollsThePage()) << "the scroll view did not move";

  appkit::NSApplication::shared()->setAppearance(appkit::NSAppearance::appearanceNamed(appkit::NSAppearanceNameDarkAqua));
  scroll->contentView()->scrollToPoint({0, 0});
  show(std::string(sampleReadme) + "\nDark.\n");
  boxes = taskBoxContrasts(artifact("readme-view-dark.png"), "dark");
  ASSERT_EQ(boxes.size(), 2u);
  for (const auto& box : boxes) {
    EXPECT_GE(box.ratio, 3.0);
    EXPECT_GE(box.share, 0.1);
  }
}

// A view that has shown no text for a while lets its web engine go, so its
// web process may end (also when made again for a text that did not come);
// a text set later shows in an engine made again, in the same place, still
// a document to a screen reader, with the wheel over it still scrolling the
// page around it.
TEST_F(ReadmeViewShownUi, AViewThatShowsNothingLetsItsEngineGoUntilATextComes) {
  struct Delay {
    Delay() { MarkdownInlineView::setEngineReleaseDelayForTesting(300ms); }
    ~Delay() { MarkdownInlineView::setEngineReleaseDelayForTesting(MarkdownInlineView::engineReleaseDelay); }
  } delay;
  show(sampleReadme);
  GtkWidget* engineWidget = view->peer()->widget();
  view->setMarkdown("");
  ASSERT_TRUE(spinMainLoopUntil([&] { return !view->hasEngine(); }, 10s));
  EXPECT_NE(view->peer()->widget(), engineWidget);
  // In the engine's place once GTK has laid the window out again.
  EXPECT_TRUE(spinMainLoopUntil([&] { return wendaro::testing::misplacedPeers(*content, 3).empty(); }, 10s))
      << wendaro::testing::misplacedPeers(*content, 3);
  EXPECT_EQ(view->accessibilityHelp().value_or(""), "");

  // A text announced starts the engine before it comes (the view keeps
  // the keyboard it had); when none comes, the engine goes again.
  ASSERT_TRUE(window->makeFirstResponder(view));
  view->prepareEngine();
  EXPECT_TRUE(view->hasEngine());
  EXPECT_EQ(window->firstResponder(), view);
  EXPECT_TRUE(spinMainLoopUntil([&] { return !view->hasEngine(); }, 10s)) << "the engine made for no text stays";
  // Made again while hidden, as a page's README box is when its fetch
  // failed: its widget comes with its showing, in its place.
  view->setHidden(true);
  view->prepareEngine();
  EXPECT_TRUE(view->hasEngine());
  view->setHidden(false);
  EXPECT_TRUE(spinMainLoopUntil([&] {
    return view->peer() && view->peer()->widget() == GTK_WIDGET(view->webKitWebView()) &&
           wendaro::testing::misplacedPeers(*content, 3).empty();
  }, 10s)) << wendaro::testing::misplacedPeers(*content, 3);
  EXPECT_TRUE(spinMainLoopUntil([&] { return !view->hasEngine(); }, 10s));

  show(std::string(sampleReadme) + "\nShown again.\n");
  EXPECT_TRUE(view->hasEngine());
  EXPECT_NE(view->accessibilityHelp().value_or("").find("Shown again."), std::string::npos);
  EXPECT_TRUE(gtk_test_accessible_has_role(GTK_ACCESSIBLE(view->peer()->widget()), GTK_ACCESSIBLE_ROLE_DOCUMENT));
  EXPECT_EQ(wendaro::testing::misplacedPeers(*content, 3), "");
  EXPECT_TRUE(wheelScrollsThePage()) << "the wheel over the new engine's page scrolls the page around it";
}

// A contents list's link brings its heading to the top of what shows, as
// GitHub's page does: the README scrolls inside its view, and the view
// comes to the top; a footnote's link and its way back too. Nothing goes
// to the desktop.
TEST_F(ReadmeViewShownUi, AContentsLinkScrollsTheReadmeToItsHeading) {
  std::vector<std::string> opened;
  appkit::NSWorkspace::shared()->setOpenURLHookForTesting([&](const URL& url) { opened.push_back(url.absoluteString()); });
  view->setBaseURL(URL::withString("https://github.com/orvane/net-kit/blob/master/README.md"));
  std::string markdown = "# Net Kit\n\n- [Getting Started](#getting-started)\n- [Über uns](#über-uns)\n\nA note[^n].\n\n";
  for (int i = 0; i < 40; ++i) markdown += "Paragraph " + std::to_string(i) + ".\n\n";
  markdown += "## Getting Started\n\nStart here.\n\n## Über uns\n\n";
  for (int i = 0; i < 40; ++i) markdown += "More " + std::to_string(i) + ".\n\n";
  markdown += "[^n]: The note.\n";
  show(markdown);
  EXPECT_TRUE(view->scrollsInside());
  EXPECT_EQ(view->heightConstraint()->constant(), 420);
  auto clip = scroll->contentView();
  auto click = [&](const std::string& selector) {
    // Once GTK has placed the web view where the scrolled document has it
    // (a frame after the scroll), the pointer goes to the element.
    GtkWidget* web = view->peer()->widget();
    graphene_point_t origin{};
    ASSERT_TRUE(spinMainLoopUntil([&] {
      graphene_point_t zero{0, 0};
      return gtk_widget_compute_point(web, scroll->peer()->widget(), &zero, &origin) &&
             std::abs(origin.y - (20 - clip->offsetFromTopLeft().y)) < 1;
    }, 10s));
    std::string box = "document.querySelector('" + selector + "').getBoundingClientRect()";
    double x = std::stod(evaluated(*view, box + ".left + 4").substr(7));
    double y = std::stod(evaluated(*view, box + ".top + 4").substr(7));
    ASSERT_TRUE(input.moveTo(web, x, y));
    input.click();
  };
  auto comesToTop = [&](const std::string& selector) {
    return spinMainLoopUntil([&] { return std::abs(shownTop(selector)) < 1; }, 10s);
  };
  auto fromTheTop = [&] {
    evaluated(*view, "window.scrollTo(0, 0); 0");
    clip->scrollToPoint({0, 0});
  };
  ASSERT_EQ(clip->offsetFromTopLeft().y, 0);
  click("a[href=\"#getting-started\"]");
  EXPECT_TRUE(comesToTop("#getting-started")) << shownTop("#getting-started");
  wendaro::testing::saveScreenshot(gtkWindow(), artifact("readme-view-contents-link.png"));

  fromTheTop();
  click("a[href=\"#%C3%BCber-uns\"]");
  EXPECT_TRUE(comesToTop("#über-uns")) << "an id of letters beyond ASCII: " << shownTop("#über-uns");

  fromTheTop();
  click("sup a");
  // The note, at the README's end, comes into sight as far as the README
  // and the page go.
  EXPECT_TRUE(spinMainLoopUntil([&] {
    return shownTop(".footnotes li") > 0 && shownTop(".footnotes li") < 420 && clip->offsetFromTopLeft().y > 0;
  }, 10s)) << "the footnote at " << shownTop(".footnotes li");
  // Its way back, at the end of the page.
  click(".footnote-backref");
  EXPECT_TRUE(comesToTop("#fnref-n")) << shownTop("#fnref-n");
  EXPECT_TRUE(opened.empty()) << opened.front();
  // The same page, at the place the last link led to.
  EXPECT_EQ(view->URL()->absoluteString(), "https://github.com/orvane/net-kit/blob/master/README.md#fnref-n");
  appkit::NSWorkspace::shared()->setOpenURLHookForTesting(nullptr);
}

// Tab goes through every link of the README in the page's order (a
// contents link, a bare address, a footnote's, links in a table and far
// down), and each focused link comes into sight in the enclosing view.
TEST_F(ReadmeViewShownUi, TabReachesEveryLinkAndBringsItIntoSight) {
  std::string markdown = "# Links\n\n- [Usage](#usage)\n\nSee https://example.com/bare and a note[^n].\n\n";
  for (int i = 0; i < 30; ++i) markdown += "Paragraph " + std::to_string(i) + ".\n\n";
  markdown += "| Name | Link |\n|---|---|\n| docs | [Docs](https://example.com/docs) |\n\n";
  for (int i = 0; i < 30; ++i) markdown += "More " + std::to_string(i) + ".\n\n";
  markdown += "## Usage\n\n[Last](https://example.com/last)\n\n[^n]: The note.\n";
  show(markdown);
  document->setFrameSize({540, view->heightConstraint()->constant() + 40});
  auto clip = scroll->contentView();
  GtkWidget* web = view->peer()->widget();
  ASSERT_TRUE(window->makeFirstResponder(view));
  ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_root_get_focus(GTK_ROOT(gtkWindow())) == web; }));
  // The focused element's text and where it is in the enclosing document.
  auto focusedText = [&] {
    return evaluated(*view, "var e = document.activeElement; e && e !== document.body ? e.textContent : ''");
  };
  auto inSight = [&] {
    std::string top = evaluated(*view, "document.activeElement.getBoundingClientRect().top");
    std::string bottom = evaluated(*view, "document.activeElement.getBoundingClientRect().bottom");
    if (top.rfind("number ", 0) != 0 || bottom.rfind("number ", 0) != 0) return false;
    double shown = clip->offsetFromTopLeft().y;
    return 20 + std::stod(top.substr(7)) >= shown && 20 + std::stod(bottom.substr(7)) <= shown + 420;
  };
  for (const char* link : {"Usage", "https://example.com/bare", "1", "Docs", "Last", "\u21a9"}) {
    ASSERT_TRUE(input.key("Tab"));
    EXPECT_TRUE(spinMainLoopUntil([&] { return focusedText() == std::string("text ") + link; }, 10s))
        << link << ": " << focusedText();
    EXPECT_TRUE(spinMainLoopUntil(inSight, 10s)) << link << " at the offset " << clip->offsetFromTopLeft().y;
  }
  wendaro::testing::saveScreenshot(gtkWindow(), artifact("readme-view-tab-last-link.png"));
}

// About 40,000 px of README: more than a web view could draw as one
// surface. The view is as tall as what shows and the README scrolls inside
// it to its end, which draws; the wheel over it then moves the README, not
// the page, and past the README's end the page.
TEST_F(ReadmeViewShownUi, ATallReadmeDrawsToItsEnd) {
  std::string markdown;
  for (int i = 1; i <= 1000; ++i) markdown += "Paragraph " + std::to_string(i) + " of a long README.\n\n";
  markdown += "# The end\n";
  show(markdown);
  EXPECT_GT(std::stoi(evaluated(*view, "document.body.scrollHeight").substr(7)), 30000);
  EXPECT_EQ(view->heightConstraint()->constant(), 420);
  EXPECT_TRUE(view->scrollsInside());
  EXPECT_LE(gtk_widget_get_height(view->peer()->widget()), 420);
  // The view at the top of what shows, the README at its end: its last
  // part draws (its frames come from the web process, later on a busy
  // machine).
  auto clip = scroll->contentView();
  clip->scrollToPoint(clip->pointForOffsetFromTopLeft({0, 20}));
  const double end = std::stod(evaluated(*view, "window.scrollTo(0, 1e9); window.scrollY").substr(7));
  EXPECT_GT(end, 30000);
  auto path = artifact("readme-view-tall-end.png");
  int black = 0, white = 0;
  auto drawn = [&] {
    wendaro::testing::saveScreenshot(gtkWindow(), path);
    GdkTexture* texture = gdk_texture_new_from_filename(path.c_str(), nullptr);
    if (!texture) return false;
    int width = gdk_texture_get_width(texture), rows = gdk_texture_get_height(texture);
    std::vector<guchar> pixels(static_cast<std::size_t>(width) * rows * 4);
    gdk_texture_download(texture, pixels.data(), static_cast<gsize>(width) * 4);
    g_object_unref(texture);
    // Black text on the page's white.
    black = white = 0;
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
      if (pixels[i] < 40 && pixels[i + 1] < 40 && pixels[i + 2] < 40) ++black;
      if (pixels[i] > 250 && pixels[i + 1] > 250 && pixels[i + 2] > 250) ++white;
    }
    return black > 200 && white > 40000;
  };
  EXPECT_TRUE(spinMainLoopUntil(drawn, 20s)) << "the end of the view is blank: " << black << " black and " << white
                                              << " white pixels";

  // The wheel over it moves the README, and the page stays.
  ASSERT_TRUE(input.moveTo(view->peer()->widget(), 100, view->frame().size.height - 100));
  auto readmeOffset = [&] { return std::stod(evaluated(*view, "window.scrollY").substr(7)); };
  // One notch at a time, each once the last has moved something (the web
  // process, busy with the long document on a loaded machine, takes its
  // time with them), until the condition holds.
  auto notchesUntil = [&](unsigned button, const std::function<bool()>& done) {
    for (int i = 0; i < 40 && !done(); ++i) {
      const double readme = readmeOffset(), page = clip->offsetFromTopLeft().y;
      input.wheel(button);
      spinMainLoopUntil([&] { return readmeOffset() != readme || clip->offsetFromTopLeft().y != page; }, 5s);
    }
    return done();
  };
  EXPECT_TRUE(notchesUntil(4, [&] { return readmeOffset() < end - 100; }));
  EXPECT_EQ(clip->offsetFromTopLeft().y, 20);
  // Down past the README's end: the page takes the rest.
  EXPECT_TRUE(notchesUntil(5, [&] { return clip->offsetFromTopLeft().y > 20; })) << "the README at " << readmeOffset();
  EXPECT_GE(readmeOffset(), end);
}

}  // namespace
