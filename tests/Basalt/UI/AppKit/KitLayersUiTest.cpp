// Layers and window drags on a display of the test's own, driven by real
// input (XTest). There is no window manager: a window drag is checked as the
// request GDK was given, never as a move. Layer borders, gradients and the
// item frame's selection colours are read from the pixels GTK renders.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

#include "Basalt/UI/AppKit/Views/OvCVIFrame.h"
#include "Basalt/UI/AppKit/Views/OvToolbarStatusView.h"
#include "Basalt/UI/AppKit/Views/OvWindowDraggingView.h"
#include "Basalt/UI/Common/Extensions/OvAnimations.h"
#include "Platform/AppKit/CALayer.h"
#include "Platform/AppKit/Graphics/NSBezierPath.h"
#include "Platform/AppKit/NSAppearance.h"
#include "Platform/AppKit/NSButton.h"
#include "Platform/AppKit/NSColor.h"
#include "Platform/AppKit/NSImage.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/AppKit/Peers/WindowPeer.h"
#include "tests/Basalt/UI/AppKit/KitDemoLayers.h"
#include "tests/Basalt/UI/AppKit/PeerChecks.h"
#include "tests/support/PixelTestSupport.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XTestInput.h"

using namespace appkit;
using wendaro::testing::Pixel;
using wendaro::testing::spinMainLoopFor;
using wendaro::testing::spinMainLoopUntil;
using wendaro::testing::TexturePixels;
using wendaro::testing::XTestInput;

namespace {

bool layersDisplayReady = false;

// A plain, opaque view: clicks on it never move the window.
class SolidView : public NSView {
  APPKIT_CLASS(SolidView, NSView)
  using NSView::NSView;
  bool isOpaque() const override { return true; }
  int downs = 0;
  void mouseDown(const NSEvent&) override { ++downs; }
};
APPKIT_DEFINE_CLASS(SolidView, NSView)

// Fills its bounds in `colour`, strokes a blue line across the middle and
// fills a green square over the line's left end; counts its drawings.
class CountingView : public NSView {
  APPKIT_CLASS(CountingView, NSView)
  using NSView::NSView;
  int drawings = 0;
  std::shared_ptr<NSColor> colour = make<NSColor>(1, 0, 0, 1);
  void drawRect(NSRect) override {
    ++drawings;
    colour->setFill();
    NSBezierPath::fillRect(bounds());
    auto line = NSBezierPath::bezierPath();
    line->moveToPoint({0, 20});
    line->lineToPoint({bounds().size.width, 20});
    line->setLineWidth(4);
    make<NSColor>(0, 0, 1, 1)->setStroke();
    line->stroke();
    make<NSColor>(0, 1, 0, 1)->setFill();
    NSBezierPath::fillRect(NSMakeRect(0, 10, 20, 20));
  }
};
APPKIT_DEFINE_CLASS(CountingView, NSView)

class KitLayersUi : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { layersDisplayReady = wendaro::testing::usePrivateDisplay() && gtk_init_check(); }

  void SetUp() override {
    ASSERT_TRUE(layersDisplayReady) << "no Xvfb display";
    ASSERT_TRUE(input.isOpen()) << "no XTEST on the display";
    window = make<NSWindow>(NSMakeRect(0, 0, 400, 240), NSWindowStyleMaskTitled, NSBackingStoreType::buffered, true);
    window->setTitle("Layers");
    content = make<NSView>(NSMakeRect(0, 0, 400, 240));
    window->setContentView(content);
  }

  void TearDown() override {
    if (window) window->close();
    spinMainLoopFor(std::chrono::milliseconds(20));
  }

  // Adds a view at a frame (bottom-up, as the model counts).
  template <class T>
  std::shared_ptr<T> place(std::shared_ptr<T> view, NSRect frame) {
    view->setFrame(frame);
    content->addSubview(view);
    return view;
  }

  void show() {
    window->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(input.focus(gtkWindow()));
    ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_window_is_active(GTK_WINDOW(gtkWindow())); }));
    ASSERT_TRUE(spinMainLoopUntil([&] { return wendaro::testing::misplacedPeers(*content, 1).empty(); }))
        << wendaro::testing::misplacedPeers(*content, 1);
  }

  GtkWidget* gtkWindow() const { return window->peer()->widget(); }
  // Runs the loop until the window has painted a frame.
  void paintFrame() { EXPECT_TRUE(wendaro::testing::paintFrame(gtkWindow())); }
  static GtkWidget* widgetOf(const NSView& view) { return view.peer()->widget(); }

  // What GTK paints for the view's widget, top-down pixels.
  TexturePixels render(const NSView& view) { return wendaro::testing::renderedPixels(widgetOf(view)); }

  // A press on the view, a drag of 30 points to the right and a release.
  void dragAcross(const NSView& view) {
    GtkWidget* widget = widgetOf(view);
    ASSERT_TRUE(input.moveTo(widget, 10, 10));
    spinMainLoopFor(std::chrono::milliseconds(20));
    input.press(1);
    spinMainLoopFor(std::chrono::milliseconds(20));
    for (int step = 1; step <= 3; ++step) {
      input.moveTo(widget, 10 + 10 * step, 10);
      spinMainLoopFor(std::chrono::milliseconds(20));
    }
    input.release(1);
    spinMainLoopFor(std::chrono::milliseconds(40));
  }

  XTestInput input;
  std::shared_ptr<NSWindow> window;
  std::shared_ptr<NSView> content;
};

TEST_F(KitLayersUi, WindowDragIsRequestedExactlyWhenMovableByBackground) {
  auto dragger = place(make<basalt::OvWindowDraggingView>(), NSMakeRect(10, 10, 120, 80));
  auto solid = place(make<SolidView>(), NSMakeRect(150, 10, 120, 80));
  auto background = place(make<NSView>(), NSMakeRect(280, 10, 110, 80));
  show();
  const auto& requests = window->peer()->moveRequests();

  // Not movable by its background: nothing moves, the dragging view passes
  // its clicks on.
  for (const auto& view : {std::shared_ptr<NSView>(dragger), std::shared_ptr<NSView>(solid), background}) {
    dragAcross(*view);
  }
  EXPECT_TRUE(requests.empty());
  EXPECT_FALSE(dragger->draggingWindow);
  EXPECT_FALSE(dragger->mouseDownEvent);
  EXPECT_EQ(solid->downs, 1);

  window->setMovableByWindowBackground(true);
  dragAcross(*dragger);
  // The window manager has the pointer from the first drag on: one request,
  // and the release reaches no view.
  ASSERT_EQ(requests.size(), 1u);
  ASSERT_TRUE(dragger->mouseDownEvent);
  EXPECT_TRUE(dragger->draggingWindow);
  graphene_point_t pressed;
  graphene_point_t inView = GRAPHENE_POINT_INIT(10, 10);
  ASSERT_TRUE(gtk_widget_compute_point(widgetOf(*dragger), gtkWindow(), &inView, &pressed));
  double dx = 0, dy = 0;
  gtk_native_get_surface_transform(GTK_NATIVE(gtkWindow()), &dx, &dy);
  for (const auto& request : requests) {
    EXPECT_EQ(request.button, 1);
    EXPECT_NE(request.device, nullptr);
    EXPECT_GT(request.time, 0u);
    EXPECT_NEAR(request.x, pressed.x + dx, 1);
    EXPECT_NEAR(request.y, pressed.y + dy, 1);
  }
  EXPECT_EQ(dragger->mouseDownEvent->buttonNumber, 0);
  EXPECT_EQ(dragger->mouseDownEvent->clickCount, 1);

  // A click that a view handles moves nothing; one on the transparent
  // background moves the window once.
  std::size_t before = requests.size();
  dragAcross(*solid);
  EXPECT_EQ(requests.size(), before);
  EXPECT_EQ(solid->downs, 2);
  dragAcross(*background);
  EXPECT_EQ(requests.size(), before + 1);
}

// Premultiplied pixels on an opaque window compare as plain colours.
bool layerPixelNear(Pixel p, int r, int g, int b, int tolerance = 6) {
  return std::abs(p.red - r) <= tolerance && std::abs(p.green - g) <= tolerance && std::abs(p.blue - b) <= tolerance &&
         p.alpha == 255;
}

std::string pixelText(Pixel p) {
  return std::to_string(p.red) + "," + std::to_string(p.green) + "," + std::to_string(p.blue) + "/" +
         std::to_string(p.alpha);
}

TEST_F(KitLayersUi, BordersGradientsAndItemFramesPaintTheirColours) {
  auto bordered = place(make<NSView>(), NSMakeRect(10, 130, 100, 60));
  bordered->setWantsLayer(true);
  auto layer = bordered->layer();
  layer->backgroundColor = NSColor::withWhite(1, 1);
  layer->borderColor = make<NSColor>(1, 0, 0, 1);
  layer->borderWidth = 4;
  layer->cornerRadius = 12;
  layer->masksToBounds = true;
  // A sublayer in the lower left corner, clipped by the rounded corner.
  auto inner = make<CALayer>();
  inner->setFrame({{0, 0}, {30, 20}});
  inner->backgroundColor = make<NSColor>(0, 0, 1, 1);
  layer->addSublayer(inner);

  auto gradientView = place(make<NSView>(), NSMakeRect(130, 130, 60, 80));
  gradientView->setWantsLayer(true);
  auto gradient = make<CAGradientLayer>();
  gradient->setFrame(gradientView->layer()->bounds());
  gradient->setAutoresizingMask(kCALayerWidthSizable | kCALayerHeightSizable);
  gradient->colors = {make<NSColor>(1, 0, 0, 1), make<NSColor>(0, 0, 1, 1)};
  gradientView->layer()->addSublayer(gradient);

  auto plainFrame = place(make<basalt::OvCVIFrame>(), NSMakeRect(10, 10, 80, 60));
  auto selectedFrame = place(make<basalt::OvCVIFrame>(), NSMakeRect(110, 10, 80, 60));
  selectedFrame->selectedBorderColor = make<NSColor>(0, 0.5, 0, 1);
  selectedFrame->selectedBorderWidth = 3;
  selectedFrame->setSelected(true);
  auto dropFrame = place(make<basalt::OvCVIFrame>(), NSMakeRect(210, 10, 80, 60));
  dropFrame->highlightColor = make<NSColor>(1, 1, 0, 1);
  dropFrame->setHighlightState(NSCollectionViewItemHighlightState::asDropTarget);
  show();

  auto b = render(*bordered);
  EXPECT_EQ(inner->frame(), (NSRect{{0, 0}, {30, 20}}));
  EXPECT_EQ(layer->frame(), (NSRect{{0, 0}, {100, 60}}));
  EXPECT_TRUE(layerPixelNear(b.at(50, 30), 255, 255, 255)) << pixelText(b.at(50, 30));
  EXPECT_TRUE(layerPixelNear(b.at(50, 1), 255, 0, 0)) << "top border " << pixelText(b.at(50, 1));
  EXPECT_TRUE(layerPixelNear(b.at(98, 30), 255, 0, 0)) << "right border " << pixelText(b.at(98, 30));
  EXPECT_TRUE(layerPixelNear(b.at(20, 50), 0, 0, 255)) << "sublayer at the bottom left " << pixelText(b.at(20, 50));
  EXPECT_TRUE(layerPixelNear(b.at(20, 58), 255, 0, 0)) << "the border lies over the sublayer " << pixelText(b.at(20, 58));
  EXPECT_LT(b.at(0, 59).alpha, 128) << "rounded corner clipped " << pixelText(b.at(0, 59));

  // The first colour lies along the bottom edge.
  auto g = render(*gradientView);
  Pixel bottom = g.at(30, 78), top = g.at(30, 1);
  EXPECT_GT(bottom.red, 240);
  EXPECT_LT(bottom.blue, 15);
  EXPECT_GT(top.blue, 240);
  EXPECT_LT(top.red, 15);

  // Item frames: background white 0.98 with a grey border; the selection
  // colour with the selected border; the highlight colour.
  auto plain = render(*plainFrame);
  EXPECT_TRUE(layerPixelNear(plain.at(40, 30), 250, 250, 250, 2)) << pixelText(plain.at(40, 30));
  // The half-point grey border shows as a faint grey line.
  Pixel edge = plain.at(40, 0);
  EXPECT_TRUE(edge.alpha > 0 && edge.red * 255 / edge.alpha < 200 && edge.red == edge.blue) << pixelText(edge);
  auto selected = render(*selectedFrame);
  EXPECT_TRUE(layerPixelNear(selected.at(40, 30), 179, 215, 255, 2)) << pixelText(selected.at(40, 30));
  EXPECT_TRUE(layerPixelNear(selected.at(40, 1), 0, 128, 0, 3)) << pixelText(selected.at(40, 1));
  auto drop = render(*dropFrame);
  EXPECT_TRUE(layerPixelNear(drop.at(40, 30), 255, 255, 0, 2)) << pixelText(drop.at(40, 30));
}

// Whether `node` or a node under it is a rounded clip.
bool hasRoundedClip(GskRenderNode* node) {
  switch (gsk_render_node_get_node_type(node)) {
    case GSK_ROUNDED_CLIP_NODE: return true;
    case GSK_CONTAINER_NODE:
      for (guint i = 0; i < gsk_container_node_get_n_children(node); ++i) {
        if (hasRoundedClip(gsk_container_node_get_child(node, i))) return true;
      }
      return false;
    case GSK_TRANSFORM_NODE: return hasRoundedClip(gsk_transform_node_get_child(node));
    case GSK_CLIP_NODE: return hasRoundedClip(gsk_clip_node_get_child(node));
    case GSK_OPACITY_NODE: return hasRoundedClip(gsk_opacity_node_get_child(node));
    default: return false;
  }
}

// The first texture drawn under `node`; null for none.
GdkTexture* firstTexture(GskRenderNode* node) {
  switch (gsk_render_node_get_node_type(node)) {
    case GSK_TEXTURE_NODE: return gsk_texture_node_get_texture(node);
    case GSK_CONTAINER_NODE:
      for (guint i = 0; i < gsk_container_node_get_n_children(node); ++i) {
        if (GdkTexture* texture = firstTexture(gsk_container_node_get_child(node, i))) return texture;
      }
      return nullptr;
    case GSK_TRANSFORM_NODE: return firstTexture(gsk_transform_node_get_child(node));
    case GSK_CLIP_NODE: return firstTexture(gsk_clip_node_get_child(node));
    case GSK_ROUNDED_CLIP_NODE: return firstTexture(gsk_rounded_clip_node_get_child(node));
    case GSK_OPACITY_NODE: return firstTexture(gsk_opacity_node_get_child(node));
    default: return nullptr;
  }
}

// The render nodes the widget draws.
GskRenderNode* drawnNodes(GtkWidget* widget) {
  GdkPaintable* paintable = gtk_widget_paintable_new(widget);
  GtkSnapshot* snapshot = gtk_snapshot_new();
  gdk_paintable_snapshot(paintable, snapshot, gtk_widget_get_width(widget), gtk_widget_get_height(widget));
  g_object_unref(paintable);
  return gtk_snapshot_free_to_node(snapshot);
}

// An opaque red picture of 80 × 80 pixels.
TextureRef redPicture80() {
  std::vector<guchar> red(80 * 80 * 4);
  for (std::size_t i = 0; i < red.size(); i += 4) red[i + 2] = red[i + 3] = 255;
  GBytes* bytes = g_bytes_new(red.data(), red.size());
  TextureRef texture = adoptTexture(gdk_memory_texture_new(80, 80, GDK_MEMORY_DEFAULT, bytes, 80 * 4));
  g_bytes_unref(bytes);
  return texture;
}

// A masking layer with rounded corners shows its picture (a bitmap or a
// file's) and a plain fill with the corners cut, anti-aliased, and draws
// them without a rounded clip.
TEST_F(KitLayersUi, RoundedMaskingLayersCutTheirPictureAndFillWithoutAClip) {
  // An opaque red picture of 80 × 80 pixels, drawn at 40 × 40 points.
  TextureRef texture = redPicture80();
  const auto file = wendaro::testing::testHome() / "rounded-red.png";
  ASSERT_TRUE(gdk_texture_save_to_png(texture.get(), file.c_str()));

  struct Case {
    const char* what;
    std::shared_ptr<NSImage> image;
    std::shared_ptr<NSColor> fill;
  };
  const Case cases[] = {
      {"bitmap", NSImage::withTexture(texture, {40, 40}), nullptr},
      {"file", NSImage::withContentsOfFile(file), nullptr},
      {"fill", nullptr, make<NSColor>(1, 0, 0, 1)},
  };
  std::vector<std::shared_ptr<NSView>> views;
  for (const auto& c : cases) {
    ASSERT_TRUE(c.image || c.fill) << c.what;
    auto view = place(make<NSView>(), NSMakeRect(10 + 60 * static_cast<double>(views.size()), 10, 40, 40));
    view->setWantsLayer(true);
    view->layer()->cornerRadius = 10;
    view->layer()->masksToBounds = true;
    view->layer()->contents = c.image;
    view->layer()->backgroundColor = c.fill;
    views.push_back(view);
  }
  show();
  for (std::size_t i = 0; i < views.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    auto pixels = render(*views[i]);
    ASSERT_EQ(pixels.width(), 40);
    // Inside and along the edges: the picture. The corners (the arc's
    // centre 10 points in) are cut, each alike.
    for (auto [x, y] : {std::pair{20, 20}, {20, 0}, {0, 20}, {39, 20}, {20, 39}, {3, 3}, {36, 36}}) {
      EXPECT_TRUE(layerPixelNear(pixels.at(x, y), 255, 0, 0, 8)) << x << "," << y << " " << pixelText(pixels.at(x, y));
    }
    for (auto [x, y] : {std::pair{0, 0}, {1, 1}, {39, 0}, {0, 39}, {39, 39}}) {
      EXPECT_EQ(pixels.at(x, y).alpha, 0) << x << "," << y << " " << pixelText(pixels.at(x, y));
    }
    // Where the arc crosses a pixel, it is partly covered.
    Pixel arc = pixels.at(2, 3);
    EXPECT_TRUE(arc.alpha > 20 && arc.alpha < 235) << pixelText(arc);
    GskRenderNode* node = drawnNodes(widgetOf(*views[i]));
    ASSERT_NE(node, nullptr);
    EXPECT_FALSE(hasRoundedClip(node));
    // A picture larger than the pixels it covers is cut at those: the
    // bitmap of 80 pixels shows in 40 on this display.
    if (cases[i].image) {
      GdkTexture* shown = firstTexture(node);
      EXPECT_TRUE(shown && gdk_texture_get_width(shown) == 40 && gdk_texture_get_height(shown) == 40);
    }
    gsk_render_node_unref(node);
  }
}

// A rounded picture whose layer changes size step by step (a window being
// resized) is cut anew at each size, and the copies of sizes left behind
// are let go: only the last few stay with the picture.
TEST_F(KitLayersUi, ARoundedPictureResizedStepByStepKeepsOnlyItsLastCopies) {
  TextureRef texture = redPicture80();
  auto view = place(make<NSView>(), NSMakeRect(10, 10, 40, 40));
  view->setWantsLayer(true);
  view->layer()->cornerRadius = 6;
  view->layer()->masksToBounds = true;
  view->layer()->contents = NSImage::withTexture(texture, {40, 40});
  show();

  // The copy drawn at a side (held here, so that no later copy can take
  // its place in memory).
  auto copyAt = [&](int side) -> TextureRef {
    view->setFrame(NSMakeRect(10, 10, side, side));
    if (!spinMainLoopUntil([&] { return gtk_widget_get_width(widgetOf(*view)) == side; })) return nullptr;
    GskRenderNode* node = drawnNodes(widgetOf(*view));
    if (!node) return nullptr;
    GdkTexture* copy = firstTexture(node);
    TextureRef held = copy ? adoptTexture(GDK_TEXTURE(g_object_ref(copy))) : nullptr;
    gsk_render_node_unref(node);
    return held;
  };
  const TextureRef first = copyAt(24);
  ASSERT_TRUE(first);
  EXPECT_EQ(gdk_texture_get_width(first.get()), 24);
  TextureRef last;
  for (int side = 25; side <= 40; ++side) {
    last = copyAt(side);
    ASSERT_TRUE(last) << side;
    EXPECT_EQ(gdk_texture_get_width(last.get()), side);
  }
  // The last size is still kept: drawing it again cuts nothing new. The
  // first one was let go: it is cut again.
  const TextureRef lastAgain = copyAt(40);
  EXPECT_EQ(lastAgain.get(), last.get());
  const TextureRef firstAgain = copyAt(24);
  ASSERT_TRUE(firstAgain);
  EXPECT_NE(firstAgain.get(), first.get());
  EXPECT_EQ(gdk_texture_get_width(firstAgain.get()), 24);
}

TEST_F(KitLayersUi, DrawRectRunsAgainOnlyWhenTheViewNeedsDisplayAndKeepsItsOrder) {
  auto view = place(make<CountingView>(), NSMakeRect(20, 20, 80, 40));
  auto child = make<NSView>(NSMakeRect(70, 30, 10, 10));
  view->addSubview(child);
  show();
  ASSERT_TRUE(spinMainLoopUntil([&] { return view->drawings > 0; }));

  // The fill beneath Cairo's line, the square filled after the line over it
  // (rows from the top: the line lies 18...22).
  auto expectDrawn = [&](int red, int green, int blue, const char* when) {
    auto p = render(*view);
    EXPECT_TRUE(layerPixelNear(p.at(60, 5), red, green, blue)) << when << " " << pixelText(p.at(60, 5));
    EXPECT_TRUE(layerPixelNear(p.at(60, 20), 0, 0, 255)) << when << " " << pixelText(p.at(60, 20));
    EXPECT_TRUE(layerPixelNear(p.at(10, 20), 0, 255, 0)) << when << " " << pixelText(p.at(10, 20));
  };
  expectDrawn(255, 0, 0, "shown");
  int drawn = view->drawings;

  // A subview drawn again, the view taken out for reuse and put back (as
  // a cached page is): the drawing is kept.
  child->setNeedsDisplay(true);
  paintFrame();
  view->removeFromSuperviewForReuse();
  paintFrame();
  content->addSubview(view);
  paintFrame();
  EXPECT_EQ(view->drawings, drawn);
  expectDrawn(255, 0, 0, "kept");

  // What the view says it needs, and a new size, draw it again.
  view->colour = make<NSColor>(1, 1, 0, 1);
  view->setNeedsDisplay(true);
  paintFrame();
  EXPECT_EQ(view->drawings, drawn + 1);
  expectDrawn(255, 255, 0, "needs display");
  view->setFrameSize({90, 40});
  paintFrame();
  EXPECT_EQ(view->drawings, drawn + 2);
  expectDrawn(255, 255, 0, "resized");
}

TEST_F(KitLayersUi, AViewShownAgainIsDrawnAgain) {
  auto view = place(make<CountingView>(), NSMakeRect(20, 20, 80, 40));
  show();
  ASSERT_TRUE(spinMainLoopUntil([&] { return view->drawings > 0; }));
  // GTK maps a widget shown again without drawing its parent again: the
  // window would keep showing the place without the view.
  auto expectShown = [&](int red, int green, int blue, const char* when) {
    auto p = render(*view);
    EXPECT_TRUE(layerPixelNear(p.at(60, 5), red, green, blue)) << when << " " << pixelText(p.at(60, 5));
  };

  // Hidden and shown with nothing changed in between: drawn as it was.
  view->setHidden(true);
  paintFrame();
  view->setHidden(false);
  paintFrame();
  expectShown(255, 0, 0, "shown again");

  // Told to draw anew while hidden: drawn anew once shown.
  int drawn = view->drawings;
  view->setHidden(true);
  paintFrame();
  view->colour = make<NSColor>(1, 1, 0, 1);
  view->setNeedsDisplay(true);
  view->setHidden(false);
  paintFrame();
  EXPECT_EQ(view->drawings, drawn + 1);
  expectShown(255, 255, 0, "shown after needing display");
}

TEST_F(KitLayersUi, AViewHiddenWhenItsWindowShowsGetsItsWidgetsWhenShown) {
  // Three overlapping views on a backdrop (which gives the content's
  // pixels its whole size); the middle one, hidden, holds another.
  place(make<CountingView>(), NSMakeRect(0, 0, 400, 240))->colour = make<NSColor>(1, 1, 1, 1);
  auto below = place(make<CountingView>(), NSMakeRect(20, 20, 120, 60));
  auto middle = make<CountingView>();
  middle->colour = make<NSColor>(1, 1, 0, 1);
  middle->setHidden(true);
  place(middle, NSMakeRect(60, 20, 120, 60));
  auto inner = make<SolidView>(NSMakeRect(10, 35, 20, 20));
  middle->addSubview(inner);
  auto above = place(make<CountingView>(), NSMakeRect(140, 20, 120, 60));
  above->colour = make<NSColor>(0, 1, 1, 1);
  // A button hidden from the start, and its twin shown from the start.
  auto hiddenButton = place(make<NSButton>(), NSMakeRect(20, 120, 120, 34));
  hiddenButton->setTitle("Shown later");
  hiddenButton->setHidden(true);
  auto twin = place(make<NSButton>(), NSMakeRect(200, 120, 120, 34));
  twin->setTitle("Shown later");
  show();
  EXPECT_EQ(middle->peer(), nullptr);
  EXPECT_EQ(inner->peer(), nullptr);
  EXPECT_EQ(hiddenButton->peer(), nullptr);

  middle->setHidden(false);
  hiddenButton->setHidden(false);
  ASSERT_NE(middle->peer(), nullptr);
  ASSERT_NE(inner->peer(), nullptr);
  ASSERT_NE(hiddenButton->peer(), nullptr);
  EXPECT_EQ(gtk_widget_get_parent(widgetOf(*inner)), widgetOf(*middle));
  // Among the widgets in the subviews' order: over the view below, under
  // the one above.
  EXPECT_EQ(gtk_widget_get_prev_sibling(widgetOf(*middle)), widgetOf(*below));
  EXPECT_EQ(gtk_widget_get_next_sibling(widgetOf(*middle)), widgetOf(*above));
  // Measured by GTK, as its twin.
  EXPECT_EQ(hiddenButton->intrinsicContentSize(), twin->intrinsicContentSize());
  ASSERT_TRUE(spinMainLoopUntil([&] { return middle->drawings > 0; }));
  paintFrame();
  ASSERT_TRUE(spinMainLoopUntil([&] { return wendaro::testing::misplacedPeers(*content, 1).empty(); }))
      << wendaro::testing::misplacedPeers(*content, 1);
  // Top-down, 5 points below the views' top edge.
  auto p = render(*content);
  EXPECT_TRUE(layerPixelNear(p.at(100, 165), 255, 255, 0)) << "shown view over the one below " << pixelText(p.at(100, 165));
  EXPECT_TRUE(layerPixelNear(p.at(160, 165), 0, 255, 255)) << "view above over the shown one " << pixelText(p.at(160, 165));
}

TEST_F(KitLayersUi, StatusViewFillAndBorderFollowTheAppearance) {
  auto status = place(make<basalt::OvToolbarStatusView>(), NSMakeRect(20, 100, 320, 25));
  status->setAppearance(NSAppearance::named(NSAppearanceNameAqua));
  show();
  // Light: a gradient from the text background along the bottom edge to
  // grey 0.929 along the top, in a light grey half-point border.
  auto light = render(*status);
  EXPECT_TRUE(layerPixelNear(light.at(160, 23), 255, 255, 255, 3)) << "bottom " << pixelText(light.at(160, 23));
  EXPECT_TRUE(layerPixelNear(light.at(160, 1), 237, 237, 237, 3)) << "top " << pixelText(light.at(160, 1));
  Pixel lightEdge = light.at(160, 0);
  EXPECT_TRUE(lightEdge.red < 225 && lightEdge.red > 190 && lightEdge.red == lightEdge.blue) << pixelText(lightEdge);

  // Dark: a flat 0x5F6366 fill in a 0x787A7B border.
  status->setAppearance(NSAppearance::named(NSAppearanceNameDarkAqua));
  auto dark = render(*status);
  for (int y : {1, 12, 23}) {
    EXPECT_TRUE(layerPixelNear(dark.at(160, y), 0x5F, 0x63, 0x66, 2)) << "row " << y << " " << pixelText(dark.at(160, y));
  }
  // The hairline is half a pixel: the edge row shows its colour at half
  // strength.
  Pixel darkEdge = dark.at(160, 0);
  ASSERT_GT(darkEdge.alpha, 0) << pixelText(darkEdge);
  auto plain = [&](int premultiplied) { return premultiplied * 255 / darkEdge.alpha; };
  EXPECT_TRUE(std::abs(plain(darkEdge.red) - 0x78) <= 3 && std::abs(plain(darkEdge.green) - 0x7A) <= 3 &&
              std::abs(plain(darkEdge.blue) - 0x7B) <= 3)
      << pixelText(darkEdge);
}

// A layer's colour with a dark form (a drop area's text background) is
// drawn in the appearance of its view, set on the view or above it.
TEST_F(KitLayersUi, LayerColoursTakeTheViewsAppearance) {
  auto backed = place(make<NSView>(), NSMakeRect(20, 20, 120, 60));
  backed->setWantsLayer(true);
  backed->layer()->backgroundColor = NSColor::textBackgroundColor();
  content->setAppearance(NSAppearance::named(NSAppearanceNameAqua));
  show();
  auto light = render(*backed);
  EXPECT_TRUE(layerPixelNear(light.at(60, 30), 255, 255, 255, 2)) << pixelText(light.at(60, 30));

  content->setAppearance(NSAppearance::named(NSAppearanceNameDarkAqua));
  backed->setNeedsDisplay(true);
  auto dark = render(*backed);
  EXPECT_TRUE(layerPixelNear(dark.at(60, 30), 30, 30, 30, 2)) << pixelText(dark.at(60, 30));
}

TEST_F(KitLayersUi, RotatingImageTurnsOnTheFrameClockUntilStopped) {
  auto group = wendaro::testing::makeLayersGroup();
  group->setFrameOrigin({40, 60});
  content->addSubview(group);
  show();
  auto spinner = std::dynamic_pointer_cast<basalt::UXLayerBackedImageView>(group->subviewWithIdentifier("rotating-image"));
  ASSERT_TRUE(spinner);
  GdkFrameClock* clock = gtk_widget_get_frame_clock(gtkWindow());
  int painted = 0;
  gulong handler = g_signal_connect(clock, "after-paint",
                                    G_CALLBACK(+[](GdkFrameClock*, gpointer count) { ++*static_cast<int*>(count); }), &painted);
  auto framesIn = [&](int ms) {
    painted = 0;
    spinMainLoopFor(std::chrono::milliseconds(ms));
    return painted;
  };

  // Painting goes on by itself while the image turns, and what it shows moves.
  auto before = render(*spinner);
  painted = 0;
  EXPECT_TRUE(spinMainLoopUntil([&] { return painted >= 3; }));
  auto after = render(*spinner);
  int changed = 0;
  for (int y = 0; y < before.height(); ++y) {
    for (int x = 0; x < before.width(); ++x) changed += before.at(x, y).red != after.at(x, y).red;
  }
  EXPECT_GT(changed, 20);
  wendaro::testing::saveScreenshot(gtkWindow(), std::filesystem::path(WENDARO_ARTIFACTS_DIR) / "kit-layers.png");

  basalt::OvViewAnimations{spinner}.stopRotation();
  framesIn(100);
  EXPECT_LE(framesIn(300), 1) << "the frame clock rests once the rotation stopped";
  g_signal_handler_disconnect(clock, handler);
}

}  // namespace
