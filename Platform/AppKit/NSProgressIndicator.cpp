/*
 * Keeps the indicator's settings and hands the drawing to a peer widget. The setters here store
 * their value and end in changed(), which has the peer update itself; a new style goes further and
 * replaces the peer. Style and control size also decide the size offered to layout.
 */
#include "Platform/AppKit/NSProgressIndicator.h"

#include "Platform/AppKit/MainThreadCheck.h"
#include "Platform/AppKit/Peers/ControlPeers.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSProgressIndicator, NSView)

void NSProgressIndicator::changed() {
  // With no peer yet the change stays in the fields; makePeer passes the whole indicator, so a
  // later peer can read them.
  if (peer()) peer()->update();
}

void NSProgressIndicator::setStyle(NSProgressIndicatorStyle style) {
  APPKIT_MAIN_THREAD_ONLY();
  // Setting the current style again must not cost a new widget.
  if (style_ == style) return;
  style_ = style;
  invalidateIntrinsicContentSize();
  // A spinner and a bar are different widgets.
  replacePeer();
}
void NSProgressIndicator::setIndeterminate(bool flag) {
  APPKIT_MAIN_THREAD_ONLY();
  indeterminate_ = flag;
  changed();
}
void NSProgressIndicator::setDisplayedWhenStopped(bool flag) {
  APPKIT_MAIN_THREAD_ONLY();
  displayedWhenStopped_ = flag;
  changed();
}
void NSProgressIndicator::setControlSize(NSControlSize size) {
  APPKIT_MAIN_THREAD_ONLY();
  controlSize_ = size;
  invalidateIntrinsicContentSize();
  changed();
}
void NSProgressIndicator::setDoubleValue(double value) {
  APPKIT_MAIN_THREAD_ONLY();
  value_ = value;
  changed();
}
void NSProgressIndicator::startAnimation(const std::shared_ptr<NSObject>&) {
  APPKIT_MAIN_THREAD_ONLY();
  running_ = true;
  changed();
}
void NSProgressIndicator::stopAnimation(const std::shared_ptr<NSObject>&) {
  APPKIT_MAIN_THREAD_ONLY();
  running_ = false;
  changed();
}

NSSize NSProgressIndicator::intrinsicContentSize() const {
  bool small = controlSize_ == NSControlSize::small || controlSize_ == NSControlSize::mini;
  if (style_ == NSProgressIndicatorStyle::spinning) {
    // Mini counts as small: 16 by 16 points, where other sizes give 32 by 32.
    CGFloat side = small ? 16 : 32;
    return NSSize{side, side};
  }
  // A bar has no natural width, so layout must supply one; only its height is fixed.
  return NSSize{NSViewNoIntrinsicMetric, small ? 12.0 : 20.0};
}

std::unique_ptr<ViewPeer> NSProgressIndicator::makePeer() { return makeProgressPeer(*this); }

}  // namespace appkit
