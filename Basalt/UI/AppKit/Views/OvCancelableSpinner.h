#pragma once
// A small spinner that turns into a "Cancel" button while the pointer is
// over it and it spins. With hidesWhenStopped the view is hidden exactly
// while it does not spin.

#include <memory>
#include <optional>

#include "Platform/AppKit/NSButton.h"
#include "Platform/AppKit/NSProgressIndicator.h"
#include "Platform/AppKit/NSView.h"

namespace basalt {

class OvCancelableSpinner : public appkit::NSView {
  APPKIT_CLASS(OvCancelableSpinner, appkit::NSView)

  OvCancelableSpinner() : OvCancelableSpinner(appkit::NSZeroRect) {}
  // initWithFrame:
  explicit OvCancelableSpinner(appkit::NSRect frame) : NSView(frame) {}
  // Adds the spinner and the hidden button, pinned to the view's edges.
  void awakeFromInit() override;

  bool isSpinning() const { return isSpinning_; }
  // Starts or stops the spinner. The hover look changes only when the
  // pointer enters or leaves: a start with the pointer already inside keeps
  // the spinner until it leaves and enters again, and a stop with it inside
  // (a Cancel click) keeps the button until it leaves.
  void setIsSpinning(bool spinning);
  std::shared_ptr<appkit::NSProgressIndicator> spinner();
  std::shared_ptr<appkit::NSButton> cancelButton();
  bool mouseInside() const { return mouseInside_; }

  // The cancel button's target and action.
  std::shared_ptr<appkit::NSObject> target() { return cancelButton()->target(); }
  void setTarget(const std::shared_ptr<appkit::NSObject>& target) { cancelButton()->setTarget(target); }
  std::optional<appkit::Selector> action() { return cancelButton()->action(); }
  void setAction(std::optional<appkit::Selector> action) { cancelButton()->setAction(std::move(action)); }
  // The spinner's: not displayed while stopped.
  bool hidesWhenStopped() { return !spinner()->isDisplayedWhenStopped(); }
  void setHidesWhenStopped(bool flag);

  void updateTrackingAreas() override;
  void mouseEntered(const appkit::NSEvent& event) override;
  void mouseExited(const appkit::NSEvent& event) override;

 private:
  std::shared_ptr<appkit::NSButton> makeCancelButton();
  void updateVisibility();
  void updateHover(bool inside);

  bool isSpinning_ = false;
  std::shared_ptr<appkit::NSProgressIndicator> spinner_;
  std::shared_ptr<appkit::NSButton> cancelButton_;
  std::shared_ptr<appkit::NSTrackingArea> hoverTrackingArea_;
  bool mouseInside_ = false;
};

}  // namespace basalt
