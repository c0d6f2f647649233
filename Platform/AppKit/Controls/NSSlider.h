#pragma once
// NSSlider: a value between a minimum and a maximum (a GtkScale). Moving
// the knob sets the value and sends the action.

#include "Platform/AppKit/MainThreadCheck.h"
#include "Platform/AppKit/NSControl.h"

namespace appkit {

class NSSlider : public NSControl {
  APPKIT_CLASS(NSSlider, NSControl)

  NSSlider() = default;
  explicit NSSlider(NSRect frame) : NSControl(frame) {}

  double minValue() const { return minValue_; }
  double maxValue() const { return maxValue_; }
  // A bound that is not a number, or that would put the minimum above the
  // maximum, is refused with a warn line; the value is kept inside.
  void setMinValue(double value);
  void setMaxValue(double value);
  double doubleValue() const { return value_; }
  // Kept between the bounds; not a number is refused with a warn line.
  void setDoubleValue(double value);
  bool isVertical() const { return vertical_; }
  void setVertical(bool flag);

  // The user moved the knob to the value: set it, then send the action.
  void userMovedTo(double value);

  NSSize intrinsicContentSize() const override;
  std::unique_ptr<ViewPeer> makePeer() override;

 private:
  double minValue_ = 0;
  double maxValue_ = 1;
  double value_ = 0;
  bool vertical_ = false;
};

}  // namespace appkit
