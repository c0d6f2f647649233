#pragma once
// OvCVIFrame: the frame of a collection view item. A rounded, bordered,
// layer-backed box holding one content view `inset` points inside each edge;
// selection and highlight recolour its layer.

#include <memory>
#include <optional>
#include <string>

#include "Platform/AppKit/NSCollectionViewItemHighlightState.h"
#include "Platform/AppKit/NSColor.h"
#include "Platform/AppKit/NSView.h"

namespace basalt {

// What an item frame's layer shows in each state. The kit's frame and the
// application's item frames paint their layers through it.
struct OvItemFrameLook {
  std::shared_ptr<appkit::NSColor> background;
  std::shared_ptr<appkit::NSColor> border;
  appkit::CGFloat borderWidth = 0.5;
  std::shared_ptr<appkit::NSColor> selection;
  std::shared_ptr<appkit::NSColor> highlight;
  // Border while selected; none keeps the current one.
  std::shared_ptr<appkit::NSColor> selectedBorder;
  std::optional<appkit::CGFloat> selectedBorderWidth;

  // Rounded (radius 8), clipped, with the unselected border and background.
  void setUp(appkit::CALayer& layer) const;
  // The selected or the plain background and border.
  void applySelection(appkit::CALayer& layer, bool selected) const;
  // The highlight background while highlighted, else the selection's; the
  // border stays.
  void applyHighlight(appkit::CALayer& layer, appkit::NSCollectionViewItemHighlightState state, bool selected) const;
};

class OvCVIFrame : public appkit::NSView {
  APPKIT_CLASS(OvCVIFrame, appkit::NSView)

  OvCVIFrame() : OvCVIFrame(appkit::NSZeroRect) {}
  // initWithFrame:
  explicit OvCVIFrame(appkit::NSRect frame);
  void awakeFromInit() override;

  std::shared_ptr<appkit::NSColor> selectionColor = appkit::NSColor::selectedControlColor();
  std::shared_ptr<appkit::NSColor> highlightColor = appkit::NSColor::controlHighlightColor();
  // Border while selected; none keeps the current one.
  std::shared_ptr<appkit::NSColor> selectedBorderColor;
  std::optional<appkit::CGFloat> selectedBorderWidth;

  // These only store: the look changes at the next selection or highlight.
  virtual appkit::CGFloat borderWidth() const { return borderWidth_; }
  virtual void setBorderWidth(appkit::CGFloat width) { borderWidth_ = width; }
  virtual std::shared_ptr<appkit::NSColor> borderColor() const { return borderColor_; }
  virtual void setBorderColor(const std::shared_ptr<appkit::NSColor>& color) { borderColor_ = color; }
  virtual std::shared_ptr<appkit::NSColor> bgColor() const { return bgColor_; }
  virtual void setBgColor(const std::shared_ptr<appkit::NSColor>& color) { bgColor_ = color; }
  virtual appkit::CGFloat inset() const { return inset_; }
  virtual void setInset(appkit::CGFloat inset);
  virtual void updateSelectionAppearance();
  virtual bool isSelected() const { return isSelected_; }
  virtual void setSelected(bool flag);
  virtual appkit::NSCollectionViewItemHighlightState highlightState() const { return highlightState_; }
  virtual void setHighlightState(appkit::NSCollectionViewItemHighlightState state);
  virtual std::shared_ptr<appkit::CALayer> backingLayer() const { return layer(); }
  // Has no effect.
  virtual bool useGradient() const { return useGradient_; }
  virtual void setUseGradient(bool flag) { useGradient_ = flag; }

  // The current colours and widths.
  OvItemFrameLook look() const;

  appkit::NSSize intrinsicContentSize() const override;
  // The content view sits `inset` points inside every edge.
  std::string ovContentViewVFL() const override;

 private:
  void updateHighlightAppearance();

  appkit::CGFloat borderWidth_ = 0.5;
  std::shared_ptr<appkit::NSColor> borderColor_ = appkit::NSColor::grayColor();
  std::shared_ptr<appkit::NSColor> bgColor_ = appkit::NSColor::withWhite(0.98, 1.0);
  appkit::CGFloat inset_ = 8.0;
  bool isSelected_ = false;
  appkit::NSCollectionViewItemHighlightState highlightState_ = appkit::NSCollectionViewItemHighlightState::none;
  bool useGradient_ = false;
};

}  // namespace basalt
