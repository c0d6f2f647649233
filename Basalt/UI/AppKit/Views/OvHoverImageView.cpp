/*
 * Follows the pointer over an image view through a tracking area. Enter and exit events go through
 * setMouseInside, which stores the flag before calling mouseInsideDidChange, so an override of
 * that hook reads the new value.
 */
#include "Basalt/UI/AppKit/Views/OvHoverImageView.h"

#include <algorithm>

namespace basalt {

APPKIT_DEFINE_CLASS(OvHoverImageView, UXLayerBackedImageView)

void OvHoverImageView::setMouseInside(bool flag) {
  mouseInside_ = flag;
  mouseInsideDidChange();
}

void OvHoverImageView::mouseInsideDidChange() { setNeedsDisplay(true); }

void OvHoverImageView::updateTrackingAreas() {
  UXLayerBackedImageView::updateTrackingAreas();
  if (!hoverTrackingArea()) {
    setHoverTrackingArea(appkit::make<appkit::NSTrackingArea>(
        appkit::NSZeroRect,
        appkit::NSTrackingMouseEnteredAndExited | appkit::NSTrackingActiveAlways | appkit::NSTrackingInVisibleRect,
        sharedAs<appkit::NSResponder>()));
  }
  auto area = hoverTrackingArea();
  // The platform calls this method repeatedly, so an area still attached is not added twice, while
  // one that was removed is attached again.
  if (std::find(trackingAreas().begin(), trackingAreas().end(), area) != trackingAreas().end()) return;
  addTrackingArea(area);
}

void OvHoverImageView::mouseEntered(const appkit::NSEvent& event) {
  UXLayerBackedImageView::mouseEntered(event);
  setMouseInside(true);
}

void OvHoverImageView::mouseExited(const appkit::NSEvent& event) {
  UXLayerBackedImageView::mouseExited(event);
  setMouseInside(false);
}

}  // namespace basalt
