#pragma once
// NSTextView: a view of multi-line text the user may select and edit. Its
// peer is a GtkTextView whose buffer and the model's string follow each
// other. A window's field editor is a text view without a peer: it holds
// the text of the field being edited, laid out at the field's width.

#include <memory>
#include <string>

#include "Platform/AppKit/NSColor.h"
#include "Platform/AppKit/NSView.h"
#include "Platform/Foundation/NSString.h"

namespace basalt {
class Logger;
}  // namespace basalt

namespace appkit {

using foundation::NSRange;

class NSTextView : public NSView {
  APPKIT_CLASS(NSTextView, NSView)

  NSTextView() = default;
  explicit NSTextView(NSRect frame) : NSView(frame) {}

  const std::string& string() const { return string_; }
  void setString(const std::string& text);
  bool isEditable() const { return editable_; }
  void setEditable(bool flag);
  bool isSelectable() const { return selectable_; }
  void setSelectable(bool flag);
  bool isFieldEditor() const { return fieldEditor_; }
  void setFieldEditor(bool flag) { APPKIT_MAIN_THREAD_ONLY(); fieldEditor_ = flag; }
  // Point size and weight of the text.
  CGFloat fontSize() const { return fontSize_; }
  void setFontSize(CGFloat size);
  bool isBoldFont() const { return bold_; }
  void setBoldFont(bool bold);
  std::shared_ptr<NSColor> textColor() const { return textColor_; }
  void setTextColor(const std::shared_ptr<NSColor>& color);
  std::shared_ptr<NSColor> backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(const std::shared_ptr<NSColor>& color);
  bool drawsBackground() const { return drawsBackground_; }
  void setDrawsBackground(bool flag);
  // Space between the view's edges and its text, on each side.
  NSSize textContainerInset() const { return inset_; }
  void setTextContainerInset(NSSize inset);
  // In UTF-16 code units, as the platform counts.
  NSRange selectedRange() const { return selected_; }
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
  // The same for a text in a font.
  static CGFloat usedHeight(const std::string& text, CGFloat fontSize, bool bold, CGFloat containerWidth);

  bool acceptsFirstResponder() const override { return selectable_ || editable_; }
  bool isFlipped() const override { return true; }
  bool intrinsicHeightDependsOnWidth() const override { return true; }
  NSSize intrinsicContentSizeForWidth(CGFloat width) const override;
  std::unique_ptr<ViewPeer> makePeer() override;

  // --- For the peer: the user edited the buffer.
  void userChangedText(const std::string& text);

  // --- Defined by the user-interface kit (Basalt/UI/AppKit/Views/NSTextViewLogger.cpp)
  // The view as a logger: error, warn and log lines are appended to it.
  std::shared_ptr<basalt::Logger> logger();

 private:
  void changed();

  std::string string_;
  bool editable_ = true;
  bool selectable_ = true;
  bool fieldEditor_ = false;
  CGFloat fontSize_ = 12;
  bool bold_ = false;
  std::shared_ptr<NSColor> textColor_;
  std::shared_ptr<NSColor> backgroundColor_;
  bool drawsBackground_ = true;
  NSSize inset_{0, 0};
  NSRange selected_;
};

}  // namespace appkit
