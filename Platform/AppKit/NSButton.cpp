/*
 * Keeps a button's model and passes each change on to its peer widget, when it has one. Setters
 * that end in controlChanged also invalidate the intrinsic size; the others only refresh the peer.
 * The button type picks the widget, so changing it can replace the peer altogether. Size and
 * baseline come from the peer when it reports them and from measured text otherwise, so layout
 * works without a widget too.
 */
#include "Platform/AppKit/NSButton.h"

#include <cmath>

#include "Platform/AppKit/MainThreadCheck.h"
#include "Platform/AppKit/Peers/ControlPeers.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSButton, NSControl, cls.addAction("performClick:", &NSButton::performClick);)

void NSButton::mouseDown(const NSEvent& event) {
  if (!isEnabled()) NSControl::mouseDown(event);
}

void NSButton::setImage(const std::shared_ptr<NSImage>& image) {
  APPKIT_MAIN_THREAD_ONLY();
  image_ = image;
  controlChanged();
}
void NSButton::setImagePosition(NSCellImagePosition position) {
  APPKIT_MAIN_THREAD_ONLY();
  imagePosition_ = position;
  controlChanged();
}
void NSButton::setImageScaling(NSImageScaling scaling) {
  APPKIT_MAIN_THREAD_ONLY();
  imageScaling_ = scaling;
  controlChanged();
}
void NSButton::setBezelStyle(NSBezelStyle style) {
  APPKIT_MAIN_THREAD_ONLY();
  bezelStyle_ = style;
  controlChanged();
}
void NSButton::setButtonType(NSButtonType type) {
  APPKIT_MAIN_THREAD_ONLY();
  // Compared before buttonType_ is overwritten, as the old kind is lost afterwards. Going from
  // toggle to onOff keeps the widget; going from switch_ to toggle needs another.
  bool otherWidget = peerKindOf(type) != peerKindOf(buttonType_);
  buttonType_ = type;
  if (otherWidget && peer()) replacePeer();
  controlChanged();
}
void NSButton::setShowsBorderOnlyWhileMouseInside(bool flag) {
  APPKIT_MAIN_THREAD_ONLY();
  showsBorderOnlyWhileMouseInside_ = flag;
  if (peer()) peer()->update();
}

NSButton::PeerKind NSButton::peerKindOf(NSButtonType type) {
  switch (type) {
    case NSButtonType::switch_:
    case NSButtonType::radio:
      return PeerKind::check;
    case NSButtonType::pushOnPushOff:
    case NSButtonType::toggle:
    case NSButtonType::onOff:
      return PeerKind::toggle;
    default:
      return PeerKind::push;
  }
}
void NSButton::setState(NSControlStateValue state) {
  APPKIT_MAIN_THREAD_ONLY();
  // Mixed falls back to on, not off, where it is not allowed.
  if (state == NSControlStateValueMixed && !allowsMixedState_) state = NSControlStateValueOn;
  state_ = state;
  if (peer()) peer()->update();
}
void NSButton::setBordered(bool flag) {
  APPKIT_MAIN_THREAD_ONLY();
  bordered_ = flag;
  controlChanged();
}
void NSButton::setTransparent(bool flag) {
  APPKIT_MAIN_THREAD_ONLY();
  transparent_ = flag;
  if (peer()) peer()->update();
}
void NSButton::setKeyEquivalent(const std::string& key) {
  APPKIT_MAIN_THREAD_ONLY();
  keyEquivalent_ = key;
  if (peer()) peer()->update();
}
void NSButton::setKeyEquivalentModifierMask(NSEventModifierFlags mask) {
  APPKIT_MAIN_THREAD_ONLY();
  keyEquivalentModifiers_ = mask;
  if (peer()) peer()->update();
}

void NSButton::performClick(const std::shared_ptr<NSObject>&) {
  APPKIT_MAIN_THREAD_ONLY();
  if (!isEnabled()) return;
  // The state changes before the action is sent, so the target already reads the new one. Mixed is
  // not on, so a click takes it to on; clicks then alternate off and on and never lead to mixed.
  if (peerKindOf(buttonType_) != PeerKind::push) {
    setState(state_ == NSControlStateValueOn ? NSControlStateValueOff : NSControlStateValueOn);
  }
  sendAction(action(), target());
}

NSSize NSButton::intrinsicContentSize() const {
  if (auto p = peer()) {
    if (auto natural = p->naturalSize()) return *natural;
  }
  // The default position is noImage, so an image set on an otherwise untouched button adds nothing
  // to this size.
  bool showsTitle = imagePosition_ != NSCellImagePosition::imageOnly && !title().empty();
  bool showsImage = image_ && imagePosition_ != NSCellImagePosition::noImage;
  TextExtent text = showsTitle ? measureText(title(), fontSize(), isBoldFont()) : TextExtent{};
  CGFloat imageWidth = showsImage ? image_->size().width : 0;
  // The gap of 4 counts only between a title and an image. A title 40.3 wide with an image 16 wide
  // gives 60.3; a border adds 24, and 84.3 rounds up to 85.
  CGFloat contentWidth = text.size.width + imageWidth + (showsTitle && showsImage ? 4 : 0);
  if (buttonType_ == NSButtonType::switch_ || buttonType_ == NSButtonType::radio) {
    return NSSize{std::ceil(contentWidth + 22), std::max<CGFloat>(18, std::ceil(text.size.height))};
  }
  CGFloat padding = bordered_ ? 24 : 4;
  CGFloat height = controlSize() == NSControlSize::small ? 24 : 34;
  return NSSize{std::ceil(contentWidth + padding), height};
}

CGFloat NSButton::firstBaselineOffsetFromTop() const {
  if (auto p = peer()) {
    if (auto baseline = p->baselineFromTop()) return *baseline;
  }
  // A space stands in for an empty title, so there is still a line with a height and a baseline to
  // measure.
  TextExtent text = measureText(title().empty() ? " " : title(), fontSize(), isBoldFont());
  // Centres one line of text in the height: 34 high with text 16 high and its baseline at 12 gives
  // 9 + 12 = 21.
  return std::round((intrinsicContentSize().height - text.size.height) / 2 + text.baseline);
}

CGFloat NSButton::lastBaselineOffsetFromBottom() const {
  // The same single line serves as first and last, so both offsets add up to the height: 34 - 21 =
  // 13.
  return intrinsicContentSize().height - firstBaselineOffsetFromTop();
}

std::unique_ptr<ViewPeer> NSButton::makePeer() { return makeButtonPeer(*this); }

}  // namespace appkit
