// The share button in a shown window: activating it (as a click or Space
// does) pops its menu up, attached to the button inside the window, its
// pictures in its text colour; its items reach the desktop through the
// workspace's hook. Screenshot: share-menu.png, share-menu-dark.png.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>

#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/NSWorkspace.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "app/Pages/URLSharingButtonVC.h"
#include "tests/Basalt/UI/AppKit/PeerChecks.h"
#include "tests/support/ContrastRatio.h"
#include "tests/support/PixelTestSupport.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace appkit;

TEST(ShareButton, ActivationPopsTheMenuUpAndItsItemsAct) {
  // A display of its own, as below.
  ASSERT_TRUE(wendaro::testing::usePrivateDisplay()) << "no Xvfb display";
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
  // The page sets its address again when its record is refreshed: the open
  // menu stays open. Another address makes a menu of its own.
  auto openMenu = button->menu();
  controller->setRepresentedObjectURL(foundation::URL::withString("https://example.com/o/r"));
  wendaro::testing::spinMainLoopFor(wendaro::testing::scaledTimeout(std::chrono::milliseconds(200)));
  EXPECT_EQ(button->menu(), openMenu);
  EXPECT_EQ(button->menu()->openPopover(), popover);
  EXPECT_TRUE(gtk_widget_get_mapped(popover)) << "the same address keeps the menu open";
  button->menu()->cancelTracking();
  EXPECT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return button->menu()->openPopover() == nullptr; }));
  controller->setRepresentedObjectURL(foundation::URL::withString("https://example.com/o/other"));
  EXPECT_NE(button->menu(), openMenu);
  controller->setRepresentedObjectURL(foundation::URL::withString("https://example.com/o/r"));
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

// The open menu's box (its visible part, not the popover's shadow) in
// the coordinates of the window of the widget it was opened for.
std::optional<graphene_rect_t> menuBoxInWindow(GtkWidget* popover, GtkWidget* window) {
  GtkWidget* box = gtk_widget_get_first_child(popover);
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(popover));
  graphene_rect_t inPopover{};
  if (!box || !surface || !GDK_IS_POPUP(surface) || !gtk_widget_compute_bounds(box, popover, &inPopover)) return std::nullopt;
  double popoverX = 0, popoverY = 0, windowX = 0, windowY = 0;
  gtk_native_get_surface_transform(GTK_NATIVE(popover), &popoverX, &popoverY);
  gtk_native_get_surface_transform(GTK_NATIVE(window), &windowX, &windowY);
  graphene_rect_t r = inPopover;
  r.origin.x += static_cast<float>(gdk_popup_get_position_x(GDK_POPUP(surface)) + popoverX - windowX);
  r.origin.y += static_cast<float>(gdk_popup_get_position_y(GDK_POPUP(surface)) + popoverY - windowY);
  return r;
}

std::uint32_t rgbOfSharePixel(wendaro::testing::Pixel p) {
  // Unpremultiplied; the pixels compared here are opaque.
  return (std::uint32_t(p.red) << 16) | (std::uint32_t(p.green) << 8) | p.blue;
}

// Wherever the share button is in its window, its menu opens below it (or
// above it at the window's bottom), reaches across the button's centre (so
// its arrow points at it) and stays inside the window. Its pictures, the
// application's and the service's alike, take the menu's text colour in
// the light and the dark theme.
TEST(ShareButton, TheMenuHangsFromItsButtonInsideTheWindowInItsTextColour) {
  // A display of its own: another test's window or menu on a shared display
  // can take the pointer grab that closes the menu as it opens.
  ASSERT_TRUE(wendaro::testing::usePrivateDisplay()) << "no Xvfb display";
  ASSERT_TRUE(gtk_init_check());
  auto window = make<NSWindow>(NSMakeRect(0, 0, 480, 360), NSWindowStyleMaskTitled, NSBackingStoreType::buffered, false);
  auto content = make<NSView>(NSMakeRect(0, 0, 480, 360));
  window->setContentView(content);
  auto controller = make<wendaro::URLSharingButtonVC>();
  auto button = controller->sharingPopup();
  button->setTranslatesAutoresizingMaskIntoConstraints(true);
  content->addSubview(button);
  controller->setRepresentedObjectURL(foundation::URL::withString("https://example.com/o/r"));
  window->makeKeyAndOrderFront(nullptr);
  GtkSettings* settings = gtk_settings_get_default();

  struct Place {
    const char* name;
    NSRect frame;  // AppKit's: y from the bottom
    bool above;
    bool dark;
  } places[] = {
      {"top left", NSMakeRect(4, 320, 40, 24), false, false},
      {"top right", NSMakeRect(436, 320, 40, 24), false, true},
      {"middle", NSMakeRect(220, 200, 40, 24), false, false},
      {"bottom right", NSMakeRect(436, 4, 40, 24), true, false},
  };
  for (const auto& place : places) {
    SCOPED_TRACE(place.name);
    g_object_set(settings, "gtk-application-prefer-dark-theme", place.dark, nullptr);
    button->setFrame(place.frame);
    GtkWidget* buttonWidget = button->peer()->widget();
    GtkWidget* windowWidget = window->peer()->widget();
    graphene_rect_t b{};
    ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] {
      return gtk_widget_get_mapped(buttonWidget) && gtk_widget_compute_bounds(buttonWidget, windowWidget, &b) &&
             std::abs(b.origin.x + b.size.width / 2 - (place.frame.origin.x + 20)) < 1;
    }));
    gtk_widget_activate(buttonWidget);
    GtkWidget* popover = nullptr;
    std::optional<graphene_rect_t> menu;
    ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] {
      popover = static_cast<GtkWidget*>(button->menu()->openPopover());
      menu = popover && gtk_widget_get_mapped(popover) ? menuBoxInWindow(popover, windowWidget) : std::nullopt;
      return menu && gtk_widget_get_width(popover) > 0 && menu->size.width > 60;
    }));
    const float centre = b.origin.x + b.size.width / 2;
    EXPECT_LT(menu->origin.x, centre);
    EXPECT_GT(menu->origin.x + menu->size.width, centre);
    EXPECT_GE(menu->origin.x, 0);
    EXPECT_LE(menu->origin.x + menu->size.width, gtk_widget_get_width(windowWidget));
    if (place.above) {
      EXPECT_LE(menu->origin.y + menu->size.height, b.origin.y);
      EXPECT_GE(menu->origin.y, 0);
    } else {
      EXPECT_GE(menu->origin.y, b.origin.y + b.size.height);
      EXPECT_LE(menu->origin.y, b.origin.y + b.size.height + 16) << "close below the button";
      EXPECT_LE(menu->origin.y + menu->size.height, gtk_widget_get_height(windowWidget));
    }

    // Each row's picture: its pixels unlike the menu's background are the
    // title's colour over it, at least 3:1 against it.
    wendaro::testing::TexturePixels pixels = wendaro::testing::renderedPixels(popover);
    int pictures = 0;
    std::function<void(GtkWidget*)> check = [&](GtkWidget* widget) {
      for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        GtkWidget* title = gtk_widget_get_next_sibling(child);
        // (GTK's own rows hold a hidden image too.)
        if (!GTK_IS_IMAGE(child) || !gtk_widget_get_mapped(child) || !title || !GTK_IS_LABEL(title)) {
          check(child);
          continue;
        }
        ++pictures;
        graphene_rect_t at{};
        ASSERT_TRUE(gtk_widget_compute_bounds(child, popover, &at));
        GdkRGBA fg;
        gtk_style_context_get_color(gtk_widget_get_style_context(title), &fg);
        const auto background = rgbOfSharePixel(pixels.at(static_cast<int>(at.origin.x) - 2, static_cast<int>(at.origin.y)));
        std::uint32_t farthest = background;
        for (int y = static_cast<int>(at.origin.y); y < static_cast<int>(at.origin.y + at.size.height); ++y) {
          for (int x = static_cast<int>(at.origin.x); x < static_cast<int>(at.origin.x + at.size.width); ++x) {
            const auto rgb = rgbOfSharePixel(pixels.at(x, y));
            if (wendaro::testing::contrastRatio(rgb, background) > wendaro::testing::contrastRatio(farthest, background)) {
              farthest = rgb;
            }
          }
        }
        auto channel = [](double value) { return static_cast<std::uint32_t>(std::lround(value * 255)); };
        const std::uint32_t text = (channel(fg.red) << 16) | (channel(fg.green) << 8) | channel(fg.blue);
        SCOPED_TRACE(gtk_label_get_text(GTK_LABEL(title)));
        EXPECT_GE(wendaro::testing::contrastRatio(farthest, background), 3.0);
        // The title's colour is opaque in both themes.
        EXPECT_LT(wendaro::testing::contrastRatio(farthest, text), 1.1)
            << std::hex << "picture " << farthest << ", text " << text << ", background " << background;
      }
    };
    check(popover);
    EXPECT_EQ(pictures, 3);
    if (place.dark) {
      wendaro::testing::saveScreenshot(popover, std::filesystem::path(WENDARO_ARTIFACTS_DIR) / "share-menu-dark.png");
    }
    button->menu()->cancelTracking();
    ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return button->menu()->openPopover() == nullptr; }));
  }
  g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, nullptr);
  window->close();
}

}  // namespace
