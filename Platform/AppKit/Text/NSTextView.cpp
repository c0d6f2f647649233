/*
 * Keeps the view's text in one storage and passes its changes on to the peer and to layout. Text
 * replacements edit the storage inside an editing bracket; at its end the storage calls back,
 * which counts the change and, unless the user typed it, refreshes the peer and the intrinsic
 * size. Typed text arrives through userChangedText and skips that refresh, as it came from the
 * peer. Heights come from the peer when it gives one, else from the view's own layout manager.
 */
#include "Platform/AppKit/Text/NSTextView.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "Platform/AppKit/MainThreadCheck.h"
#include "Platform/AppKit/NSControl.h"
#include "Platform/AppKit/Peers/TextPeers.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSTextView, NSView)

namespace {
// The view's storage: every change, however made, reaches the view; the
// changes of one editing bracket reach it once, at its end.
class ViewTextStorage : public NSTextStorage {
 public:
  std::function<void()> onChange;

  // The base call comes first, as it lowers the depth: with two nested brackets the inner end
  // leaves depth 1 and pending_ set. The flag is cleared before the call, so a change made inside
  // onChange is noted afresh.
  void endEditing() override {
    NSTextStorage::endEditing();
    if (editingDepth() == 0 && pending_) {
      pending_ = false;
      if (onChange) onChange();
    }
  }

 protected:
  void didChange() override {
    NSTextStorage::didChange();
    if (editingDepth() > 0) {
      pending_ = true;
    } else if (onChange) {
      onChange();
    }
  }

 private:
  bool pending_ = false;
};

NSAttributes textViewFontAttributes(const std::shared_ptr<NSFont>& font) { return NSAttributes{{NSFontAttributeName, font}}; }
}  // namespace

NSTextView::NSTextView() : NSTextView(NSZeroRect) {}

NSTextView::NSTextView(NSRect frame) : NSView(frame) {
  // textStorage_ must go on holding this type: the destructor casts it back to drop the callback,
  // which captures this.
  auto storage = std::make_shared<ViewTextStorage>();
  storage->onChange = [this] {
    ++generation_;
    if (!userEditing_) changed();
  };
  textStorage_ = storage;
  layoutManager_ = make<NSLayoutManager>();
  textContainer_ = make<NSTextContainer>(NSSize{frame.size.width, 0});
  layoutManager_->addTextContainer(textContainer_);
  textStorage_->addLayoutManager(layoutManager_);
  font_ = NSFont::systemFontOfSize(12);
}

NSTextView::~NSTextView() {
  // The storage may outlive the view.
  static_cast<ViewTextStorage&>(*textStorage_).onChange = nullptr;
}

void NSTextView::changed() {
  if (peer()) peer()->update();
  invalidateIntrinsicContentSize();
}

NSRange NSTextView::clampedToText(NSRange range) const {
  std::size_t end = textStorage_->length();
  range.location = std::min(range.location, end);
  // Uses the location clamped above, so the subtraction cannot wrap: in 10 units, {8, 5} becomes
  // {8, 2} and {12, 3} becomes {10, 0}.
  range.length = std::min(range.length, end - range.location);
  return range;
}

// Callers hold an editing bracket open, so both passes reach the view as one change. Runs are
// collected first, as adding attributes while enumerating would alter the runs being walked.
void NSTextView::applyTypingAttributes(NSRange range) {
  std::vector<NSRange> bare;
  textStorage_->enumerateAttributesInRange(range, 0, [&](const NSAttributes& attributes, NSRange run, bool&) {
    if (!attributes.count(NSFontAttributeName)) bare.push_back(run);
  });
  for (NSRange run : bare) textStorage_->addAttributes(textViewFontAttributes(font_), run);
  if (textColor_) {
    std::vector<NSRange> uncoloured;
    textStorage_->enumerateAttributesInRange(range, 0, [&](const NSAttributes& attributes, NSRange run, bool&) {
      if (!attributes.count(NSForegroundColorAttributeName)) uncoloured.push_back(run);
    });
    for (NSRange run : uncoloured) textStorage_->addAttribute(NSForegroundColorAttributeName, textColor_, run);
  }
}

void NSTextView::setString(const std::string& text) {
  APPKIT_MAIN_THREAD_ONLY();
  if (text == string()) return;
  setAttributedString(NSAttributedString(text));
}

void NSTextView::setAttributedString(const NSAttributedString& text) {
  APPKIT_MAIN_THREAD_ONLY();
  textStorage_->beginEditing();
  textStorage_->setAttributedString(text);
  applyTypingAttributes(NSRange{0, textStorage_->length()});
  textStorage_->endEditing();
  // The old length means nothing in the new text: only the start stays, as an insertion point,
  // moved back to the end when the text is now shorter.
  selected_ = clampedToText(NSRange{selected_.location, 0});
}

void NSTextView::userChangedText(const std::string& text) {
  const std::string& old = string();
  if (text == old) return;
  // Only the changed middle is replaced: the rest keeps its attributes.
  std::size_t prefix = 0;
  // Either scan may stop inside a UTF-8 character, so each steps back to a character boundary:
  // from é (C3 A9) to è (C3 A8) the shared C3 is given up and the whole letter is replaced.
  std::size_t limit = std::min(old.size(), text.size());
  while (prefix < limit && old[prefix] == text[prefix]) ++prefix;
  while (prefix > 0 && (static_cast<unsigned char>(old[prefix]) & 0xC0) == 0x80) --prefix;
  // The suffix may not overlap the prefix: from "aa" to "aaa" the prefix takes 2, which leaves 0
  // for the suffix, and one "a" goes in at 2. Counting letters twice would make the replaced
  // length wrap below zero.
  std::size_t suffix = 0;
  while (suffix < limit - prefix && old[old.size() - 1 - suffix] == text[text.size() - 1 - suffix]) ++suffix;
  while (suffix > 0 && (static_cast<unsigned char>(old[old.size() - suffix]) & 0xC0) == 0x80) --suffix;
  const foundation::NSString& units = textStorage_->nsString();
  std::size_t from = units.utf16Offset(prefix);
  std::size_t to = units.utf16Offset(old.size() - suffix);
  std::string inserted = text.substr(prefix, text.size() - suffix - prefix);
  // Stays set until after endEditing, since the storage reports the change there and changed()
  // must not run for it.
  userEditing_ = true;
  textStorage_->beginEditing();
  textStorage_->replaceCharactersInRange(NSRange{from, to - from}, inserted);
  applyTypingAttributes(NSRange{from, foundation::NSString(inserted).length()});
  textStorage_->endEditing();
  userEditing_ = false;
  invalidateIntrinsicContentSize();
}

void NSTextView::setEditable(bool flag) {
  APPKIT_MAIN_THREAD_ONLY();
  editable_ = flag;
  // An editable text is selectable too.
  if (flag) selectable_ = true;
  if (peer()) peer()->update();
}

// Keeps the rule that editable text is selectable from the other side: turning selection off ends
// editing too, while turning it on leaves editable_ as it was.
void NSTextView::setSelectable(bool flag) {
  APPKIT_MAIN_THREAD_ONLY();
  selectable_ = flag;
  if (!flag) editable_ = false;
  if (peer()) peer()->update();
}

void NSTextView::setFont(const std::shared_ptr<NSFont>& font) {
  APPKIT_MAIN_THREAD_ONLY();
  if (!font) return;
  font_ = font;
  if (textStorage_->length() == 0) return changed();
  textStorage_->addAttributes(textViewFontAttributes(font_), NSRange{0, textStorage_->length()});
}

void NSTextView::setTextColor(const std::shared_ptr<NSColor>& color) {
  APPKIT_MAIN_THREAD_ONLY();
  textColor_ = color;
  // Without a colour nothing is added or removed: runs keep theirs, and the view is refreshed
  // directly.
  if (!color || textStorage_->length() == 0) return changed();
  textStorage_->addAttribute(NSForegroundColorAttributeName, color, NSRange{0, textStorage_->length()});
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

NSRange NSTextView::selectedRange() const {
  if (auto* p = dynamic_cast<TextViewPeer*>(peer())) {
    if (auto shown = p->bufferSelection()) return *shown;
  }
  return selected_;
}

void NSTextView::setSelectedRange(NSRange range) {
  APPKIT_MAIN_THREAD_ONLY();
  selected_ = clampedToText(range);
  if (auto* p = dynamic_cast<TextViewPeer*>(peer())) p->showSelection(selected_);
}

void NSTextView::insertText(const std::string& text) {
  APPKIT_MAIN_THREAD_ONLY();
  NSRange range = clampedToText(selectedRange());
  textStorage_->beginEditing();
  textStorage_->replaceCharactersInRange(range, text);
  applyTypingAttributes(NSRange{range.location, foundation::NSString(text).length()});
  textStorage_->endEditing();
  // Ranges count UTF-16 units, not bytes: é is 2 bytes but 1 unit, so the insertion point moves by
  // 1.
  selected_ = NSRange{range.location + foundation::NSString(text).length(), 0};
  if (auto* p = dynamic_cast<TextViewPeer*>(peer())) p->showSelection(selected_);
}

void NSTextView::scrollRangeToVisible(NSRange range) {
  APPKIT_MAIN_THREAD_ONLY();
  if (auto* p = dynamic_cast<TextViewPeer*>(peer())) p->scrollToVisible(range);
}

void NSTextView::appendText(const std::string& text) {
  APPKIT_MAIN_THREAD_ONLY();
  // setEditable(true) also turns selectable_ on and setEditable(false) leaves it on, so the old
  // value is noted first and put back at the end.
  bool madeEditable = !editable_;
  bool wasSelectable = selectable_;
  if (madeEditable) setEditable(true);
  setSelectedRange(NSRange{textStorage_->length(), 0});
  insertText(text);
  scrollRangeToVisible(selectedRange());
  if (madeEditable) {
    setEditable(false);
    setSelectable(wasSelectable);
  }
}

namespace {
// The height of the laid-out text in a container of the width; an empty
// text still has the height of one line.
CGFloat textViewUsedHeight(NSLayoutManager& manager, NSTextContainer& container, CGFloat containerWidth) {
  // Leaves at least one point between the paddings: with a padding of 5 the width is never below
  // 11. The container keeps this size afterwards, so measuring resizes a view's own container.
  container.setSize(NSSize{std::max<CGFloat>(1 + 2 * container.lineFragmentPadding(), containerWidth), 0});
  return manager.usedRectForTextContainer(container).size.height;
}
}  // namespace

CGFloat NSTextView::usedHeightForWidth(CGFloat containerWidth) const {
  if (textStorage_->length() > 0) return textViewUsedHeight(*layoutManager_, *textContainer_, containerWidth);
  return usedHeight(" ", *font_, containerWidth);
}

CGFloat NSTextView::usedHeight(const std::string& text, const NSFont& font, CGFloat containerWidth) {
  // One text system for every measurement (main thread).
  static const auto storage = make<NSTextStorage>();
  static const auto manager = [] {
    auto made = make<NSLayoutManager>();
    made->addTextContainer(make<NSTextContainer>());
    storage->addLayoutManager(made);
    return made;
  }();
  auto shared = std::const_pointer_cast<NSFont>(font.sharedAs<NSFont>());
  storage->setAttributedString(NSAttributedString(text.empty() ? " " : text, textViewFontAttributes(shared)));
  CGFloat height = textViewUsedHeight(*manager, *manager->textContainers().front(), containerWidth);
  storage->setAttributedString(NSAttributedString());
  return height;
}

NSSize NSTextView::intrinsicContentSizeForWidth(CGFloat width) const {
  if (auto* p = dynamic_cast<TextViewPeer*>(peer())) {
    if (auto height = p->heightForWidth(width)) return NSSize{NSViewNoIntrinsicMetric, *height};
  }
  // The inset counts on both sides: for a width of 200 and an inset of 10 by 8, the text is laid
  // out at 180 and 16 is added to its height.
  return NSSize{NSViewNoIntrinsicMetric, usedHeightForWidth(width - 2 * inset_.width) + 2 * inset_.height};
}

std::unique_ptr<ViewPeer> NSTextView::makePeer() { return makeTextViewPeer(*this); }

}  // namespace appkit
