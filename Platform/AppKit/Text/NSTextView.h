#pragma once
// NSTextView: a view of multi-line attributed text the user may select and
// edit. The text lives in the view's text storage, laid out by its layout
// manager in its text container (the text system measures it). Its peer is
// a GtkTextView whose buffer follows the storage: the runs become text
// tags, typed text comes back into the storage keeping its neighbours'
// attributes. A window's field editor is a text view without a peer: it
// holds the text of the field being edited, laid out at the field's width.

#include <cstdint>
#include <memory>
#include <string>

#include "Platform/AppKit/NSColor.h"
#include "Platform/AppKit/NSView.h"
#include "Platform/AppKit/Text/NSFont.h"
#include "Platform/AppKit/Text/NSLayoutManager.h"
#include "Platform/Foundation/NSString.h"

namespace basalt {
class Logger;
}  // namespace basalt

namespace appkit {

using foundation::NSRange;

class NSTextView : public NSView {
  APPKIT_CLASS(NSTextView, NSView)

  NSTextView();
  explicit NSTextView(NSRect frame);
  ~NSTextView() override;

  // The plain text of the storage.
  const std::string& string() const { return textStorage_->string(); }
  // Replaces the text; it takes the view's font and text colour.
  void setString(const std::string& text);
  // Replaces the text with its attributes; runs without a font take the
  // view's.
  void setAttributedString(const NSAttributedString& text);
  const std::shared_ptr<NSTextStorage>& textStorage() const { return textStorage_; }
  const std::shared_ptr<NSLayoutManager>& layoutManager() const { return layoutManager_; }
  const std::shared_ptr<NSTextContainer>& textContainer() const { return textContainer_; }
  bool isEditable() const { return editable_; }
  void setEditable(bool flag);
  bool isSelectable() const { return selectable_; }
  void setSelectable(bool flag);
  // The object the text view works for: a field editor's field.
  std::shared_ptr<NSObject> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<NSObject>& delegate) { delegate_ = delegate; }
  bool isFieldEditor() const { return fieldEditor_; }
  void setFieldEditor(bool flag) { APPKIT_MAIN_THREAD_ONLY(); fieldEditor_ = flag; }
  // The font of the whole text (and of text typed later).
  const std::shared_ptr<NSFont>& font() const { return font_; }
  void setFont(const std::shared_ptr<NSFont>& font);
  std::shared_ptr<NSColor> textColor() const { return textColor_; }
  void setTextColor(const std::shared_ptr<NSColor>& color);
  std::shared_ptr<NSColor> backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(const std::shared_ptr<NSColor>& color);
  bool drawsBackground() const { return drawsBackground_; }
  void setDrawsBackground(bool flag);
  // Space between the view's edges and its text, on each side.
  NSSize textContainerInset() const { return inset_; }
  void setTextContainerInset(NSSize inset);
  // In UTF-16 code units, as the platform counts; what the user selected
  // in the shown view.
  NSRange selectedRange() const;
  void setSelectedRange(NSRange range);
  // Replaces the selection by the text and puts the insertion point after it.
  void insertText(const std::string& text);
  void scrollRangeToVisible(NSRange range);
  // Appends at the end, as a log line: the view is made editable for the
  // duration when it is not, the insertion point goes to the end, the text
  // replaces the selection there and is scrolled into view.
  void appendText(const std::string& text);

  // Kept free on each side of a line inside the text container.
  static constexpr CGFloat lineFragmentPadding = 5;
  // The height the text takes in a text container of the width.
  CGFloat usedHeightForWidth(CGFloat containerWidth) const;
  // The same for a plain text in a font, laid out by a shared text system.
  static CGFloat usedHeight(const std::string& text, const NSFont& font, CGFloat containerWidth);

  bool acceptsFirstResponder() const override { return selectable_ || editable_; }
  bool isFlipped() const override { return true; }
  bool intrinsicHeightDependsOnWidth() const override { return true; }
  NSSize intrinsicContentSizeForWidth(CGFloat width) const override;
  std::unique_ptr<ViewPeer> makePeer() override;

  // --- For the peer: the user edited the buffer; the changed characters
  // take their neighbours' attributes.
  void userChangedText(const std::string& text);
  // Counts the changes of the storage, so the peer knows when to refill.
  std::uint64_t textGeneration() const { return generation_; }

  // --- Defined by the user-interface kit (Basalt/UI/AppKit/Views/NSTextViewLogger.cpp)
  // The view as a logger: error, warn and log lines are appended to it.
  std::shared_ptr<basalt::Logger> logger();

 private:
  void changed();
  // The font and text colour on every run that has none.
  void applyTypingAttributes(NSRange range);
  NSRange clampedToText(NSRange range) const;

  std::shared_ptr<NSTextStorage> textStorage_;
  std::shared_ptr<NSLayoutManager> layoutManager_;
  std::shared_ptr<NSTextContainer> textContainer_;
  std::uint64_t generation_ = 0;
  bool userEditing_ = false;
  bool editable_ = true;
  bool selectable_ = true;
  bool fieldEditor_ = false;
  std::weak_ptr<NSObject> delegate_;
  std::shared_ptr<NSFont> font_;
  std::shared_ptr<NSColor> textColor_;
  std::shared_ptr<NSColor> backgroundColor_;
  bool drawsBackground_ = true;
  NSSize inset_{0, 0};
  NSRange selected_;
};

}  // namespace appkit
