/*
 * Computes a divider's frame and strokes its line, keeping no state between the two.
 */
#include "Basalt/UI/AppKit/Text/OvDividerLine.h"

#include "Platform/AppKit/Graphics/NSBezierPath.h"

namespace basalt {

appkit::NSRect OvDividerLine::cellFrame(appkit::NSRect lineFragment, appkit::CGFloat lineFragmentPadding) {
  // A fragment 300 wide with padding 5 gives 290. The result can be negative; callers clamp it.
  return appkit::NSMakeRect(lineFragment.origin.x, 0, lineFragment.width() - 2 * lineFragmentPadding, height);
}

void OvDividerLine::draw(appkit::NSRect frame, const appkit::NSColor& color) {
  color.setStroke();
  // For y 0 and height 11 this gives 5.5 + 0.5 = 6.
  const appkit::CGFloat y = frame.origin.y + frame.height() * 0.5 + 0.5;
  appkit::NSBezierPath::strokeLineFromPoint({frame.origin.x, y}, {frame.origin.x + frame.width(), y});
}

}  // namespace basalt
