#pragma once
// NSTextField as a label (its peer is a GtkLabel). A wrapping label's
// height follows its width: the layout engine re-measures it. Its cell (an
// NSTextFieldCell unless another is set) owns line breaking, wrapping and
// single-line mode and where the text sits; the peer shows the attributed
// value with the model's font, so GTK measures what the model describes.

#include <memory>
#include <optional>
#include <string>

#include "Platform/AppKit/NSColor.h"
#include "Platform/AppKit/NSControl.h"
#include "Platform/AppKit/Text/NSCell.h"

namespace appkit {

class NSTextField : public NSControl {
  APPKIT_CLASS(NSTextField, NSControl)

  NSTextField() = default;
  explicit NSTextField(NSRect frame) : NSControl(frame) {}
  void awakeFromInit() override;
  // labelWithString: not editable, not selectable, no bezel or background.
  static std::shared_ptr<NSTextField> labelWithString(const std::string& text);
  // wrappingLabelWithString:
  static std::shared_ptr<NSTextField> wrappingLabelWithString(const std::string& text);

  bool isEditable() const { return editable_; }
  void setEditable(bool flag);
  bool isSelectable() const { return selectable_; }
  void setSelectable(bool flag);
  bool isBezeled() const { return bezeled_; }
  void setBezeled(bool flag);
  bool drawsBackground() const { return drawsBackground_; }
  void setDrawsBackground(bool flag);
  std::shared_ptr<NSColor> textColor() const { return textColor_; }
  void setTextColor(const std::shared_ptr<NSColor>& color);
  NSLineBreakMode lineBreakMode() const { return cell_ ? cell_->lineBreakMode() : NSLineBreakMode::byClipping; }
  void setLineBreakMode(NSLineBreakMode mode);
  bool usesSingleLineMode() const { return cell_ && cell_->usesSingleLineMode(); }
  void setUsesSingleLineMode(bool flag);
  bool wraps() const { return cell_ && cell_->wraps(); }
  void setWraps(bool flag);
  CGFloat preferredMaxLayoutWidth() const { return preferredMaxLayoutWidth_; }
  void setPreferredMaxLayoutWidth(CGFloat width);
  // The cell; none after setCell(nullptr), and then the line settings read
  // as clipping, no wrapping, not single-line.
  std::shared_ptr<NSCell> cell() const { return cell_; }
  void setCell(const std::shared_ptr<NSCell>& cell);
  NSAttributes defaultTextAttributes() const override;

  // A field whose text can be selected (or edited) takes the keyboard.
  bool acceptsFirstResponder() const override { return selectable_ || editable_; }
  NSSize intrinsicContentSize() const override;
  bool intrinsicHeightDependsOnWidth() const override;
  NSSize intrinsicContentSizeForWidth(CGFloat width) const override;
  CGFloat firstBaselineOffsetFromTop() const override;
  CGFloat lastBaselineOffsetFromBottom() const override;
  std::unique_ptr<ViewPeer> makePeer() override;

  // --- Defined in Basalt/UI/AppKit/Views/OvTextFieldCell.cpp
  // The cell's vertical alignment when it is an OvTextFieldCell; top (and
  // writes ignored) for any other cell.
  NSTextBlockVerticalAlignment verticalAlignment() const;
  void setVerticalAlignment(NSTextBlockVerticalAlignment alignment);

  // --- Defined in Basalt/UI/AppKit/Views/OvFormatter.cpp
  // Makes the first occurrence of the text a link (colour, single
  // underline, the URL); a text that does not occur, or a URL text that
  // forms no URL, leaves the field unchanged.
  void addLink(const std::string& text, const std::string& url, const std::shared_ptr<NSColor>& color);
  void addLinkInRange(NSRange range, const std::string& url, const std::shared_ptr<NSColor>& color);
  // The target of the first link in text order.
  std::optional<std::string> firstLinkURL() const;

  // --- Defined in Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.cpp
  // On the cell: truncate tail, no wrapping, single-line mode off.
  void setTailTruncation();

  // Space around the text of a label, per side.
  static constexpr CGFloat horizontalInset = NSTextFieldCell::horizontalInset;

 private:
  bool editable_ = true;
  bool selectable_ = true;
  bool bezeled_ = true;
  bool drawsBackground_ = true;
  std::shared_ptr<NSColor> textColor_;
  std::shared_ptr<NSCell> cell_;
  CGFloat preferredMaxLayoutWidth_ = 0;
};

}  // namespace appkit
