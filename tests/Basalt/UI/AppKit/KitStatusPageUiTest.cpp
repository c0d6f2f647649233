// The status page on a display of the test's own, light and dark: its
// texts readable on the window (4.5:1 at least, pictures 3:1), the loading
// spinner shown once its delay has passed, its parts named for assistive
// technologies, and "Try Again" clicked with real input.
// Screenshots: build/tests/artifacts/kit-status-page-{light,dark}.png.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "Basalt/UI/AppKit/Views/OvStatusPageView.h"
#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/AppKit/Peers/WindowPeer.h"
#include "tests/Basalt/UI/AppKit/PeerChecks.h"
#include "tests/support/ContrastRatio.h"
#include "tests/support/PixelTestSupport.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XTestInput.h"

using namespace appkit;
using basalt::OvStatusPageView;
using wendaro::testing::spinMainLoopFor;
using wendaro::testing::spinMainLoopUntil;

namespace {

// Set once for the whole suite and looked at before each test, so a missing display fails every
// test with a clear message before it touches any widget.
bool statusDisplayReady = false;

// Packs the channels as 0xRRGGBB: red 255, green 128 and blue 0 give 0xFF8000. Alpha is left out.
std::uint32_t rgbOf(wendaro::testing::Pixel p) {
  return (std::uint32_t{p.red} << 16) | (std::uint32_t{p.green} << 8) | p.blue;
}

// The strongest contrast a pixel inside the widget's bounds makes with the
// window's background (a pixel at the window content's top left corner).
double inkContrast(const wendaro::testing::TexturePixels& window, GtkWidget* root, GtkWidget* widget) {
  graphene_rect_t bounds;
  graphene_rect_t content;
  // Bounds that cannot be computed give 0, below any real contrast ratio, so the caller's minimum
  // fails instead of passing unnoticed.
  if (!gtk_widget_compute_bounds(widget, root, &bounds) || !gtk_widget_compute_bounds(root, root, &content)) return 0;
  // The window's pixels include its title bar above the content.
  const int top = window.height() - static_cast<int>(content.size.height);
  const std::uint32_t ground = rgbOf(window.at(4, top + 4));
  // 1 is the ratio of a colour with itself, so a widget that draws nothing visible ends with 1 and
  // fails.
  double best = 1;
  for (int y = static_cast<int>(bounds.origin.y); y < static_cast<int>(bounds.origin.y + bounds.size.height); ++y) {
    for (int x = static_cast<int>(bounds.origin.x); x < static_cast<int>(bounds.origin.x + bounds.size.width); ++x) {
      // The maximum is taken because most pixels in the bounds are background, and the smoothed
      // edges of letters are paler than their strokes.
      best = std::max(best, wendaro::testing::contrastRatio(ground, rgbOf(window.at(x, top + y))));
    }
  }
  return best;
}

class KitStatusPageUi : public ::testing::TestWithParam<std::string> {
 protected:
  // The order matters: GTK has to open the private display, so it is started only after that
  // display is in use, and not at all if there is none.
  static void SetUpTestSuite() { statusDisplayReady = wendaro::testing::usePrivateDisplay() && gtk_init_check(); }

  void SetUp() override {
    ASSERT_TRUE(statusDisplayReady) << "no Xvfb display";
    ASSERT_TRUE(input.isOpen()) << "no XTEST on the display";
    // Set before the window and the views are made, so they are built under the appearance being
    // tested.
    NSApplication::shared()->setAppearance(NSAppearance::named(GetParam()));
    window = make<NSWindow>(NSMakeRect(0, 0, 720, 280), NSWindowStyleMaskTitled, NSBackingStoreType::buffered, true);
    window->setTitle("Status pages");
    content = make<NSView>(NSMakeRect(0, 0, 720, 280));
    window->setContentView(content);
    for (int i = 0; i < 3; ++i) {
      // Three columns of 240 points at x 0, 240 and 480 fill the 720-point window exactly.
      pages[i] = make<OvStatusPageView>(NSMakeRect(240 * i, 0, 240, 280));
      content->addSubview(pages[i]);
    }
    // The three pages cover different states: loading, a message with every part, and a message
    // without detail or button.
    pages[0]->showLoading();
    pages[1]->showMessage({.title = "The README could not be loaded.",
                           .detail = "The server answered 503 (Service Unavailable).",
                           .iconName = "dialog-error-symbolic",
                           .actionTitle = "Try Again",
                           .action = [this] { ++tries; }});
    pages[2]->showMessage({.title = "No packages found for “zzz”", .iconName = "system-search-symbolic"});
  }

  void TearDown() override {
    // TearDown also runs when an ASSERT in SetUp failed, and by then there may be no window yet.
    if (window) window->close();
    // The appearance belongs to the shared application object and would otherwise carry over into
    // the next test.
    NSApplication::shared()->setAppearance(nullptr);
    spinMainLoopFor(std::chrono::milliseconds(20));
  }

  void show() {
    window->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(input.focus(gtkWindow()));
    ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_window_is_active(GTK_WINDOW(gtkWindow())); }));
    // Waits for the slowest parts together: the spinner's delay, its widget being mapped, and
    // peers that match the model's layout. The peer is tested before its widget is asked for,
    // since it may not exist yet.
    ASSERT_TRUE(spinMainLoopUntil([&] {
      return pages[0]->isSpinnerShown() && pages[0]->spinner()->peer() &&
             gtk_widget_get_mapped(pages[0]->spinner()->peer()->widget()) &&
             wendaro::testing::misplacedPeers(*content, 1).empty();
    })) << wendaro::testing::misplacedPeers(*content, 1);
  }

  // Texts and pictures against the window.
  void expectReadable() {
    GtkWidget* root = content->peer()->widget();
    // Rendered once, so all the ratios below are measured on the same frame.
    auto shown = wendaro::testing::renderedPixels(gtkWindow());
    auto contrast = [&](const std::shared_ptr<NSView>& view) { return inkContrast(shown, root, view->peer()->widget()); };
    for (const auto& page : {pages[1], pages[2]}) EXPECT_GE(contrast(page->titleLabel()), 4.5) << page->message().title;
    EXPECT_GE(contrast(pages[1]->detailLabel()), 4.5) << "reason";
    EXPECT_GE(contrast(pages[1]->imageView()), 3.0) << "picture";
    EXPECT_GE(contrast(pages[0]->spinner()), 3.0) << "spinner";
  }

  GtkWidget* gtkWindow() const { return window->peer()->widget(); }

  // Built with the fixture, which happens after SetUpTestSuite has chosen the display.
  wendaro::testing::XTestInput input;
  std::shared_ptr<NSWindow> window;
  std::shared_ptr<NSView> content;
  std::shared_ptr<OvStatusPageView> pages[3];
  // Each test instance has its own fixture, so the count starts from 0 in both appearances.
  int tries = 0;
};

TEST_P(KitStatusPageUi, TextsReadOnTheWindowAndTryAgainTakesAClick) {
  show();
  expectReadable();
  // Part of the file name, so the two runs do not overwrite each other's picture.
  const std::string appearance = GetParam() == NSAppearanceNameDarkAqua ? "dark" : "light";
  wendaro::testing::saveScreenshot(gtkWindow(),
                                   std::filesystem::path(WENDARO_ARTIFACTS_DIR) / ("kit-status-page-" + appearance + ".png"));

  // What a screen reader is told of the spinner and the texts.
  EXPECT_EQ(pages[0]->spinner()->peer()->accessibleName(), "Loading");
  EXPECT_EQ(pages[1]->titleLabel()->peer()->accessibleName(), "The README could not be loaded.");

  ASSERT_TRUE(input.moveToCentre(pages[1]->actionButton()->peer()->widget()));
  // Gives the pointer's move time to be handled before the button goes down.
  spinMainLoopFor(std::chrono::milliseconds(30));
  input.click();
  // The click travels through the display server and the main loop, so its effect has to be waited
  // for.
  ASSERT_TRUE(spinMainLoopUntil([&] { return tries == 1; }));
}

INSTANTIATE_TEST_SUITE_P(Appearances, KitStatusPageUi, ::testing::Values(NSAppearanceNameAqua, NSAppearanceNameDarkAqua));

}  // namespace
