// The demo window on the shared display: every peer sits where its model
// frame says, once shown and again after a resize; the saved frame sizes a
// second window. A screenshot is kept in build/tests/artifacts/.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <set>

#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/AppKit/Peers/WindowPeer.h"
#include "tests/Basalt/UI/AppKit/KitDemoWindow.h"
#include "tests/Basalt/UI/AppKit/PeerChecks.h"
#include "tests/Platform/AppKit/FrameDump.h"
#include "tests/support/TestSupport.h"

using namespace appkit;
using wendaro::testing::KitDemoWC;
using wendaro::testing::spinMainLoopFor;
using wendaro::testing::spinMainLoopUntil;

using wendaro::testing::saveScreenshot;

namespace {

std::string misplacedPeers(NSView& content) { return wendaro::testing::misplacedPeers(content, 6); }

// Counts appearance changes and notes whether each came in dark.
class AppearanceCountingView : public NSView {
  APPKIT_CLASS(AppearanceCountingView, NSView)
  using NSView::NSView;
  void viewDidChangeEffectiveAppearance() override { seen.push_back(effectiveAppearance()->isDarkName()); }
  std::vector<bool> seen;
};
APPKIT_DEFINE_CLASS(AppearanceCountingView, NSView)

// Notes the width a window's GTK window is asked for.
void noteAskedWidth(GtkWindow* window, GParamSpec*, std::set<int>* asked) {
  int width = 0, height = 0;
  gtk_window_get_default_size(window, &width, &height);
  asked->insert(width);
}

}  // namespace

TEST(KitWindowUi, PeersFollowTheModelAndTheFrameIsSaved) {
  ASSERT_TRUE(gtk_init_check());
  auto wc = make<KitDemoWC>();
  wc->showWindow(nullptr);
  auto window = wc->window();
  ASSERT_NE(window->peer(), nullptr);
  auto content = window->contentView();
  GtkWidget* contentWidget = content->peer()->widget();
  ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_widget_get_mapped(contentWidget) && gtk_widget_get_width(contentWidget) > 0; }));
  EXPECT_TRUE(spinMainLoopUntil([&] {
    return gtk_widget_get_width(contentWidget) == static_cast<int>(content->frame().size.width) && misplacedPeers(*content).empty();
  })) << "width " << gtk_widget_get_width(contentWidget) << "\n"
      << misplacedPeers(*content) << wendaro::testing::frameTree(*content);
  auto title = content->subviewWithIdentifier("title");
  EXPECT_EQ(title->frameInRootTopLeft().origin.y, 20) << "the first row sits at the standard edge spacing";

  // The toolbar button sends its action down the responder chain.
  auto vc = std::dynamic_pointer_cast<wendaro::testing::KitDemoVC>(window->contentViewController());
  window->makeFirstResponder(content);
  auto button = std::static_pointer_cast<NSButton>(window->toolbar()->itemWithIdentifier("back")->view());
  button->performClick(nullptr);
  EXPECT_EQ(vc->backCount, 1);

  window->setContentSize({760, 480});
  ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_widget_get_width(contentWidget) == 760; }))
      << "width " << gtk_widget_get_width(contentWidget);
  EXPECT_TRUE(spinMainLoopUntil([&] { return content->frame().size.width == 760 && misplacedPeers(*content).empty(); }))
      << content->frame().size.width << "\n"
      << misplacedPeers(*content) << wendaro::testing::frameTree(*content);

  saveScreenshot(window->peer()->widget(), std::filesystem::path(WENDARO_ARTIFACTS_DIR) / "kit-window.png");
  NSSize saved = window->frame().size;
  wc->close();
  spinMainLoopFor(std::chrono::milliseconds(50));

  auto second = make<KitDemoWC>();
  EXPECT_EQ(second->window()->frame().size, saved) << "the autosave name restores the size";
  second->showWindow(nullptr);
  GtkWidget* again = second->window()->contentView()->peer()->widget();
  EXPECT_TRUE(spinMainLoopUntil([&] { return gtk_widget_get_width(again) == static_cast<int>(saved.width); }));
  second->close();
}

// A content size set right after the window's first allocation, ahead of
// its next frame, is the size GTK is asked for: the size the window had when
// GTK first allocated it does not come back in its place.
TEST(KitWindowUi, ASizeSetRightAfterTheFirstAllocationIsTheOneGtkGets) {
  ASSERT_TRUE(gtk_init_check());
  auto window = make<NSWindow>(NSMakeRect(0, 0, 1000, 300), NSWindowStyleMaskTitled | NSWindowStyleMaskResizable,
                               NSBackingStoreType::buffered, true);
  window->setContentView(make<NSView>(NSMakeRect(0, 0, 1000, 300)));
  window->makeKeyAndOrderFront(nullptr);
  GtkWindow* gtkWindow = GTK_WINDOW(window->peer()->widget());
  GtkWidget* content = window->contentView()->peer()->widget();
  // Set in the main loop's first turn after the one that allocated the
  // content: the window's own work queued by that allocation waits for the
  // next frame.
  ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_widget_get_width(content) > 0; }));
  int width = 0, height = 0;
  gtk_window_get_default_size(gtkWindow, &width, &height);
  const int chromeWidth = width - gtk_widget_get_width(content);
  const int chromeHeight = height - gtk_widget_get_height(content);
  // Every width GTK is asked for from now on (a busy machine's window
  // system may take the last one asked for).
  std::set<int> asked;
  gulong asking = g_signal_connect(gtkWindow, "notify::default-width", G_CALLBACK(noteAskedWidth), &asked);
  window->setContentSize({300, 300});
  // GTK's allocation and the model agree again: on the size that was set,
  // the only size GTK was asked for.
  ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_widget_get_width(content) == static_cast<int>(window->frame().size.width); }))
      << gtk_widget_get_width(content) << " against " << window->frame().size.width;
  g_signal_handler_disconnect(gtkWindow, asking);
  EXPECT_EQ(gtk_widget_get_width(content), 300);
  EXPECT_EQ(window->frame().size, NSMakeSize(300, 300));
  EXPECT_EQ(asked, std::set<int>{300 + chromeWidth});
  gtk_window_get_default_size(gtkWindow, &width, &height);
  EXPECT_EQ(width, 300 + chromeWidth);
  EXPECT_EQ(height, 300 + chromeHeight);
  window->close();
}

// The desktop's dark preference reaches the views of windows that follow the
// system; a window or application appearance of its own keeps its look.
TEST(KitWindowUi, ViewsFollowTheDesktopsDarkPreference) {
  ASSERT_TRUE(gtk_init_check());
  GtkSettings* settings = gtk_settings_get_default();
  g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, nullptr);
  auto following = make<NSWindow>(NSMakeRect(0, 0, 200, 100), NSWindowStyleMaskTitled, NSBackingStoreType::buffered, true);
  auto fixed = make<NSWindow>(NSMakeRect(0, 0, 200, 100), NSWindowStyleMaskTitled, NSBackingStoreType::buffered, true);
  fixed->setAppearance(NSAppearance::named(NSAppearanceNameAqua));
  auto followingView = make<AppearanceCountingView>(NSMakeRect(0, 0, 200, 100));
  auto fixedView = make<AppearanceCountingView>(NSMakeRect(0, 0, 200, 100));
  following->setContentView(followingView);
  fixed->setContentView(fixedView);
  following->makeKeyAndOrderFront(nullptr);
  fixed->orderFront(nullptr);
  ASSERT_TRUE(wendaro::testing::paintFrame(following->peer()->widget()));
  ASSERT_TRUE(wendaro::testing::paintFrame(fixed->peer()->widget()));
  followingView->seen.clear();
  fixedView->seen.clear();

  g_object_set(settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
  EXPECT_EQ(followingView->seen, std::vector<bool>{true});
  EXPECT_TRUE(followingView->effectiveAppearance()->isDarkName());
  EXPECT_TRUE(fixedView->seen.empty());
  g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, nullptr);
  EXPECT_EQ(followingView->seen, (std::vector<bool>{true, false}));

  // With an application appearance, the desktop's preference is not asked.
  NSApplication::shared()->setAppearance(NSAppearance::named(NSAppearanceNameAqua));
  followingView->seen.clear();
  g_object_set(settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
  EXPECT_TRUE(followingView->seen.empty());
  EXPECT_FALSE(followingView->effectiveAppearance()->isDarkName());
  NSApplication::shared()->setAppearance(nullptr);
  g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, nullptr);
  following->close();
  fixed->close();
  spinMainLoopFor(std::chrono::milliseconds(20));
}
