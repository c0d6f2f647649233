/*
 * Draws a set of single-colour icons, each as a draw method that paints into a given frame and,
 * for nearly all, an image method that wraps it in an NSImage. Draw methods pass a table of path
 * operations to a few shared painters, which turn it into a bezier path in canvas coordinates and
 * paint it inside inFrame, which gets the canvas, the frame and the resizing behaviour.
 * ResizingBehavior::apply computes where a canvas lands in a target. Image methods keep the colour
 * alive in a drawing handler, so the icon can be painted after the method has returned.
 */
#include "ToveCore/Icons/IconMonstrStyleKit.h"

#include <algorithm>
#include <cmath>

#include "ToveCore/Icons/IconArtwork.h"
#include "ToveCore/Icons/IconKitDrawing.h"

namespace tove {

using appkit::NSMakeRect;
using namespace icons;

// --- Resizing

std::optional<IconMonstrStyleKit::ResizingBehavior> IconMonstrStyleKit::ResizingBehavior::withRawValue(std::int64_t rawValue) {
  // The four accepted values are 0 to 3; -1 or 4 gives nullopt. The test is made on the full
  // 64-bit number before the cast, so a huge value can't be cut down to one that looks valid. A
  // new behaviour needs this upper bound raised and a case in apply.
  if (rawValue < 0 || rawValue > 3) return std::nullopt;
  return ResizingBehavior(static_cast<Value>(rawValue));
}

// Returns the rectangle that a drawing of size `rect` should cover in `target`: two scale factors
// are taken from the sides, the behaviour adjusts them, and the scaled size is centred on the
// target. The origin of `rect` has no influence on the result, except when the early return hands
// `rect` back.
appkit::NSRect IconMonstrStyleKit::ResizingBehavior::apply(NSRect rect, NSRect target) const {
  // Both comparisons use the rectangles as given, before negative sizes are turned round. An
  // all-zero target counts as "no target" and keeps the drawing at its own size and place. A
  // target with zero size but another origin goes on: it scales to nothing, except under
  // centerUnscaled, which centres the full-size drawing on that point.
  if (rect == target || target == NSRect{}) return rect;
  // Standardized widths and heights: never negative.
  auto standardized = [](NSRect r) {
    // The origin has to move before the width changes sign, since it needs the negative value. For
    // example x 10 with width -4 becomes x 6 with width 4, which covers the same span from 6 to
    // 10.
    if (r.size.width < 0) r.origin.x += r.size.width, r.size.width = -r.size.width;
    // The same turn for the vertical side: y 20 with height -5 becomes y 15 with height 5.
    if (r.size.height < 0) r.origin.y += r.size.height, r.size.height = -r.size.height;
    // The lambda works on its own copy, so the rectangles given to apply stay as they were.
    return r;
  };
  // From here on the sizes are not negative, so the scale factors can't flip a drawing and minX
  // and minY of the goal are its true lower edges.
  NSRect canvas = standardized(rect);
  NSRect goal = standardized(target);
  // The sides of the canvas are divisors here and in the next line, so `rect` must have a width
  // and a height other than zero. With a 24 by 24 canvas and a 48 by 96 goal, sx is 2 and sy is 4.
  CGFloat sx = std::abs(goal.width() / canvas.width());
  CGFloat sy = std::abs(goal.height() / canvas.height());
  // After this switch sx and sy are the final factors. The two proportional cases and
  // centerUnscaled make them equal, which keeps the drawing's shape.
  switch (value_) {
    // Takes the smaller factor, so the whole drawing stays inside the goal. With factors 2 and 4
    // both become 2, and a 24 by 24 canvas turns into 48 by 48 within 48 by 96.
    case fitProportionally: sx = sy = sy < sx ? sy : sx; break;
    // Takes the larger factor, so the goal is covered completely and the drawing may stick out on
    // one axis. With factors 2 and 4 both become 4, and the 24 by 24 canvas turns into 96 by 96
    // over a goal 48 wide.
    case fillProportionally: sx = sy = sx <= sy ? sy : sx; break;
    // The two factors stay independent, so the result has exactly the goal's size and the drawing
    // is distorted when the proportions differ.
    case stretchToTarget: break;
    // Drops the measured factors: the drawing keeps its size and is just centred, even when it is
    // larger than the goal.
    case centerUnscaled: sx = sy = 1; break;
  }
  NSRect result;
  // The size has to be set before the origin, because the centring below reads the result's width
  // and height.
  result.size = {canvas.width() * sx, canvas.height() * sy};
  // Half of the spare room goes on each side. In the 48 by 96 goal at 0, 0 the fitted 48 by 48
  // result starts at y (96 - 48) * 0.5 = 24. When the result is larger than the goal the spare
  // room is negative: the filling 96 by 96 result starts at x (48 - 96) * 0.5 = -24 and overhangs
  // equally on both sides.
  result.origin = {goal.minX() + (goal.width() - result.width()) * 0.5, goal.minY() + (goal.height() - result.height()) * 0.5};
  return result;
}

// --- Shared helpers

namespace icons {

// Translates a table of operations into calls on the path, in table order, and adds to whatever
// the path already holds. A figure has to begin with a move, since lines and curves continue from
// the current point.
void appendOps(NSBezierPath& path, PathOps ops, bool mirrored) {
  // Mirrors left and right about x 12, the middle of a canvas 24 wide: x 5 becomes 19 and x 24
  // becomes 0. The y values are untouched. The 24 is fixed, so mirroring fits tables made for that
  // width and would shift one made for a canvas 20 wide.
  auto x = [mirrored](double v) { return mirrored ? 24 - v : v; };
  for (const PathOp& op : ops) {
    switch (op.kind) {
      // Moves and lines use just the first pair of the operation's values.
      case PathOpKind::move: path.moveToPoint({x(op.v[0]), op.v[1]}); break;
      case PathOpKind::line: path.lineToPoint({x(op.v[0]), op.v[1]}); break;
      case PathOpKind::curve:
        // The table keeps a curve as first control point, second control point, end point, while
        // curveToPoint takes the end point first. That is why v[4] and v[5] come before the
        // others; keeping the table's order here would bend every curve wrongly.
        path.curveToPoint({x(op.v[4]), op.v[5]}, {x(op.v[0]), op.v[1]}, {x(op.v[2]), op.v[3]});
        break;
      // Closing uses no coordinates: it joins the current point to the start of the figure.
      // Without it a stroked figure would lack its last edge and corner join.
      case PathOpKind::close: path.closePath(); break;
    }
  }
}

// Builds a new path on each call, so a caller can set the winding rule, cap or width, or append
// more figures as drawBattery does, without affecting another drawing made from the same table.
std::shared_ptr<NSBezierPath> pathOf(PathOps ops, bool mirrored) {
  auto path = NSBezierPath::bezierPath();
  appendOps(*path, ops, mirrored);
  return path;
}

// The colour passed in is const and stays as it is; the result is a separate colour object.
// drawPaths uses this for its translucent fills.
std::shared_ptr<NSColor> withAlpha(const NSColor& color, CGFloat alpha) { return color.colorWithAlphaComponent(alpha); }
std::shared_ptr<NSColor> blackColor() { return NSColor::blackColor(); }
std::shared_ptr<NSColor> whiteColor() { return NSColor::whiteColor(); }
std::shared_ptr<NSColor> darkGrayColor() { return NSColor::darkGrayColor(); }

// Makes an image whose content comes from a handler instead of from pixels drawn here. The handler
// may run after this function has returned and more than once, so `draw` must own what it uses:
// the image methods capture their colour by value for this reason.
std::shared_ptr<NSImage> kitImage(NSSize size, std::function<void()> draw) {
  // The false asks for coordinates that are not flipped, with y growing upwards, as the path
  // tables are used elsewhere. `draw` is moved into the handler so the handler owns it. The
  // rectangle passed in is ignored, because the image methods give their draw call a fixed frame
  // that matches the image size.
  return NSImage::withSize(size, false, [draw = std::move(draw)](NSRect) {
    draw();
    // Tells the image that the drawing was done. The draw methods return nothing, so there is no
    // failure to pass on.
    return true;
  });
}

}  // namespace icons

namespace {


// A plain drawing: one path of all the figures, filled with the colour.
void drawOnePath(NSSize canvas, PathOps ops, bool evenOdd, NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  // The lambda captures the parameters by reference and must therefore run before drawOnePath
  // returns; it can't be stored for later. The figures are in canvas units, and the canvas size,
  // frame and resizing go to inFrame so that the tables never need to know the final size.
  inFrame(canvas, frame, resizing, [&](NSGraphicsContext&, NSRect) {
    auto path = pathOf(ops);
    // Under the even-odd rule a region enclosed by two figures is left open whatever direction
    // they run in. Tables drawn with false depend on the path's default rule, so this flag belongs
    // to the table and swapping it can fill holes or open new ones. It has to be set before the
    // fill.
    if (evenOdd) path->setWindingRule(appkit::NSWindingRule::evenOdd);
    // fill paints with the current fill colour of the graphics context, so the colour has to be
    // set first.
    fillColor.setFill();
    path->fill();
  });
}

// The battery's figures, then its charge bar from x 3 to `barEnd`.
void drawBattery(CGFloat barEnd, NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  // Drawing the body and the bar as one path means a single fill: with a partly transparent colour
  // no spot is painted twice.
  inFrame(kCanvas24, frame, resizing, [&](NSGraphicsContext&, NSRect) {
    // pathOf returns a path of its own, so adding the bar leaves the shared body table unchanged
    // for the next battery.
    auto path = pathOf(kBatteryBody);
    // The bar is 6 high, from y 9 to 15, and its left edge is fixed at x 3, so `barEnd` has to be
    // above 3 to give it a width. The corners run right, up and back left; this direction counts
    // under the non-zero rule wherever the bar lies over another figure.
    path->moveToPoint({3, 9});
    path->lineToPoint({barEnd, 9});
    path->lineToPoint({barEnd, 15});
    path->lineToPoint({3, 15});
    path->closePath();
    fillColor.setFill();
    path->fill();
  });
}

// A shape across the whole canvas's width: the oval or the rectangle from y
// to y + height.
void drawFullWidthShape(CGFloat y, CGFloat height, bool oval, NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  // The lambda reads `y`, `height` and `oval` by reference, so here too it has to run before the
  // function returns.
  inFrame(kCanvas24, frame, resizing, [&](NSGraphicsContext&, NSRect) {
    // The width is fixed at 24, the canvas's full width, so only the vertical position and the
    // height can vary. An oval with height 24 is therefore a circle.
    NSRect shape = NSMakeRect(0, y, 24, height);
    auto path = oval ? NSBezierPath::bezierPathWithOvalInRect(shape) : NSBezierPath::bezierPathWithRect(shape);
    fillColor.setFill();
    path->fill();
  });
}

// How a path of a several-path drawing is painted.
enum class Paint { fill, translucentFill, stroke, translucentFillAndStroke };
// One row of the tables given to drawPaths. As an aggregate with defaults, a filled path needs
// just the first two values; a stroked one also gives its line width.
struct PaintedPath {
  PathOps ops;
  Paint paint;
  // Read just by the two paints that stroke, and measured in the same units as the path's
  // coordinates. A stroking row should set it, because the default of 0 is meant for rows that are
  // filled.
  CGFloat lineWidth = 0;
  // Affects the open ends of stroked lines; a fill takes no notice of it.
  bool squareCap = false;
};

// Each path is painted right after it is built; the translucent colour (the
// fill colour at alpha 0.2) is made once, before the first path.
template <std::size_t N>
void drawPaths(const PaintedPath (&paths)[N], NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  // Rows are painted in table order, so a later path lies over an earlier one and reordering a
  // table can change the picture.
  inFrame(kCanvas24, frame, resizing, [&](NSGraphicsContext&, NSRect) {
    // Stays null when no row needs it. The two translucent cases below dereference it, which holds
    // because the test that follows looks for exactly those two paints. A new paint that uses this
    // colour has to be added to the test as well.
    std::shared_ptr<NSColor> translucent;
    if (std::any_of(std::begin(paths), std::end(paths), [](const PaintedPath& p) { return p.paint == Paint::translucentFill || p.paint == Paint::translucentFillAndStroke; }))
      translucent = withAlpha(fillColor, 0.2);
    for (const PaintedPath& painted : paths) {
      // Each row gets a path of its own, so a cap or width set for one row does not carry over to
      // the next.
      auto path = pathOf(painted.ops);
      if (painted.squareCap) path->setLineCapStyle(appkit::NSLineCapStyle::square);
      // There is no default case: a paint added to the enum without a case here would build its
      // path and draw nothing.
      switch (painted.paint) {
        case Paint::fill:
          fillColor.setFill();
          path->fill();
          break;
        case Paint::translucentFill:
          translucent->setFill();
          path->fill();
          break;
        case Paint::stroke:
          // Strokes use the context's stroke colour, which is separate from the fill colour, so
          // setFill would have no effect on the line.
          fillColor.setStroke();
          path->setLineWidth(painted.lineWidth);
          path->stroke();
          break;
        case Paint::translucentFillAndStroke:
          // The area is filled before the outline is stroked. A stroke is centred on the path, so
          // with width 2 one unit of it lies inside the shape, and this order puts that inner half
          // on top of the translucent fill.
          translucent->setFill();
          path->fill();
          fillColor.setStroke();
          path->setLineWidth(painted.lineWidth);
          path->stroke();
          break;
      }
    }
  });
}

}  // namespace

// --- Draw methods

void IconMonstrStyleKit::drawImConnection2(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  // The usual form of a simple icon: the table and its winding flag are fixed here, while frame,
  // resizing and colour come from the caller. To change a shape edit its table; to add an icon,
  // pair a new table with a method like this one and an image method.
  drawOnePath(kCanvas24, kImConnection2, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImControlPanel15(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImControlPanel15, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImCPU4(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImCPU4, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImHome7(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImHome7, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImInfo4(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImInfo4, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImLightBulb18(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImLightBulb18, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImLock4(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImLock4, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImPolice2(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImPolice2, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImPowerOnOff7(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImPowerOnOff7, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImRecycling12(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImRecycling12, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImRecycling13(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImRecycling13, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImRecycling14(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImRecycling14, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImRecycling15(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImRecycling15, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImWeather8(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImWeather8, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImWeather48(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImWeather48, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImXMark7(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImXMark7, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImFlashlight12(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImFlashlight12, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImPowerOnOff5(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImPowerOnOff5, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImHelp1(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImHelp1, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImCrosshair3(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImCrosshair3, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImDisc4(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImDisc4, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImDisc2(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImDisc2, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImCube6(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImCube6, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImArrow63(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImArrow63, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImArrow64(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImArrow64, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImArrow65(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImArrow65, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImArrow66(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImArrow66, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImBrick3(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImBrick3, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImBrick9(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImBrick9, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImCrosshair6(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImCrosshair6, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImGear5(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImGear5, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImLink1(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImLink1, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImLink7(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImLink7, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImWireless1(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImWireless1, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImWireless2(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImWireless2, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImWireless3(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImWireless3, false, frame, resizing, fillColor);
}
// This battery comes from a complete table of its own, as do drawImBattery14, 3, 5, 6 and 7.
// Changing kBatteryBody has no effect on them; it reaches drawImBattery9 and drawImBattery4, which
// go through drawBattery.
void IconMonstrStyleKit::drawImBattery11(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImBattery11, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImBattery14(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImBattery14, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImBattery3(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImBattery3, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImBattery5(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImBattery5, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImBattery6(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImBattery6, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImBattery7(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImBattery7, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImTrashCan2(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImTrashCan2, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImTrashCan16(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImTrashCan16, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImArrow37(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImArrow37, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImSmiley11(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImSmiley11, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImSmiley10(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImSmiley10, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImSmiley16(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImSmiley16, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImSmiley19(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImSmiley19, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImSmiley4(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImSmiley4, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImSmiley2(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImSmiley2, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImHashtag1(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImHashtag1, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImLock1(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImLock1, false, frame, resizing, fillColor);
}
// The flag is true here, so the even-odd rule decides what is filled: areas inside two nested
// figures stay open regardless of how the figures are wound. The drawings before this one pass
// false.
void IconMonstrStyleKit::drawImSpeechBubbleCommentsThin(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImSpeechBubbleCommentsThin, true, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImFavorite5(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImFavorite5, false, frame, resizing, fillColor);
}
// This table is also used by drawImSpeechBubble6Flipped, so an edit changes both bubbles and they
// stay mirror images of each other.
void IconMonstrStyleKit::drawImSpeechBubble6(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImSpeechBubble6, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImStar3(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImStar3, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImStar5(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImStar5, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImGear2(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImGear2, false, frame, resizing, fillColor);
}
// Uses the even-odd rule, unlike drawImUser7, so the two flags must not be swapped when the tables
// are edited.
void IconMonstrStyleKit::drawImUserMaleThin(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImUserMaleThin, true, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImPin2(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImPin2, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImUser7(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImUser7, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImArrow2(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImArrow2, false, frame, resizing, fillColor);
}
// The thin look comes from filled figures under the even-odd rule, not from a stroke, so the line
// thickness is part of the table. drawSmPictureReallyThin is the stroked counterpart, where the
// thickness is a number in the row.
void IconMonstrStyleKit::drawImPictureThin(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImPictureThin, true, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImError2(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImError2, false, frame, resizing, fillColor);
}
// One path in one colour. drawSmDownload16 has three tables of its own, so changes here do not
// show there.
void IconMonstrStyleKit::drawImDownload16(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImDownload16, false, frame, resizing, fillColor);
}
// This and the next three drawings all fill under the even-odd rule; with the default rule, inner
// figures wound the same way as the outer one would be filled in.
void IconMonstrStyleKit::drawImCat6(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImCat6, true, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImFastFood10(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImFastFood10, true, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImBadminton2(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImBadminton2, true, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImBicycle1(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImBicycle1, true, frame, resizing, fillColor);
}
// The doubled letter in the name also runs through the table and imageOfImLlightBulb5, so a rename
// has to cover all three and their callers.
void IconMonstrStyleKit::drawImLlightBulb5(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImLlightBulb5, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImCalculator2(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImCalculator2, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImFlag4(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImFlag4, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImCar6(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImCar6, false, frame, resizing, fillColor);
}
// Even-odd again, in the middle of drawings that use the default rule; the flag has to stay with
// this table.
void IconMonstrStyleKit::drawImFlower4(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImFlower4, true, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImTime3(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImTime3, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImWindow14(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImWindow14, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImShare11(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImShare11, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImPaperPlane2(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImPaperPlane2, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImPlus2(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImPlus2, false, frame, resizing, fillColor);
}
// A single filled path, while drawSmEye4 uses two other tables with a translucent fill and an
// outline.
void IconMonstrStyleKit::drawImEye4(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImEye4, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImCheckMark1(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImCheckMark1, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImCheckMark9(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImCheckMark9, false, frame, resizing, fillColor);
}
// The one check mark drawn with the even-odd rule; drawImCheckMark1 and drawImCheckMark9 use the
// default.
void IconMonstrStyleKit::drawImCheckMark17(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImCheckMark17, true, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImPaperclip2(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImPaperclip2, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImText7(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImText7, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImText6(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImText6, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImText5(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImText5, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImText4(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImText4, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImText20(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImText20, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImText21(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImText21, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImEdit6(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImEdit6, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawImEdit9(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kImEdit9, false, frame, resizing, fillColor);
}
void IconMonstrStyleKit::drawTbImTrashcan2(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath(kCanvas24, kTbImTrashcan2, false, frame, resizing, fillColor);
}
// The one drawing with a canvas of 20 by 24. Fitted into a 24 by 24 frame, apply gets the factors
// 1.2 and 1, keeps the smaller and centres a 20 by 24 result at x 2, so the icon is not stretched.
// imageOfPmImPlus repeats this size and has to change with it.
void IconMonstrStyleKit::drawPmImPlus(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawOnePath({20, 24}, kPmImPlus, false, frame, resizing, fillColor);
}

// The bar runs from x 3 to 18, so it is 15 wide. The number in the method's name is not the bar's
// length.
void IconMonstrStyleKit::drawImBattery9(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawBattery(18, frame, resizing, fillColor);
}
// The same body with a bar from x 3 to 6, 3 wide: a fifth of the length in drawImBattery9.
void IconMonstrStyleKit::drawImBattery4(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawBattery(6, frame, resizing, fillColor);
}
// An oval from y 0 with height 24 and the fixed width 24 is a circle that touches all four edges
// of the canvas.
void IconMonstrStyleKit::drawImCircle1(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawFullWidthShape(0, 24, true, frame, resizing, fillColor);
}
// A rectangle from y 10 to 14 across the full width. It is centred vertically, with 10 units free
// below and above.
void IconMonstrStyleKit::drawImMinus2(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  drawFullWidthShape(10, 4, false, frame, resizing, fillColor);
}

// Does the work of drawOnePath itself, because that painter has no way to ask for mirrored
// figures.
void IconMonstrStyleKit::drawImSpeechBubble6Flipped(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  inFrame(kCanvas24, frame, resizing, [&](NSGraphicsContext&, NSRect) {
    // The true mirrors the x values while the path is built, so 0 becomes 24 and 24 becomes 0. It
    // turns the direction of all figures round together, so their directions relative to each
    // other, and with them any holes, stay the same. Frame and resizing apply afterwards as for
    // other icons.
    auto path = pathOf(kImSpeechBubble6, true);
    fillColor.setFill();
    path->fill();
  });
}

// Position and scale are the caller's job: the figures appear at their table coordinates in
// whatever coordinate system is current. Callers that need the old fill colour afterwards have to
// save and restore the graphics state around the call.
void IconMonstrStyleKit::drawImEmail12(const NSColor& fillColor) {
  // No frame: drawn in the current coordinates, and the fill colour stays set.
  auto context = NSGraphicsContext::currentContext();
  // This method does not go through inFrame, so it looks for a context itself. With no current
  // context, or one without a Core Graphics context behind it, it returns without drawing and
  // without reporting anything.
  if (!context || !context->cgContext()) return;
  auto path = pathOf(kImEmail12);
  fillColor.setFill();
  path->fill();
}

void IconMonstrStyleKit::drawSmPictureReallyThin(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  // The static table is built on the first call and shared by later ones; it holds no colour or
  // frame, so it suits all calls. All three paths are stroked 0.5 wide, and just the second has
  // square caps, which lengthen its open ends by 0.25.
  static const PaintedPath paths[] = {{kSmPictureReallyThin1, Paint::stroke, 0.5},
                                      {kSmPictureReallyThin2, Paint::stroke, 0.5, true},
                                      {kSmPictureReallyThin3, Paint::stroke, 0.5}};
  drawPaths(paths, frame, resizing, fillColor);
}

void IconMonstrStyleKit::drawSmDownload16(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  // The middle path is painted in the fill colour at alpha 0.2, between two paths in the full
  // colour. Where they overlap, the third path lies on top of the translucent one.
  static const PaintedPath paths[] = {{kSmDownload161, Paint::fill},
                                      {kSmDownload162, Paint::translucentFill},
                                      {kSmDownload163, Paint::fill}};
  drawPaths(paths, frame, resizing, fillColor);
}

void IconMonstrStyleKit::drawSmEye4(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  // Both shapes get a translucent inside and an outline 2 wide in the full colour. The outline
  // reaches one unit beyond the path on each side, so the visible shape is larger than the table's
  // coordinates. The second shape, outline included, is painted over the first.
  static const PaintedPath paths[] = {{kSmEye41, Paint::translucentFillAndStroke, 2},
                                      {kSmEye42, Paint::translucentFillAndStroke, 2}};
  drawPaths(paths, frame, resizing, fillColor);
}

void IconMonstrStyleKit::drawPmImTrashCan(NSRect frame, ResizingBehavior resizing, const NSColor& fillColor) {
  // Five separate fills, not one path with five figures. Overlapping parts therefore never cut
  // holes into each other, but with a partly transparent colour they would look denser where they
  // overlap.
  static const PaintedPath paths[] = {{kPmImTrashCan1, Paint::fill}, {kPmImTrashCan2, Paint::fill}, {kPmImTrashCan3, Paint::fill},
                                      {kPmImTrashCan4, Paint::fill}, {kPmImTrashCan5, Paint::fill}};
  drawPaths(paths, frame, resizing, fillColor);
}

// --- Image methods

std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImConnection2(std::shared_ptr<NSColor> fillColor) {
  // The handler holds its own shared pointer, so the colour lives as long as the image needs it.
  // The pointer is dereferenced when the handler runs, not here, so it must not be null even
  // though this call would not notice. No object is captured, since the draw methods are static.
  // Image size and frame agree, so the icon fills the image at scale 1; the other image methods
  // follow this form.
  return kitImage(kCanvas24, [fillColor] { drawImConnection2(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImControlPanel15(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImControlPanel15(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImCPU4(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImCPU4(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImHome7(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImHome7(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImInfo4(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImInfo4(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImLightBulb18(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImLightBulb18(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImLock4(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImLock4(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImPolice2(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImPolice2(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImPowerOnOff7(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImPowerOnOff7(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImRecycling12(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImRecycling12(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImRecycling13(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImRecycling13(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImRecycling14(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImRecycling14(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImRecycling15(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImRecycling15(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImWeather8(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImWeather8(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImWeather48(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImWeather48(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImXMark7(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImXMark7(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImFlashlight12(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImFlashlight12(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImPowerOnOff5(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImPowerOnOff5(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImHelp1(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImHelp1(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImCrosshair3(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImCrosshair3(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImDisc4(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImDisc4(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImDisc2(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImDisc2(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImCube6(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImCube6(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImArrow63(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImArrow63(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImArrow64(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImArrow64(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImArrow65(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImArrow65(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImArrow66(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImArrow66(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImBrick3(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImBrick3(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImBrick9(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImBrick9(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImCrosshair6(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImCrosshair6(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImGear5(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImGear5(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImLink1(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImLink1(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImLink7(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImLink7(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImWireless1(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImWireless1(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImWireless2(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImWireless2(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImWireless3(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImWireless3(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImBattery11(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImBattery11(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImBattery14(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImBattery14(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImBattery3(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImBattery3(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImBattery5(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImBattery5(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
// The handler goes through drawBattery, so the bar's length is fixed in drawImBattery9 and is not
// chosen here.
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImBattery9(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImBattery9(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImBattery4(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImBattery4(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImBattery6(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImBattery6(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImBattery7(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImBattery7(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImTrashCan2(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImTrashCan2(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImTrashCan16(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImTrashCan16(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImArrow37(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImArrow37(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImSmiley11(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImSmiley11(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImSmiley10(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImSmiley10(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImSmiley16(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImSmiley16(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImSmiley19(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImSmiley19(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImSmiley4(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImSmiley4(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImSmiley2(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImSmiley2(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImHashtag1(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImHashtag1(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImLock1(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImLock1(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
// The winding rule is picked inside the draw method, so the image needs no flag and can't differ
// from a direct drawing.
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImSpeechBubbleCommentsThin(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImSpeechBubbleCommentsThin(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImFavorite5(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImFavorite5(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImSpeechBubble6(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImSpeechBubble6(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
// The mirroring is done on the path's coordinates inside the draw call; the image itself is made
// unflipped like the others.
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImSpeechBubble6Flipped(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImSpeechBubble6Flipped(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImCircle1(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImCircle1(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImStar3(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImStar3(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImStar5(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImStar5(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImGear2(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImGear2(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImUserMaleThin(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImUserMaleThin(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImPin2(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImPin2(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImUser7(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImUser7(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
// The one image method whose draw call takes no frame. It works because the image has the canvas's
// size and its own coordinates start at 0, 0, so the table's coordinates fit directly. Giving this
// image another size would not scale the icon, in contrast to a draw method that is handed a
// matching frame.
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImEmail12(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImEmail12(*fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImArrow2(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImArrow2(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImPictureThin(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImPictureThin(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImError2(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImError2(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
// The strokes 0.5 wide are drawn by the handler, so the line is half a unit of the image's size
// and gets thicker when the image is shown larger.
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfSmPictureReallyThin(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawSmPictureReallyThin(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImDownload16(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImDownload16(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
// The translucent colour is derived from the captured one each time the handler runs, so nothing
// but the base colour has to be kept.
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfSmDownload16(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawSmDownload16(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImCat6(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImCat6(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImFastFood10(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImFastFood10(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImBadminton2(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImBadminton2(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImBicycle1(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImBicycle1(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImLlightBulb5(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImLlightBulb5(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImCalculator2(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImCalculator2(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImFlag4(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImFlag4(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImCar6(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImCar6(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImFlower4(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImFlower4(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImTime3(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImTime3(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImWindow14(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImWindow14(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImShare11(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImShare11(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImPaperPlane2(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImPaperPlane2(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImPlus2(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImPlus2(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImEye4(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImEye4(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
// Draws the two-layer eye; imageOfImEye4 gives the version with one filled path. Both take the
// same single colour, the lighter tone being worked out in drawPaths.
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfSmEye4(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawSmEye4(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImCheckMark1(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImCheckMark1(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImCheckMark9(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImCheckMark9(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImCheckMark17(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImCheckMark17(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImPaperclip2(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImPaperclip2(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
// The image has the full 24 by 24 size although the bar covers just y 10 to 14, so the icon lines
// up with others of the same size.
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImMinus2(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImMinus2(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImText7(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImText7(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImText6(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImText6(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImText5(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImText5(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImText4(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImText4(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImText20(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImText20(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImText21(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImText21(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfImEdit6(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawImEdit6(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
// Uses a table separate from those of imageOfImTrashCan2 and imageOfPmImTrashCan, so the three
// trash cans can be changed independently.
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfTbImTrashcan2(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawTbImTrashcan2(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}
// The size appears twice here and once in drawPmImPlus, and all three have to agree. With 20 by 24
// throughout, canvas and frame are equal and the icon fills the image. A 24 by 24 image with this
// frame would leave 4 units empty on the right.
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfPmImPlus(std::shared_ptr<NSColor> fillColor) {
  return kitImage({20, 24}, [fillColor] { drawPmImPlus(NSMakeRect(0, 0, 20, 24), fitProportionally, *fillColor); });
}
// Back to the 24 by 24 canvas, although the sibling above is 20 wide: drawPaths fixes its canvas
// at kCanvas24, so a drawing made of several paths can't use another size without changing that
// template.
std::shared_ptr<NSImage> IconMonstrStyleKit::imageOfPmImTrashCan(std::shared_ptr<NSColor> fillColor) {
  return kitImage(kCanvas24, [fillColor] { drawPmImTrashCan(NSMakeRect(0, 0, 24, 24), fitProportionally, *fillColor); });
}

}  // namespace tove
