// The share button in a shown window: activating it (as a click or Space
// does) pops its menu up; its items reach the desktop through the
// workspace's hook.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <set>

#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/NSWorkspace.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "app/Pages/URLSharingButtonVC.h"
#include "tests/Basalt/UI/AppKit/PeerChecks.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace appkit;

TEST(ShareButton, ActivationPopsTheMenuUpAndItsItemsAct) {
  ASSERT_TRUE(gtk_init_check());
  std::vector<std::string> opened;
  NSWorkspace::shared()->setOpenURLHookForTesting([&](const foundation::URL& url) { opened.push_back(url.absoluteString()); });

  auto window = make<NSWindow>(NSMakeRect(0, 0, 200, 100), NSWindowStyleMaskTitled, NSBackingStoreType::buffered, false);
  auto content = make<NSView>(NSMakeRect(0, 0, 200, 100));
  window->setContentView(content);
  auto controller = make<wendaro::URLSharingButtonVC>();
  auto button = controller->sharingPopup();
  button->setTranslatesAutoresizingMaskIntoConstraints(true);
  button->setFrame(NSMakeRect(80, 40, 40, 24));
  content->addSubview(button);
  controller->setRepresentedObjectURL(foundation::URL::withString("https://example.com/o/r"));
  window->makeKeyAndOrderFront(nullptr);
  ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return button->peer() && gtk_widget_get_mapped(button->peer()->widget()); }));

  // Outside of any event the action does nothing.
  controller->showSharingMenu(button);
  EXPECT_EQ(button->menu()->openPopover(), nullptr);
  EXPECT_FALSE(NSApplication::shared()->currentEvent());

  // GTK presses an activated button for a moment before it clicks.
  gtk_widget_activate(button->peer()->widget());
  EXPECT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return button->menu()->openPopover() != nullptr; }));
  EXPECT_FALSE(NSApplication::shared()->currentEvent()) << "none between events";
  // Its rows' pictures (the application's own and the service's) are of
  // one size, so the titles beside them line up.
  auto* popover = static_cast<GtkWidget*>(button->menu()->openPopover());
  ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return gtk_widget_get_mapped(popover); }));
  std::vector<GtkWidget*> icons, titles;
  std::function<void(GtkWidget*)> collect = [&](GtkWidget* widget) {
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
      if (GTK_IS_IMAGE(child) && gtk_widget_get_next_sibling(child) && GTK_IS_LABEL(gtk_widget_get_next_sibling(child))) {
        icons.push_back(child);
        titles.push_back(gtk_widget_get_next_sibling(child));
      }
      collect(child);
    }
  };
  collect(popover);
  ASSERT_EQ(icons.size(), 3u) << "Open in Browser, Copy URL and the one service";
  ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return gtk_widget_get_width(titles.back()) > 0; }));
  std::set<int> sizes, titleStarts;
  for (std::size_t i = 0; i < icons.size(); ++i) {
    sizes.insert(gtk_image_get_pixel_size(GTK_IMAGE(icons[i])));
    graphene_rect_t b{};
    ASSERT_TRUE(gtk_widget_compute_bounds(titles[i], popover, &b));
    titleStarts.insert(static_cast<int>(b.origin.x));
  }
  EXPECT_EQ(sizes, std::set<int>{16});
  EXPECT_EQ(titleStarts.size(), 1u) << "the titles start at one place";
  wendaro::testing::saveScreenshot(popover, std::filesystem::path(WENDARO_ARTIFACTS_DIR) / "share-menu.png");
  button->menu()->cancelTracking();
  EXPECT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return button->menu()->openPopover() == nullptr; }));

  auto items = button->menu()->itemArray();
  ASSERT_EQ(items.size(), 4u);
  EXPECT_TRUE(button->menu()->performActionForItem(items[0]));
  EXPECT_TRUE(button->menu()->performActionForItem(items[3]));
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/o/r", "mailto:?body=https%3A%2F%2Fexample.com%2Fo%2Fr"}));

  NSWorkspace::shared()->setOpenURLHookForTesting(nullptr);
  window->close();
}

}  // namespace
