// The icon kit: the resizing rule, the frame around every drawing (state
// left as found, nothing drawn for a degenerate rectangle), the geometry the
// drawings must keep, the several-path paints, the bubbles with their inner
// shadow, the images and the catalogue.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <string>

#include "Platform/AppKit/Graphics/CGContext.h"
#include "Platform/AppKit/Graphics/NSBezierPath.h"
#include "Platform/AppKit/Graphics/NSShadow.h"
#include "ToveCore/Icons/IconArtwork.h"
#include "ToveCore/Icons/IconCatalogue.h"
#include "ToveCore/Icons/IconKitDrawing.h"
#include "tests/support/CairoCanvas.h"

using namespace appkit;
using tove::IconMonstrStyleKit;
using Kit = tove::IconMonstrStyleKit;
using Behavior = IconMonstrStyleKit::ResizingBehavior;
using wendaro::testing::CairoCanvas;

namespace {

// Callers pass `*black()`. The temporary shared pointer lives until the end of the full
// expression, so the colour outlives the drawing call that takes it by reference.
std::shared_ptr<NSColor> black() { return NSColor::withRed(0, 0, 0, 1); }

// The tolerance absorbs rounding in results such as 10.0 / 3, which need not come out bit for bit
// the same by another order of operations.
void expectRect(NSRect actual, NSRect expected) {
  EXPECT_NEAR(actual.minX(), expected.minX(), 1e-9);
  EXPECT_NEAR(actual.minY(), expected.minY(), 1e-9);
  EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
  EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

// The expected values follow from one scale and centring. Fitting 24 × 24 into 48 × 32 takes the
// smaller ratio, 32 / 24, giving 32 × 32 and x = 10 + (48 − 32) / 2 = 18. Filling takes the
// larger, 2, giving 48 × 48 and y = 20 + (32 − 48) / 2 = 12. The negative width stands for x −38
// to 10, so its fitted square starts at −38 + 8 = −30.
TEST(IconKitResizing, ApplyFitsFillsStretchesAndCentres) {
  const NSRect canvas = NSMakeRect(0, 0, 24, 24);
  struct Case {
    Behavior behavior;
    // Each row carries its own canvas because the last one is not square: 20 × 24 into 40 × 40
    // scales by 40 / 24, so the width is 100 / 3 and the left margin (40 − 100 / 3) / 2 = 10 / 3.
    NSRect canvas, target, expected;
  } cases[] = {
      {Behavior::fitProportionally, canvas, NSMakeRect(10, 20, 48, 32), NSMakeRect(18, 20, 32, 32)},
      {Behavior::fillProportionally, canvas, NSMakeRect(10, 20, 48, 32), NSMakeRect(10, 12, 48, 48)},
      {Behavior::stretchToTarget, canvas, NSMakeRect(10, 20, 48, 32), NSMakeRect(10, 20, 48, 32)},
      {Behavior::centerUnscaled, canvas, NSMakeRect(10, 20, 48, 32), NSMakeRect(22, 24, 24, 24)},
      // The canvas itself and the zero rectangle give the canvas.
      {Behavior::fillProportionally, canvas, canvas, canvas},
      {Behavior::stretchToTarget, canvas, NSMakeRect(0, 0, 0, 0), canvas},
      // A zero size away from the origin is not the zero rectangle.
      {Behavior::fitProportionally, canvas, NSMakeRect(5, 5, 0, 0), NSMakeRect(5, 5, 0, 0)},
      // A negative width acts as its standardized form.
      {Behavior::fitProportionally, canvas, NSMakeRect(10, 10, -48, 32), NSMakeRect(-30, 10, 32, 32)},
      {Behavior::fitProportionally, NSMakeRect(0, 0, 20, 24), NSMakeRect(0, 0, 40, 40), NSMakeRect(10.0 / 3, 0, 100.0 / 3, 40)},
  };
  for (const auto& c : cases) {
    // Several rows share a behaviour, so the raw value in the trace narrows a failure down to a
    // behaviour, not to a single row.
    SCOPED_TRACE(c.behavior.rawValue());
    expectRect(c.behavior.apply(c.canvas, c.target), c.expected);
  }
  // Raw values 0 to 3 must survive the round trip; the values on either side, −1 and 4, must give
  // an empty result.
  for (std::int64_t raw : {0, 1, 2, 3}) EXPECT_EQ(Behavior::withRawValue(raw)->rawValue(), raw);
  EXPECT_FALSE(Behavior::withRawValue(-1));
  EXPECT_FALSE(Behavior::withRawValue(4));
}

// The 48-pixel frame doubles the 24-unit canvas, so a pixel coordinate is twice the canvas
// coordinate. The two left corners are checked with "greater than 0" because antialiasing may
// leave their pixels partly covered.
TEST(IconKitFrame, ArrowCornersLandOnTheScaledCanvas) {
  CairoCanvas canvas(48, 48);
  Kit::drawImArrow37(NSMakeRect(0, 0, 48, 48), Behavior::fitProportionally, *black());
  // Corners at (42, 24), (6, 0) and (6, 48): painted just inside, empty just outside.
  EXPECT_EQ(canvas.alphaAt(36, 24), 255);
  EXPECT_EQ(canvas.alphaAt(43, 24), 0);
  EXPECT_GT(canvas.alphaAt(6, 1), 0);
  EXPECT_EQ(canvas.alphaAt(5, 1), 0);
  EXPECT_GT(canvas.alphaAt(6, 46), 0);
  EXPECT_EQ(canvas.alphaAt(5, 46), 0);
}

// Cairo's error status is sticky: a scale by zero or NaN puts the context into an error state, and
// every later drawing call on it is ignored. One degenerate frame could therefore blank all icons
// after it, which is why the status and a following icon are both checked.
TEST(IconKitFrame, DegenerateRectanglesDrawNothingAndLeaveCairoWorking) {
  CairoCanvas canvas(48, 48);
  // A zero size away from the origin, a NaN and an infinity are each given to a plain icon, a
  // drawing with text and a bubble with effects.
  for (NSRect frame : {NSMakeRect(5, 5, 0, 0), NSMakeRect(0, 0, NAN, 24), NSMakeRect(0, 0, INFINITY, 24)}) {
    Kit::drawImPlus2(frame, Behavior::fitProportionally, *black());
    Kit::drawSMRectBadge(frame, Behavior::stretchToTarget, *black(), *black(), "1");
    Kit::drawPavlinBubbleGray(frame, Behavior::fitProportionally, 18);
  }
  EXPECT_EQ(canvas.paintedCount(), 0);
  EXPECT_EQ(cairo_status(canvas.cairo()), CAIRO_STATUS_SUCCESS);
  // The next icon shows; the zero rectangle draws at the native size.
  Kit::drawImPlus2(NSMakeRect(0, 0, 0, 0), Behavior::fitProportionally, *black());
  // At native size the icon covers only the lower left 24 × 24 pixels of the 48 × 48 canvas: its
  // centre is painted, and y 30 lies above it.
  EXPECT_EQ(canvas.alphaAt(12, 12), 255);
  EXPECT_EQ(canvas.alphaAt(12, 30), 0);
  EXPECT_EQ(cairo_status(canvas.cairo()), CAIRO_STATUS_SUCCESS);
  // Without a context nothing happens at all.
  NSGraphicsContext::setCurrentContext(nullptr);
  // These calls come last because no context is current from here on. Reaching the end without a
  // crash is the whole check.
  Kit::drawImPlus2(NSMakeRect(0, 0, 24, 24), Behavior::fitProportionally, *black());
  // This drawing takes no frame, so it is exercised separately from the framed ones.
  Kit::drawImEmail12(*black());
}

// Everything of the graphics state a drawing could leave changed.
struct StateSnapshot {
  RGBAColor fill, stroke;
  cairo_matrix_t matrix;
  double clip[4];
  // Empty when no shadow is set, which must stay distinguishable from a shadow with a blur radius
  // of 0.
  std::optional<NSGraphicsContext::Shadow> shadow;
  CGFloat alpha;
  NSCompositingOperation operation;
  CGFloat lineWidth;

  // Colours, shadow, alpha, operation and line width come from the wrapper's own getters, while
  // the matrix and clip are asked of cairo itself. A drawing that restored only one of the two
  // layers would thus be caught.
  explicit StateSnapshot(const NSGraphicsContext& c)
      : fill(c.fillColor()), stroke(c.strokeColor()), shadow(c.shadow()), alpha(c.alpha()),
        operation(c.compositingOperation()), lineWidth(c.lineWidth()) {
    cairo_get_matrix(c.cgContext(), &matrix);
    // Cairo reports the clip's bounding box in user coordinates, so the four numbers depend on the
    // current matrix as well as on the clip. They say nothing of the clip's shape within the box.
    cairo_clip_extents(c.cgContext(), &clip[0], &clip[1], &clip[2], &clip[3]);
  }
  // Comparisons are exact, with no tolerance: undoing a change by arithmetic, such as translating
  // back, could leave rounding errors that fail here, whereas a save and restore brings back the
  // same values.
  void expectEqual(const StateSnapshot& o) const {
    EXPECT_EQ(fill, o.fill);
    EXPECT_EQ(stroke, o.stroke);
    // `cairo_matrix_t` is a C struct without an equality operator, so its six members are compared
    // as tuples.
    EXPECT_EQ(std::tie(matrix.xx, matrix.yx, matrix.xy, matrix.yy, matrix.x0, matrix.y0),
              std::tie(o.matrix.xx, o.matrix.yx, o.matrix.xy, o.matrix.yy, o.matrix.x0, o.matrix.y0));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(clip[i], o.clip[i]);
    EXPECT_EQ(shadow.has_value(), o.shadow.has_value());
    // The guard keeps a mismatch in presence, already reported above, from dereferencing an empty
    // optional. Of the shadow's own values only the blur radius is compared.
    if (shadow && o.shadow) {
      EXPECT_EQ(shadow->blurRadius, o.shadow->blurRadius);
    }
    EXPECT_EQ(alpha, o.alpha);
    EXPECT_EQ(operation, o.operation);
    EXPECT_EQ(lineWidth, o.lineWidth);
  }
};

// Each state value is first moved away from its usual default, so a drawing that resets the state
// to defaults fails just as one that leaks its own settings does.
TEST(IconKitFrame, EveryDrawingButTheEmailLeavesTheStateAsItFoundIt) {
  CairoCanvas canvas(64, 64);
  auto& context = canvas.context();
  NSColor(0.2, 0.4, 0.6, 1).setFill();
  NSColor(0.1, 0.9, 0.1, 0.5).setStroke();
  CGContextTranslateCTM(context, 3, 4);
  CGContextClipToRect(context, NSMakeRect(0, 0, 50, 40));
  auto shadow = make<NSShadow>();
  shadow->setShadowBlurRadius(2);
  shadow->set();
  CGContextSetAlpha(context, 0.75);
  CGContextSetBlendMode(context, CGBlendMode::multiply);
  // One set of arguments serves the whole catalogue; the text is there for the entries that draw
  // some.
  tove::IconKitArguments arguments;
  arguments.text = "7";
  for (const auto& entry : tove::iconCatalogue()) {
    if (!entry.framed) continue;
    SCOPED_TRACE(entry.name);
    // The snapshot is taken afresh for each entry, so a drawing that leaks state is reported under
    // its own name and does not make the following entries fail for the same leak.
    StateSnapshot before(context);
    entry.draw(NSMakeRect(0, 0, 30, 30), Behavior::fitProportionally, arguments);
    StateSnapshot(context).expectEqual(before);
    // An error status stays with the context, so after a first failure here the later entries fail
    // too; the first name traced is the one to look at.
    EXPECT_EQ(cairo_status(canvas.cairo()), CAIRO_STATUS_SUCCESS);
  }
}

TEST(IconKitDrawings, TheEmailSignDrawsUnscaledAndKeepsItsFillColour) {
  CairoCanvas canvas(240, 240, 10);
  // Blue is set first, so the red found afterwards can only come from the drawing, which
  // deliberately differs from the framed ones in leaving its fill behind.
  NSColor(0, 0, 1, 1).setFill();
  Kit::drawImEmail12(*NSColor::withRed(1, 0, 0, 1));
  EXPECT_EQ(canvas.context().fillColor(), (RGBAColor{1, 0, 0, 1}));
  // x 0 to 24, y 0.35 to 23.65 of the current coordinates (here × 10).
  auto rowPainted = [&](int y) {
    // Above 128 means more than about half covered, so a faint antialiased fringe does not count
    // as painted.
    for (int x = 0; x < 240; ++x)
      if (canvas.alphaAt(x, y) > 128) return true;
    return false;
  };
  auto columnPainted = [&](int x) {
    for (int y = 0; y < 240; ++y)
      if (canvas.alphaAt(x, y) > 128) return true;
    return false;
  };
  // At 10 pixels a unit the edges lie at 3.5 and 236.5. Rows 2 and 237 are wholly outside and must
  // be empty; rows 5 and 234 are inside. The half-covered rows 3 and 236 are left untested.
  EXPECT_FALSE(rowPainted(2));
  EXPECT_TRUE(rowPainted(5));
  EXPECT_TRUE(rowPainted(234));
  EXPECT_FALSE(rowPainted(237));
  EXPECT_TRUE(columnPainted(0));
  EXPECT_TRUE(columnPainted(239));
}

// Draws the 24-unit drawing at ten pixels a unit and answers the alpha at a
// canvas point.
struct TenTimes {
  // The canvas itself is unscaled. The factor ten comes from the 240-pixel frame given to the
  // drawing, or from an explicit scale where a path is filled directly.
  CairoCanvas canvas{240, 240};
  // Truncation picks the pixel that starts at the point: 13.9 gives pixel 139, covering 13.9 to
  // 14.0, so it tests the last tenth before an edge at 14.
  int alpha(double x, double y) const { return canvas.alphaAt(static_cast<int>(x * 10), static_cast<int>(y * 10)); }
};

// Each block builds its own canvas, and a newly built canvas becomes the current one, so the
// drawings do not overlap.
TEST(IconKitDrawings, HolesStayOpenAndFixedGeometryHolds) {
  NSRect frame = NSMakeRect(0, 0, 240, 240);
  {
    SCOPED_TRACE("house: 2-unit walls, empty inside, filled chimney, open door");
    TenTimes t;
    Kit::drawImHome7(frame, Behavior::fitProportionally, *black());
    EXPECT_EQ(t.alpha(12, 13), 0);
    EXPECT_EQ(t.alpha(5, 6), 255);
    EXPECT_EQ(t.alpha(16.5, 18.5), 255);
    EXPECT_EQ(t.alpha(12, 5), 0);
    EXPECT_EQ(t.alpha(7.1, 6), 0);  // the wall ends 2 units in
  }
  {
    SCOPED_TRACE("picture: the sun's centre open under even-odd, solid under nonzero");
    TenTimes t;
    Kit::drawImPictureThin(frame, Behavior::fitProportionally, *black());
    // The centre lies within overlapping contours whose windings do not cancel, so nonzero filling
    // covers it and only the even-odd rule leaves it open. Losing that rule would turn the sun
    // into a solid disc.
    EXPECT_EQ(t.alpha(5.5, 16.5), 0);
    EXPECT_EQ(t.alpha(5.5, 18.5), 255);
    TenTimes nonzero;
    // `pathOf` gives the bare path in 24-unit coordinates, without the frame's scaling, so the
    // factor ten has to be set by hand.
    CGContextScaleCTM(nonzero.canvas.context(), 10, 10);
    tove::icons::pathOf(tove::icons::kImPictureThin)->fill();
    EXPECT_EQ(nonzero.alpha(5.5, 16.5), 255);
  }
  {
    SCOPED_TRACE("cat: eyes are discs with a hole");
    TenTimes t;
    Kit::drawImCat6(frame, Behavior::fitProportionally, *black());
    EXPECT_EQ(t.alpha(10.2, 14.5), 0);
    EXPECT_EQ(t.alpha(10.2, 15.4), 255);
    EXPECT_EQ(t.alpha(12, 6), 0);
  }
  {
    SCOPED_TRACE("plus: bars 4 wide");
    TenTimes t;
    Kit::drawImPlus2(frame, Behavior::fitProportionally, *black());
    // The vertical bar runs from x 10 to 14; the points lie a tenth of a unit to either side of
    // both edges, which pins the width to 4.
    EXPECT_EQ(t.alpha(10.1, 3), 255);
    EXPECT_EQ(t.alpha(9.9, 3), 0);
    EXPECT_EQ(t.alpha(13.9, 3), 255);
    EXPECT_EQ(t.alpha(14.1, 3), 0);
  }
  {
    SCOPED_TRACE("battery bars end at x 18 and x 6");
    TenTimes nine, four;
    // With two canvases alive, the one built last is current, so each must be selected before its
    // drawing.
    nine.canvas.makeCurrent();
    Kit::drawImBattery9(frame, Behavior::fitProportionally, *black());
    EXPECT_EQ(nine.alpha(17.9, 12), 255);
    EXPECT_EQ(nine.alpha(18.1, 12), 0);
    four.canvas.makeCurrent();
    Kit::drawImBattery4(frame, Behavior::fitProportionally, *black());
    EXPECT_EQ(four.alpha(5.9, 12), 255);
    EXPECT_EQ(four.alpha(6.1, 12), 0);
  }
}

// The 24-unit canvas fits the 48 × 24 frame at scale 1 and is centred, leaving 12 empty pixels on
// each side. Pixels 11 and 37 therefore lie outside it, and the bar fills x 12 to 36 and y 10 to
// 14.
TEST(IconKitDrawings, CircleAndBarFitIntoAWideFrame) {
  CairoCanvas canvas(48, 24);
  Kit::drawImCircle1(NSMakeRect(0, 0, 48, 24), Behavior::fitProportionally, *black());
  EXPECT_EQ(canvas.alphaAt(24, 12), 255);
  EXPECT_EQ(canvas.alphaAt(11, 12), 0);
  EXPECT_EQ(canvas.alphaAt(37, 12), 0);
  // Constructing this canvas makes it current, so the bar goes here and not onto the circle.
  CairoCanvas bar(48, 24);
  Kit::drawImMinus2(NSMakeRect(0, 0, 48, 24), Behavior::fitProportionally, *black());
  EXPECT_EQ(bar.alphaAt(12, 10), 255);
  EXPECT_EQ(bar.alphaAt(11, 10), 0);
  EXPECT_EQ(bar.alphaAt(35, 13), 255);
  EXPECT_EQ(bar.alphaAt(36, 13), 0);
  EXPECT_EQ(bar.alphaAt(20, 14), 0);
}

TEST(IconKitDrawings, TheFlippedBubbleMirrorsTheBubble) {
  CairoCanvas plain(24, 24), flipped(24, 24);
  plain.makeCurrent();
  Kit::drawImSpeechBubble6(NSMakeRect(0, 0, 24, 24), Behavior::fitProportionally, *black());
  flipped.makeCurrent();
  Kit::drawImSpeechBubble6Flipped(NSMakeRect(0, 0, 24, 24), Behavior::fitProportionally, *black());
  // Curves flattened in the other direction may shade an edge pixel a little differently.
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) ASSERT_NEAR(plain.alphaAt(x, y), flipped.alphaAt(23 - x, y), 32) << x << "," << y;
  // The tail's position is fixed separately because the mirror comparison alone would also accept
  // two blank canvases or a symmetric bubble.
  EXPECT_GT(plain.alphaAt(4, 3), 128);  // the tail: lower left, mirrored to the lower right
  EXPECT_EQ(plain.alphaAt(19, 3), 0);
}

// The expected alphas are worked out from the 0.2 tint: 0.2 × 255 = 51 for the lens, and for the
// pupil, where two tints overlap, (1 − 0.8 × 0.8) × 255 = 91.8, about 92.
TEST(IconKitDrawings, TheEyeLensIsTranslucentInsideTwoUnitOutlines) {
  TenTimes t;
  Kit::drawSmEye4(NSMakeRect(0, 0, 240, 240), Behavior::fitProportionally, *black());
  EXPECT_NEAR(t.alpha(12, 16.5), 51, 2);  // lens, between outline and pupil
  EXPECT_NEAR(t.alpha(12, 12), 92, 2);    // pupil: its own tint over the lens's
  EXPECT_EQ(t.alpha(12, 19), 255);        // outline on the lens's edge
  EXPECT_EQ(t.alpha(12, 19.9), 255);
  EXPECT_EQ(t.alpha(12, 20.1), 0);        // one unit out: the outline is 2 wide
  EXPECT_EQ(t.alpha(12, 14.9), 255);      // the pupil's outline
}

// A white fill is used so that a plus painted with the caller's colour would show at once; the eye
// must still follow that colour.
TEST(IconKitEffects, TheSmileysPlusIsBlackWhateverTheFill) {
  TenTimes t;
  Kit::drawSMSmiley2Add(NSMakeRect(0, 0, 240, 240), Behavior::fitProportionally, *NSColor::withRed(1, 1, 1, 1));
  auto plus = t.canvas.at(189, 194);
  EXPECT_EQ(plus.alpha, 255);
  EXPECT_EQ(plus.red + plus.green + plus.blue, 0);
  auto eye = t.canvas.at(91, 140);  // the left eye, through the group's scale
  EXPECT_EQ(eye.alpha, 255);
  EXPECT_EQ(eye.red, 255);
}

TEST(IconKitEffects, TheGreyBubbleSpansItsScaledCanvasAt8x) {
  CairoCanvas canvas(192, 192);
  Kit::drawPavlinBubbleGray24(NSMakeRect(0, 0, 192, 192), Behavior::fitProportionally);
  // The oval from x 0.296875 to 23.8125: 2.375 to 190.5 pixels at 8×.
  EXPECT_EQ(canvas.alphaAt(1, 105), 0);
  // Pixels 2 and 190 are cut by the oval's edges at 2.375 and 190.5 and so only partly covered;
  // the samples are the nearest ones wholly inside and wholly outside.
  EXPECT_EQ(canvas.alphaAt(3, 105), 255);
  EXPECT_EQ(canvas.alphaAt(189, 105), 255);
  EXPECT_EQ(canvas.alphaAt(191, 105), 0);
  // The tail reaches down to y 1.5 (12 pixels), nothing lies below.
  bool below = false, reaches = false;
  // Rows 10 and 13 lie on either side of the tail's tip at 12. The whole width is scanned, so the
  // tip's x position does not matter.
  for (int x = 0; x < 192; ++x) {
    below = below || canvas.alphaAt(x, 10) > 0;
    reaches = reaches || canvas.alphaAt(x, 13) > 0;
  }
  EXPECT_FALSE(below);
  EXPECT_TRUE(reaches);
  // The arcs are 1.97 wide in the canvas: the upper left one's grey 0.733.
  auto arc = canvas.at(88, static_cast<int>((218 * 28.0 / 256 - 2) * 8) - 1);
  // 0.733 × 255 is about 187. The sampled row is 218 × 28 / 256 − 2 = 21.84375 units, times 8 =
  // 174.75, truncated to 174 and lowered by one to 173.
  EXPECT_NEAR(arc.red, 187, 3);
}

TEST(IconKitEffects, TheTwo24PointBWBubblesDiffer) {
  CairoCanvas two(48, 48), one(48, 48);
  two.makeCurrent();
  Kit::drawPavlinBubbleBW224(NSMakeRect(0, 0, 48, 48), Behavior::fitProportionally, *black());
  one.makeCurrent();
  Kit::drawPavlinBubbleBW24(NSMakeRect(0, 0, 48, 48), Behavior::fitProportionally, *black());
  // Only alpha differences above 64 count, so slight edge shading is ignored; more than 200 of the
  // 2304 pixels must differ for the two to be separate drawings.
  int differing = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 48; ++x) differing += std::abs(two.alphaAt(x, y) - one.alphaAt(x, y)) > 64;
  EXPECT_GT(differing, 200);
}

TEST(IconKitEffects, TheInnerShadowDarkensTheRimAndNothingOutside) {
  CairoCanvas canvas(256, 256);
  // Stroke width 0: no arcs over the rim.
  Kit::drawPavlinBubbleGray(NSMakeRect(0, 0, 256, 256), Behavior::fitProportionally, 0);
  // Both samples share row 138, so the difference in brightness comes from the distance to the
  // oval's left edge: near the rim at x 23, well inside at x 60.
  auto rim = canvas.at(23, 138);
  auto inside = canvas.at(60, 138);
  EXPECT_EQ(inside.alpha, 255);
  EXPECT_GT(inside.red, 250);
  EXPECT_LT(rim.red, inside.red - 40);
  // The shadow's outer halo is cleared: nothing outside the oval.
  EXPECT_EQ(canvas.alphaAt(18, 138), 0);
  EXPECT_EQ(canvas.alphaAt(128, 229), 0);
  EXPECT_EQ(canvas.alphaAt(60, 45), 0);
}

// The box of the pixels brighter than half (x0, y0, x1, y1; y up).
std::array<int, 4> brightBox(const CairoCanvas& canvas) {
  // The minimums start past the canvas and the maximums at −1, so the first bright pixel sets all
  // four. With no bright pixel, box[2] stays −1, which callers use as the sign that nothing was
  // drawn.
  std::array<int, 4> box{canvas.width(), canvas.height(), -1, -1};
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x)
      if (canvas.at(x, y).red > 128) box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
  return box;
}

// White text on a black square lets `brightBox` separate the digit from its background by the red
// channel alone.
TEST(IconKitText, TheBadgeDigitIsCentredAndLifted) {
  CairoCanvas badge(192, 192);
  Kit::drawSMRectBadge(NSMakeRect(0, 0, 192, 192), Behavior::fitProportionally, *black(), *NSColor::withRed(1, 1, 1, 1), "7");
  auto box = brightBox(badge);
  // An assertion, since the averages below would mean nothing for an empty box.
  ASSERT_GE(box[2], 0) << "no text drawn";
  // The tolerances are one unit sideways and two units vertically at 8×, leaving room for the
  // glyph's shape and for the lift.
  EXPECT_NEAR((box[0] + box[2]) / 2.0, 96, 8);
  EXPECT_NEAR((box[1] + box[3]) / 2.0, 96, 16);
  EXPECT_EQ(badge.at(4, 96).red, 0);  // the square around it stays black

  // The lift of 0.5 units moves the text up 4 pixels at 8×.
  auto drawn = [](CGFloat lift) {
    auto canvas = std::make_unique<CairoCanvas>(192, 192);
    CGContextScaleCTM(canvas->context(), 8, 8);
    tove::icons::drawCentredText("7", tove::icons::KitFont::systemMedium22, *NSColor::withRed(1, 1, 1, 1),
                                 NSMakeRect(0, 0, 24, 24), lift);
    return brightBox(*canvas);
  };
  auto lifted = drawn(0.5), flat = drawn(0);
  // 0.5 units × 8 is a whole number of pixels, so the glyph is rasterized alike in both and its
  // bottom and top edges must move by exactly 4.
  EXPECT_EQ(lifted[1] - flat[1], 4);
  EXPECT_EQ(lifted[3] - flat[3], 4);

  // An empty text shows only the square; bytes that are not UTF-8 draw.
  CairoCanvas empty(48, 48);
  Kit::drawSMRectBadge(NSMakeRect(0, 0, 48, 48), Behavior::fitProportionally, *black(), *NSColor::withRed(1, 1, 1, 1), "");
  EXPECT_EQ(brightBox(empty)[2], -1);
  // The literal is split because a hex escape takes in every hex digit that follows; written as
  // one, the 9 would become part of the second escape.
  Kit::drawSMRectBadge(NSMakeRect(0, 0, 48, 48), Behavior::fitProportionally, *black(), *NSColor::withRed(1, 1, 1, 1), "\xff\xfe" "9");
  EXPECT_EQ(cairo_status(empty.cairo()), CAIRO_STATUS_SUCCESS);
}

TEST(IconKitText, EmojiTitlesDrawInColour) {
  CairoCanvas canvas(84, 84);
  Kit::drawEmojiImage21(NSMakeRect(0, 0, 84, 84), Behavior::fitProportionally, "\xF0\x9F\x98\x80");
  int coloured = 0;
  for (int y = 0; y < 84; ++y)
    for (int x = 0; x < 84; ++x) {
      auto p = canvas.at(x, y);
      // High red with low blue rules out black, white and grey, so a glyph drawn in a single
      // neutral colour cannot pass. The alpha bound skips soft edges.
      coloured += p.alpha > 200 && p.red > 150 && p.blue < 100;
    }
  EXPECT_GT(coloured, 200);
}

// Every catalogue entry with an image must also have an image size, as the size is dereferenced
// without a further check.
TEST(IconKitImages, SizesFramesAndTheOneCachedImage) {
  tove::IconKitArguments arguments;
  arguments.text = "3";
  for (const auto& entry : tove::iconCatalogue()) {
    if (!entry.image) continue;
    SCOPED_TRACE(entry.name);
    auto image = entry.image(arguments);
    EXPECT_EQ(image->size(), *entry.imageSize);
    EXPECT_FALSE(image->isTemplate());
    EXPECT_FALSE(image->isFlipped());
  }
  EXPECT_EQ(Kit::imageOfPmImPlus(black())->size(), (NSSize{20, 24}));
  // These compare pointers. Both images are alive during the comparison, so two separate ones
  // cannot share an address; the gear is built anew on each call, while the grey bubble is handed
  // out as the same object.
  EXPECT_NE(Kit::imageOfImGear5(black()), Kit::imageOfImGear5(black()));
  EXPECT_EQ(Kit::imageOfPavlinBubbleGray24(), Kit::imageOfPavlinBubbleGray24());

  // The handler draws into its fixed frame whatever rectangle it is handed.
  CairoCanvas handed(24, 24), fixed(24, 24);
  handed.makeCurrent();
  // The small offset rectangle would shift and shrink the gear if the handler used it; the pixels
  // must instead equal a drawing into the full 24 × 24 frame.
  EXPECT_TRUE(Kit::imageOfImGear5(black())->drawingHandler()(NSMakeRect(3, 5, 7, 9)));
  fixed.makeCurrent();
  Kit::drawImGear5(NSMakeRect(0, 0, 24, 24), Behavior::fitProportionally, *black());
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) ASSERT_EQ(handed.alphaAt(x, y), fixed.alphaAt(x, y));
}

// A 24-point image drawn at 48 must match the direct drawing at 48. Enlarging a 24-pixel bitmap
// would soften the edges and break the tolerance of 2.
TEST(IconKitImages, AnImageDrawsItsVectorsAtTheSizeItIsDrawnAt) {
  CairoCanvas viaImage(48, 48), direct(48, 48);
  viaImage.makeCurrent();
  Kit::imageOfImStar3(black())->drawInRect(NSMakeRect(0, 0, 48, 48));
  direct.makeCurrent();
  Kit::drawImStar3(NSMakeRect(0, 0, 48, 48), Behavior::fitProportionally, *black());
  int differing = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 48; ++x) differing += std::abs(viaImage.alphaAt(x, y) - direct.alphaAt(x, y)) > 2;
  EXPECT_EQ(differing, 0);
  // A handler image of size 0 draws nothing.
  NSImage::withSize({0, 0}, false, [](NSRect) {
    // A size of 0 would give a meaningless scale, so the handler must not be called at all, rather
    // than be called and paint nothing.
    ADD_FAILURE() << "handler ran";
    return true;
  })->drawInRect(NSMakeRect(0, 0, 10, 10));
}

TEST(IconKitCatalogue, MatchesTheTableOfDrawings) {
  // The drawings that depart from 24 × 24, a 24 × 24 image and "fill; nonzero".
  struct Row {
    const char* canvas;
    const char* image;
    const char* paint;
  };
  // Only departures are listed; a name absent from the map is held to the default row. A new
  // drawing that differs from that default needs a row here, and the counts below need updating.
  const std::map<std::string, Row> departures = {
      {"ImSpeechBubbleCommentsThin", {"24x24", "24x24", "fill; even-odd"}},
      {"ImUserMaleThin", {"24x24", "24x24", "fill; even-odd"}},
      {"ImEmail12", {"unscaled", "24x24", "fill; nonzero"}},
      {"ImPictureThin", {"24x24", "24x24", "fill; even-odd"}},
      {"SmPictureReallyThin", {"24x24", "24x24", "stroke w=0.5; stroke w=0.5; stroke w=0.5; nonzero"}},
      {"SmDownload16", {"24x24", "24x24", "fill; fill with the fill colour at alpha 0.2; fill; nonzero"}},
      {"ImCat6", {"24x24", "24x24", "fill; even-odd"}},
      {"ImFastFood10", {"24x24", "24x24", "fill; even-odd"}},
      {"ImBadminton2", {"24x24", "24x24", "fill; even-odd"}},
      {"ImBicycle1", {"24x24", "24x24", "fill; even-odd"}},
      {"ImFlower4", {"24x24", "24x24", "fill; even-odd"}},
      {"SmEye4", {"24x24", "24x24", "fill with the fill colour at alpha 0.2, stroke w=2; the same for the second path; nonzero"}},
      {"ImCheckMark17", {"24x24", "24x24", "fill; even-odd"}},
      {"ImEdit9", {"24x24", "none", "fill; nonzero"}},
      {"PmImPlus", {"20x24", "20x24", "fill; nonzero"}},
      {"PmImTrashCan", {"24x24", "24x24", "fill, five times; nonzero"}},
      {"SMRectBadge", {"24x24", "24x24", "text and effects"}},
      {"SMSmiley2Add", {"24x24", "24x24", "text and effects"}},
      {"PavlinBubbleGray", {"256x256", "none", "text and effects"}},
      {"PavlinBubbleGray24", {"24x24", "24x24", "text and effects"}},
      {"PavlinBubbleBW2", {"256x256", "none", "text and effects"}},
      {"PavlinBubbleBW224", {"24x24", "24x24", "text and effects"}},
      {"PavlinBubbleBW24", {"24x24", "24x24", "text and effects"}},
      {"PavlinBubbleBW", {"256x256", "none", "text and effects"}},
      {"EmojiImageLPad22", {"22x22", "22x22", "text and effects"}},
      {"EmojiImage21", {"21x21", "21x21", "text and effects"}},
      {"EmojiImageFit16", {"16x16", "16x16", "text and effects"}},
  };
  auto text = [](NSSize s) { return std::to_string(static_cast<int>(s.width)) + "x" + std::to_string(static_cast<int>(s.height)); };
  auto catalogue = tove::iconCatalogue();
  // An assertion, so that the indexing at 46 cannot run past a shorter catalogue.
  ASSERT_EQ(catalogue.size(), 116u);
  EXPECT_STREQ(catalogue.front().name, "ImConnection2");
  // Together with the first and last names, this pins the order of the catalogue at a point in its
  // middle.
  EXPECT_STREQ(catalogue[46].name, "ImArrow37");
  EXPECT_STREQ(catalogue.back().name, "EmojiImageFit16");
  int images = 0, plain = 0;
  for (const auto& entry : catalogue) {
    SCOPED_TRACE(entry.name);
    auto it = departures.find(entry.name);
    Row row = it == departures.end() ? Row{"24x24", "24x24", "fill; nonzero"} : it->second;
    // The conditional yields a `std::string`, so the comparison with the row's C string is by
    // content, not by pointer.
    EXPECT_EQ(entry.framed ? text(entry.canvas) : "unscaled", row.canvas);
    EXPECT_EQ(entry.imageSize ? text(*entry.imageSize) : "none", row.image);
    EXPECT_STREQ(entry.paint, row.paint);
    images += entry.image != nullptr;
    plain += entry.plain;
  }
  // 116 entries less the four whose image column says "none" leaves 112.
  EXPECT_EQ(images, 112);
  // 116 entries less the eleven marked "text and effects" leaves 105.
  EXPECT_EQ(plain, 105);
}

}  // namespace
