/*
 * Keeps a row of segments in one vector and carries each change from it to the peer. Setters check
 * the index, write the field and end in segmentsChanged, while changes of selection only update
 * the peer, because no width depends on them. A user's click comes in through clickSegment, which
 * alters the selection by the tracking mode before it sends the action, so the action's receiver
 * reads the new state. The measured widths flow from layoutWidthForSegment into
 * intrinsicContentSize.
 */
#include "Platform/AppKit/Controls/NSSegmentedControl.h"

#include <cmath>

#include "Platform/AppKit/Peers/SelectionPeers.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/Foundation/NSLog.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSSegmentedControl, NSControl)

bool NSSegmentedControl::checkSegment(long segment, const char* what) const {
  // Valid indexes run from 0 to segmentCount() - 1, so a control without segments refuses each
  // index. The setters must ask this before they touch segments_, since operator[] of a vector
  // checks nothing.
  if (segment >= 0 && segment < segmentCount()) return true;
  foundation::NSLog("WARN: " + std::string(what) + " of segment " + std::to_string(segment) + " refused: the control has " +
                    std::to_string(segmentCount()) + " segments");
  return false;
}

// The common end of the setters that change what a segment shows or how wide it is, so that a new
// setter of that kind has one call to make.
void NSSegmentedControl::segmentsChanged() { controlChanged(); }

void NSSegmentedControl::setSegmentCount(long count) {
  APPKIT_MAIN_THREAD_ONLY();
  // A negative count becomes 0; cast unclamped to size_t, -1 would ask for an enormous vector.
  // Segments that remain keep their image, label and selection. When the count drops from 4 to 2,
  // a selection on segment 3 goes with its segment.
  segments_.resize(static_cast<std::size_t>(std::max(0L, count)));
  segmentsChanged();
}

void NSSegmentedControl::setSegmentStyle(NSSegmentStyle style) {
  APPKIT_MAIN_THREAD_ONLY();
  style_ = style;
  segmentsChanged();
}

std::shared_ptr<NSImage> NSSegmentedControl::imageForSegment(long segment) const {
  return segment >= 0 && segment < segmentCount() ? segments_[segment].image : nullptr;
}
void NSSegmentedControl::setImage(const std::shared_ptr<NSImage>& image, long segment) {
  APPKIT_MAIN_THREAD_ONLY();
  if (!checkSegment(segment, "image")) return;
  segments_[segment].image = image;
  segmentsChanged();
}

std::string NSSegmentedControl::labelForSegment(long segment) const {
  return segment >= 0 && segment < segmentCount() ? segments_[segment].label : std::string();
}
void NSSegmentedControl::setLabel(const std::string& label, long segment) {
  APPKIT_MAIN_THREAD_ONLY();
  if (!checkSegment(segment, "label")) return;
  segments_[segment].label = label;
  segmentsChanged();
}

CGFloat NSSegmentedControl::widthForSegment(long segment) const {
  return segment >= 0 && segment < segmentCount() ? segments_[segment].width : 0;
}
void NSSegmentedControl::setWidth(CGFloat width, long segment) {
  APPKIT_MAIN_THREAD_ONLY();
  if (!checkSegment(segment, "width")) return;
  // Zero passes and hands the segment back to its content's width. NaN or infinity would spread
  // through the sum in intrinsicContentSize and spoil the width of the whole control.
  if (!std::isfinite(width) || width < 0) {
    foundation::NSLog("WARN: width " + std::to_string(width) + " of segment " + std::to_string(segment) + " refused");
    return;
  }
  segments_[segment].width = width;
  segmentsChanged();
}

bool NSSegmentedControl::isEnabledForSegment(long segment) const {
  // An index outside the control answers false, and clickSegment relies on that as its bounds
  // check.
  return segment >= 0 && segment < segmentCount() && segments_[segment].enabled;
}
void NSSegmentedControl::setEnabled(bool enabled, long segment) {
  APPKIT_MAIN_THREAD_ONLY();
  if (!checkSegment(segment, "enabled state")) return;
  segments_[segment].enabled = enabled;
  segmentsChanged();
}

std::optional<std::string> NSSegmentedControl::toolTipForSegment(long segment) const {
  return segment >= 0 && segment < segmentCount() ? segments_[segment].toolTip : std::nullopt;
}
std::optional<std::string> NSSegmentedControl::accessibilityLabelForSegment(long segment) const {
  return segment >= 0 && segment < segmentCount() ? segments_[segment].accessibilityLabel : std::nullopt;
}
void NSSegmentedControl::setAccessibilityLabel(std::optional<std::string> label, long segment) {
  APPKIT_MAIN_THREAD_ONLY();
  if (!checkSegment(segment, "accessibility label")) return;
  segments_[segment].accessibilityLabel = std::move(label);
  segmentsChanged();
}
void NSSegmentedControl::setToolTip(std::optional<std::string> toolTip, long segment) {
  APPKIT_MAIN_THREAD_ONLY();
  if (!checkSegment(segment, "tool tip")) return;
  segments_[segment].toolTip = std::move(toolTip);
  segmentsChanged();
}

bool NSSegmentedControl::isSelectedForSegment(long segment) const {
  return segment >= 0 && segment < segmentCount() && segments_[segment].selected;
}
void NSSegmentedControl::setSelected(bool selected, long segment) {
  APPKIT_MAIN_THREAD_ONLY();
  if (!checkSegment(segment, "selection")) return;
  // Selecting one segment deselects the others unless any may be selected.
  if (selected && tracking_ != NSSegmentSwitchTracking::selectAny) {
    for (auto& s : segments_) s.selected = false;
  }
  segments_[segment].selected = selected;
  if (peer()) peer()->update();
}

long NSSegmentedControl::selectedSegment() const {
  // With selectAny several segments may be on, and the lowest index wins: with 1 and 3 selected
  // the answer is 1.
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    if (segments_[i].selected) return static_cast<long>(i);
  }
  return -1;
}
void NSSegmentedControl::setSelectedSegment(long segment) {
  APPKIT_MAIN_THREAD_ONLY();
  // Only -1 means no selection. Another index outside the control, such as -2, goes on to
  // setSelected, which refuses it and keeps the present selection.
  if (segment == -1) {
    for (auto& s : segments_) s.selected = false;
    if (peer()) peer()->update();
    return;
  }
  setSelected(true, segment);
}

CGFloat NSSegmentedControl::layoutWidthForSegment(long segment) const {
  if (segment < 0 || segment >= segmentCount()) return 0;
  const Segment& s = segments_[segment];
  if (s.width > 0) return s.width;
  CGFloat content = 0;
  if (s.image) content += s.image->size().width;
  // The 4 is the gap between image and label, added only when both are there. An image 16 wide
  // with a label measured at 30.2 gives 16 + 31 + 4, and with the 16 of padding below the segment
  // is 67 wide. Rounding up keeps the label from getting less room than it measures.
  if (!s.label.empty()) content += std::ceil(measureText(s.label, fontSize(), false).size.width) + (s.image ? 4 : 0);
  return content + 16;
}

void NSSegmentedControl::clickSegment(long segment) {
  APPKIT_MAIN_THREAD_ONLY();
  if (!isEnabled() || !isEnabledForSegment(segment)) return;
  switch (tracking_) {
    case NSSegmentSwitchTracking::selectAny:
      segments_[segment].selected = !segments_[segment].selected;
      break;
    // The momentary modes select here just as selectOne does, so that the action can ask
    // selectedSegment which one was clicked.
    default:
      for (auto& s : segments_) s.selected = false;
      segments_[segment].selected = true;
      break;
  }
  if (peer()) peer()->update();
  sendAction(action(), target());
  bool momentary = tracking_ == NSSegmentSwitchTracking::momentary ||
                   tracking_ == NSSegmentSwitchTracking::momentaryAccelerator;
  // The action may have run code that lowered the segment count, so the index is compared again
  // before it is used.
  if (momentary && segment < segmentCount()) {
    segments_[segment].selected = false;
    if (peer()) peer()->update();
  }
}

NSSize NSSegmentedControl::intrinsicContentSize() const {
  CGFloat width = 0;
  for (long i = 0; i < segmentCount(); ++i) width += layoutWidthForSegment(i);
  bool small = style_ == NSSegmentStyle::smallSquare || controlSize() == NSControlSize::small;
  return NSSize{width, small ? 24.0 : 34.0};
}

std::unique_ptr<ViewPeer> NSSegmentedControl::makePeer() { return makeSegmentedPeer(*this); }

}  // namespace appkit
