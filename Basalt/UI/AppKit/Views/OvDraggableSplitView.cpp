#include "Basalt/UI/AppKit/Views/OvDraggableSplitView.h"

#include "Platform/AppKit/NSWindow.h"

namespace basalt {

using appkit::CGFloat;
using appkit::NSRect;

APPKIT_DEFINE_CLASS(OvDraggableSplitView, appkit::NSSplitView)
APPKIT_DEFINE_CLASS(OvSplitViewWithColoredDivider, OvDraggableSplitView)

bool OvDraggableSplitView::isPointOutsideDividers(appkit::NSPoint point) const {
  const auto& panes = subviews();
  NSRect b = bounds();
  CGFloat margin = dividerClickMargin();
  for (std::size_t i = 0; i + 1 < panes.size(); ++i) {
    NSRect f = panes[i]->frame();
    // The rule is written for side-by-side panes; stacked panes get it
    // turned by 90°: the divider below the pane, widened above and below.
    NSRect divider = isVertical() ? appkit::NSMakeRect(f.maxX() - margin, b.origin.y, dividerThickness() + 2 * margin, b.size.height)
                                  : appkit::NSMakeRect(b.origin.x, f.maxY() - margin, b.size.width, dividerThickness() + 2 * margin);
    // mouse:inRect: in a flipped view: the top and left edges belong to the
    // rectangle, the bottom and right ones do not.
    if (point.x >= divider.minX() && point.x < divider.maxX() && point.y >= divider.minY() && point.y < divider.maxY()) return false;
  }
  return true;
}

void OvDraggableSplitView::mouseDown(const appkit::NSEvent& event) {
  setIsMovingWindow(false);
  auto w = window();
  if (!ovMouseDownCanMoveWindow() || !w || !w->isMovableByWindowBackground()) {
    NSSplitView::mouseDown(event);
    return;
  }
  if (isPointOutsideDividers(convertPointFromView(event.locationInWindow, nullptr))) {
    w->performWindowDragWithEvent(event);
    setIsMovingWindow(true);
    return;
  }
  NSSplitView::mouseDown(event);
}

void OvDraggableSplitView::mouseDragged(const appkit::NSEvent& event) {
  if (isMovingWindow()) return;
  NSSplitView::mouseDragged(event);
}

std::shared_ptr<appkit::NSColor> OvSplitViewWithColoredDivider::dividerColor() const {
  auto appearance = effectiveAppearance();
  if (appearance && appearance->isDark()) return OvDraggableSplitView::dividerColor();
  return appkit::NSColor::lightGrayColor();
}

}  // namespace basalt
