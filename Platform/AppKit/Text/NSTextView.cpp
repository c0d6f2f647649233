#include "Platform/AppKit/Text/NSTextView.h"

#include <algorithm>
#include <cmath>

#include "Platform/AppKit/MainThreadCheck.h"
#include "Platform/AppKit/NSControl.h"
#include "Platform/AppKit/Peers/TextPeers.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSTextView, NSView)

void NSTextView::changed() {
  if (peer()) peer()->update();
  invalidateIntrinsicContentSize();
}

void NSTextView::setString(const std::string& text) {
  APPKIT_MAIN_THREAD_ONLY();
  if (text == string_) return;
  string_ = text;
  std::size_t end = foundation::NSString(string_).length();
  selected_ = NSRange{std::min(selected_.location, end), 0};
  changed();
}

void NSTextView::userChangedText(const std::string& text) {
  if (text == string_) return;
  string_ = text;
  invalidateIntrinsicContentSize();
}

void NSTextView::setEditable(bool flag) {
  APPKIT_MAIN_THREAD_ONLY();
  editable_ = flag;
  // An editable text is selectable too.
  if (flag) selectable_ = true;
  if (peer()) peer()->update();
}

void NSTextView::setSelectable(bool flag) {
  APPKIT_MAIN_THREAD_ONLY();
  selectable_ = flag;
  if (!flag) editable_ = false;
  if (peer()) peer()->update();
}

void NSTextView::setFontSize(CGFloat size) {
  APPKIT_MAIN_THREAD_ONLY();
  fontSize_ = size;
  changed();
}

void NSTextView::setBoldFont(bool bold) {
  APPKIT_MAIN_THREAD_ONLY();
  bold_ = bold;
  changed();
}

void NSTextView::setTextColor(const std::shared_ptr<NSColor>& color) {
  APPKIT_MAIN_THREAD_ONLY();
  textColor_ = color;
  if (peer()) peer()->update();
}

void NSTextView::setBackgroundColor(const std::shared_ptr<NSColor>& color) {
  APPKIT_MAIN_THREAD_ONLY();
  backgroundColor_ = color;
  if (peer()) peer()->update();
}

void NSTextView::setDrawsBackground(bool flag) {
  APPKIT_MAIN_THREAD_ONLY();
  drawsBackground_ = flag;
  if (peer()) peer()->update();
}

void NSTextView::setTextContainerInset(NSSize inset) {
  APPKIT_MAIN_THREAD_ONLY();
  inset_ = inset;
  changed();
}

void NSTextView::setSelectedRange(NSRange range) {
  APPKIT_MAIN_THREAD_ONLY();
  std::size_t end = foundation::NSString(string_).length();
  range.location = std::min(range.location, end);
  range.length = std::min(range.length, end - range.location);
  selected_ = range;
  if (auto* p = dynamic_cast<TextViewPeer*>(peer())) p->showSelection();
}

void NSTextView::insertText(const std::string& text) {
  APPKIT_MAIN_THREAD_ONLY();
  foundation::NSString current(string_);
  std::size_t from = current.utf8Offset(selected_.location).value_or(string_.size());
  std::size_t to = current.utf8Offset(selected_.upperBound()).value_or(string_.size());
  string_.replace(from, to - from, text);
  selected_ = NSRange{selected_.location + foundation::NSString(text).length(), 0};
  changed();
  if (auto* p = dynamic_cast<TextViewPeer*>(peer())) p->showSelection();
}

void NSTextView::scrollRangeToVisible(NSRange range) {
  APPKIT_MAIN_THREAD_ONLY();
  if (auto* p = dynamic_cast<TextViewPeer*>(peer())) p->scrollToVisible(range);
}

void NSTextView::appendText(const std::string& text) {
  APPKIT_MAIN_THREAD_ONLY();
  bool madeEditable = !editable_;
  bool wasSelectable = selectable_;
  if (madeEditable) setEditable(true);
  setSelectedRange(NSRange{foundation::NSString(string_).length(), 0});
  insertText(text);
  scrollRangeToVisible(selected_);
  if (madeEditable) {
    setEditable(false);
    setSelectable(wasSelectable);
  }
}

CGFloat NSTextView::usedHeightForWidth(CGFloat containerWidth) const {
  return usedHeight(string_, fontSize_, bold_, containerWidth);
}

CGFloat NSTextView::usedHeight(const std::string& text, CGFloat fontSize, bool bold, CGFloat containerWidth) {
  // An empty text still has the height of one line.
  CGFloat width = std::max<CGFloat>(1, containerWidth - 2 * lineFragmentPadding);
  return std::ceil(measureText(text.empty() ? " " : text, fontSize, bold, width).size.height);
}

NSSize NSTextView::intrinsicContentSizeForWidth(CGFloat width) const {
  if (auto* p = dynamic_cast<TextViewPeer*>(peer())) {
    if (auto height = p->heightForWidth(width)) return NSSize{NSViewNoIntrinsicMetric, *height};
  }
  return NSSize{NSViewNoIntrinsicMetric, usedHeightForWidth(width - 2 * inset_.width) + 2 * inset_.height};
}

std::unique_ptr<ViewPeer> NSTextView::makePeer() { return makeTextViewPeer(*this); }

}  // namespace appkit
