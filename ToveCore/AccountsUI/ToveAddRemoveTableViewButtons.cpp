/*
 * Builds a three-segment bar once in awakeFromInit and refits its last segment whenever the frame
 * changes. The other methods address segments by index, so the order set up there must stay as it
 * is.
 */
#include "ToveCore/AccountsUI/ToveAddRemoveTableViewButtons.h"

#include <algorithm>

#include "Platform/AppKit/NSImage.h"

namespace tove {

APPKIT_DEFINE_CLASS(ToveAddRemoveTableViewButtons, appkit::NSSegmentedControl)

void ToveAddRemoveTableViewButtons::awakeFromInit() {
  NSSegmentedControl::awakeFromInit();
  setTranslatesAutoresizingMaskIntoConstraints(false);
  // The count comes first, since the images, widths and labels below need their segments to exist.
  setSegmentCount(3);
  setSegmentStyle(appkit::NSSegmentStyle::smallSquare);
  setTrackingMode(appkit::NSSegmentSwitchTracking::momentary);
  setImage(appkit::NSImage::imageNamed(appkit::NSImageNameAddTemplate), 0);
  setImage(appkit::NSImage::imageNamed(appkit::NSImageNameRemoveTemplate), 1);
  setWidth(buttonWidth, 0);
  setWidth(buttonWidth, 1);
  setEnabled(false, 2);
  setWidth(fillerWidth(frame().size.width), 2);
  // The image-only buttons need words for screen readers.
  setAccessibilityLabel("Add", 0);
  setAccessibilityLabel("Remove", 1);
}

appkit::CGFloat ToveAddRemoveTableViewButtons::fillerWidth(appkit::CGFloat barWidth) const {
  // A bar of 210 leaves 210 - 25 * 2 - 2 = 158. A bar of 40 would give -12, which is raised to 0.
  return std::max<appkit::CGFloat>(0, barWidth - (buttonWidth + 1) * 2 - 2);
}

void ToveAddRemoveTableViewButtons::setCanDelete(bool flag) {
  canDelete_ = flag;
  setEnabled(flag, 1);
}

ToveAddRemoveTableViewButtons::Selection ToveAddRemoveTableViewButtons::selection() const {
  switch (selectedSegment()) {
    case 0: return Selection::add;
    case 1: return Selection::delete_;
    default: return Selection::none;
  }
}

void ToveAddRemoveTableViewButtons::setAddToolTip(std::optional<std::string> toolTip) { setToolTip(std::move(toolTip), 0); }

void ToveAddRemoveTableViewButtons::setRemoveToolTip(std::optional<std::string> toolTip) {
  setToolTip(std::move(toolTip), 1);
}

void ToveAddRemoveTableViewButtons::setFrameSize(appkit::NSSize size) {
  NSSegmentedControl::setFrameSize(size);
  // The frame can be set before awakeFromInit has made the third segment, and index 2 would then
  // be out of range.
  if (segmentCount() > 2) setWidth(fillerWidth(frame().size.width), 2);
}

appkit::NSSize ToveAddRemoveTableViewButtons::intrinsicContentSize() const {
  // The filler is left out, so it takes only the width that layout gives the bar.
  return {(buttonWidth + 1) * 2, NSSegmentedControl::intrinsicContentSize().height};
}

}  // namespace tove
