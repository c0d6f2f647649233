#pragma once
// Geometry values of the AppKit stand-in. Coordinates are points (double);
// a frame's origin is its bottom-left corner unless the superview is flipped.

#include <cmath>
#include <string>

namespace appkit {

using CGFloat = double;

struct NSPoint {
  CGFloat x = 0;
  CGFloat y = 0;
  friend bool operator==(const NSPoint&, const NSPoint&) = default;
};

struct NSSize {
  CGFloat width = 0;
  CGFloat height = 0;
  friend bool operator==(const NSSize&, const NSSize&) = default;
};

struct NSRect {
  NSPoint origin;
  NSSize size;
  friend bool operator==(const NSRect&, const NSRect&) = default;

  CGFloat minX() const { return origin.x; }
  CGFloat minY() const { return origin.y; }
  CGFloat maxX() const { return origin.x + size.width; }
  CGFloat maxY() const { return origin.y + size.height; }
  CGFloat midX() const { return origin.x + size.width / 2; }
  CGFloat midY() const { return origin.y + size.height / 2; }
  CGFloat width() const { return size.width; }
  CGFloat height() const { return size.height; }
  bool isEmpty() const { return size.width <= 0 || size.height <= 0; }
  // Half-open on the far edges, as NSPointInRect.
  bool contains(NSPoint p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
  // "{{x, y}, {w, h}}"
  std::string description() const;
};

inline NSRect NSMakeRect(CGFloat x, CGFloat y, CGFloat w, CGFloat h) { return NSRect{{x, y}, {w, h}}; }
inline NSSize NSMakeSize(CGFloat w, CGFloat h) { return NSSize{w, h}; }
inline NSPoint NSMakePoint(CGFloat x, CGFloat y) { return NSPoint{x, y}; }
inline constexpr NSRect NSZeroRect{};

struct NSEdgeInsets {
  CGFloat top = 0;
  CGFloat left = 0;
  CGFloat bottom = 0;
  CGFloat right = 0;
  friend bool operator==(const NSEdgeInsets&, const NSEdgeInsets&) = default;
};

inline NSEdgeInsets NSEdgeInsetsMake(CGFloat top, CGFloat left, CGFloat bottom, CGFloat right) {
  return NSEdgeInsets{top, left, bottom, right};
}

}  // namespace appkit
