// The style's images in real peers, in the light and the dark theme: image
// views and a segmented control show the thirteen drawn images, count
// badges and service icons where the model puts them; templates take the
// theme's foreground colour and badge digits show what lies under them; the
// text-font label uses the mapped family at 48; a theme flip runs a box
// base's appearance hook once, under the new appearance. Screenshots are
// kept in build/tests/artifacts/style-images.png (and -dark.png).

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Platform/AppKit/Controls/NSImageView.h"
#include "Platform/AppKit/Controls/NSSegmentedControl.h"
#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/AppKit/Peers/WindowPeer.h"
#include "ToveCore/Style/OvBoxBase.h"
#include "ToveCore/Style/ToveStyle.h"
#include "tests/Basalt/UI/AppKit/PeerChecks.h"
#include "tests/support/PixelTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace appkit;
using tove::ToveStyle;
using wendaro::testing::Pixel;
using wendaro::testing::spinMainLoopFor;
using wendaro::testing::spinMainLoopUntil;
using wendaro::testing::TexturePixels;

namespace {

// Records how the hook is called: changes tells how often, darkDuringChange what the appearance
// was during the latest call.
class AppearanceWatchBox : public tove::OvBoxBase {
  APPKIT_CLASS(AppearanceWatchBox, tove::OvBoxBase)
  using OvBoxBase::OvBoxBase;
  void appearanceDidChange() override {
    ++changes;
    // The pointer is tested first, since no appearance need be current; that case counts as not
    // dark.
    darkDuringChange = NSAppearance::currentAppearance() && NSAppearance::currentAppearance()->isDark();
  }
  int changes = 0;
  bool darkDuringChange = false;
};
APPKIT_DEFINE_CLASS(AppearanceWatchBox, tove::OvBoxBase)

int distance(Pixel a, Pixel b) {
  // The largest difference of a single channel, with alpha ignored: (10, 20, 30) and (14, 5, 30)
  // are 15 apart. The channels are promoted to int, so the subtraction cannot wrap.
  return std::max({std::abs(a.red - b.red), std::abs(a.green - b.green), std::abs(a.blue - b.blue)});
}

std::string describe(Pixel p) {
  std::ostringstream out;
  // The casts make the stream print numbers, as 8-bit values would come out as characters.
  out << "rgb(" << int(p.red) << "," << int(p.green) << "," << int(p.blue) << ")";
  return out.str();
}

// Searches depth first, starting with the widget itself, and returns null if there is no label
// below it.
GtkWidget* firstLabel(GtkWidget* widget) {
  if (GTK_IS_LABEL(widget)) return widget;
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
    if (GtkWidget* label = firstLabel(child)) return label;
  }
  return nullptr;
}

class StyleImagesWindow {
 public:
  // Failed checks are collected here and do not stop the run, so a single run reports them all.
  // The caller reads the text afterwards.
  std::ostringstream failures;
  void check(bool condition, const std::string& what) {
    if (!condition) failures << what << "\n";
  }

  // The order matters: build the views, wait until they are laid out, check the light theme, flip,
  // paint, check the dark theme, close. checkTheme relies on info and badge7 having been set
  // during the build.
  void run(const std::filesystem::path& screenshot) {
    auto style = ToveStyle::shared();
    auto icons = style->icons();
    window = make<NSWindow>(NSMakeRect(0, 0, 560, 250), NSWindowStyleMaskTitled, NSBackingStoreType::buffered, false);
    window->setTitle("Style images");
    content = make<NSView>(NSMakeRect(0, 0, 560, 250));
    window->setContentView(content);

    auto badges = icons.conversationTypes;
    std::vector<std::shared_ptr<NSImage>> row24 = {icons.templates.info, icons.templates.gear, icons.templates.star,
                                                   icons.templates.starSet, icons.templates.user, icons.templates.pin,
                                                   badges.channel, badges.group};
    double x = 16;
    // The comma keeps the step of 36 inside the loop body, so the eight images stand at x = 16, 52
    // and so on up to 268.
    for (const auto& image : row24) add(image, NSMakeRect(x, 200, 24, 24)), x += 36;
    x = 16;
    for (const auto& image : {icons.segment.star, icons.segment.pin, icons.segment.startThread, icons.segment.forward,
                              icons.segment.addSmiley})
      add(image, NSMakeRect(x, 168, 15, 15)), x += 36;
    x = 16;
    for (long long count : {0, 7, 42, 100}) {
      auto view = add(badges.countBadge(count), NSMakeRect(x, 120, 24, 24));
      // checkTheme needs this view for its hole count; a single digit leaves plenty of the square
      // around it.
      if (count == 7) badge7 = view;
      x += 36;
    }
    x = 180;
    for (const char* kind : {"org.orvane.orv1.graphite", "org.orvane.orv1.homematic", "org.orvane.orv1.slack"}) {
      add(style->serviceIcon(kind), NSMakeRect(x, 116, 32, 32));
      x += 44;
    }
    // Relies on templates.info being first in row24 and on row24 being added first. Another image
    // put in front would be checked in its place.
    info = imageViews.front();

    auto segments = make<NSSegmentedControl>(NSMakeRect(340, 196, 180, 28));
    segments->setSegmentCount(5);
    long segment = 0;
    for (const auto& image : {icons.segment.star, icons.segment.pin, icons.segment.startThread, icons.segment.forward,
                              icons.segment.addSmiley}) {
      // The images already shown in the image views are used again, so one image serves two views
      // at once.
      segments->setImage(image, segment);
      // The increment sits in the last use of segment, so setImage has to come before setWidth.
      segments->setWidth(32, segment++);
    }
    content->addSubview(segments);

    title = basalt::OvViewFactoryAppKitImp::shared()->makeTextFontLabel("Wendaro");
    // The factory's labels come ready for constraints; this window places by frames.
    title->setTranslatesAutoresizingMaskIntoConstraints(true);
    title->setFrame(NSMakeRect(16, 20, 300, 70));
    content->addSubview(title);
    box = make<AppearanceWatchBox>(NSMakeRect(340, 20, 60, 60));
    content->addSubview(box);

    window->makeKeyAndOrderFront(nullptr);
    GtkWidget* gtkWindow = window->peer()->widget();
    // Waits for mapping and for every peer to reach its frame, because bounds and pixels read
    // earlier could belong to an unfinished layout.
    bool shown = spinMainLoopUntil([&] {
      return gtk_widget_get_mapped(content->peer()->widget()) && wendaro::testing::misplacedPeers(*content, 20).empty();
    });
    check(shown, "peers away from their frames:\n" + wendaro::testing::misplacedPeers(*content, 20));
    // Needs the laid out text, so it comes after the wait.
    checkLabelFont();

    checkTheme("light");
    wendaro::testing::saveScreenshot(gtkWindow, screenshot);
    // The hook may already have run while the window was being built, so only the increase from
    // here on is judged.
    int before = box->changes;
    // The application's appearance turns GTK's dark theme on and tells the windows.
    NSApplication::shared()->setAppearance(NSAppearance::named(NSAppearanceNameDarkAqua));
    // Without a new frame the pixels read below could still be those of the light theme.
    check(wendaro::testing::paintFrame(gtkWindow), "no frame painted after the theme flip");
    check(box->changes == before + 1, "the theme flip ran appearanceDidChange " + std::to_string(box->changes - before) +
                                          " times");
    check(box->darkDuringChange, "appearanceDidChange did not run under the dark appearance");
    checkTheme("dark");
    auto dark = screenshot;
    // replace_extension() without an argument removes ".png", so "style-images.png" becomes
    // "style-images-dark.png". Both calls change the path in place, hence the copy.
    wendaro::testing::saveScreenshot(gtkWindow, dark.replace_extension().concat("-dark.png"));
    window->close();
    // Lets work queued by the close run while the test object and its views still exist.
    spinMainLoopFor(std::chrono::milliseconds(20));
  }

 private:
  std::shared_ptr<NSImageView> add(const std::shared_ptr<NSImage>& image, NSRect frame) {
    // A missing image is noted and the view is added all the same, so imageViews keeps its order
    // for the use of front().
    check(static_cast<bool>(image), "an image is missing");
    auto view = make<NSImageView>(frame);
    view->setImage(image);
    content->addSubview(view);
    imageViews.push_back(view);
    return view;
  }

  TexturePixels render() { return wendaro::testing::renderedPixels(window->peer()->widget()); }

  // The bounds are relative to the window's widget, the same widget that render draws, so they can
  // index the pixels directly. If they cannot be computed, the failure is noted and the run goes
  // on.
  graphene_rect_t boundsOf(const NSView& view) {
    graphene_rect_t b{};
    check(gtk_widget_compute_bounds(view.peer()->widget(), window->peer()->widget(), &b), "a view has no bounds");
    return b;
  }

  GdkRGBA foregroundOf(const NSView& view) {
    // Prefers the peer's first child and falls back to the peer's own widget if it has none.
    GtkWidget* widget = gtk_widget_get_first_child(view.peer()->widget());
    GdkRGBA fg;
    gtk_style_context_get_color(gtk_widget_get_style_context(widget ? widget : view.peer()->widget()), &fg);
    return fg;
  }

  // Reads the expected colour from the live widget, so the same checks serve both themes without
  // fixed colours.
  void checkTheme(const std::string& theme) {
    TexturePixels pixels = render();
    // The info template: its most distinct pixel is the foreground colour.
    graphene_rect_t b = boundsOf(*info);
    GdkRGBA fg = foregroundOf(*info);
    Pixel expected{static_cast<std::uint8_t>(std::lround(fg.red * 255)), static_cast<std::uint8_t>(std::lround(fg.green * 255)),
                   static_cast<std::uint8_t>(std::lround(fg.blue * 255)), 255};
    // Sampled 4 pixels left of the view and 12 down, so the info image needs empty window ground
    // on its left.
    Pixel background = pixels.at(static_cast<int>(b.origin.x) - 4, static_cast<int>(b.origin.y) + 12);
    // Edges of the drawing are blends, so the pixel farthest from the background is taken as its
    // solid colour. A view that shows nothing leaves this at the background.
    Pixel farthest = background;
    for (int y = static_cast<int>(b.origin.y); y < static_cast<int>(b.origin.y + b.size.height); ++y)
      for (int x = static_cast<int>(b.origin.x); x < static_cast<int>(b.origin.x + b.size.width); ++x)
        if (distance(pixels.at(x, y), background) > distance(farthest, background)) farthest = pixels.at(x, y);
    // The second condition keeps the first meaningful. With foreground and background at least 60
    // apart, a blank view is at least 60 from the expected colour and cannot come within 40 of it.
    check(distance(farthest, expected) <= 40 && distance(expected, background) >= 60,
          theme + ": the template shows " + describe(farthest) + ", the foreground is " + describe(expected) + " on " +
              describe(background));

    // The badge: the square in the foreground colour, the digit's strokes the
    // background seen through it.
    graphene_rect_t s = boundsOf(*badge7);
    // Leaving out 4 pixels on each side skips the rounded corners, where background would pass for
    // holes. A view of 24 by 24 leaves 16 by 16, or 256 pixels.
    int square = 0, holes = 0;
    for (int y = static_cast<int>(s.origin.y) + 4; y < static_cast<int>(s.origin.y + s.size.height) - 4; ++y) {
      for (int x = static_cast<int>(s.origin.x) + 4; x < static_cast<int>(s.origin.x + s.size.width) - 4; ++x) {
        Pixel p = pixels.at(x, y);
        square += distance(p, expected) <= 40;
        holes += distance(p, background) <= 40;
      }
    }
    // Both minimums are needed: a square without its digit fails on holes, and an empty view fails
    // on square.
    check(square > 60 && holes > 8, theme + ": the badge shows " + std::to_string(square) + " square and " +
                                        std::to_string(holes) + " hole pixels");
  }

  void checkLabelFont() {
    GtkWidget* label = firstLabel(title->peer()->widget());
    check(label != nullptr, "the title label has no GtkLabel");
    // check only records the failure, so the method has to return before the null pointer is used.
    if (!label) return;
    PangoLayoutLine* line = pango_layout_get_line_readonly(gtk_label_get_layout(GTK_LABEL(label)), 0);
    // Looks at the first run of the first line. An empty text has no runs and ends in the check
    // below.
    auto* run = line && line->runs ? static_cast<PangoGlyphItem*>(line->runs->data) : nullptr;
    check(run != nullptr, "the title label has no text run");
    if (!run) return;
    // Describes the font that was really chosen for the run, with its size in device units and not
    // in points, so it can be compared with 48.
    PangoFontDescription* description = pango_font_describe_with_absolute_size(run->item->analysis.font);
    // Copied into a string because the returned name belongs to the description, which is freed
    // below.
    std::string family = pango_font_description_get_family(description);
    double size = pango_font_description_get_size(description) / double(PANGO_SCALE);
    pango_font_description_free(description);
    auto h1 = ToveStyle::shared()->fonts().textFont().h1();
    // The family is taken from the style's own h1 font, so a changed mapping needs no change here,
    // whereas the size is fixed at 48 with half a unit of tolerance.
    check(family == h1->familyName() && std::abs(size - 48) < 0.5,
          "the title label shows " + family + " at " + std::to_string(size) + ", not " + h1->familyName() + " at 48");
  }

  // Held as members so that the views stay alive for the checks that run after they are built.
  std::shared_ptr<NSWindow> window;
  std::shared_ptr<NSView> content;
  std::vector<std::shared_ptr<NSImageView>> imageViews;
  std::shared_ptr<NSImageView> info, badge7;
  std::shared_ptr<NSTextField> title;
  std::shared_ptr<AppearanceWatchBox> box;
};

// Runs in a child process and answers through its exit code: 3 without a display, 1 with the
// collected failures on stderr.
void runStyleImagesWindow() {
  if (!gtk_init_check()) {
    std::fprintf(stderr, "no display\n");
    std::exit(3);
  }
  StyleImagesWindow test;
  test.run(std::filesystem::path(WENDARO_ARTIFACTS_DIR) / "style-images.png");
  std::string failures = test.failures.str();
  if (!failures.empty()) {
    std::fprintf(stderr, "%s", failures.c_str());
    std::exit(1);
  }
}

}  // namespace

// The name has to match the string given to runTestChild below.
TEST_CHILD(styleImagesWindow) { runStyleImagesWindow(); }

TEST(StyleImagesUi, StyleImagesInPeersInBothThemes) {
  // GTK's start-up and the dark appearance stay in the child process and cannot affect other
  // tests. The child has 60 seconds, and its stderr becomes the message of a failure.
  auto result = wendaro::testing::runTestChild("styleImagesWindow", {}, std::chrono::seconds(60));
  EXPECT_EQ(result.exitCode, 0) << result.err;
}
