#pragma once
// A path of lines and cubic curves in the current drawing's coordinates,
// filled and stroked through the current NSGraphicsContext (its fill and
// stroke colours and compositing operation) on Cairo.

#include <memory>
#include <optional>
#include <vector>

#include "Platform/AppKit/Layout/Geometry.h"
#include "Platform/AppKit/NSGraphicsContext.h"
#include "Platform/AppKit/NSObject.h"

namespace appkit {

enum class NSWindingRule { nonZero = 0, evenOdd = 1 };
enum class NSLineCapStyle { butt = 0, round = 1, square = 2 };

class NSBezierPath : public NSObject {
  APPKIT_CLASS(NSBezierPath, NSObject)

  enum class ElementKind { moveTo, lineTo, curveTo, closePath };
  struct Element {
    ElementKind kind;
    // lineTo and moveTo: the point first; curveTo: the two control points,
    // then the end point.
    NSPoint points[3];
  };

  // An empty path whose line width is the current default line width.
  NSBezierPath();
  static std::shared_ptr<NSBezierPath> bezierPath() { return make<NSBezierPath>(); }
  static std::shared_ptr<NSBezierPath> bezierPathWithRect(NSRect rect);
  static std::shared_ptr<NSBezierPath> bezierPathWithOvalInRect(NSRect rect);
  // Radii beyond half the rectangle's width (height) are taken as half of it.
  static std::shared_ptr<NSBezierPath> bezierPathWithRoundedRect(NSRect rect, CGFloat xRadius, CGFloat yRadius);

  // The line width of new paths and of the one-shot strokes below: the
  // current context's (saved and restored with its state), 1 without one.
  static CGFloat defaultLineWidth();
  static void setDefaultLineWidth(CGFloat width);
  // One-shot drawing with the context's colours and default line width.
  static void fillRect(NSRect rect);
  static void strokeRect(NSRect rect);
  static void strokeLineFromPoint(NSPoint from, NSPoint to);

  void moveToPoint(NSPoint point);
  void lineToPoint(NSPoint point);
  void curveToPoint(NSPoint end, NSPoint controlPoint1, NSPoint controlPoint2);
  void closePath();
  void appendBezierPathWithRect(NSRect rect);
  void appendBezierPathWithOvalInRect(NSRect rect);
  void appendBezierPathWithRoundedRect(NSRect rect, CGFloat xRadius, CGFloat yRadius);
  void appendBezierPath(const NSBezierPath& path);
  void removeAllPoints() { elements_.clear(); }

  bool isEmpty() const { return elements_.empty(); }
  // The rectangle the path is when appendBezierPathWithRect made it alone.
  std::optional<NSRect> asRectangle() const;
  const std::vector<Element>& elements() const { return elements_; }
  std::size_t elementCount() const { return elements_.size(); }
  // The smallest rectangle holding every point and control point; zero for
  // an empty path.
  NSRect controlPointBounds() const;
  // The smallest rectangle holding the path's outline (curves included,
  // control points not); zero for an empty path.
  NSRect bounds() const;
  // True when the point lies inside the path by its winding rule.
  bool containsPoint(NSPoint point) const;

  CGFloat lineWidth() const { return lineWidth_; }
  void setLineWidth(CGFloat width) { lineWidth_ = width; }
  NSWindingRule windingRule() const { return windingRule_; }
  void setWindingRule(NSWindingRule rule) { windingRule_ = rule; }
  NSLineCapStyle lineCapStyle() const { return lineCapStyle_; }
  void setLineCapStyle(NSLineCapStyle style) { lineCapStyle_ = style; }

  // Draw into the current context; nothing without one.
  void fill() const;
  void stroke() const;
  // Intersects the context's clip with the path's inside.
  void addClip() const;

  // Replaces Cairo's current path with this one (and its fill rule).
  void addToCairo(cairo_t* cr) const;

 private:
  std::vector<Element> elements_;
  CGFloat lineWidth_;
  NSWindingRule windingRule_ = NSWindingRule::nonZero;
  NSLineCapStyle lineCapStyle_ = NSLineCapStyle::butt;
};

// NSRectFill and NSRectFillUsingOperation: fill the rectangle with the
// current fill colour (by the context's operation, or the given one).
void NSRectFill(NSRect rect);
// Intersects the current context's clip with the rectangle.
void NSRectClip(NSRect rect);
void NSRectFillUsingOperation(NSRect rect, NSCompositingOperation operation);

}  // namespace appkit
