/*
 * Paints a collection item's frame by writing colours and border widths to its backing layer. The
 * selection and highlight setters store the state, then call an update method that gathers the
 * current values with look() and lets that snapshot paint the layer. Without a layer the state is
 * stored but nothing is painted. The inset feeds both the intrinsic size and the layout string.
 */
#include "Basalt/UI/AppKit/Views/OvCVIFrame.h"

#include "Platform/Foundation/Description.h"

namespace basalt {

APPKIT_DEFINE_CLASS(OvCVIFrame, appkit::NSView)

OvCVIFrame::OvCVIFrame(appkit::NSRect frame) : NSView(frame) {}

void OvItemFrameLook::setUp(appkit::CALayer& layer) const {
  layer.masksToBounds = true;
  layer.cornerRadius = 8.0;
  layer.borderWidth = borderWidth;
  layer.borderColor = border;
  layer.backgroundColor = background;
}

void OvItemFrameLook::applySelection(appkit::CALayer& layer, bool selected) const {
  if (selected) {
    layer.backgroundColor = selection;
    // With a plain width of 0.5 and a selected width of 2, selecting gives 2 and deselecting 0.5
    // again; an unset value leaves the border as the layer has it.
    if (selectedBorder) layer.borderColor = selectedBorder;
    if (selectedBorderWidth) layer.borderWidth = *selectedBorderWidth;
  } else {
    layer.backgroundColor = background;
    layer.borderColor = border;
    layer.borderWidth = borderWidth;
  }
}

void OvItemFrameLook::applyHighlight(appkit::CALayer& layer, appkit::NSCollectionViewItemHighlightState state,
                                     bool selected) const {
  if (state != appkit::NSCollectionViewItemHighlightState::none) {
    layer.backgroundColor = highlight;
  } else {
    // Ending a highlight has to bring back the selection colour on a selected item, or it would
    // look unselected.
    layer.backgroundColor = selected ? selection : background;
  }
}

void OvCVIFrame::awakeFromInit() {
  NSView::awakeFromInit();
  // The layer must be requested before backingLayer() is read. look() calls virtual getters, so
  // this cannot move to the constructor, where a subclass's overrides would not be reached.
  setWantsLayer(true);
  if (auto layer = backingLayer()) look().setUp(*layer);
}

void OvCVIFrame::setInset(appkit::CGFloat inset) {
  inset_ = inset;
  invalidateIntrinsicContentSize();
}

void OvCVIFrame::setSelected(bool flag) {
  isSelected_ = flag;
  updateSelectionAppearance();
}

void OvCVIFrame::setHighlightState(appkit::NSCollectionViewItemHighlightState state) {
  highlightState_ = state;
  updateHighlightAppearance();
}

OvItemFrameLook OvCVIFrame::look() const {
  return OvItemFrameLook{.background = bgColor(),
                         .border = borderColor(),
                         .borderWidth = borderWidth(),
                         .selection = selectionColor,
                         .highlight = highlightColor,
                         .selectedBorder = selectedBorderColor,
                         .selectedBorderWidth = selectedBorderWidth};
}

void OvCVIFrame::updateSelectionAppearance() {
  auto layer = backingLayer();
  if (!layer) return;
  look().applySelection(*layer, isSelected());
  setNeedsDisplay(true);
}

void OvCVIFrame::updateHighlightAppearance() {
  auto layer = backingLayer();
  if (!layer) return;
  look().applyHighlight(*layer, highlightState(), isSelected());
  setNeedsDisplay(true);
}

appkit::NSSize OvCVIFrame::intrinsicContentSize() const {
  if (subviews().empty()) return appkit::NSSize{0, 0};
  appkit::NSSize size = subviews().front()->intrinsicContentSize();
  // Only content that is zero in both directions collapses the frame; otherwise, with inset 8, 100
  // by 20 becomes 116 by 36.
  if (size.width == 0 && size.height == 0) return appkit::NSSize{0, 0};
  // A content view without a natural size in one direction reports the
  // no-metric value there; the inset is added all the same.
  return appkit::NSSize{size.width + 2 * inset(), size.height + 2 * inset()};
}

std::string OvCVIFrame::ovContentViewVFL() const {
  std::string inset = foundation::describeDouble(this->inset());
  return "|-" + inset + "-[self]-" + inset + "-|";
}

}  // namespace basalt
