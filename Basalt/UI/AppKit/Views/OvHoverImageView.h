#pragma once
// OvHoverImageView: an image view that knows whether the pointer is inside
// it; a subclass draws the hover look from `mouseInside`.

#include <memory>

#include "Basalt/UI/Common/Extensions/OvAnimations.h"

namespace basalt {

class OvHoverImageView : public UXLayerBackedImageView {
  APPKIT_CLASS(OvHoverImageView, UXLayerBackedImageView)

  OvHoverImageView() : OvHoverImageView(appkit::NSZeroRect) {}
  // initWithFrame:
  explicit OvHoverImageView(appkit::NSRect frame) : UXLayerBackedImageView(frame) {}

  virtual std::shared_ptr<appkit::NSTrackingArea> hoverTrackingArea() const { return hoverTrackingArea_; }
  virtual void setHoverTrackingArea(const std::shared_ptr<appkit::NSTrackingArea>& area) { hoverTrackingArea_ = area; }
  virtual bool mouseInside() const { return mouseInside_; }
  virtual void setMouseInside(bool flag);
  // Marks the view for redisplay.
  virtual void mouseInsideDidChange();

  // Keeps exactly one tracking area (entered and exited, always, following
  // the visible rectangle) on the view.
  void updateTrackingAreas() override;
  void mouseEntered(const appkit::NSEvent& event) override;
  void mouseExited(const appkit::NSEvent& event) override;

 private:
  std::shared_ptr<appkit::NSTrackingArea> hoverTrackingArea_;
  bool mouseInside_ = false;
};

}  // namespace basalt
