#pragma once
// A rectangle in whole pixels, origin top left: a place on the screen or
// in a window, as the X server and the accessibility bus give them.

#include <algorithm>
#include <string>

namespace wendaro::testing {

struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  bool empty() const { return width <= 0 || height <= 0; }
  int right() const { return x + width; }
  int bottom() const { return y + height; }
  int centreX() const { return x + width / 2; }
  int centreY() const { return y + height / 2; }
  bool contains(const PixelRect& other) const {
    return other.x >= x && other.y >= y && other.right() <= right() && other.bottom() <= bottom();
  }
  PixelRect intersected(const PixelRect& other) const {
    int left = std::max(x, other.x), top = std::max(y, other.y);
    int r = std::min(right(), other.right()), b = std::min(bottom(), other.bottom());
    if (r <= left || b <= top) return {left, top, 0, 0};
    return {left, top, r - left, b - top};
  }
  PixelRect offsetBy(int dx, int dy) const { return {x + dx, y + dy, width, height}; }
  bool operator==(const PixelRect&) const = default;
  std::string description() const {
    return "[" + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(width) + "x" +
           std::to_string(height) + "]";
  }
};

}  // namespace wendaro::testing
