#pragma once
// WCAG 2's contrast ratio of two opaque sRGB colours, for checks that a
// control shows against what surrounds it (3:1 for controls and focus).

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace wendaro::testing {

inline double relativeLuminance(std::uint32_t rgb) {
  auto channel = [](std::uint32_t value) {
    const double c = static_cast<double>(value & 0xff) / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(rgb >> 16) + 0.7152 * channel(rgb >> 8) + 0.0722 * channel(rgb);
}

// 1 (the same) to 21 (black on white), whichever is lighter.
inline double contrastRatio(std::uint32_t a, std::uint32_t b) {
  const double la = relativeLuminance(a), lb = relativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace wendaro::testing
