#include "Basalt/UI/AppKit/Views/OvCVIFrame.h"

#include "Platform/Foundation/Description.h"

namespace basalt {

APPKIT_DEFINE_CLASS(OvCVIFrame, appkit::NSView)

OvCVIFrame::OvCVIFrame(appkit::NSRect frame) : NSView(frame) {}

void OvCVIFrame::awakeFromInit() {
  NSView::awakeFromInit();
  setWantsLayer(true);
  if (auto layer = backingLayer()) {
    layer->masksToBounds = true;
    layer->cornerRadius = 8.0;
    layer->borderWidth = borderWidth();
    layer->borderColor = borderColor();
    layer->backgroundColor = bgColor();
  }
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

void OvCVIFrame::updateSelectionAppearance() {
  auto layer = backingLayer();
  if (!layer) return;
  if (isSelected()) {
    layer->backgroundColor = selectionColor;
    if (selectedBorderColor) layer->borderColor = selectedBorderColor;
    if (selectedBorderWidth) layer->borderWidth = *selectedBorderWidth;
  } else {
    layer->backgroundColor = bgColor();
    layer->borderColor = borderColor();
    layer->borderWidth = borderWidth();
  }
  setNeedsDisplay(true);
}

void OvCVIFrame::updateHighlightAppearance() {
  auto layer = backingLayer();
  if (!layer) return;
  if (highlightState() != appkit::NSCollectionViewItemHighlightState::none) {
    layer->backgroundColor = highlightColor;
  } else {
    layer->backgroundColor = isSelected() ? selectionColor : bgColor();
  }
  setNeedsDisplay(true);
}

appkit::NSSize OvCVIFrame::intrinsicContentSize() const {
  if (subviews().empty()) return appkit::NSSize{0, 0};
  appkit::NSSize size = subviews().front()->intrinsicContentSize();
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
