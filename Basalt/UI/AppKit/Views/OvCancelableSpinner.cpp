#include "Basalt/UI/AppKit/Views/OvCancelableSpinner.h"

#include <algorithm>

#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"

namespace basalt {

APPKIT_DEFINE_CLASS(OvCancelableSpinner, appkit::NSView)

void OvCancelableSpinner::awakeFromInit() {
  NSView::awakeFromInit();
  auto self = sharedAs<appkit::NSView>();
  addSubview(spinner());
  addSubview(cancelButton());
  updateVisibility();
  auto constraints = appkit::NSLayoutConstraint::edgeConstraints(spinner(), self, appkit::NSEdgeInsets{});
  auto buttonConstraints = appkit::NSLayoutConstraint::edgeConstraints(cancelButton(), spinner(), appkit::NSEdgeInsets{});
  constraints.insert(constraints.end(), buttonConstraints.begin(), buttonConstraints.end());
  appkit::NSLayoutConstraint::activateConstraints(constraints);
  updateTrackingAreas();
}

std::shared_ptr<appkit::NSProgressIndicator> OvCancelableSpinner::spinner() {
  if (!spinner_) spinner_ = OvViewFactoryAppKitImp::shared()->makeSpinner();
  return spinner_;
}

std::shared_ptr<appkit::NSButton> OvCancelableSpinner::cancelButton() {
  if (!cancelButton_) cancelButton_ = makeCancelButton();
  return cancelButton_;
}

std::shared_ptr<appkit::NSButton> OvCancelableSpinner::makeCancelButton() {
  auto button = OvViewFactoryAppKitImp::shared()->makePushButton(std::nullopt, nullptr);
  button->setBordered(false);
  button->setStringValue("Cancel");
  button->setToolTip("Cancel");
  button->setImageScaling(appkit::NSImageScaling::proportionallyDown);
  button->setImage(appkit::NSImage::imageNamed(appkit::NSImageNameStopProgressFreestandingTemplate));
  button->setImagePosition(appkit::NSCellImagePosition::imageOnly);
  button->setHidden(true);
  return button;
}

void OvCancelableSpinner::setIsSpinning(bool spinning) {
  // The hover look stays as it is until the pointer next enters or leaves.
  isSpinning_ = spinning;
  spinner()->setAnimating(spinning);
  updateVisibility();
}

void OvCancelableSpinner::setHidesWhenStopped(bool flag) {
  spinner()->setDisplayedWhenStopped(!flag);
  updateVisibility();
}

void OvCancelableSpinner::updateVisibility() {
  // Hidden exactly while stopped, when asked to hide then; the spinner's
  // own hidden flag is the hover look and plays no part.
  setHidden(hidesWhenStopped() && !isSpinning_);
}

void OvCancelableSpinner::updateTrackingAreas() {
  NSView::updateTrackingAreas();
  if (!hoverTrackingArea_) {
    hoverTrackingArea_ = appkit::make<appkit::NSTrackingArea>(
        appkit::NSZeroRect,
        appkit::NSTrackingMouseEnteredAndExited | appkit::NSTrackingActiveAlways | appkit::NSTrackingInVisibleRect,
        sharedAs<appkit::NSResponder>());
  }
  const auto& areas = trackingAreas();
  if (std::find(areas.begin(), areas.end(), hoverTrackingArea_) == areas.end()) addTrackingArea(hoverTrackingArea_);
}

void OvCancelableSpinner::mouseEntered(const appkit::NSEvent& event) {
  NSView::mouseEntered(event);
  if (mouseInside_) return;
  mouseInside_ = true;
  updateHover(true);
}

void OvCancelableSpinner::mouseExited(const appkit::NSEvent& event) {
  NSView::mouseExited(event);
  if (!mouseInside_) return;
  mouseInside_ = false;
  updateHover(false);
}

void OvCancelableSpinner::updateHover(bool inside) {
  cancelButton()->setHidden(!(inside && isSpinning_));
  // While stopped, entering leaves the spinner as it is; leaving shows it
  // again, so that a spin started after a Cancel click (which stops the
  // spinner with the pointer inside, hiding it) is seen.
  if (isSpinning_ || !inside) spinner()->setHidden(inside);
}

}  // namespace basalt
