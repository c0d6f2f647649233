#pragma once
// ToveAddRemoveTableViewButtons: the button bar under a list, one
// small-square segmented control: add (segment 0), remove (segment 1) and a
// disabled filler (segment 2) over the rest of the bar's width. Tracking is
// momentary: every click sends the action, and `selection` tells which
// button it was while the action runs. The owner sets target and action and
// switches the remove button through `canDelete`.
//
// The remove button stays enabled until `canDelete` is first assigned: its
// owner assigns it right after making the bar. A bar narrower than its two
// buttons (52 points with their borders) gets a filler of width 0.
// Main thread only.

#include <optional>
#include <string>

#include "Platform/AppKit/Controls/NSSegmentedControl.h"

namespace tove {

class ToveAddRemoveTableViewButtons : public appkit::NSSegmentedControl {
  APPKIT_CLASS(ToveAddRemoveTableViewButtons, appkit::NSSegmentedControl)

  enum class Selection { add, delete_, none };

  ToveAddRemoveTableViewButtons() : ToveAddRemoveTableViewButtons(appkit::NSZeroRect) {}
  // initWithFrame:; the segments are set up in awakeFromInit.
  explicit ToveAddRemoveTableViewButtons(appkit::NSRect frame) : NSSegmentedControl(frame) {}
  void awakeFromInit() override;

  const appkit::CGFloat buttonWidth = 24;

  bool canDelete() const { return canDelete_; }
  void setCanDelete(bool flag);
  Selection selection() const;
  std::optional<std::string> addToolTip() const { return toolTipForSegment(0); }
  void setAddToolTip(std::optional<std::string> toolTip);
  std::optional<std::string> removeToolTip() const { return toolTipForSegment(1); }
  void setRemoveToolTip(std::optional<std::string> toolTip);

  // Every new frame size sets the filler's width again.
  void setFrameSize(appkit::NSSize size) override;
  // Width: the two buttons with their borders (50); height: the control's.
  appkit::NSSize intrinsicContentSize() const override;
  // The filler's width for a bar of the width.
  appkit::CGFloat fillerWidth(appkit::CGFloat barWidth) const;

 private:
  void updateAccessibleLabels();
  bool canDelete_ = false;
};

}  // namespace tove
