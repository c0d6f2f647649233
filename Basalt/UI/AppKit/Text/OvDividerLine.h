#pragma once
// The geometry and drawing of a text divider: one thin line across the text
// container, in a frame 11 points high. The divider attachment's cell takes
// its frame and draws through these.

#include "Platform/AppKit/Layout/Geometry.h"
#include "Platform/AppKit/NSColor.h"

namespace basalt {

struct OvDividerLine {
  static constexpr appkit::CGFloat height = 11;

  // The cell's frame in a proposed line fragment: the fragment's x, y 0,
  // the fragment's width less the container's padding on both sides, 11
  // high.
  static appkit::NSRect cellFrame(appkit::NSRect lineFragment, appkit::CGFloat lineFragmentPadding);

  // Strokes the line across the frame, half a point above its middle, with
  // the default line width in the colour (the grid colour for the cell) in
  // the current drawing context.
  static void draw(appkit::NSRect frame, const appkit::NSColor& color);
};

}  // namespace basalt
