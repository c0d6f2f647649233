#pragma once
// OvSubviewDividerView: a container that draws a thin line between its
// consecutive subviews: above each subview of a column, or to the left of
// each subview of a row. Subviews with the identifier "spacer" or "title"
// get no line and do not count. The caller's constraints place the
// subviews; the view only draws.

#include <memory>

#include "Basalt/UI/AppKit/Views/OvViewBase.h"
#include "Platform/AppKit/NSColor.h"

namespace basalt {

class OvSubviewDividerView : public OvViewBase {
  APPKIT_CLASS(OvSubviewDividerView, OvViewBase)

  OvSubviewDividerView() : OvSubviewDividerView(appkit::NSZeroRect) {}
  // initWithFrame:
  explicit OvSubviewDividerView(appkit::NSRect frame) : OvViewBase(frame) {}

  // Changing these does not redraw by itself.
  // false: horizontal lines between subviews stacked top to bottom; true:
  // vertical lines between subviews placed left to right.
  virtual bool isVertical() const { return isVertical_; }
  virtual void setVertical(bool flag) { isVertical_ = flag; }
  // Horizontal lines span the subview below them; false insets them.
  virtual bool fullWidth() const { return fullWidth_; }
  virtual void setFullWidth(bool flag) { fullWidth_ = flag; }
  // The left inset of a horizontal line when not full width.
  virtual appkit::CGFloat dividerPadding() const { return dividerPadding_; }
  virtual void setDividerPadding(appkit::CGFloat padding) { dividerPadding_ = padding; }
  // None: the appearance's colour.
  std::shared_ptr<appkit::NSColor> dividerColor() const { return _dividerColor; }
  void setDividerColor(const std::shared_ptr<appkit::NSColor>& color) { _dividerColor = color; }

  // Draws the line that belongs to the subview, at its leading edge.
  virtual void drawDivider(const appkit::NSView& subview);
  // The colour lines are drawn in: the set one, else the separator colour
  // in a dark appearance and light grey in a light one.
  std::shared_ptr<appkit::NSColor> effectiveDividerColor() const;

  bool isFlipped() const override { return true; }
  void drawRect(appkit::NSRect dirtyRect) override;

 private:
  bool isVertical_ = false;
  bool fullWidth_ = true;
  appkit::CGFloat dividerPadding_ = 2;
  std::shared_ptr<appkit::NSColor> _dividerColor;
};

}  // namespace basalt
