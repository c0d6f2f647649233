#pragma once
// NSBox: a separator line, or a custom box that fills its bounds with a
// colour and strokes a border, around a content view inset by the content
// margins. Titles are not drawn (boxes here have no title). Drawing goes
// through drawRect: with Cairo.

#include <memory>

#include "Platform/AppKit/NSColor.h"
#include "Platform/AppKit/NSView.h"

namespace appkit {

enum class NSBoxType : int { primary = 0, secondary = 1, separator = 2, oldStyle = 3, custom = 4 };
enum class NSTitlePosition : int { noTitle = 0, aboveTop = 1, atTop = 2, belowTop = 3, aboveBottom = 4, atBottom = 5, belowBottom = 6 };

class NSBox : public NSView {
  APPKIT_CLASS(NSBox, NSView)

  NSBox() : NSBox(NSZeroRect) {}
  explicit NSBox(NSRect frame);
  void awakeFromInit() override;

  NSBoxType boxType() const { return boxType_; }
  void setBoxType(NSBoxType type);
  NSTitlePosition titlePosition() const { return titlePosition_; }
  void setTitlePosition(NSTitlePosition position);
  // Custom boxes only; clear until set.
  std::shared_ptr<NSColor> fillColor() const { return fillColor_; }
  void setFillColor(const std::shared_ptr<NSColor>& color);
  std::shared_ptr<NSColor> borderColor() const { return borderColor_; }
  void setBorderColor(const std::shared_ptr<NSColor>& color);
  NSBorderType borderType() const { return borderType_; }
  void setBorderType(NSBorderType type);
  CGFloat borderWidth() const { return borderWidth_; }
  void setBorderWidth(CGFloat width);
  CGFloat cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(CGFloat radius);
  bool isTransparent() const { return transparent_; }
  void setTransparent(bool flag);
  // Between the box's edges and its content view; 5 × 5 until set.
  NSSize contentViewMargins() const { return contentViewMargins_; }
  void setContentViewMargins(NSSize margins);
  // Fills the box inside the margins (a separator shows none).
  std::shared_ptr<NSView> contentView() const { return contentView_; }
  void setContentView(const std::shared_ptr<NSView>& view);

  // A separator is a line along its longer side: 1 point across.
  NSSize intrinsicContentSize() const override;
  void setFrameSize(NSSize size) override;
  void drawRect(NSRect dirtyRect) override;
  bool isOpaque() const override;

 private:
  bool isHorizontalSeparator() const { return frame().size.width >= frame().size.height; }
  void placeContentView();

  NSBoxType boxType_ = NSBoxType::primary;
  NSTitlePosition titlePosition_ = NSTitlePosition::atTop;
  std::shared_ptr<NSColor> fillColor_;
  std::shared_ptr<NSColor> borderColor_;
  NSBorderType borderType_ = NSBorderType::lineBorder;
  CGFloat borderWidth_ = 1;
  CGFloat cornerRadius_ = 0;
  bool transparent_ = false;
  NSSize contentViewMargins_{5, 5};
  std::shared_ptr<NSView> contentView_;
  NSLayoutConstraints contentConstraints_;
};

}  // namespace appkit
