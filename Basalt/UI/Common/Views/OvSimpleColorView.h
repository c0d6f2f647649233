#pragma once
// OvSimpleColorView: fills its bounds with a colour and strokes their
// outline with another; without colours it draws nothing.

#include <memory>

#include "Platform/AppKit/NSColor.h"
#include "Platform/AppKit/NSView.h"

namespace basalt {

class OvSimpleColorView : public appkit::NSView {
  APPKIT_CLASS(OvSimpleColorView, appkit::NSView)

  OvSimpleColorView() : OvSimpleColorView(appkit::NSZeroRect) {}
  // initWithFrame:
  explicit OvSimpleColorView(appkit::NSRect frame) : NSView(frame) {}
  // At the kit's initial frame, sized by constraints.
  static std::shared_ptr<OvSimpleColorView> withFillColor(const std::shared_ptr<appkit::NSColor>& fillColor,
                                                          const std::shared_ptr<appkit::NSColor>& strokeColor);

  virtual std::shared_ptr<appkit::NSColor> fillColor() const { return fillColor_; }
  virtual void setFillColor(const std::shared_ptr<appkit::NSColor>& color);
  virtual std::shared_ptr<appkit::NSColor> strokeColor() const { return strokeColor_; }
  virtual void setStrokeColor(const std::shared_ptr<appkit::NSColor>& color);

  // Opaque exactly when the fill colour is.
  bool isOpaque() const override;
  // The stroke follows the bounds, so half of it falls outside and is cut.
  void drawRect(appkit::NSRect dirtyRect) override;

 private:
  std::shared_ptr<appkit::NSColor> fillColor_;
  std::shared_ptr<appkit::NSColor> strokeColor_;
};

}  // namespace basalt
