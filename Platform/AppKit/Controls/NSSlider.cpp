/*
 * Holds a number between two bounds and keeps it there whichever of the three changes. Code sets
 * the value through setDoubleValue, which updates the peer and sends no action; the user's moves
 * arrive through userMovedTo, which sends the action. Both clamp to the same bounds, so the
 * setters of the bounds must never let the minimum pass the maximum.
 */
#include "Platform/AppKit/Controls/NSSlider.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "Platform/AppKit/Peers/SelectionPeers.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/Foundation/NSLog.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSSlider, NSControl)

namespace {
std::string number(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}
}  // namespace

void NSSlider::setMinValue(double value) {
  APPKIT_MAIN_THREAD_ONLY();
  // NaN needs its own test because every comparison with it is false. Since the bounds may not
  // cross, order matters when moving the range: from 0..1 to 5..10 the maximum has to be set
  // first, as a minimum of 5 is refused while the maximum is 1.
  if (std::isnan(value) || value > maxValue_) {
    foundation::NSLog("WARN: slider minimum " + number(value) + " refused: the maximum is " + number(maxValue_));
    return;
  }
  minValue_ = value;
  // A value left below the new minimum moves up to it: with a value of 3, a minimum of 5 makes it
  // 5. No action is sent for this.
  value_ = std::max(value_, minValue_);
  controlChanged();
}

void NSSlider::setMaxValue(double value) {
  APPKIT_MAIN_THREAD_ONLY();
  if (std::isnan(value) || value < minValue_) {
    foundation::NSLog("WARN: slider maximum " + number(value) + " refused: the minimum is " + number(minValue_));
    return;
  }
  maxValue_ = value;
  value_ = std::min(value_, maxValue_);
  controlChanged();
}

void NSSlider::setDoubleValue(double value) {
  APPKIT_MAIN_THREAD_ONLY();
  if (std::isnan(value)) {
    foundation::NSLog("WARN: slider value NaN refused; the value stays " + number(value_));
    return;
  }
  value_ = std::clamp(value, minValue_, maxValue_);
  if (peer()) peer()->update();
}

void NSSlider::setVertical(bool flag) {
  APPKIT_MAIN_THREAD_ONLY();
  if (vertical_ == flag) return;
  // The flag changes before the two calls below, because intrinsicContentSize and a newly made
  // peer depend on it.
  vertical_ = flag;
  invalidateIntrinsicContentSize();
  replacePeer();
}

void NSSlider::userMovedTo(double value) {
  APPKIT_MAIN_THREAD_ONLY();
  if (!isEnabled() || std::isnan(value)) return;
  double clamped = std::clamp(value, minValue_, maxValue_);
  // Dragging on past an end clamps to the same value again, so the action is sent once and not for
  // each further movement.
  if (clamped == value_) return;
  value_ = clamped;
  sendAction(action(), target());
}

NSSize NSSlider::intrinsicContentSize() const {
  // Across, as thick as GTK draws the scale; along, as long as it is given.
  if (auto p = peer()) {
    if (auto natural = p->naturalSize()) {
      return vertical_ ? NSSize{natural->width, NSViewNoIntrinsicMetric} : NSSize{NSViewNoIntrinsicMetric, natural->height};
    }
  }
  return vertical_ ? NSSize{24, NSViewNoIntrinsicMetric} : NSSize{NSViewNoIntrinsicMetric, 24};
}

std::unique_ptr<ViewPeer> NSSlider::makePeer() { return makeSliderPeer(*this); }

}  // namespace appkit
