// The About and licences windows shown under Xvfb: every peer at its model
// frame, real clicks on the About window's links, window moves from its
// background and its icon, the About window's close control against its
// white in either appearance, Ctrl+W closing both, the About window's links
// reached by the keyboard with a ring and Escape closing both, the licence
// texts' margins, and a look at both (build/tests/artifacts/about*.png and
// licenses.png).

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSScrollView.h"
#include "Platform/AppKit/NSWorkspace.h"
#include "Platform/AppKit/Text/NSTextView.h"
#include "app/Shell/InfoPanelWC.h"
#include "app/Shell/LicenseWC.h"
#include "app/Shell/WendaroCreditsView.h"
#include "tests/Basalt/UI/AppKit/PeerChecks.h"
#include "tests/Basalt/UI/AppKit/ShownWindowTest.h"
#include "tests/support/ContrastRatio.h"

using namespace appkit;
namespace fs = std::filesystem;

namespace {

class AboutWindowUi : public wendaro::testing::ShownWindowTest<wendaro::InfoPanelWC> {
 protected:
  void SetUp() override {
    NSWorkspace::shared()->setOpenURLHookForTesting(
        [this](const foundation::URL& url) { opened.push_back(url.absoluteString()); });
    ShownWindowTest::SetUp();
  }
  void TearDown() override {
    ShownWindowTest::TearDown();
    NSWorkspace::shared()->setOpenURLHookForTesting({});
  }
  bool settled() override {
    return wendaro::testing::spinMainLoopUntil([&] {
      auto view = credits();
      return view && view->peer() && gtk_widget_get_mapped(view->peer()->widget()) &&
             wendaro::testing::misplacedPeers(*content, 7).empty();
    });
  }
  std::string settleReport() override { return wendaro::testing::misplacedPeers(*content, 7); }
  std::shared_ptr<wendaro::WendaroCreditsView> credits() const {
    return content->subviewOfClass<wendaro::WendaroCreditsView>();
  }
  // A press on the view's centre, a drag of 30 points and a release.
  void dragFrom(const NSView& view) {
    GtkWidget* widget = view.peer()->widget();
    ASSERT_TRUE(input.moveToCentre(widget));
    wendaro::testing::spinMainLoopFor(std::chrono::milliseconds(20));
    input.press(1);
    for (int step = 1; step <= 3; ++step) {
      wendaro::testing::spinMainLoopFor(std::chrono::milliseconds(20));
      ASSERT_TRUE(input.moveTo(widget, gtk_widget_get_width(widget) / 2.0 + 10 * step, gtk_widget_get_height(widget) / 2.0));
    }
    input.release(1);
    wendaro::testing::spinMainLoopFor(std::chrono::milliseconds(40));
  }

  std::vector<std::string> opened;
};

TEST_F(AboutWindowUi, PeersAtTheirFramesAndTheLinksOpenOnAClick) {
  EXPECT_EQ(wendaro::testing::misplacedPeers(*content, 7), "");
  EXPECT_EQ(content->frame().size, (NSSize{540, 240}));
  EXPECT_FALSE(gtk_window_get_resizable(GTK_WINDOW(gtkWindow())));
  wendaro::testing::saveScreenshot(gtkWindow(), fs::path(WENDARO_ARTIFACTS_DIR) / "about.png");

  const auto& lines = credits()->subviews();
  ASSERT_EQ(lines.size(), 6u);
  for (std::size_t line : {3, 4, 5}) {
    ASSERT_TRUE(input.moveToCentre(lines[line]->peer()->widget()));
    input.click();
    wendaro::testing::spinMainLoopFor(std::chrono::milliseconds(40));
  }
  EXPECT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return opened.size() >= 2; }));
  EXPECT_EQ(opened, (std::vector<std::string>{credits()->productLink, credits()->creditLinks.begin()->second}))
      << "the copyright and the credits line open their links; the empty footer nothing";
}

TEST_F(AboutWindowUi, TheBackgroundAndTheIconMoveTheWindow) {
  const auto& requests = window->peer()->moveRequests();
  dragFrom(*credits());
  EXPECT_EQ(requests.size(), 1u) << "a drag on the white background";
  dragFrom(*credits()->subviews()[2]);
  EXPECT_EQ(requests.size(), 2u) << "a drag on the icon";
  EXPECT_TRUE(opened.empty());
}

GtkWidget* descendantNamed(GtkWidget* root, const char* cssName) {
  for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child)) {
    if (g_strcmp0(gtk_widget_get_css_name(child), cssName) == 0) return child;
    if (GtkWidget* found = descendantNamed(child, cssName)) return found;
  }
  return nullptr;
}

// Waits until the window has drawn two more frames: a style change shows.
void waitForFrames(GtkWidget* window) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
  ASSERT_TRUE(clock);
  const gint64 until = gdk_frame_clock_get_frame_counter(clock) + 2;
  gtk_widget_queue_draw(window);
  EXPECT_TRUE(wendaro::testing::spinMainLoopUntil([&] {
    gtk_widget_queue_draw(window);
    return gdk_frame_clock_get_frame_counter(clock) >= until;
  }));
}

std::uint32_t rgbOf(const wendaro::testing::Pixel& pixel) {
  return (std::uint32_t{pixel.red} << 16) | (std::uint32_t{pixel.green} << 8) | pixel.blue;
}

// The window's content is white with black text in either appearance, and
// so is the close control drawn for it: dark on the white under the
// transparent title bar, 3:1 at least (the dark theme's would be
// near-white on it).
TEST_F(AboutWindowUi, TheCloseControlShowsOnTheWhiteInEitherAppearanceAndCtrlWCloses) {
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    NSApplication::shared()->setAppearance(dark ? NSAppearance::named(NSAppearanceNameDarkAqua)
                                                : NSAppearance::named(NSAppearanceNameAqua));
    waitForFrames(gtkWindow());
    // The title bar makes its controls anew as the theme changes.
    GtkWidget* controls = descendantNamed(gtkWindow(), "windowcontrols");
    ASSERT_TRUE(controls);
    GtkWidget* close = descendantNamed(controls, "button");
    ASSERT_TRUE(close);
    graphene_rect_t b{};
    ASSERT_TRUE(gtk_widget_compute_bounds(close, gtkWindow(), &b));
    const auto pixels = wendaro::testing::renderedPixels(gtkWindow());
    // The white beside the controls, and the control's mark most unlike it.
    const int x0 = static_cast<int>(b.origin.x), y0 = static_cast<int>(b.origin.y);
    const int w = static_cast<int>(b.size.width), h = static_cast<int>(b.size.height);
    const std::uint32_t background = rgbOf(pixels.at(x0 + w + 8, y0 + h / 2));
    EXPECT_EQ(background, 0xffffffu);
    double contrast = 1;
    for (int y = y0; y < y0 + h; ++y) {
      for (int x = x0; x < x0 + w; ++x) contrast = std::max(contrast, wendaro::testing::contrastRatio(rgbOf(pixels.at(x, y)), background));
    }
    RecordProperty(dark ? "closeContrastDark" : "closeContrastLight", std::to_string(contrast));
    EXPECT_GE(contrast, 3.0) << "the close control against the window";
    wendaro::testing::saveScreenshot(gtkWindow(), fs::path(WENDARO_ARTIFACTS_DIR) / (dark ? "about-dark.png" : "about-light.png"));
  }
  NSApplication::shared()->setAppearance(nullptr);

  ASSERT_TRUE(input.key("w", GDK_CONTROL_MASK));
  EXPECT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return !window->isVisible(); })) << "Ctrl+W closes the window";
}

// The About window opens with the keyboard at its first link, read as a
// link; Tab goes on to the credits link, which draws the focus ring (3:1
// against the white at least); Return opens that link and Escape closes the
// window. Screenshot: about-keyboard.png.
TEST_F(AboutWindowUi, TabReachesTheLinksWithARingAndEscapeCloses) {
  const auto& lines = credits()->subviews();
  ASSERT_EQ(lines.size(), 6u);
  GtkWidget* copyright = lines[3]->peer()->widget();
  GtkWidget* creditsLine = lines[4]->peer()->widget();
  GtkRoot* root = GTK_ROOT(gtkWindow());
  EXPECT_EQ(gtk_root_get_focus(root), copyright) << "the window opens with the keyboard at the first link";
  EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(copyright)), GTK_ACCESSIBLE_ROLE_LINK);
  EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(lines[5]->peer()->widget())), GTK_ACCESSIBLE_ROLE_LABEL)
      << "the empty footer is no link";

  waitForFrames(gtkWindow());
  const auto before = wendaro::testing::renderedPixels(gtkWindow());
  ASSERT_TRUE(input.key("Tab"));
  ASSERT_TRUE(wendaro::testing::spinMainLoopUntil(
      [&] { return gtk_root_get_focus(root) == creditsLine && window->firstResponder() == lines[4]; }))
      << "Tab goes on to the credits link";
  // The ring: what Tab drew anew round the line (and not in it: the text
  // stays as it was), in a colour that stands out 3:1 from the white.
  graphene_rect_t b{};
  ASSERT_TRUE(gtk_widget_compute_bounds(creditsLine, gtkWindow(), &b));
  const int x0 = static_cast<int>(b.origin.x) - 3, y0 = static_cast<int>(b.origin.y) - 3;
  const int x1 = static_cast<int>(b.origin.x + b.size.width) + 3, y1 = static_cast<int>(b.origin.y + b.size.height) + 3;
  int changed = 0, inside = 0;
  std::uint32_t ring = 0xffffffu;
  double strongest = 1;
  EXPECT_TRUE(wendaro::testing::spinMainLoopUntil([&] {
    waitForFrames(gtkWindow());
    const auto pixels = wendaro::testing::renderedPixels(gtkWindow());
    std::map<std::uint32_t, int> drawn;
    changed = inside = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const std::uint32_t was = rgbOf(before.at(x, y)), now = rgbOf(pixels.at(x, y));
        if (wendaro::testing::contrastRatio(was, now) < 1.5) continue;
        ++changed;
        ++drawn[now];
        inside += x >= x0 + 7 && x < x1 - 7 && y >= y0 + 7 && y < y1 - 7;
      }
    }
    auto most = std::max_element(drawn.begin(), drawn.end(), [](const auto& l, const auto& r) { return l.second < r.second; });
    ring = most == drawn.end() ? 0xffffffu : most->first;
    strongest = wendaro::testing::contrastRatio(ring, 0xffffffu);
    return changed >= 2 * (x1 - x0) && inside == 0 && strongest >= 3.0;
  })) << changed << " pixels drawn anew round the line, " << inside << " of them over its text; the ring's colour "
      << strongest << ":1 against the white";
  RecordProperty("ringContrast", std::to_string(strongest));
  wendaro::testing::saveScreenshot(gtkWindow(), fs::path(WENDARO_ARTIFACTS_DIR) / "about-keyboard.png");

  ASSERT_TRUE(input.key("Return"));
  EXPECT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return !opened.empty(); }));
  EXPECT_EQ(opened, (std::vector<std::string>{credits()->creditLinks.begin()->second})) << "Return opens the credits link";
  ASSERT_TRUE(input.key("Escape"));
  EXPECT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return !window->isVisible(); })) << "Escape closes the window";
}

class LicensesWindowUi : public wendaro::testing::ShownWindowTest<wendaro::LicenseWC> {
 protected:
  // The scroll view at its frame; its GtkTextView scrolls itself, so the
  // text view's model frame is the whole text and its widget the visible part.
  bool settled() override {
    return wendaro::testing::spinMainLoopUntil([&] {
      auto text = textView();
      return text && text->peer() && gtk_widget_get_mapped(text->peer()->widget()) && scrollMisplaced().empty();
    });
  }
  std::string settleReport() override { return scrollMisplaced(); }
  std::shared_ptr<NSTextView> textView() const { return content->subviewOfClass<NSTextView>(); }
  std::shared_ptr<NSScrollView> scrollView() const { return content->selfOrRequiredSubviewOfClass<NSScrollView>(); }
  std::string scrollMisplaced() const {
    auto scroll = scrollView();
    if (!scroll->peer()) return "no scroll view peer";
    graphene_rect_t b;
    if (!gtk_widget_compute_bounds(scroll->peer()->widget(), content->peer()->widget(), &b)) return "no bounds";
    NSRect expected = scroll->frameInRootTopLeft();
    if (std::abs(b.origin.x - expected.origin.x) > 1 || std::abs(b.origin.y - expected.origin.y) > 1 ||
        std::abs(b.size.width - expected.size.width) > 1 || std::abs(b.size.height - expected.size.height) > 1) {
      return "scroll view: peer " + std::to_string(b.size.width) + "x" + std::to_string(b.size.height) + ", model " +
             expected.description();
    }
    return "";
  }
};

TEST_F(LicensesWindowUi, TheTextsScrollInAReadOnlyView) {
  EXPECT_EQ(content->frame().size, (NSSize{800, 768}));
  auto text = textView();
  GtkWidget* widget = text->peer()->widget();
  ASSERT_TRUE(GTK_IS_TEXT_VIEW(widget)) << G_OBJECT_TYPE_NAME(widget);
  EXPECT_EQ(gtk_widget_get_parent(widget), scrollView()->peer()->widget());
  EXPECT_FALSE(gtk_text_view_get_editable(GTK_TEXT_VIEW(widget)));
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
  EXPECT_EQ(gtk_text_buffer_get_char_count(buffer), g_utf8_strlen(text->string().c_str(), -1));
  // The model's document follows the text view's own scrolling.
  GtkAdjustment* v = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(widget));
  // GTK lays the lines out a screen at a time, when idle.
  EXPECT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return gtk_adjustment_get_upper(v) > 768 * 10; }))
      << "the texts are far longer than the window: " << gtk_adjustment_get_upper(v);
  EXPECT_TRUE(wendaro::testing::spinMainLoopUntil(
      [&] { return std::abs(text->frame().size.height - gtk_adjustment_get_upper(v)) < 1; }))
      << text->frame().size.height << " vs " << gtk_adjustment_get_upper(v);
  wendaro::testing::saveScreenshot(gtkWindow(), fs::path(WENDARO_ARTIFACTS_DIR) / "licenses.png");
}

// The text keeps the window's standard margin of 20 from the view's edges
// (its first glyph may start a pixel or two inside it); Ctrl+W closes the
// window, with the text view holding the keyboard.
TEST_F(LicensesWindowUi, TheTextKeepsItsMarginsAndCtrlWCloses) {
  GtkWidget* widget = textView()->peer()->widget();
  const auto pixels = wendaro::testing::renderedPixels(widget);
  ASSERT_GT(pixels.width(), 100);
  const auto background = pixels.at(pixels.width() - 30, pixels.height() - 30);
  int left = pixels.width(), top = pixels.height();
  for (int y = 0; y < pixels.height(); ++y) {
    for (int x = 0; x < pixels.width() - 40; ++x) {
      const auto p = pixels.at(x, y);
      if (std::abs(p.red - background.red) + std::abs(p.green - background.green) + std::abs(p.blue - background.blue) > 96) {
        left = std::min(left, x);
        top = std::min(top, y);
      }
    }
  }
  EXPECT_GE(left, 20);
  EXPECT_LE(left, 24);
  EXPECT_GE(top, 20);
  EXPECT_LE(top, 28);

  ASSERT_TRUE(input.focus(gtkWindow()));
  window->makeFirstResponder(textView());
  ASSERT_TRUE(input.key("w", GDK_CONTROL_MASK));
  EXPECT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return !window->isVisible(); })) << "Ctrl+W closes the window";
}

// Escape closes the window, with the text view holding the keyboard.
TEST_F(LicensesWindowUi, EscapeCloses) {
  window->makeFirstResponder(textView());
  ASSERT_TRUE(wendaro::testing::spinMainLoopUntil(
      [&] { return gtk_root_get_focus(GTK_ROOT(gtkWindow())) == textView()->peer()->widget(); }));
  ASSERT_TRUE(input.key("Escape"));
  EXPECT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return !window->isVisible(); })) << "Escape closes the window";
}

}  // namespace
