// Drawing through the graphics context: its state stack, paths filled and
// stroked by their winding rule and width, compositing, and pictures that
// stay upright in flipped and unflipped drawings.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Platform/AppKit/Graphics/CGContext.h"
#include "Platform/AppKit/Graphics/NSBezierPath.h"
#include "Platform/AppKit/NSColor.h"
#include "Platform/AppKit/NSGraphicsContext.h"
#include "Platform/AppKit/NSImage.h"
#include "tests/support/PixelTestSupport.h"

using namespace appkit;
using wendaro::testing::TexturePixels;

namespace {

// Draws into a new image of the size (bottom-up, like AppKit) and answers
// its pixels.
template <class Draw>
TexturePixels drawnPixels(NSSize size, Draw draw) {
  // Locking focus makes the image's own context the current one, so the callback can use the
  // static drawing calls without being handed a context. The texture is read only after focus is
  // unlocked.
  auto image = make<NSImage>(size);
  image->lockFocus();
  draw();
  image->unlockFocus();
  return TexturePixels(image->texture().get());
}

// Pixels with an alpha from 1 to 200 are neither painted nor blank, so a half-covered edge fails
// both checks instead of passing one by chance.
bool painted(const wendaro::testing::Pixel& p) { return p.alpha > 200; }
bool blank(const wendaro::testing::Pixel& p) { return p.alpha == 0; }

TEST(GraphicsState, SaveAndRestoreBringBackColoursWidthAndOperation) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
  cairo_t* cr = cairo_create(surface);
  auto context = make<NSGraphicsContext>(cr, false);
  NSGraphicsContext::setCurrentContext(context);

  EXPECT_EQ(context->fillColor(), (RGBAColor{0, 0, 0, 1}));
  EXPECT_EQ(NSBezierPath::defaultLineWidth(), 1);
  EXPECT_EQ(NSBezierPath().lineWidth(), 1);

  // set() changes the fill and the stroke colour together, which is why both are expected to be
  // red after the restore.
  NSColor(1, 0, 0, 1).set();
  // The default line width belongs to the graphics state although its setter is static: it goes to
  // the current context, and context->lineWidth() reads it back.
  NSBezierPath::setDefaultLineWidth(3);
  context->setCompositingOperation(NSCompositingOperation::copy);
  // Saved here are red for both colours, width 3 and the copy operation. Each of them is then
  // overwritten, so a value missed by the restore would show up below.
  NSGraphicsContext::saveGraphicsState();
  NSColor(0, 0, 1, 0.5).setFill();
  NSColor(0, 1, 0, 1).setStroke();
  NSBezierPath::setDefaultLineWidth(7);
  context->setCompositingOperation(NSCompositingOperation::sourceAtop);
  EXPECT_EQ(context->fillColor(), (RGBAColor{0, 0, 1, 0.5}));
  EXPECT_EQ(context->strokeColor(), (RGBAColor{0, 1, 0, 1}));
  // A new path takes its width from the current state, now 7, and not from a fixed 1.
  EXPECT_EQ(NSBezierPath().lineWidth(), 7);
  NSGraphicsContext::restoreGraphicsState();

  EXPECT_EQ(context->fillColor(), (RGBAColor{1, 0, 0, 1}));
  EXPECT_EQ(context->strokeColor(), (RGBAColor{1, 0, 0, 1}));
  EXPECT_EQ(context->lineWidth(), 3);
  EXPECT_EQ(context->compositingOperation(), NSCompositingOperation::copy);
  // One restore too many changes nothing and leaves Cairo usable.
  NSGraphicsContext::restoreGraphicsState();
  EXPECT_EQ(context->lineWidth(), 3);
  EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);

  // The context is unset before cr is destroyed, so the static calls that follow cannot draw
  // through it.
  NSGraphicsContext::setCurrentContext(nullptr);
  // Without a context nothing happens.
  NSGraphicsContext::saveGraphicsState();
  NSGraphicsContext::restoreGraphicsState();
  NSColor(1, 1, 1, 1).set();
  NSBezierPath::bezierPathWithRect(NSMakeRect(0, 0, 2, 2))->fill();
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

TEST(GraphicsState, PlainRectangleFillsAreKeptUntilSomethingElseIsDrawn) {
  using Fill = NSGraphicsContext::SolidFill;
  const RGBAColor red{1, 0, 0, 1};
  // The expected fills are in device pixels from the top left; cairoPainted says whether anything
  // should have reached the surface itself.
  struct Case {
    const char* name;
    std::function<void(NSGraphicsContext&)> draw;
    std::vector<Fill> kept;
    bool cairoPainted;
  };
  const Case cases[] = {
      {"rectangles, in device space (top-down)",
       [](NSGraphicsContext&) {
         // The surface is 20 high and user space runs upwards, so a rectangle at y 0 with height 5
         // starts at device row 20 - 5 - 0 = 15. The next one, at y 5, starts at 20 - 5 - 5 = 10.
         NSBezierPath::fillRect(NSMakeRect(0, 0, 10, 5));
         NSColor(0, 0, 1, 0.5).setFill();
         NSBezierPath::fillRect(NSMakeRect(10, 5, 5, 5));
         NSBezierPath::fillRect(NSMakeRect(30, 0, 0, 5));  // nothing to fill
       },
       {{0, 15, 10, 5, red}, {10, 10, 5, 5, {0, 0, 1, 0.5}}},
       false},
      {"an oval drawn first",
       [](NSGraphicsContext&) {
         // Once the oval is painted, the later rectangle must go to Cairo too; kept apart from the
         // surface, it would lose its place in the drawing order.
         NSBezierPath::bezierPathWithOvalInRect(NSMakeRect(0, 0, 10, 10))->fill();
         NSBezierPath::fillRect(NSMakeRect(20, 0, 10, 5));
       },
       {},
       true},
      {"a fill kept, then a stroke",
       [](NSGraphicsContext&) {
         // Only the fill before the stroke is kept. The rectangle after it is painted by Cairo, so
         // one kept fill and a painted surface occur together.
         NSBezierPath::fillRect(NSMakeRect(0, 0, 10, 5));
         NSBezierPath::strokeRect(NSMakeRect(20, 5, 10, 10));
         NSBezierPath::fillRect(NSMakeRect(20, 0, 10, 5));
       },
       {{0, 15, 10, 5, red}},
       true},
      {"a moved space", [](NSGraphicsContext& c) {
         // A translation alone is enough to stop the keeping, even though the rectangle would
         // still be aligned to the pixels.
         CGContextTranslateCTM(c, 5, 0);
         NSBezierPath::fillRect(NSMakeRect(0, 0, 10, 5));
       }, {}, true},
      {"half alpha", [](NSGraphicsContext& c) {
         // The global alpha is not folded into a kept colour; such a fill goes to Cairo, as do
         // those with another operation or a shadow in the next cases.
         CGContextSetAlpha(c, 0.5);
         NSBezierPath::fillRect(NSMakeRect(0, 0, 10, 5));
       }, {}, true},
      {"another operation", [](NSGraphicsContext& c) {
         c.setCompositingOperation(NSCompositingOperation::copy);
         NSBezierPath::fillRect(NSMakeRect(0, 0, 10, 5));
       }, {}, true},
      {"a shadow", [](NSGraphicsContext& c) {
         NSColor shadow(0, 0, 0, 1);
         // The shadow colour is passed by address from a local, which lives until the fill below
         // is done.
         CGContextSetShadowWithColor(c, {2, -2}, 1, &shadow);
         NSBezierPath::fillRect(NSMakeRect(0, 0, 10, 5));
       }, {}, true},
  };
  for (const auto& c : cases) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 20);
    cairo_t* cr = cairo_create(surface);
    // Moving down by 20 and mirroring y puts the origin at the bottom left, which matches the
    // context being created as unflipped.
    cairo_translate(cr, 0, 20);
    cairo_scale(cr, 1, -1);
    auto context = make<NSGraphicsContext>(cr, false);
    // Keeping has to be switched on before the first drawing call; a context that was not asked
    // paints its rectangles at once.
    context->keepSolidFills();
    NSGraphicsContext::setCurrentContext(context);
    // setFill acts on the current context, so it must come after setCurrentContext.
    NSColor(1, 0, 0, 1).setFill();
    c.draw(*context);
    NSGraphicsContext::setCurrentContext(nullptr);
    cairo_destroy(cr);
    // Cairo requires a flush before the surface's bytes are read directly.
    cairo_surface_flush(surface);

    const auto& kept = context->keptSolidFills();
    // This one is an assertion that ends the test, because the loop below indexes the expected
    // fills by the size of the kept ones.
    ASSERT_EQ(kept.size(), c.kept.size()) << c.name;
    for (std::size_t i = 0; i < kept.size(); ++i) {
      EXPECT_EQ((NSRect{{kept[i].x, kept[i].y}, {kept[i].width, kept[i].height}}),
                (NSRect{{c.kept[i].x, c.kept[i].y}, {c.kept[i].width, c.kept[i].height}}))
          << c.name << " " << i;
      EXPECT_EQ(kept[i].color, c.kept[i].color) << c.name << " " << i;
    }
    bool cairoPainted = false;
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // A new image surface is all zeros, so any non-zero byte in its 20 rows means that Cairo
    // painted something.
    for (int i = 0; i < cairo_image_surface_get_stride(surface) * 20; ++i) cairoPainted = cairoPainted || data[i];
    EXPECT_EQ(cairoPainted, c.cairoPainted) << c.name;
    // The context may claim that its kept fills are the whole drawing only if nothing went to
    // Cairo. In the stroke case one fill is kept, yet the answer must be false.
    EXPECT_EQ(context->keptAllDrawn(), !c.cairoPainted) << c.name;
    cairo_surface_destroy(surface);
  }

  // A context that was not asked keeps nothing.
  auto pixels = drawnPixels({10, 10}, [] { NSBezierPath::fillRect(NSMakeRect(0, 0, 10, 4)); });
  EXPECT_TRUE(painted(pixels.atFromBottom(5, 1)));
}

TEST(BezierPath, FillsBottomUpByItsShapeAndWindingRule) {
  // A rectangle in the lower half of an unflipped drawing lands in the
  // lower rows of the picture.
  auto lower = drawnPixels({10, 10}, [] { NSBezierPath::fillRect(NSMakeRect(0, 0, 10, 4)); });
  EXPECT_TRUE(painted(lower.atFromBottom(5, 1)));
  EXPECT_TRUE(blank(lower.atFromBottom(5, 8)));

  auto oval = drawnPixels({20, 20}, [] { NSBezierPath::bezierPathWithOvalInRect(NSMakeRect(0, 0, 20, 20))->fill(); });
  EXPECT_TRUE(painted(oval.atFromBottom(10, 10)));
  EXPECT_TRUE(painted(oval.atFromBottom(10, 1)));
  // The corner pixels lie wholly outside the circle of radius 10, so not even antialiasing may
  // leave a trace there.
  EXPECT_TRUE(blank(oval.atFromBottom(0, 0)));
  EXPECT_TRUE(blank(oval.atFromBottom(19, 19)));

  // Radii beyond half the rectangle are taken as half of it: a circle, not
  // a broken outline.
  auto rounded = drawnPixels({20, 20}, [] {
    NSBezierPath::bezierPathWithRoundedRect(NSMakeRect(0, 0, 20, 20), 50, 50)->fill();
  });
  EXPECT_TRUE(painted(rounded.atFromBottom(10, 10)));
  // With both radii cut from 50 to 10 the outline is the circle about (10, 10), and this pixel is
  // more than 11 away from that centre.
  EXPECT_TRUE(blank(rounded.atFromBottom(1, 1)));

  // Two nested squares drawn the same way round: non-zero fills the hole,
  // even-odd leaves it.
  for (auto [rule, holeFilled] : {std::pair{NSWindingRule::nonZero, true}, std::pair{NSWindingRule::evenOdd, false}}) {
    auto pixels = drawnPixels({20, 20}, [rule, holeFilled] {
      auto path = NSBezierPath::bezierPathWithRect(NSMakeRect(0, 0, 20, 20));
      path->appendBezierPathWithRect(NSMakeRect(5, 5, 10, 10));
      path->setWindingRule(rule);
      // The hit test must follow the same winding rule as the fill. The centre lies inside both
      // squares, so its winding count is 2: not zero, but even. The point (2, 2) counts 1 and is
      // inside by either rule.
      EXPECT_EQ(path->containsPoint({10, 10}), holeFilled);
      EXPECT_TRUE(path->containsPoint({2, 2}));
      path->fill();
    });
    EXPECT_EQ(painted(pixels.atFromBottom(10, 10)), holeFilled) << static_cast<int>(rule);
    EXPECT_TRUE(painted(pixels.atFromBottom(2, 2)));
  }
}

TEST(BezierPath, StrokesWithTheLineWidthInTheStrokeColour) {
  // A line on a pixel row's middle with the default width covers that row
  // only; a width of 3 covers three rows.
  for (auto [width, rows] : {std::pair{1.0, 1}, std::pair{3.0, 3}}) {
    auto pixels = drawnPixels({10, 10}, [width] {
      // Different stroke and fill colours reveal a stroke that picks up the wrong one.
      NSColor(0, 0, 1, 1).setStroke();
      NSColor(1, 0, 0, 1).setFill();
      NSBezierPath path;
      path.setLineWidth(width);
      // Row 4 spans y 4 to 5. Around 4.5 a width of 1 covers exactly that row and a width of 3
      // covers y 3 to 6, so edges fall on pixel borders and the other rows stay entirely blank.
      path.moveToPoint({0, 4.5});
      path.lineToPoint({10, 4.5});
      path.stroke();
    });
    int covered = 0;
    for (int y = 0; y < 10; ++y) {
      auto p = pixels.atFromBottom(5, y);
      if (painted(p)) {
        ++covered;
        EXPECT_EQ(p.blue, 255);
        EXPECT_EQ(p.red, 0);
      } else {
        EXPECT_TRUE(blank(p)) << y;
      }
    }
    EXPECT_EQ(covered, rows) << width;
  }
}

TEST(BezierPath, SourceAtopPaintsOnlyWhatIsThere) {
  auto pixels = drawnPixels({10, 10}, [] {
    NSColor(1, 0, 0, 1).setFill();
    NSBezierPath::fillRect(NSMakeRect(0, 0, 5, 10));
    NSColor(0, 1, 0, 1).setFill();
    // Source-atop keeps the alpha already there: the opaque left half turns from red to green,
    // while the empty right half stays empty although the rectangle spans it.
    NSRectFillUsingOperation(NSMakeRect(0, 0, 10, 10), NSCompositingOperation::sourceAtop);
  });
  auto left = pixels.atFromBottom(2, 5);
  EXPECT_EQ(left.green, 255);
  EXPECT_EQ(left.red, 0);
  EXPECT_TRUE(blank(pixels.atFromBottom(7, 5)));
}

// A 2 × 2 picture, red on top and blue below, drawn at 10 × 10 keeps red on
// top whether the drawing is flipped or not.
TEST(ImageDrawing, PicturesComeOutUprightInEitherOrientation) {
  // Four RGBA pixels, top row first: two red, then two blue. Each row takes 2 × 4 = 8 bytes, the
  // stride handed to the texture.
  std::uint8_t rgba[] = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
  GBytes* bytes = g_bytes_new(rgba, sizeof rgba);
  auto picture = NSImage::withTexture(adoptTexture(gdk_memory_texture_new(2, 2, GDK_MEMORY_R8G8B8A8, bytes, 8)), {2, 2});
  // The texture holds its own reference to the bytes, so this one can be given up.
  g_bytes_unref(bytes);

  auto unflipped = drawnPixels({10, 10}, [&] { picture->drawInRect(NSMakeRect(0, 0, 10, 10)); });
  // at() counts rows from the top, unlike atFromBottom(). Rows 1 and 8 keep clear of the middle,
  // where enlarging the picture may blend red and blue.
  EXPECT_GT(unflipped.at(5, 1).red, 200);
  EXPECT_GT(unflipped.at(5, 8).blue, 200);

  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 10, 10);
  cairo_t* cr = cairo_create(surface);
  // No transform is set on cr here: a flipped context matches Cairo's own space, in which y grows
  // downwards.
  NSGraphicsContext::setCurrentContext(make<NSGraphicsContext>(cr, true));
  picture->drawInRect(NSMakeRect(0, 0, 10, 10));
  NSGraphicsContext::setCurrentContext(nullptr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  const std::uint8_t* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  // ARGB32 pixels are native 32-bit words, so red is byte 2 and blue byte 0 on a little-endian
  // machine.
  EXPECT_GT(data[1 * stride + 5 * 4 + 2], 200);  // top row: red (BGRA)
  EXPECT_GT(data[8 * stride + 5 * 4 + 0], 200);  // bottom row: blue
  cairo_surface_destroy(surface);
}

TEST(ImageDrawing, LockFocusDrawsOverTheImageAndGivesTheContextBack) {
  // The outer context has no cairo_t. It is there only to be recognised again after unlockFocus,
  // and nothing is drawn while it is current.
  auto outer = make<NSGraphicsContext>(nullptr, true);
  NSGraphicsContext::setCurrentContext(outer);
  auto red = make<NSImage>(NSSize{4, 4});
  red->lockFocus();
  NSColor(1, 0, 0, 1).setFill();
  NSBezierPath::fillRect(NSMakeRect(0, 0, 4, 4));
  red->unlockFocus();
  EXPECT_EQ(NSGraphicsContext::currentContext(), outer);
  // A second drawing starts from the image's pixels.
  red->lockFocus();
  NSColor(0, 0, 1, 1).setFill();
  // Only the lower two rows turn blue. Row 3 can still be red afterwards only if the second
  // drawing began with the picture left by the first.
  NSBezierPath::fillRect(NSMakeRect(0, 0, 4, 2));
  red->unlockFocus();
  NSGraphicsContext::setCurrentContext(nullptr);
  TexturePixels pixels(red->texture().get());
  EXPECT_EQ(pixels.atFromBottom(1, 3).red, 255);
  EXPECT_EQ(pixels.atFromBottom(1, 0).blue, 255);
}

}  // namespace
