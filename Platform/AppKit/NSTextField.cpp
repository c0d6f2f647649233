#include "Platform/AppKit/NSTextField.h"

#include <cmath>

#include "Platform/AppKit/MainThreadCheck.h"
#include "Platform/AppKit/Peers/ControlPeers.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSTextField, NSControl)

void NSTextField::awakeFromInit() {
  NSControl::awakeFromInit();
  auto cell = make<NSTextFieldCell>();
  cell->setBezeled(bezeled_);
  setCell(cell);
}

std::shared_ptr<NSTextField> NSTextField::labelWithString(const std::string& text) {
  auto label = make<NSTextField>();
  label->editable_ = false;
  label->selectable_ = false;
  label->bezeled_ = false;
  label->drawsBackground_ = false;
  label->cell_->setBezeled(false);
  label->cell_->setUsesSingleLineMode(true);
  label->cell_->setLineBreakMode(NSLineBreakMode::byClipping);
  label->setStringValue(text);
  label->setFrameSize(label->intrinsicContentSize());
  return label;
}

std::shared_ptr<NSTextField> NSTextField::wrappingLabelWithString(const std::string& text) {
  auto label = labelWithString(text);
  label->cell_->setUsesSingleLineMode(false);
  label->cell_->setWraps(true);
  label->cell_->setLineBreakMode(NSLineBreakMode::byWordWrapping);
  label->setContentCompressionResistancePriority(NSLayoutPriorityDefaultLow, NSLayoutConstraintOrientation::horizontal);
  return label;
}

void NSTextField::setCell(const std::shared_ptr<NSCell>& cell) {
  APPKIT_MAIN_THREAD_ONLY();
  if (cell_ && cell_ != cell) cell_->setControlView(nullptr);
  cell_ = cell;
  if (cell_) {
    cell_->setControlView(sharedAs<NSControl>());
    cell_->setBezeled(bezeled_);
  }
  controlChanged();
}

NSAttributes NSTextField::defaultTextAttributes() const {
  NSAttributes attributes = NSControl::defaultTextAttributes();
  if (textColor_) attributes[NSForegroundColorAttributeName] = textColor_;
  return attributes;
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
  if (cell_) cell_->setBezeled(flag);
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
  if (cell_) cell_->setLineBreakMode(mode);
}
void NSTextField::setUsesSingleLineMode(bool flag) {
  APPKIT_MAIN_THREAD_ONLY();
  if (cell_) cell_->setUsesSingleLineMode(flag);
}
void NSTextField::setWraps(bool flag) {
  APPKIT_MAIN_THREAD_ONLY();
  if (cell_) cell_->setWraps(flag);
}
void NSTextField::setPreferredMaxLayoutWidth(CGFloat width) {
  APPKIT_MAIN_THREAD_ONLY();
  preferredMaxLayoutWidth_ = width;
  controlChanged();
}

bool NSTextField::intrinsicHeightDependsOnWidth() const {
  return wraps() && !usesSingleLineMode() && preferredMaxLayoutWidth_ <= 0;
}

namespace {
// The cell that measures: the field's own, or a plain one for a field without.
std::shared_ptr<NSCell> measuringCell(const NSTextField& field) {
  if (auto cell = field.cell()) return cell;
  auto plain = make<NSTextFieldCell>();
  plain->setAttributedStringValue(field.attributedStringValue());
  plain->setBezeled(field.isBezeled());
  return plain;
}
}  // namespace

NSSize NSTextField::intrinsicContentSize() const {
  if (auto p = peer(); p && !intrinsicHeightDependsOnWidth()) {
    if (auto natural = p->naturalSize()) return *natural;
  }
  auto cell = measuringCell(*this);
  bool wrapsAtPreferred = wraps() && !usesSingleLineMode() && preferredMaxLayoutWidth_ > 0;
  NSSize size = cell->cellSizeForBounds(NSMakeRect(0, 0, wrapsAtPreferred ? preferredMaxLayoutWidth_ : 1e6, 1e6));
  return NSSize{std::ceil(size.width), std::ceil(size.height)};
}

NSSize NSTextField::intrinsicContentSizeForWidth(CGFloat width) const {
  if (!intrinsicHeightDependsOnWidth()) return intrinsicContentSize();
  auto cell = measuringCell(*this);
  // The width a wrapping label asks for is its text on one line.
  NSSize single = cell->cellSizeForBounds(NSMakeRect(0, 0, 1e6, 1e6));
  if (auto p = peer()) {
    if (auto height = p->naturalHeightForWidth(width)) return NSSize{std::ceil(single.width), *height};
  }
  NSSize wrapped = cell->cellSizeForBounds(NSMakeRect(0, 0, std::max<CGFloat>(1, width), 1e6));
  return NSSize{std::ceil(single.width), std::ceil(wrapped.height)};
}

CGFloat NSTextField::firstBaselineOffsetFromTop() const {
  if (auto p = peer()) {
    if (auto baseline = p->baselineFromTop()) return *baseline;
  }
  auto text = attributedStringValue();
  if (text->length() == 0) text = NSAttributedString::withString(" ");
  return measureText(*text, *font()).baseline + (bezeled_ ? 3 : 0);
}

CGFloat NSTextField::lastBaselineOffsetFromBottom() const {
  TextExtent line = measureText(NSAttributedString(" "), *font());
  return line.size.height - line.baseline + (bezeled_ ? 3 : 0);
}

std::unique_ptr<ViewPeer> NSTextField::makePeer() { return makeLabelPeer(*this); }

}  // namespace appkit
