/*
 * Records a path as a list of move, line, curve and close elements and replays that list into a
 * Cairo context when the path is drawn, clipped with, hit-tested or measured by bounds(). The
 * append methods build their shapes from the basic elements, so the replay in addToCairo() needs
 * no case for rectangles or ovals. Drawing goes to the current NSGraphicsContext, which supplies
 * the colours, shadow and compositing. A path that is exactly one upright rectangle may be settled
 * by the context in fill() before any replay.
 */
#include "Platform/AppKit/Graphics/NSBezierPath.h"

#include <algorithm>
#include <cmath>

namespace appkit {

APPKIT_DEFINE_CLASS(NSBezierPath, NSObject)

namespace {
// The control-point distance of a cubic quarter circle of radius 1.
constexpr CGFloat kappa = 0.5522847498307936;

// Runs `draw` on the current context's Cairo with the path set, saving
// Cairo's own state around it; nothing without a context.
template <class Draw>
void withCurrentCairo(const NSBezierPath& path, Draw draw) {
  auto context = NSGraphicsContext::currentContext();
  if (!context || !context->cgContext()) return;
  cairo_t* cr = context->cgContext();
  // The save covers the fill rule, line cap, line width, source and operator that the replay and
  // `draw` set. Cairo's path is no part of that state, so a path the caller had left there is
  // lost.
  cairo_save(cr);
  path.addToCairo(cr);
  draw(*context, cr);
  cairo_restore(cr);
}
}  // namespace

// The default is read once here; a later setDefaultLineWidth() leaves existing paths as they are.
NSBezierPath::NSBezierPath() : lineWidth_(defaultLineWidth()) {}

std::shared_ptr<NSBezierPath> NSBezierPath::bezierPathWithRect(NSRect rect) {
  auto path = make<NSBezierPath>();
  path->appendBezierPathWithRect(rect);
  return path;
}

std::shared_ptr<NSBezierPath> NSBezierPath::bezierPathWithOvalInRect(NSRect rect) {
  auto path = make<NSBezierPath>();
  path->appendBezierPathWithOvalInRect(rect);
  return path;
}

std::shared_ptr<NSBezierPath> NSBezierPath::bezierPathWithRoundedRect(NSRect rect, CGFloat xRadius, CGFloat yRadius) {
  auto path = make<NSBezierPath>();
  path->appendBezierPathWithRoundedRect(rect, xRadius, yRadius);
  return path;
}

CGFloat NSBezierPath::defaultLineWidth() {
  auto context = NSGraphicsContext::currentContext();
  return context ? context->lineWidth() : 1;
}

void NSBezierPath::setDefaultLineWidth(CGFloat width) {
  if (auto context = NSGraphicsContext::currentContext()) context->setLineWidth(width);
}

void NSBezierPath::fillRect(NSRect rect) { bezierPathWithRect(rect)->fill(); }
void NSBezierPath::strokeRect(NSRect rect) { bezierPathWithRect(rect)->stroke(); }

void NSBezierPath::strokeLineFromPoint(NSPoint from, NSPoint to) {
  NSBezierPath path;
  path.moveToPoint(from);
  path.lineToPoint(to);
  path.stroke();
}

void NSBezierPath::moveToPoint(NSPoint point) { elements_.push_back({ElementKind::moveTo, {point, {}, {}}}); }
void NSBezierPath::lineToPoint(NSPoint point) { elements_.push_back({ElementKind::lineTo, {point, {}, {}}}); }
void NSBezierPath::curveToPoint(NSPoint end, NSPoint controlPoint1, NSPoint controlPoint2) {
  // Stored in the order cairo_curve_to takes its arguments, so the end point, first in the
  // parameters, goes last.
  elements_.push_back({ElementKind::curveTo, {controlPoint1, controlPoint2, end}});
}
void NSBezierPath::closePath() { elements_.push_back({ElementKind::closePath, {}}); }

void NSBezierPath::appendBezierPathWithRect(NSRect rect) {
  moveToPoint({rect.minX(), rect.minY()});
  lineToPoint({rect.maxX(), rect.minY()});
  lineToPoint({rect.maxX(), rect.maxY()});
  lineToPoint({rect.minX(), rect.maxY()});
  closePath();
}

void NSBezierPath::appendBezierPathWithOvalInRect(NSRect rect) {
  // Radii of half the sides leave the straight edges no length: in a rectangle 10 wide from x 0,
  // both ends of the bottom edge fall on x 5.
  appendBezierPathWithRoundedRect(rect, rect.width() / 2, rect.height() / 2);
}

void NSBezierPath::appendBezierPathWithRoundedRect(NSRect rect, CGFloat xRadius, CGFloat yRadius) {
  // A width of 10 limits a radius of 8 to 5, so that the arcs of two neighbouring corners meet
  // without crossing.
  CGFloat rx = std::clamp(xRadius, CGFloat{0}, std::abs(rect.width()) / 2);
  CGFloat ry = std::clamp(yRadius, CGFloat{0}, std::abs(rect.height()) / 2);
  if (rx <= 0 || ry <= 0) {
    appendBezierPathWithRect(rect);
    return;
  }
  CGFloat x0 = rect.minX(), y0 = rect.minY(), x1 = rect.maxX(), y1 = rect.maxY();
  // Each control point lies on a straight edge's line, this far from the arc's end towards the
  // corner: about 5.52 for a radius of 10.
  CGFloat kx = rx * kappa, ky = ry * kappa;
  // Counter-clockwise in y-up coordinates, starting at the bottom edge.
  moveToPoint({x0 + rx, y0});
  lineToPoint({x1 - rx, y0});
  curveToPoint({x1, y0 + ry}, {x1 - rx + kx, y0}, {x1, y0 + ry - ky});
  lineToPoint({x1, y1 - ry});
  curveToPoint({x1 - rx, y1}, {x1, y1 - ry + ky}, {x1 - rx + kx, y1});
  lineToPoint({x0 + rx, y1});
  curveToPoint({x0, y1 - ry}, {x0 + rx - kx, y1}, {x0, y1 - ry + ky});
  lineToPoint({x0, y0 + ry});
  curveToPoint({x0 + rx, y0}, {x0, y0 + ry - ky}, {x0 + rx - kx, y0});
  closePath();
}

void NSBezierPath::appendBezierPath(const NSBezierPath& path) {
  elements_.insert(elements_.end(), path.elements_.begin(), path.elements_.end());
}

NSRect NSBezierPath::controlPointBounds() const {
  bool any = false;
  CGFloat x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (const auto& e : elements_) {
    int count = e.kind == ElementKind::curveTo ? 3 : e.kind == ElementKind::closePath ? 0 : 1;
    for (int i = 0; i < count; ++i) {
      const NSPoint& p = e.points[i];
      // The first point seeds the box. Starting from the zeros instead would pull the origin into
      // it, so points (5, 5) and (8, 9) would give 8 by 9 in place of 3 by 4.
      if (!any) {
        x0 = x1 = p.x;
        y0 = y1 = p.y;
        any = true;
      }
      x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
      y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
  }
  return NSMakeRect(x0, y0, x1 - x0, y1 - y0);
}

bool NSBezierPath::containsPoint(NSPoint point) const {
  // A tiny surface suffices: Cairo tests the point against the path itself.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(surface);
  addToCairo(cr);
  // The context is new, so its matrix is the identity and the point is tested in the path's own
  // coordinates, by the fill rule addToCairo() has set.
  bool inside = cairo_in_fill(cr, point.x, point.y);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return inside;
}

void NSBezierPath::addToCairo(cairo_t* cr) const {
  cairo_new_path(cr);
  for (const auto& e : elements_) {
    switch (e.kind) {
      case ElementKind::moveTo: cairo_move_to(cr, e.points[0].x, e.points[0].y); break;
      // In Cairo a line without a current point acts as a move, so a path that begins with
      // lineToPoint() starts at that point.
      case ElementKind::lineTo: cairo_line_to(cr, e.points[0].x, e.points[0].y); break;
      case ElementKind::curveTo:
        cairo_curve_to(cr, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x, e.points[2].y);
        break;
      case ElementKind::closePath: cairo_close_path(cr); break;
    }
  }
  cairo_set_fill_rule(cr, windingRule_ == NSWindingRule::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
}

std::optional<NSRect> NSBezierPath::asRectangle() const {
  // As appendBezierPathWithRect makes it: the four corners from the
  // bottom-left, counter-clockwise, closed.
  if (elements_.size() != 5 || elements_[0].kind != ElementKind::moveTo || elements_[4].kind != ElementKind::closePath) {
    return std::nullopt;
  }
  for (int i = 1; i < 4; ++i) {
    if (elements_[i].kind != ElementKind::lineTo) return std::nullopt;
  }
  NSPoint a = elements_[0].points[0], b = elements_[1].points[0], c = elements_[2].points[0], d = elements_[3].points[0];
  // Corners are compared exactly, since appendBezierPathWithRect copies the same values into
  // neighbouring points. For 10 by 5 at the origin they are (0, 0), (10, 0), (10, 5), (0, 5). The
  // negated comparisons also turn down NaN.
  if (b.y != a.y || c.x != b.x || d.y != c.y || d.x != a.x || !(b.x >= a.x) || !(c.y >= b.y)) return std::nullopt;
  return NSMakeRect(a.x, a.y, b.x - a.x, c.y - b.y);
}

void NSBezierPath::fill() const {
  if (auto context = NSGraphicsContext::currentContext()) {
    // When keepSolidFill() returns true the fill ends here and nothing is replayed into Cairo. The
    // winding rule can be ignored, as both rules fill a single rectangle alike.
    if (auto rect = asRectangle(); rect && context->keepSolidFill(*rect)) return;
  }
  withCurrentCairo(*this, [](const NSGraphicsContext& context, cairo_t*) { context.fillCurrentPath(); });
}

void NSBezierPath::stroke() const {
  withCurrentCairo(*this, [this](const NSGraphicsContext& context, cairo_t* cr) {
    cairo_set_line_cap(cr, lineCapStyle_ == NSLineCapStyle::square ? CAIRO_LINE_CAP_SQUARE
                           : lineCapStyle_ == NSLineCapStyle::round ? CAIRO_LINE_CAP_ROUND
                                                                    : CAIRO_LINE_CAP_BUTT);
    // The cap must be set by now, because strokeCurrentPath() reads it back from Cairo for the
    // shadow. It draws nothing for a width of 0 or less.
    context.strokeCurrentPath(lineWidth_);
  });
}

void NSBezierPath::addClip() const {
  auto context = NSGraphicsContext::currentContext();
  if (!context || !context->cgContext()) return;
  // Without a save around it: the clip lasts until the state is restored.
  addToCairo(context->cgContext());
  cairo_clip(context->cgContext());
}

NSRect NSBezierPath::bounds() const {
  if (elements_.empty()) return NSZeroRect;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(surface);
  addToCairo(cr);
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  cairo_path_extents(cr, &x0, &y0, &x1, &y1);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return NSMakeRect(x0, y0, x1 - x0, y1 - y0);
}

void NSRectClip(NSRect rect) { NSBezierPath::bezierPathWithRect(rect)->addClip(); }

void NSRectFill(NSRect rect) { NSBezierPath::fillRect(rect); }

void NSRectFillUsingOperation(NSRect rect, NSCompositingOperation operation) {
  auto context = NSGraphicsContext::currentContext();
  if (!context) return;
  // The operation belongs to the context and outlives the fill, so it is put back for later
  // drawing.
  NSCompositingOperation previous = context->compositingOperation();
  context->setCompositingOperation(operation);
  NSBezierPath::fillRect(rect);
  context->setCompositingOperation(previous);
}

}  // namespace appkit
