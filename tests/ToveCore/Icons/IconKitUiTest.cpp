// The kit's drawn images in real peers, at GDK_SCALE 1 and 2 (each scale in
// a child process, as GDK reads the scale when it opens the display):
// buttons, a toolbar item and an image view show handler images where the
// model puts them; a template image takes the foreground colour of the
// light and the dark theme, in a button and in an image view (a GtkPicture,
// which hands its paintable no colours of its own); at scale 2 the drawing is made at 2× (sharp edges, no upscaled
// 1× bitmap). A screenshot is kept in build/tests/artifacts/icon-kit.png.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "Platform/AppKit/Controls/NSImageView.h"
#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSButton.h"
#include "Platform/AppKit/NSColor.h"
#include "Platform/AppKit/NSToolbar.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/AppKit/Peers/WindowPeer.h"
#include "ToveCore/Icons/IconMonstrStyleKit.h"
#include "tests/Basalt/UI/AppKit/PeerChecks.h"
#include "tests/support/PixelTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace appkit;
using tove::IconMonstrStyleKit;
using wendaro::testing::Pixel;
using wendaro::testing::spinMainLoopFor;
using wendaro::testing::spinMainLoopUntil;
using wendaro::testing::TexturePixels;

namespace {

class IconToolbarDelegate : public NSToolbarDelegate {
 public:
  std::vector<std::string> toolbarDefaultItemIdentifiers(const std::shared_ptr<NSToolbar>&) override { return {"home"}; }
  std::shared_ptr<NSToolbarItem> toolbar_itemForItemIdentifier_willBeInsertedIntoToolbar(const std::shared_ptr<NSToolbar>&,
                                                                                         const std::string& identifier,
                                                                                         bool) override {
    auto item = make<NSToolbarItem>(identifier);
    item->setLabel("Home");
    item->setImage(IconMonstrStyleKit::imageOfImHome7(NSColor::withRed(0.1, 0.35, 0.8, 1)));
    return item;
  }
};

// A plus of two 4-unit bars on a 24-unit canvas (x and y 10–14 and 2–22),
// drawn black; as a template it shows in the foreground colour.
std::shared_ptr<NSImage> templatePlus() {
  auto image = NSImage::withSize({24, 24}, false, [](NSRect rect) {
    IconMonstrStyleKit::drawImPlus2(rect, IconMonstrStyleKit::ResizingBehavior::stretchToTarget, *NSColor::blackColor());
    return true;
  });
  image->setTemplate(true);
  return image;
}

// The window rendered as GTK draws it now, at `scale` device pixels a point.
GdkTexture* renderWindow(GtkWidget* window, int scale) { return wendaro::testing::renderWidget(window, scale); }

int channelDistance(Pixel a, Pixel b) {
  return std::max({std::abs(a.red - b.red), std::abs(a.green - b.green), std::abs(a.blue - b.blue)});
}

// The colour `fg` over the opaque pixel `bg`.
Pixel over(const GdkRGBA& fg, Pixel bg) {
  auto mix = [&](double f, int b) { return static_cast<std::uint8_t>(std::lround(255 * f * fg.alpha + b * (1 - fg.alpha))); };
  return Pixel{mix(fg.red, bg.red), mix(fg.green, bg.green), mix(fg.blue, bg.blue), 255};
}

std::string describe(Pixel p) {
  std::ostringstream out;
  out << "rgb(" << int(p.red) << "," << int(p.green) << "," << int(p.blue) << ")";
  return out.str();
}

// One window at the display's scale; failures are collected and printed by
// the child, which exits 1 when there are any.
class IconKitWindow {
 public:
  std::ostringstream failures;

  void check(bool condition, const std::string& what) {
    if (!condition) failures << what << "\n";
  }

  void run(int scale, const std::filesystem::path& screenshot) {
    window = make<NSWindow>(NSMakeRect(0, 0, 360, 120), NSWindowStyleMaskTitled | NSWindowStyleMaskClosable,
                            NSBackingStoreType::buffered, false);
    window->setTitle("Icons");
    auto content = make<NSView>(NSMakeRect(0, 0, 360, 120));
    window->setContentView(content);
    home = make<NSButton>(NSMakeRect(20, 30, 64, 64));
    home->setIdentifier("home");
    home->setImage(IconMonstrStyleKit::imageOfImHome7(NSColor::withRed(0.8, 0.15, 0.1, 1)));
    plus = make<NSButton>(NSMakeRect(110, 30, 64, 64));
    plus->setIdentifier("plus");
    plus->setImage(templatePlus());
    bubble = make<NSButton>(NSMakeRect(200, 30, 64, 64));
    bubble->setIdentifier("bubble");
    bubble->setImage(IconMonstrStyleKit::imageOfPavlinBubbleGray24());
    for (const auto& button : {home, plus, bubble}) {
      button->setImagePosition(NSCellImagePosition::imageOnly);
      content->addSubview(button);
    }
    plusView = make<NSImageView>(NSMakeRect(290, 50, 24, 24));
    plusView->setIdentifier("plusView");
    plusView->setImage(templatePlus());
    content->addSubview(plusView);
    auto toolbar = make<NSToolbar>("icons");
    toolbar->setDelegate(delegate);
    window->setToolbar(toolbar);
    window->makeKeyAndOrderFront(nullptr);
    GtkWidget* gtkWindow = window->peer()->widget();
    bool shown = spinMainLoopUntil([&] {
      return gtk_widget_get_mapped(content->peer()->widget()) && wendaro::testing::misplacedPeers(*content, 3).empty();
    });
    check(shown, "peers away from their frames:\n" + wendaro::testing::misplacedPeers(*content, 3));
    check(gtk_widget_get_scale_factor(gtkWindow) == scale, "the window's scale is not " + std::to_string(scale));

    // Each peer shows its image through a GtkImage at the image's size.
    for (const auto& button : {home, plus, bubble}) {
      GtkWidget* child = gtk_button_get_child(GTK_BUTTON(button->peer()->widget()));
      check(child && GTK_IS_IMAGE(child) && gtk_image_get_pixel_size(GTK_IMAGE(child)) == 24,
            *button->identifier() + ": no 24 px image child");
    }
    GtkWidget* item = window->peer()->toolbarItemWidget(*toolbar->items().at(0));
    GtkWidget* itemChild = item && GTK_IS_BUTTON(item) ? gtk_button_get_child(GTK_BUTTON(item)) : nullptr;
    check(itemChild && GTK_IS_IMAGE(itemChild), "the toolbar item shows no image");

    checkTemplates(scale, "light");
    GdkTexture* light = renderWindow(gtkWindow, scale);
    if (light) {
      gdk_texture_save_to_png(light, screenshot.c_str());
      g_object_unref(light);
    }
    // The next frame restyles the window: each rendering paints one first.
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
    checkTemplates(scale, "dark");
    if (GdkTexture* dark = renderWindow(gtkWindow, scale)) {
      auto file = screenshot;
      gdk_texture_save_to_png(dark, file.replace_extension().concat("-dark.png").c_str());
      g_object_unref(dark);
    }
    window->close();
    spinMainLoopFor(std::chrono::milliseconds(20));
  }

 private:
  void checkTemplates(int scale, const std::string& theme) {
    checkTemplate(gtk_button_get_child(GTK_BUTTON(plus->peer()->widget())), scale, theme + " button");
    GtkWidget* picture = gtk_widget_get_first_child(plusView->peer()->widget());
    check(picture && GTK_IS_PICTURE(picture), "the image view shows no picture");
    if (picture) checkTemplateColour(picture, scale, theme + " image view");
  }

  // The pixels of the image that differ most from what lies under it are
  // the foreground colour (a template drawn black would be black).
  void checkTemplateColour(GtkWidget* image, int scale, const std::string& theme) {
    GtkWidget* gtkWindow = window->peer()->widget();
    graphene_rect_t b;
    GdkTexture* texture = gtk_widget_compute_bounds(image, gtkWindow, &b) ? renderWindow(gtkWindow, scale) : nullptr;
    if (!texture) {
      check(false, theme + ": no rendering of the image");
      return;
    }
    TexturePixels pixels(texture);
    g_object_unref(texture);
    GdkRGBA fg;
    gtk_style_context_get_color(gtk_widget_get_style_context(image), &fg);
    Pixel background = pixels.at(static_cast<int>(b.origin.x * scale), static_cast<int>(b.origin.y * scale));
    Pixel farthest = background;
    for (int y = static_cast<int>(b.origin.y * scale); y < static_cast<int>((b.origin.y + b.size.height) * scale); ++y) {
      for (int x = static_cast<int>(b.origin.x * scale); x < static_cast<int>((b.origin.x + b.size.width) * scale); ++x) {
        if (channelDistance(pixels.at(x, y), background) > channelDistance(farthest, background)) farthest = pixels.at(x, y);
      }
    }
    Pixel expected = over(fg, background);
    check(channelDistance(farthest, expected) <= 6,
          theme + ": the template shows " + describe(farthest) + ", the foreground over " + describe(background) + " is " +
              describe(expected));
  }

  // The plus's centre and bars are the image's foreground colour over what
  // lies under it; across each bar the colour changes within one device
  // pixel.
  void checkTemplate(GtkWidget* image, int scale, const std::string& theme) {
    GtkWidget* gtkWindow = window->peer()->widget();
    graphene_rect_t b;
    if (!image || !gtk_widget_compute_bounds(image, gtkWindow, &b)) {
      check(false, theme + ": the template has no bounds");
      return;
    }
    GdkRGBA fg;
    gtk_style_context_get_color(gtk_widget_get_style_context(image), &fg);
    GdkTexture* texture = renderWindow(gtkWindow, scale);
    if (!texture) {
      check(false, theme + ": no rendering");
      return;
    }
    TexturePixels pixels(texture);
    g_object_unref(texture);
    // The image's 24 px square, centred in the GtkImage.
    double left = (b.origin.x + (b.size.width - 24) / 2) * scale;
    double top = (b.origin.y + (b.size.height - 24) / 2) * scale;
    auto at = [&](double x, double y) {
      return pixels.at(static_cast<int>(std::floor(left + x * scale)), static_cast<int>(std::floor(top + y * scale)));
    };
    Pixel background = at(4, 4);
    Pixel expected = over(fg, background);
    Pixel centre = at(12, 12);
    check(channelDistance(centre, expected) <= 4, theme + ": the plus is " + describe(centre) + ", the foreground over " +
                                                      describe(background) + " is " + describe(expected) + " (image at " +
                                                      std::to_string(b.origin.x) + ", " + std::to_string(b.origin.y) + ", " +
                                                      std::to_string(b.size.width) + " x " + std::to_string(b.size.height) + ")");
    check(channelDistance(at(12, 4), expected) <= 4 && channelDistance(at(4, 12), expected) <= 4,
          theme + ": the plus's bars are not the foreground colour");
    check(channelDistance(expected, background) >= 60, theme + ": the foreground hardly differs from the button");
    // Along the horizontal bar's middle, every device pixel is either the
    // background or the foreground (the bar's ends lie on pixel edges).
    int blurred = 0;
    int row = static_cast<int>(std::floor(top + 12 * scale));
    for (int x = static_cast<int>(std::ceil(left)); x < static_cast<int>(left + 24 * scale); ++x) {
      Pixel p = pixels.at(x, row);
      if (channelDistance(p, background) > 12 && channelDistance(p, expected) > 12) ++blurred;
    }
    check(blurred == 0, theme + ": " + std::to_string(blurred) + " blurred pixels across the plus at scale " +
                            std::to_string(scale));
  }

  std::shared_ptr<IconToolbarDelegate> delegate = std::make_shared<IconToolbarDelegate>();
  std::shared_ptr<NSWindow> window;
  std::shared_ptr<NSButton> home, plus, bubble;
  std::shared_ptr<NSImageView> plusView;
};

void runIconKitWindow() {
  if (!gtk_init_check()) {
    std::fprintf(stderr, "no display\n");
    std::exit(3);
  }
  const char* scaleText = g_getenv("GDK_SCALE");
  int scale = scaleText ? std::atoi(scaleText) : 1;
  std::filesystem::path artifacts = WENDARO_ARTIFACTS_DIR;
  std::filesystem::create_directories(artifacts);
  IconKitWindow test;
  test.run(scale, artifacts / (scale == 2 ? "icon-kit.png" : "icon-kit-1x.png"));
  std::string failures = test.failures.str();
  if (!failures.empty()) {
    std::fprintf(stderr, "%s", failures.c_str());
    std::exit(1);
  }
}

}  // namespace

TEST_CHILD(iconKitWindow) { runIconKitWindow(); }

TEST(IconKitUi, HandlerImagesInPeersAtBothScales) {
  for (const char* scale : {"1", "2"}) {
    auto result = wendaro::testing::runTestChild("iconKitWindow", {{"GDK_SCALE", scale}}, std::chrono::seconds(60));
    EXPECT_EQ(result.exitCode, 0) << "GDK_SCALE=" << scale << ":\n" << result.err;
  }
}
