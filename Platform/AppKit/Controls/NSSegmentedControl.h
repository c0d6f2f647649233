#pragma once
// NSSegmentedControl: a row of segments, each with an image or a label, a
// width (0: as wide as its content), an enabled flag, a tool tip and a
// selected flag. Its peer is a box of linked GtkToggleButtons. A click
// selects by the tracking mode and sends the action; a momentary control
// selects the clicked segment for the action and clears it afterwards.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AppKit/MainThreadCheck.h"
#include "Platform/AppKit/NSControl.h"
#include "Platform/AppKit/NSImage.h"

namespace appkit {

enum class NSSegmentStyle : int {
  automatic = 0,
  rounded = 1,
  texturedRounded = 2,
  roundRect = 3,
  texturedSquare = 4,
  capsule = 5,
  smallSquare = 6,
  separated = 8,
};

enum class NSSegmentSwitchTracking : int { selectOne = 0, selectAny = 1, momentary = 2, momentaryAccelerator = 3 };

class NSSegmentedControl : public NSControl {
  APPKIT_CLASS(NSSegmentedControl, NSControl)

  NSSegmentedControl() = default;
  explicit NSSegmentedControl(NSRect frame) : NSControl(frame) {}

  long segmentCount() const { return static_cast<long>(segments_.size()); }
  // New segments are empty and enabled; fewer drops the last ones.
  void setSegmentCount(long count);
  NSSegmentStyle segmentStyle() const { return style_; }
  void setSegmentStyle(NSSegmentStyle style);
  NSSegmentSwitchTracking trackingMode() const { return tracking_; }
  void setTrackingMode(NSSegmentSwitchTracking mode) { APPKIT_MAIN_THREAD_ONLY(); tracking_ = mode; }

  // A segment outside the control is refused with a warn line and changes
  // nothing; reading one answers the empty value.
  std::shared_ptr<NSImage> imageForSegment(long segment) const;
  void setImage(const std::shared_ptr<NSImage>& image, long segment);
  std::string labelForSegment(long segment) const;
  void setLabel(const std::string& label, long segment);
  CGFloat widthForSegment(long segment) const;
  void setWidth(CGFloat width, long segment);
  bool isEnabledForSegment(long segment) const;
  void setEnabled(bool enabled, long segment);
  using NSControl::setEnabled;
  std::optional<std::string> toolTipForSegment(long segment) const;
  void setToolTip(std::optional<std::string> toolTip, long segment);
  using NSView::setToolTip;
  // What a screen reader says for a segment without label and tool tip.
  std::optional<std::string> accessibilityLabelForSegment(long segment) const;
  void setAccessibilityLabel(std::optional<std::string> label, long segment);
  using NSView::setAccessibilityLabel;
  bool isSelectedForSegment(long segment) const;
  void setSelected(bool selected, long segment);
  // The first selected segment, -1 when none.
  long selectedSegment() const;
  void setSelectedSegment(long segment);

  // The segment's width as laid out: its set width, else its content's.
  CGFloat layoutWidthForSegment(long segment) const;
  // The user clicked the segment: selection by tracking mode, then the
  // action; a momentary control clears the selection after it. A disabled
  // segment or control ignores the click.
  void clickSegment(long segment);

  // Width: the sum of the segments' widths.
  NSSize intrinsicContentSize() const override;
  std::unique_ptr<ViewPeer> makePeer() override;

 private:
  struct Segment {
    std::shared_ptr<NSImage> image;
    std::string label;
    CGFloat width = 0;
    bool enabled = true;
    std::optional<std::string> toolTip;
    std::optional<std::string> accessibilityLabel;
    bool selected = false;
  };
  bool checkSegment(long segment, const char* what) const;
  void segmentsChanged();

  std::vector<Segment> segments_;
  NSSegmentStyle style_ = NSSegmentStyle::automatic;
  NSSegmentSwitchTracking tracking_ = NSSegmentSwitchTracking::selectOne;
};

}  // namespace appkit
