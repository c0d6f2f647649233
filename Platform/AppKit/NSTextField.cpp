#include "Platform/AppKit/NSTextField.h"

#include <cmath>

#include "Platform/AppKit/MainThreadCheck.h"
#include "Platform/AppKit/Peers/ControlPeers.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSTextField, NSControl)

std::shared_ptr<NSTextField> NSTextField::labelWithString(const std::string& text) {
  auto label = make<NSTextField>();
  label->editable_ = false;
  label->selectable_ = false;
  label->bezeled_ = false;
  label->drawsBackground_ = false;
  label->singleLine_ = true;
  label->lineBreakMode_ = NSLineBreakMode::byClipping;
  label->setStringValue(text);
  label->setFrameSize(label->intrinsicContentSize());
  return label;
}

std::shared_ptr<NSTextField> NSTextField::wrappingLabelWithString(const std::string& text) {
  auto label = labelWithString(text);
  label->singleLine_ = false;
  label->wraps_ = true;
  label->lineBreakMode_ = NSLineBreakMode::byWordWrapping;
  label->setContentCompressionResistancePriority(NSLayoutPriorityDefaultLow, NSLayoutConstraintOrientation::horizontal);
  return label;
}

void NSTextField::setEditable(bool flag) {
  APPKIT_MAIN_THREAD_ONLY();
  editable_ = flag;
  controlChanged();
}
void NSTextField::setSelectable(bool flag) {
  APPKIT_MAIN_THREAD_ONLY();
  selectable_ = flag;
  controlChanged();
}
void NSTextField::setBezeled(bool flag) {
  APPKIT_MAIN_THREAD_ONLY();
  bezeled_ = flag;
  controlChanged();
}
void NSTextField::setDrawsBackground(bool flag) {
  APPKIT_MAIN_THREAD_ONLY();
  drawsBackground_ = flag;
  controlChanged();
}
void NSTextField::setTextColor(const std::shared_ptr<NSColor>& color) {
  APPKIT_MAIN_THREAD_ONLY();
  textColor_ = color;
  controlChanged();
}
void NSTextField::setLineBreakMode(NSLineBreakMode mode) {
  APPKIT_MAIN_THREAD_ONLY();
  lineBreakMode_ = mode;
  controlChanged();
}
void NSTextField::setUsesSingleLineMode(bool flag) {
  APPKIT_MAIN_THREAD_ONLY();
  singleLine_ = flag;
  controlChanged();
}
void NSTextField::setWraps(bool flag) {
  APPKIT_MAIN_THREAD_ONLY();
  wraps_ = flag;
  controlChanged();
}
void NSTextField::setPreferredMaxLayoutWidth(CGFloat width) {
  APPKIT_MAIN_THREAD_ONLY();
  preferredMaxLayoutWidth_ = width;
  controlChanged();
}

bool NSTextField::intrinsicHeightDependsOnWidth() const { return wraps_ && !singleLine_ && preferredMaxLayoutWidth_ <= 0; }

NSSize NSTextField::intrinsicContentSize() const {
  if (auto p = peer(); p && !intrinsicHeightDependsOnWidth()) {
    if (auto natural = p->naturalSize()) return *natural;
  }
  CGFloat wrap = (wraps_ && !singleLine_ && preferredMaxLayoutWidth_ > 0) ? preferredMaxLayoutWidth_ - 2 * horizontalInset : -1;
  TextExtent text = measureText(stringValue().empty() ? std::string() : stringValue(), fontSize(), isBoldFont(), wrap);
  CGFloat extra = bezeled_ ? 6 : 0;
  return NSSize{std::ceil(text.size.width + 2 * horizontalInset + extra), std::ceil(text.size.height + extra)};
}

NSSize NSTextField::intrinsicContentSizeForWidth(CGFloat width) const {
  if (!intrinsicHeightDependsOnWidth()) return intrinsicContentSize();
  NSSize single = measureText(stringValue(), fontSize(), isBoldFont()).size;
  CGFloat wrap = std::max<CGFloat>(1, width - 2 * horizontalInset);
  TextExtent text = measureText(stringValue(), fontSize(), isBoldFont(), wrap);
  return NSSize{std::ceil(single.width + 2 * horizontalInset), std::ceil(text.size.height)};
}

CGFloat NSTextField::firstBaselineOffsetFromTop() const {
  if (auto p = peer()) {
    if (auto baseline = p->baselineFromTop()) return *baseline;
  }
  return measureText(stringValue().empty() ? " " : stringValue(), fontSize(), isBoldFont()).baseline + (bezeled_ ? 3 : 0);
}

CGFloat NSTextField::lastBaselineOffsetFromBottom() const {
  TextExtent line = measureText(" ", fontSize(), isBoldFont());
  return line.size.height - line.baseline + (bezeled_ ? 3 : 0);
}

std::unique_ptr<ViewPeer> NSTextField::makePeer() { return makeLabelPeer(*this); }

}  // namespace appkit
