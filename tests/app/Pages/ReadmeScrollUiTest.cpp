// A long README on the package page, read as a user reads it, on the
// test's own display with real input: the README view is never taller than
// what the page's scroll view shows (also after the window is resized), and
// a resize keeps the page's place; with the pointer held still over it,
// the wheel goes from the page's top through the README to its end and
// back to the banner, every notch moving the page or the README and none
// further than a notch; with the README focused the scroll keys do the
// same, but Space on a control of the README presses it; a contents link
// and a footnote's way back bring their place to the top of what shows,
// and Tab goes on from there. When the README's web process ends, the
// README box says so in its place with Try Again, the keyboard goes on from
// there, and Try Again shows the README in a new process. Screenshots:
// build/tests/artifacts/readme-scroll-*.png (the README's middle and end,
// after a contents link, and the end of a README of 40,000 px),
// readme-stopped-light.png and readme-stopped-dark.png.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSScrollView.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/WebKit/WebKitEngine.h"
#include "app/Pages/MarkdownInlineView.h"
#include "app/Pages/RepositoryInfoPageVC.h"
#include "tests/app/Pages/PackagePageDemoWindow.h"
#include "tests/app/Pages/PagesWebTestSupport.h"
#include "tests/Basalt/Foundation/LogCapture.h"
#include "tests/Basalt/UI/AppKit/PeerChecks.h"
#include "tests/support/PixelTestSupport.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XTestInput.h"

namespace {

using namespace std::chrono_literals;
using appkit::CGFloat;
using wendaro::MarkdownInlineView;
using wendaro::testing::evaluated;
using wendaro::testing::PackagePageDemoWindow;
using wendaro::testing::PackagePageServer;
using wendaro::testing::spinMainLoopFor;
using wendaro::testing::spinMainLoopUntil;

foundation::URL longRepository() { return *foundation::URL::withString("https://github.com/orvane/long-readme"); }
foundation::URL shortRepository() { return *foundation::URL::withString("https://github.com/orvane/short-readme"); }

// About 5,000 px at the demo window's width: a contents list, a footnote,
// sections of paragraphs, and a last line to look for.
std::string longReadme(int sections = 8) {
  std::string text = "# Long Readme\n\n- [Usage](#usage)\n- [Section 5](#section-5)\n\nA package with a note[^n].\n\n";
  for (int s = 1; s <= sections; ++s) {
    text += "## Section " + std::to_string(s) + "\n\n";
    for (int p = 1; p <= 6; ++p) {
      text += "Paragraph " + std::to_string(p) + " of section " + std::to_string(s) +
              ", with a [link](https://example.com/" + std::to_string(s) + ") and `code`, long enough to wrap.\n\n";
    }
  }
  text += "## Usage\n\nUse it.\n\n[^n]: The note.\n\nThe last line of the README.\n";
  return text;
}

class ReadmeScrollUi : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    wendaro::testing::useFixtureRepoInfoURL();
    ready() = wendaro::testing::usePrivateDisplay() && gtk_init_check();
  }
  static bool& ready() {
    static bool value = false;
    return value;
  }

  void SetUp() override {
    ASSERT_TRUE(ready()) << "no Xvfb display";
    ASSERT_TRUE(input.isOpen()) << "no XTEST on the display";
  }
  void TearDown() override {
    demo.reset();
    spinMainLoopFor(20ms);
  }

  // Opens the package page of a repository whose README is the text, in a
  // window of the size, and waits until the README is shown and measured.
  void open(const std::string& readme, appkit::NSSize size = {1000, 760}) {
    server.serve({.url = longRepository(), .readme = readme, .gitHubReply = std::nullopt, .catalogDocument = std::nullopt});
    demo = std::make_unique<PackagePageDemoWindow>(size);
    demo->window->makeKeyAndOrderFront(nullptr);
    demo->page->setObject(longRepository());
    ASSERT_TRUE(spinMainLoopUntil([&] { return view()->markdown() == readme && measured(); }, 30s));
    ASSERT_TRUE(spinMainLoopUntil([&] { return settled(); }, 10s));
    ASSERT_TRUE(input.focus(gtkWindow()));
    ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_window_is_active(GTK_WINDOW(gtkWindow())); }));
  }

  std::shared_ptr<MarkdownInlineView> view() const { return demo->page->readmeWeb(); }
  std::shared_ptr<appkit::NSClipView> clip() const {
    return std::dynamic_pointer_cast<appkit::NSScrollView>(demo->page->view())->contentView();
  }
  GtkWidget* gtkWindow() const { return demo->window->peer()->widget(); }
  GtkWidget* web() const { return view()->peer()->widget(); }
  CGFloat shownHeight() const { return clip()->bounds().size.height; }
  CGFloat pageOffset() const { return clip()->offsetFromTopLeft().y; }
  // The view's top from the top of what shows.
  CGFloat viewTop() const {
    return view()->convertRectToView(view()->bounds(), clip().get()).origin.y - clip()->bounds().origin.y;
  }
  CGFloat pageEnd() const { return clip()->documentRect().size.height - shownHeight(); }
  // The README's own scroll position, and how far it goes.
  double readmeOffset() { return std::stod(evaluated(*view(), "window.scrollY").substr(7)); }
  double readmeEnd() {
    return std::stod(evaluated(*view(), "document.documentElement.scrollHeight - window.innerHeight").substr(7));
  }
  // Where an element of the README is, from the top of what the page's
  // scroll view shows.
  double shownTop(const std::string& selector) {
    std::string top = evaluated(*view(), "document.querySelector('" + selector + "').getBoundingClientRect().top");
    graphene_point_t zero{0, 0}, at{};
    if (!gtk_widget_compute_point(web(), clip()->peer()->widget(), &zero, &at)) return 1e9;
    return at.y + std::stod(top.substr(7));
  }
  // The README's page has loaded and the view has taken its height from it.
  bool measured() {
    if (view()->isLoading() || view()->heightUpdate()) return false;
    std::string height = evaluated(*view(), "document.body.scrollHeight");
    if (height.rfind("number ", 0) != 0) return false;
    return view()->heightConstraint()->constant() == std::min<CGFloat>(std::stod(height.substr(7)) + 32, shownHeight());
  }
  // The view's widget where the model has it, and the README's frames in.
  bool settled() {
    if (!view()->peer() || !gtk_widget_get_mapped(web())) return false;
    graphene_point_t zero{0, 0}, at{};
    if (!gtk_widget_compute_point(web(), clip()->peer()->widget(), &zero, &at)) return false;
    return std::abs(at.y - viewTop()) < 1 && gtk_widget_get_height(web()) == static_cast<int>(view()->frame().size.height);
  }
  // The page's and the README's offsets once they stand still (a notch of
  // the README's own scrolling glides for a while).
  struct Offsets {
    double page = 0, readme = 0;
    bool operator==(const Offsets&) const = default;
  };
  Offsets offsets() { return {pageOffset(), readmeOffset()}; }
  Offsets stillOffsets() {
    Offsets last = offsets();
    for (int still = 0, i = 0; still < 5 && i < 200; ++i) {
      spinMainLoopFor(50ms);
      Offsets now = offsets();
      still = now == last ? still + 1 : 0;
      last = now;
    }
    return last;
  }
  // Sends one wheel notch (5 down, 4 up) and waits until something moved;
  // the offsets then, once still.
  std::optional<Offsets> notch(unsigned button, Offsets before) {
    input.wheel(button);
    if (!spinMainLoopUntil([&] { return !(offsets() == before); }, 5s)) return std::nullopt;
    return stillOffsets();
  }
  // Saves the window's picture once the README's frames have come: text
  // drawn down to the foot of what shows (a new view size or scroll
  // position reaches the screen a few frames after the model has it), and
  // what `shows` asks of the picture, when given (the window's picture is
  // drawn from the last frame the web engine sent, which can be one
  // behind what the screen shows).
  void saveOnceDrawn(const std::string& name,
                     const std::function<bool(const wendaro::testing::TexturePixels&, int left, int top)>& shows = {}) {
    int rows = 0;
    EXPECT_TRUE(spinMainLoopUntil([&] {
      auto pixels = wendaro::testing::renderedPixels(gtkWindow());
      graphene_point_t zero{0, 0}, top{};
      if (!gtk_widget_compute_point(web(), gtkWindow(), &zero, &top)) return false;
      const int left = static_cast<int>(top.x), right = left + gtk_widget_get_width(web());
      const int from = std::max(0, static_cast<int>(top.y)), to = std::min(pixels.height(), from + static_cast<int>(shownHeight()));
      // Rows with text in the lowest quarter of the view.
      rows = 0;
      for (int y = to - (to - from) / 4; y < to; ++y) {
        for (int x = left; x < right; ++x) {
          auto p = pixels.at(x, y);
          if (p.red < 100 && p.green < 100 && p.blue < 100) {
            ++rows;
            break;
          }
        }
      }
      return rows > 8 && (!shows || shows(pixels, left, from));
    }, 20s)) << name << ": the README's foot is blank (" << rows << " rows with text)";
    wendaro::testing::saveScreenshot(gtkWindow(), artifact(name));
  }
  std::filesystem::path artifact(const std::string& name) const {
    return std::filesystem::path(WENDARO_ARTIFACTS_DIR) / name;
  }

  PackagePageServer server;
  wendaro::testing::XTestInput input;
  std::unique_ptr<PackagePageDemoWindow> demo;
};

TEST_F(ReadmeScrollUi, TheViewIsNoTallerThanWhatShowsAlsoAfterAResize) {
  open(longReadme());
  EXPECT_TRUE(view()->scrollsInside());
  EXPECT_EQ(view()->heightConstraint()->constant(), shownHeight());
  EXPECT_LE(gtk_widget_get_height(web()), static_cast<int>(shownHeight()));
  EXPECT_GT(readmeEnd(), 2 * shownHeight()) << "the README scrolls inside the view";

  // Smaller, then larger than at first: the view follows what shows.
  for (appkit::NSSize size : {appkit::NSSize{900, 520}, appkit::NSSize{1000, 900}}) {
    demo->window->setContentSize(size);
    EXPECT_TRUE(spinMainLoopUntil([&] {
      return std::abs(shownHeight() - size.height) < 60 && view()->heightConstraint()->constant() == shownHeight() &&
             settled() && gtk_widget_get_height(web()) <= static_cast<int>(shownHeight());
    }, 10s)) << size.height << ": the view " << view()->heightConstraint()->constant() << ", shown "
             << shownHeight() << ", allocated " << gtk_widget_get_height(web());
  }

  // A README shorter than what shows is as tall as its page, as before.
  demo->page->setObject(std::nullopt);
  const std::string shortReadme = "# Short\n\nOne paragraph.\n";
  server.serve({.url = shortRepository(), .readme = shortReadme, .gitHubReply = std::nullopt, .catalogDocument = std::nullopt});
  demo->page->setObject(shortRepository());
  ASSERT_TRUE(spinMainLoopUntil([&] { return view()->markdown() == shortReadme && measured(); }, 30s));
  EXPECT_FALSE(view()->scrollsInside());
  EXPECT_LT(view()->heightConstraint()->constant(), shownHeight() / 2);
  EXPECT_EQ(readmeEnd(), 0);
}

// With the pointer held at one point over the README: down from the
// page's top to the README's last line and the page's end, then up to the
// banner. Each notch moves the page or the README, by no more than a notch.
TEST_F(ReadmeScrollUi, OneWheelGoesThroughThePageAndTheReadmeAndBack) {
  open(longReadme(4));
  ASSERT_EQ(pageOffset(), 0);
  // Near the window's foot, where the README is from the start.
  graphene_point_t foot{200, static_cast<float>(gtk_widget_get_height(gtkWindow()) - 80)}, inWeb{};
  ASSERT_TRUE(gtk_widget_compute_point(gtkWindow(), web(), &foot, &inWeb));
  ASSERT_GT(inWeb.y, 0) << "the README begins below the window's foot";
  ASSERT_TRUE(input.moveTo(web(), inWeb.x, inWeb.y));
  const double pageNotch = appkit::NSScrollView::wheelScrollStep(shownHeight());

  Offsets at = stillOffsets();
  int pageSteps = 0, readmeSteps = 0;
  for (int i = 0; i < 400 && !(at.page >= pageEnd() - 0.5 && at.readme >= readmeEnd() - 0.5); ++i) {
    auto next = notch(5, at);
    ASSERT_TRUE(next) << "a notch down moved nothing at the page's " << at.page << " and the README's " << at.readme;
    EXPECT_GE(next->page, at.page);
    EXPECT_GE(next->readme, at.readme);
    EXPECT_LE(next->page - at.page, pageNotch + 0.5);
    // The README's own scrolling glides: on a loaded machine the rest of a
    // notch's glide may come after the next notch was sent, never more.
    EXPECT_LE(next->readme - at.readme, 2 * pageNotch + 0.5);
    pageSteps += next->page > at.page;
    readmeSteps += next->readme > at.readme;
    if (at.readme < readmeEnd() / 2 && next->readme >= readmeEnd() / 2) saveOnceDrawn("readme-scroll-middle.png");
    // The README moves only once its view's top has met the top of what
    // shows: none of it goes by unseen.
    if (next->readme > at.readme) {
      EXPECT_LT(std::abs(viewTop()), 0.5) << "the README moved with its view's top at " << viewTop();
    }
    at = *next;
  }
  // A notch of the README's at a time, on the whole.
  EXPECT_LE(at.readme, readmeSteps * (pageNotch + 0.5));
  EXPECT_GE(at.readme, readmeEnd() - 0.5) << "the README's end";
  EXPECT_GE(at.page, pageEnd() - 0.5) << "the page's end";
  EXPECT_GT(pageSteps, 2);
  EXPECT_GT(readmeSteps, 5);
  // Its last line in sight.
  EXPECT_LT(shownTop("p:last-of-type"), shownHeight());
  saveOnceDrawn("readme-scroll-end.png");

  const double readmeTop = at.readme;
  int readmeStepsUp = 0;
  for (int i = 0; i < 400 && !(at.page <= 0.5 && at.readme <= 0.5); ++i) {
    auto next = notch(4, at);
    ASSERT_TRUE(next) << "a notch up moved nothing at the page's " << at.page << " and the README's " << at.readme;
    EXPECT_LE(next->page, at.page);
    EXPECT_LE(next->readme, at.readme);
    EXPECT_LE(at.page - next->page, pageNotch + 0.5);
    EXPECT_LE(at.readme - next->readme, 2 * pageNotch + 0.5);
    readmeStepsUp += next->readme < at.readme;
    at = *next;
  }
  EXPECT_EQ(at.page, 0) << "back at the banner";
  EXPECT_EQ(at.readme, 0);
  EXPECT_LE(readmeTop, readmeStepsUp * (pageNotch + 0.5));
}

// Page Down, Space, the arrows, Home and End with the README focused:
// the README scrolls, and where it ends (or has not come into full sight
// yet) the page does.
TEST_F(ReadmeScrollUi, TheScrollKeysMoveTheReadmeAndAtItsEndsThePage) {
  open(longReadme());
  ASSERT_TRUE(demo->window->makeFirstResponder(view()));
  ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_root_get_focus(GTK_ROOT(gtkWindow())) == web(); }));
  // Presses the key once all stands still, and waits until what it moves
  // has come as far as the condition asks (the README's own scrolling
  // glides, for longer on a loaded machine); the offsets then.
  Offsets at = stillOffsets();
  auto press = [&](const std::string& key, const std::function<bool(const Offsets& before, const Offsets& now)>& moved,
                   GdkModifierType modifiers = GdkModifierType(0)) {
    const Offsets before = stillOffsets();
    EXPECT_TRUE(input.key(key, modifiers));
    Offsets now = before;
    EXPECT_TRUE(spinMainLoopUntil([&] { return moved(before, now = offsets()); }, 10s))
        << key << " from the page's " << before.page << " and the README's " << before.readme << " to " << now.page
        << " and " << now.readme;
    return now;
  };
  auto pageDown = [](const Offsets& b, const Offsets& n) { return n.page > b.page && n.readme == b.readme; };
  auto pageUp = [](const Offsets& b, const Offsets& n) { return n.page < b.page && n.readme == b.readme; };
  auto readmeDown = [](const Offsets& b, const Offsets& n) { return n.readme > b.readme && n.page == b.page; };
  auto readmeUp = [](const Offsets& b, const Offsets& n) { return n.readme < b.readme && n.page == b.page; };
  // The view not yet filling what shows: the page first, up to the view.
  ASSERT_EQ(at.readme, 0);
  at = press("Page_Down", pageDown);
  while (at.page < pageEnd() - 0.5 && at.readme == 0) at = press("Page_Down", pageDown);
  EXPECT_LT(std::abs(viewTop()), 0.5);
  // Then the README, a page at a time.
  const double page = shownHeight() / 2;
  at = press("Page_Down", [&](const Offsets& b, const Offsets& n) { return n.readme >= b.readme + page && n.page == b.page; });
  at = press("space", [&](const Offsets& b, const Offsets& n) { return n.readme >= b.readme + page && n.page == b.page; });
  at = press("Down", readmeDown);
  at = press("Up", readmeUp);
  at = press("space", [&](const Offsets& b, const Offsets& n) { return n.readme <= b.readme - page && n.page == b.page; },
             GDK_SHIFT_MASK);
  // End: the README's end; at it, the page goes on to its own end.
  const double end = readmeEnd();
  at = press("End", [&](const Offsets&, const Offsets& n) { return n.readme >= end - 0.5; });
  EXPECT_LT(shownTop("p:last-of-type"), shownHeight()) << "the last line in sight";
  if (pageEnd() - at.page > 0.5) at = press("Page_Down", pageDown);
  EXPECT_GE(at.page, pageEnd() - 0.5);
  // Home: the README's top, then the page's.
  at = press("Home", [](const Offsets& b, const Offsets& n) { return n.readme == 0 && n.page == b.page; });
  EXPECT_GT(at.page, 0);
  at = press("Home", [](const Offsets&, const Offsets& n) { return n.page == 0 && n.readme == 0; });
  // Back down by the arrow: the page first, at the README's top.
  at = press("Down", pageDown);
  at = press("Up", pageUp);
  EXPECT_EQ(gtk_root_get_focus(GTK_ROOT(gtkWindow())), web()) << "the keys kept the README's keyboard";
}

// Keys typed in a field of the README (its raw HTML may hold one) stay in
// the field: Space is a blank there, End the end of its line; the page
// around does not move.
TEST_F(ReadmeScrollUi, KeysTypedInAFieldOfTheReadmeStayThere) {
  open("# Form\n\n<input id=\"field\" value=\"\">\n\nA short README.\n", {1000, 320});
  EXPECT_FALSE(view()->scrollsInside());
  ASSERT_GT(pageEnd(), 40) << "room for the page to move";
  std::string box = "document.getElementById('field').getBoundingClientRect()";
  double x = std::stod(evaluated(*view(), box + ".left + 8").substr(7));
  double y = std::stod(evaluated(*view(), box + ".top + 8").substr(7));
  ASSERT_TRUE(input.moveTo(web(), x, y));
  input.click();
  ASSERT_TRUE(spinMainLoopUntil([&] { return evaluated(*view(), "document.activeElement.id") == "text field"; }, 10s));
  const double page = pageOffset();
  for (const char* key : {"a", "space", "b", "space", "Down", "End", "Page_Down"}) ASSERT_TRUE(input.key(key));
  EXPECT_TRUE(spinMainLoopUntil([&] { return evaluated(*view(), "document.getElementById('field').value") == "text a b "; }, 10s))
      << evaluated(*view(), "document.getElementById('field').value");
  EXPECT_EQ(pageOffset(), page);
}

// A contents link and a footnote's way back bring their place to the top
// of what the page shows; nothing leaves for the desktop.
TEST_F(ReadmeScrollUi, InPageLinksBringTheirPlaceToTheTop) {
  open(longReadme());
  auto click = [&](const std::string& selector) {
    ASSERT_TRUE(spinMainLoopUntil([&] { return settled(); }, 10s));
    std::string box = "document.querySelector('" + selector + "').getBoundingClientRect()";
    double x = std::stod(evaluated(*view(), box + ".left + 4").substr(7));
    double y = std::stod(evaluated(*view(), box + ".top + 4").substr(7));
    ASSERT_TRUE(input.moveTo(web(), x, y));
    input.click();
  };
  // Back to the page's top, or the README scrolled to show the element
  // in the middle of a view that fills what shows.
  auto fromTheTop = [&] {
    evaluated(*view(), "window.scrollTo(0, 0); 0");
    clip()->scrollToPoint(clip()->pointForOffsetFromTopLeft({0, 0}));
  };
  auto inTheMiddle = [&](const std::string& selector) {
    evaluated(*view(), "document.querySelector('" + selector + "').scrollIntoView({block: 'center'}); 0");
    clip()->scrollToPoint(clip()->pointForOffsetFromTopLeft({0, pageEnd()}));
  };
  auto comesToTop = [&](const std::string& selector) {
    return spinMainLoopUntil([&] { return settled() && std::abs(shownTop(selector)) < 1; }, 10s);
  };
  click("a[href=\"#section-5\"]");
  EXPECT_TRUE(comesToTop("#section-5")) << shownTop("#section-5");
  // The picture once the contents list (its links indented at the left)
  // has gone from the top half of the view.
  saveOnceDrawn("readme-scroll-contents-link.png", [&](const wendaro::testing::TexturePixels& pixels, int left, int top) {
    for (int y = top; y < top + static_cast<int>(shownHeight()) / 2; ++y) {
      for (int x = left; x < left + 150; ++x) {
        auto p = pixels.at(x, y);
        if (p.blue > 150 && p.red < 120 && p.green < 120) return false;
      }
    }
    return true;
  });
  fromTheTop();
  click("a[href=\"#usage\"]");
  // The last heading: the README's end keeps it lower, in sight, with
  // the README and the page at their ends.
  EXPECT_TRUE(spinMainLoopUntil([&] {
    return settled() && readmeOffset() >= readmeEnd() - 0.5 && pageOffset() >= pageEnd() - 0.5 && shownTop("#usage") >= 0 &&
           shownTop("#usage") < shownHeight() - 40;
  }, 10s)) << shownTop("#usage");
  // The footnote's way back, at the end, to its reference near the top.
  inTheMiddle(".footnote-backref");
  click(".footnote-backref");
  EXPECT_TRUE(comesToTop("#fnref-n")) << shownTop("#fnref-n");
}

// The keyboard follows an in-page link as in a browser: after a contents
// link, Tab goes to the first link after its heading and Shift+Tab to the
// last before it; after a footnote's mark, Tab goes to the note's way back,
// and after that way back to the first link after the mark. The place
// still comes to the top of what shows.
TEST_F(ReadmeScrollUi, TabGoesOnFromWhereAnInPageLinkLeads) {
  open(longReadme());
  ASSERT_TRUE(demo->window->makeFirstResponder(view()));
  ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_root_get_focus(GTK_ROOT(gtkWindow())) == web(); }));
  // The focused element: its address, or its text.
  auto focused = [&] {
    return evaluated(*view(), "var e = document.activeElement; e === document.body ? '' : e.getAttribute('href') || e.textContent");
  };
  auto press = [&](const std::string& key, const std::string& lands, GdkModifierType modifiers = GdkModifierType(0)) {
    ASSERT_TRUE(input.key(key, modifiers));
    EXPECT_TRUE(spinMainLoopUntil([&] { return focused() == "text " + lands; }, 10s))
        << key << " to " << lands << ": " << focused();
  };
  auto nearTheTop = [&](const std::string& selector) {
    return spinMainLoopUntil([&] { return settled() && std::abs(shownTop(selector)) < 40; }, 10s);
  };
  press("Tab", "#usage");
  press("Tab", "#section-5");
  ASSERT_TRUE(input.key("Return"));
  EXPECT_TRUE(nearTheTop("#section-5")) << shownTop("#section-5");
  press("Tab", "https://example.com/5");
  EXPECT_TRUE(nearTheTop("#section-5")) << "Tab took the README elsewhere: " << shownTop("#section-5");

  // Back to the contents, and the other way from the heading.
  evaluated(*view(), "window.scrollTo(0, 0); 0");
  clip()->scrollToPoint(clip()->pointForOffsetFromTopLeft({0, 0}));
  evaluated(*view(), "document.querySelector('a[href=\"#section-5\"]').focus(); 0");
  ASSERT_TRUE(input.key("Return"));
  EXPECT_TRUE(nearTheTop("#section-5")) << shownTop("#section-5");
  press("Tab", "https://example.com/4", GDK_SHIFT_MASK);

  // A footnote's mark, its way back, and on.
  evaluated(*view(), "document.querySelector('a[href=\"#fn-n\"]').focus(); 0");
  ASSERT_TRUE(input.key("Return"));
  EXPECT_TRUE(spinMainLoopUntil([&] { return settled() && shownTop(".footnotes li") < shownHeight(); }, 10s));
  press("Tab", "#fnref-n");
  ASSERT_TRUE(input.key("Return"));
  EXPECT_TRUE(nearTheTop("#fnref-n")) << shownTop("#fnref-n");
  press("Tab", "https://example.com/1");
}

// Space presses a focused control of the README (a details' summary, a
// button) as in a browser; with a link focused it scrolls, as with nothing
// focused. A README shorter than what shows, whose keys the page takes.
TEST_F(ReadmeScrollUi, SpaceActsOnAFocusedControlAndScrollsFromALink) {
  std::string text = "# Details\n\n[A link](https://example.com/a)\n\n<details><summary>More</summary>\n\nThe hidden text.\n\n"
                     "</details>\n\n<button type=\"button\">Press</button>\n\n";
  for (int p = 1; p <= 1; ++p) text += "Paragraph " + std::to_string(p) + ", long enough to take a line of the page.\n\n";
  open(text, {1000, 340});
  EXPECT_FALSE(view()->scrollsInside());
  ASSERT_GT(pageEnd(), 40) << "room for the page to move";
  ASSERT_TRUE(demo->window->makeFirstResponder(view()));
  ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_root_get_focus(GTK_ROOT(gtkWindow())) == web(); }));
  auto focusedTag = [&] { return evaluated(*view(), "document.activeElement.localName"); };
  auto isOpen = [&] { return evaluated(*view(), "document.querySelector('details').open"); };
  ASSERT_TRUE(input.key("Tab"));
  ASSERT_TRUE(spinMainLoopUntil([&] { return focusedTag() == "text a"; }, 10s));
  Offsets before = stillOffsets();
  ASSERT_TRUE(input.key("space"));
  EXPECT_TRUE(spinMainLoopUntil([&] { return offsets().page > before.page || offsets().readme > before.readme; }, 10s))
      << "Space on a link scrolled nothing";
  EXPECT_EQ(focusedTag(), "text a");

  ASSERT_TRUE(input.key("Tab"));
  ASSERT_TRUE(spinMainLoopUntil([&] { return focusedTag() == "text summary"; }, 10s));
  before = stillOffsets();
  ASSERT_TRUE(input.key("space"));
  EXPECT_TRUE(spinMainLoopUntil([&] { return isOpen() == "true"; }, 10s)) << "Space did not open the details";
  ASSERT_TRUE(input.key("space"));
  EXPECT_TRUE(spinMainLoopUntil([&] { return isOpen() == "false"; }, 10s)) << "Space did not close the details";
  EXPECT_EQ(stillOffsets(), before) << "Space on the summary scrolled";

  // A button takes Space too: it keeps the page where it is.
  ASSERT_TRUE(input.key("Tab"));
  ASSERT_TRUE(spinMainLoopUntil([&] { return focusedTag() == "text button"; }, 10s));
  before = stillOffsets();
  ASSERT_TRUE(input.key("space"));
  spinMainLoopFor(300ms);
  EXPECT_EQ(stillOffsets(), before) << "Space on the button scrolled";
}

// A taller or a shorter window keeps the README's place: the line at the
// top of what shows stays there, the README scrolled to its middle.
TEST_F(ReadmeScrollUi, ATallerOrShorterWindowKeepsTheReadmesPlace) {
  open(longReadme());
  // The view's top at the top of what shows, a heading of the README's
  // middle there (again, should the window's first focus scroll the page).
  ASSERT_TRUE(spinMainLoopUntil([&] {
    if (std::abs(viewTop()) >= 0.5) clip()->scrollToPoint(clip()->pointForOffsetFromTopLeft({0, pageOffset() + viewTop()}));
    evaluated(*view(), "window.scrollBy(0, document.getElementById('section-4').getBoundingClientRect().top); 0");
    return settled() && std::abs(shownTop("#section-4")) < 1;
  }, 10s))
      << shownTop("#section-4") << " page " << pageOffset() << " end " << pageEnd() << " view " << viewTop() << " readme "
      << readmeOffset() << " of " << readmeEnd();
  const Offsets start = stillOffsets();
  for (appkit::NSSize size : {appkit::NSSize{1000, 960}, appkit::NSSize{1000, 560}, appkit::NSSize{1000, 760}}) {
    SCOPED_TRACE(size.height);
    demo->window->setContentSize(size);
    EXPECT_TRUE(spinMainLoopUntil([&] {
      return std::abs(shownHeight() - size.height) < 60 && view()->heightConstraint()->constant() == shownHeight() &&
             settled();
    }, 10s)) << "the view " << view()->heightConstraint()->constant() << ", shown " << shownHeight();
    const Offsets now = stillOffsets();
    EXPECT_LT(std::abs(shownTop("#section-4")), 1) << "the page at " << now.page << " (" << start.page
                                                   << " before), the README at " << now.readme << " (" << start.readme
                                                   << ")";
  }
}

// Far more than the 16,384 px a single view could be drawn at: the end is
// reached, and draws.
TEST_F(ReadmeScrollUi, AReadmeOfFortyThousandPixelsDrawsToItsEnd) {
  std::string markdown;
  for (int i = 1; i <= 1000; ++i) markdown += "Paragraph " + std::to_string(i) + " of a long README.\n\n";
  markdown += "The end of it all.\n";
  open(markdown);
  EXPECT_GT(readmeEnd(), 30000);
  EXPECT_EQ(view()->heightConstraint()->constant(), shownHeight());
  ASSERT_TRUE(demo->window->makeFirstResponder(view()));
  ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_root_get_focus(GTK_ROOT(gtkWindow())) == web(); }));
  // The first End brings the view into full sight, the next the README's end.
  for (int i = 0; i < 3 && !(pageOffset() >= pageEnd() - 0.5 && readmeOffset() >= readmeEnd() - 0.5); ++i) {
    ASSERT_TRUE(input.key("End"));
    spinMainLoopUntil([&] { return pageOffset() >= pageEnd() - 0.5 && readmeOffset() >= readmeEnd() - 0.5; }, 5s);
  }
  ASSERT_GE(readmeOffset(), readmeEnd() - 0.5);
  ASSERT_TRUE(spinMainLoopUntil([&] { return settled(); }, 10s));
  const double last = shownTop("p:last-of-type");
  EXPECT_GT(last, shownHeight() / 2);
  EXPECT_LT(last, shownHeight());
  // Black text on the page's white where the last line is (its frames come
  // from the web process, later on a busy machine).
  auto path = artifact("readme-scroll-forty-thousand-end.png");
  int dark = 0;
  EXPECT_TRUE(spinMainLoopUntil([&] {
    wendaro::testing::saveScreenshot(gtkWindow(), path);
    auto pixels = wendaro::testing::renderedPixels(gtkWindow());
    graphene_point_t zero{0, static_cast<float>(last)}, at{};
    if (!gtk_widget_compute_point(clip()->peer()->widget(), gtkWindow(), &zero, &at)) return false;
    dark = 0;
    for (int y = static_cast<int>(at.y); y < static_cast<int>(at.y) + 20 && y < pixels.height(); ++y) {
      for (int x = 0; x < pixels.width(); ++x) {
        auto p = pixels.at(x, y);
        dark += p.red < 60 && p.green < 60 && p.blue < 60;
      }
    }
    return dark > 30;
  }, 20s)) << "the last line is blank: " << dark << " dark pixels";
}

// The package page's README whose web process ends.
class ReadmeStopUi : public ReadmeScrollUi {
 protected:
  using State = basalt::OvStatusPageView::State;
  static constexpr const char* readme =
      "# Stop Kit\n\nA kit with [a first link](https://example.com/1) and [a second](https://example.com/2).\n\n"
      "The end.\n";

  void TearDown() override {
    MarkdownInlineView::setConversionHookForTesting(nullptr);
    appkit::NSApplication::shared()->setAppearance(nullptr);
    ReadmeScrollUi::TearDown();
  }
  // The page in a shown window with the keyboard, its README served after
  // the delay (not waited for).
  void openSoon(std::chrono::milliseconds delay = {}) {
    server.serve({.url = longRepository(), .readme = readme, .gitHubReply = std::nullopt, .catalogDocument = std::nullopt,
                  .delay = delay});
    demo = std::make_unique<PackagePageDemoWindow>(appkit::NSSize{900, 640});
    demo->window->makeKeyAndOrderFront(nullptr);
    demo->page->setObject(longRepository());
    ASSERT_TRUE(input.focus(gtkWindow()));
    ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_window_is_active(GTK_WINDOW(gtkWindow())); }));
  }
  // The README on the page: its text loaded in a shown view.
  bool readmeShown() {
    return view()->markdown() == readme && !view()->isHidden() && view()->hasEngine() && !view()->isLoading() &&
           status()->state() == State::nothing &&
           evaluated(*view(), "document.body.textContent.indexOf('The end.') >= 0") == "true";
  }
  std::shared_ptr<basalt::OvStatusPageView> status() const { return demo->page->readmeStatus(); }
  GtkWidget* focus() const { return gtk_root_get_focus(GTK_ROOT(gtkWindow())); }
  GtkWidget* tryAgain() const {
    auto button = status()->actionButton();
    return button->peer() ? button->peer()->widget() : nullptr;
  }
  // Within the README box: the view, the status view and what they hold.
  bool focusInReadmeBox() const {
    GtkWidget* box = view()->superview()->peer()->widget();
    return focus() && (focus() == box || gtk_widget_is_ancestor(focus(), box));
  }
  // The box says the view stopped, with the reason and Try Again, to a
  // screen reader too, and Try Again has the keyboard.
  bool saysStopped(const std::string& reason) {
    auto* shown = status()->peer() ? status()->peer()->widget() : nullptr;
    if (status()->state() != State::message || !shown || !gtk_widget_get_mapped(shown) || !tryAgain() ||
        !gtk_widget_get_mapped(tryAgain())) {
      return false;
    }
    char* label = gtk_test_accessible_check_property(GTK_ACCESSIBLE(shown), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                                     "The README view stopped.");
    const bool named = label == nullptr;
    g_free(label);
    return named && gtk_test_accessible_has_role(GTK_ACCESSIBLE(shown), GTK_ACCESSIBLE_ROLE_STATUS) &&
           status()->message().title == "The README view stopped." && status()->message().detail == reason &&
           status()->actionButton()->title() == "Try Again" && view()->isHidden() && focus() == tryAgain();
  }
  // A key, and the keyboard's place once it has moved.
  GtkWidget* pressed(const std::string& key, GdkModifierType modifiers = GdkModifierType(0)) {
    GtkWidget* before = focus();
    EXPECT_TRUE(input.key(key, modifiers));
    EXPECT_TRUE(spinMainLoopUntil([&] { return focus() != before; }, 10s)) << key << " moved no keyboard";
    return focus();
  }
};

// The keyboard in the README, its process ended through the engine's own
// call: the box says so within two seconds, Try Again holds the keyboard,
// Tab and Shift+Tab go on from there and never into the README, and Try
// Again shows the README again, with the keyboard, in a new process.
TEST_F(ReadmeStopUi, AnEndedWebProcessSaysSoAndTryAgainShowsTheReadme) {
  basalt::testing::LogCapture log;
  openSoon();
  ASSERT_TRUE(spinMainLoopUntil([&] { return readmeShown(); }, 30s));
  ASSERT_TRUE(demo->window->makeFirstResponder(view()));
  ASSERT_TRUE(spinMainLoopUntil([&] { return focus() == web(); }));
  WebKitWebView* ended = view()->webKitWebView();
  webkit_web_view_terminate_web_process(ended);
  EXPECT_TRUE(spinMainLoopUntil([&] { return saysStopped("The web engine's process was ended."); }, 2s))
      << status()->message().title << " / " << status()->message().detail;
  EXPECT_FALSE(view()->hasEngine());
  int lines = 0;
  for (const auto& line : log.lines()) {
    lines += line == "ERROR: README view: its web process was ended by the program; the README view stopped";
  }
  EXPECT_EQ(lines, 1);
  wendaro::testing::saveScreenshot(gtkWindow(), artifact("readme-stopped-light.png"));

  // From Try Again, Tab and Shift+Tab leave the box; back to Try Again
  // the other way.
  GtkWidget* next = pressed("Tab");
  EXPECT_FALSE(focusInReadmeBox()) << G_OBJECT_TYPE_NAME(next);
  EXPECT_EQ(pressed("Tab", GDK_SHIFT_MASK), tryAgain());
  GtkWidget* before = pressed("Tab", GDK_SHIFT_MASK);
  EXPECT_FALSE(focusInReadmeBox()) << G_OBJECT_TYPE_NAME(before);
  EXPECT_EQ(pressed("Tab"), tryAgain());

  // Try Again by the keyboard: the README in a new engine, with the keyboard.
  ASSERT_TRUE(input.key("Return"));
  EXPECT_TRUE(spinMainLoopUntil([&] { return readmeShown(); }, 30s));
  EXPECT_NE(view()->webKitWebView(), ended);
  EXPECT_FALSE(view()->isStopped());
  EXPECT_TRUE(spinMainLoopUntil([&] { return focus() == web(); }));
}

// The process ends while the README is converted (in the dark appearance):
// the box says so, and the conversion's page, when it comes, does not load
// behind it; Try Again shows the README, and so does the page opened again
// after another stop. While the README is still on its way nothing is
// lost: the process ends quietly and the README comes in a new one.
TEST_F(ReadmeStopUi, WhileTheReadmeConvertsTooButNotBeforeItComes) {
  appkit::NSApplication::shared()->setAppearance(appkit::NSAppearance::appearanceNamed(appkit::NSAppearanceNameDarkAqua));
  auto gate = std::make_shared<wendaro::testing::ConversionGate>();
  gate->held = readme;
  MarkdownInlineView::setConversionHookForTesting([gate](const std::string& text) { gate->pass(text); });
  // The page starts the view's web process (its empty page) while the
  // README comes. Its process runs once that page has loaded: ended
  // before, while it still starts, nothing would end.
  openSoon(1s);
  bool emptyPageLoaded = false;
  WebKitWebView* watched = nullptr;
  gulong watch = 0;
  ASSERT_TRUE(spinMainLoopUntil([&] {
    if (!watched && view()->hasEngine()) {
      watched = view()->webKitWebView();
      watch = g_signal_connect(watched, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer loaded) {
                                 if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(loaded) = true;
                               }),
                               &emptyPageLoaded);
    }
    return gate->isWaiting() && emptyPageLoaded;
  }, 30s));
  g_signal_handler_disconnect(watched, watch);
  ASSERT_EQ(view()->webKitWebView(), watched);
  webkit_web_view_terminate_web_process(watched);
  EXPECT_TRUE(spinMainLoopUntil([&] { return status()->state() == State::message; }, 2s));
  EXPECT_EQ(status()->message().title, "The README view stopped.");
  EXPECT_TRUE(view()->isHidden());
  EXPECT_TRUE(spinMainLoopUntil([&] { return tryAgain() && gtk_widget_get_mapped(tryAgain()); }));
  wendaro::testing::saveScreenshot(gtkWindow(), artifact("readme-stopped-dark.png"));
  gate->release();
  spinMainLoopFor(500ms);
  EXPECT_FALSE(view()->hasEngine()) << "the converted page loaded behind the box";
  EXPECT_TRUE(view()->isStopped());
  status()->actionButton()->performClick(nullptr);
  EXPECT_TRUE(spinMainLoopUntil([&] { return readmeShown(); }, 30s));

  // Stopped again, the page opened again.
  MarkdownInlineView::setConversionHookForTesting(nullptr);
  webkit_web_view_terminate_web_process(view()->webKitWebView());
  EXPECT_TRUE(spinMainLoopUntil([&] { return view()->isStopped() && status()->state() == State::message; }, 2s));
  demo->page->setObject(std::nullopt);
  demo->page->setObject(longRepository());
  EXPECT_TRUE(spinMainLoopUntil([&] { return readmeShown(); }, 30s));

  // The page opened again, its README three seconds away: the process the
  // page started for it ends meanwhile.
  demo->page->setObject(std::nullopt);
  server.serve({.url = longRepository(), .readme = readme, .gitHubReply = std::nullopt, .catalogDocument = std::nullopt,
                .delay = 3s});
  demo->page->setObject(longRepository());
  ASSERT_TRUE(spinMainLoopUntil([&] { return view()->hasEngine() && demo->page->readmeOp(); }, 10s));
  webkit_web_view_terminate_web_process(view()->webKitWebView());
  EXPECT_TRUE(spinMainLoopUntil([&] { return readmeShown(); }, 30s));
  EXPECT_FALSE(view()->isStopped());
}

}  // namespace
