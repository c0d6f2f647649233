/*
 * Arranges subviews as panes along one axis, with a divider between neighbours, by setting their
 * frames directly. A change of size goes through setFrameSize to the delegate or to the holding
 * priorities, while a change of panes, axis or style only raises a flag that the next layout pass
 * acts on. Dragging runs from hitTest and mouseDown, which pick the divider, to mouseDragged,
 * which applies the delegate's limits and moves it. The pane frames are the only record of divider
 * positions, so each route that places panes also tells the peer to follow.
 */
#include "Platform/AppKit/Containers/NSSplitView.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "Platform/AppKit/MainThreadCheck.h"
#include "Platform/AppKit/Peers/SplitViewPeer.h"
#include "Platform/Foundation/NSLog.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSSplitView, NSView)

void NSSplitViewDelegate::splitView_resizeSubviewsWithOldSize(const std::shared_ptr<NSSplitView>& splitView, NSSize oldSize) {
  // The base answer calls the holding-priority method directly; going back through
  // resizeSubviewsWithOldSize would ask the delegate again without end.
  splitView->resizeSubviewsByHoldingPriority(oldSize);
}

void NSSplitView::setVertical(bool flag) {
  APPKIT_MAIN_THREAD_ONLY();
  if (vertical_ == flag) return;
  vertical_ = flag;
  // The panes keep their frames until layout, which then reads their lengths along the new axis.
  // Stacked panes all span the full width, so without a delegate they come out side by side at
  // equal widths.
  panesChanged();
}

void NSSplitView::setDividerStyle(NSSplitViewDividerStyle style) {
  APPKIT_MAIN_THREAD_ONLY();
  if (dividerStyle_ == style) return;
  dividerStyle_ = style;
  panesChanged();
}

CGFloat NSSplitView::dividerThickness() const { return dividerStyle_ == NSSplitViewDividerStyle::thin ? 1 : 9; }

std::shared_ptr<NSColor> NSSplitView::dividerColor() const { return NSColor::separatorColor(); }

void NSSplitView::setDelegate(const std::shared_ptr<NSSplitViewDelegate>& delegate) {
  APPKIT_MAIN_THREAD_ONLY();
  delegate_ = delegate;
  // The delegate's limits feed intrinsicContentSize, so another delegate can mean another smallest
  // length.
  invalidateIntrinsicContentSize();
}

NSLayoutPriority NSSplitView::holdingPriorityForSubviewAtIndex(long index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= holding_.size()) return NSLayoutPriorityDefaultLow;
  return holding_[static_cast<std::size_t>(index)];
}

void NSSplitView::setHoldingPriority_forSubviewAtIndex(NSLayoutPriority priority, long index) {
  APPKIT_MAIN_THREAD_ONLY();
  if (index < 0) return;
  auto i = static_cast<std::size_t>(index);
  // Priorities are stored by index, not by pane, and may be set before the pane exists. Skipped
  // indexes get the default. Nothing is laid out here; the value counts from the next resize.
  if (holding_.size() <= i) holding_.resize(i + 1, NSLayoutPriorityDefaultLow);
  holding_[i] = priority;
}

// The count becomes signed before 1 is taken off; with no panes, an unsigned 0 - 1 would wrap to a
// huge number.
long NSSplitView::numberOfDividers() const { return std::max<long>(0, static_cast<long>(subviews().size()) - 1); }

CGFloat NSSplitView::startOf(const NSView& pane) const { return vertical_ ? pane.frame().origin.x : pane.frame().origin.y; }

CGFloat NSSplitView::lengthOf(const NSView& pane) const { return along(pane.frame().size); }

// Each pane gets the full extent across the axis. Negative lengths become 0, and panes beyond the
// end of the list keep their frames.
void NSSplitView::placePanes(const std::vector<CGFloat>& lengths) {
  const auto& panes = subviews();
  NSSize size = bounds().size;
  CGFloat position = 0;
  for (std::size_t i = 0; i < panes.size() && i < lengths.size(); ++i) {
    CGFloat length = std::max<CGFloat>(0, lengths[i]);
    panes[i]->setFrame(vertical_ ? NSMakeRect(position, 0, length, size.height) : NSMakeRect(0, position, size.width, length));
    position += length + dividerThickness();
  }
  if (auto* p = dynamic_cast<SplitViewPeer*>(peer())) p->dividersMoved();
}

void NSSplitView::adjustSubviews() {
  APPKIT_MAIN_THREAD_ONLY();
  needsAdjust_ = false;
  const auto& panes = subviews();
  if (panes.empty()) return;
  // Room is what the panes share once the dividers are taken off, and at least 0 when the view is
  // narrower than its dividers.
  CGFloat room = std::max<CGFloat>(0, along(bounds().size) - static_cast<CGFloat>(numberOfDividers()) * dividerThickness());
  std::vector<CGFloat> lengths;
  for (const auto& pane : panes) lengths.push_back(std::max<CGFloat>(0, lengthOf(*pane)));
  CGFloat total = std::accumulate(lengths.begin(), lengths.end(), CGFloat{0});
  // Lengths of 30 and 60 in a room of 100 become 33 and 66, and the last pane then gets the
  // missing 1, making 67. When every pane has length 0 there is no proportion to keep, so the room
  // is split evenly.
  for (auto& length : lengths) length = total > 0 ? std::floor(length * room / total) : std::floor(room / static_cast<CGFloat>(panes.size()));
  // What rounding left over goes to the last pane.
  lengths.back() += room - std::accumulate(lengths.begin(), lengths.end(), CGFloat{0});
  placePanes(lengths);
}

// The old size is not needed: the change is the room now available minus the sum of the panes'
// present lengths, so it also corrects panes that did not fill the view before.
void NSSplitView::resizeSubviewsByHoldingPriority(NSSize) {
  const auto& panes = subviews();
  if (panes.empty()) return;
  std::vector<CGFloat> lengths;
  for (const auto& pane : panes) lengths.push_back(std::max<CGFloat>(0, lengthOf(*pane)));
  CGFloat room = along(bounds().size) - static_cast<CGFloat>(numberOfDividers()) * dividerThickness();
  CGFloat change = room - std::accumulate(lengths.begin(), lengths.end(), CGFloat{0});
  std::vector<std::size_t> order(panes.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Sorts indexes rather than panes, because the order of the subviews is also their order on
  // screen.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return holdingPriorityForSubviewAtIndex(static_cast<long>(a)) < holdingPriorityForSubviewAtIndex(static_cast<long>(b));
  });
  // One priority level after the other, its panes sharing the change; a
  // pane shrinks no further than to nothing.
  for (std::size_t from = 0; from < order.size() && change != 0;) {
    NSLayoutPriority level = holdingPriorityForSubviewAtIndex(static_cast<long>(order[from]));
    std::size_t to = from;
    while (to < order.size() && holdingPriorityForSubviewAtIndex(static_cast<long>(order[to])) == level) ++to;
    // Repeated because a pane that reaches 0 takes less than its share. Lengths 50 and 100 with a
    // change of -120: the first round takes 50 and 60, leaving -10, and the second takes that from
    // the other pane, ending at 0 and 30. What a level can't absorb passes to the next.
    for (int round = 0; round < 4 && change != 0; ++round) {
      std::vector<std::size_t> open;
      for (std::size_t k = from; k < to; ++k) {
        // When shrinking, panes already at 0 can give nothing and would only dilute the share;
        // when growing, every pane of the level takes part.
        if (change > 0 || lengths[order[k]] > 0) open.push_back(order[k]);
      }
      if (open.empty()) break;
      CGFloat share = change / static_cast<CGFloat>(open.size());
      for (std::size_t i : open) {
        CGFloat next = std::max<CGFloat>(0, lengths[i] + share);
        change -= next - lengths[i];
        lengths[i] = next;
      }
    }
    from = to;
  }
  placePanes(lengths);
}

void NSSplitView::resizeSubviewsWithOldSize(NSSize oldSize) {
  if (subviews().empty()) return;
  needsAdjust_ = false;
  auto self = sharedAs<NSSplitView>();
  if (auto d = delegate()) {
    d->splitView_resizeSubviewsWithOldSize(self, oldSize);
  } else {
    resizeSubviewsByHoldingPriority(oldSize);
  }
  // A delegate may have set the frames itself without passing through placePanes, so the peer is
  // told here as well.
  if (auto* p = dynamic_cast<SplitViewPeer*>(peer())) p->dividersMoved();
}

void NSSplitView::setFrameSize(NSSize size) {
  NSSize old = frame().size;
  // The base must store the new size first, because the resizing below reads bounds().
  NSView::setFrameSize(size);
  // The flag stops recursion if resizing the panes leads to another size change of this view.
  if (old == size || resizing_) return;
  resizing_ = true;
  resizeSubviewsWithOldSize(old);
  resizing_ = false;
}

// Checks that each pane starts where the previous one plus a divider ends, and spans the view
// across the axis. The comparison is exact, so a pane moved by a fraction of a point already
// counts as out of place.
bool NSSplitView::panesFill() const {
  CGFloat at = 0;
  NSSize size = bounds().size;
  for (const auto& pane : subviews()) {
    NSRect f = pane->frame();
    NSRect want = vertical_ ? NSMakeRect(at, 0, f.size.width, size.height) : NSMakeRect(0, at, size.width, f.size.height);
    if (f != want) return false;
    at += lengthOf(*pane) + dividerThickness();
  }
  // The loop adds a divider after the last pane too, which is taken off again here.
  return at - dividerThickness() == along(size);
}

void NSSplitView::layout() {
  // The panes are placed by frames, never by the engine's solution. Panes
  // added, removed or moved by hand are fitted in again.
  if (!subviews().empty() && (needsAdjust_ || !panesFill())) {
    if (delegate()) {
      // The size has not changed on this route, so the delegate gets the current size as the old
      // one.
      resizeSubviewsWithOldSize(bounds().size);
    } else {
      adjustSubviews();
    }
  }
  // Both branches above clear the flag themselves; this covers the case of no panes.
  needsAdjust_ = false;
  if (auto* p = dynamic_cast<SplitViewPeer*>(peer())) p->syncDividers();
}

CGFloat NSSplitView::checkedPosition(CGFloat position, const char* what) const {
  // NaN needs its own test, since NaN < 0 is false and the value would slip into the frame
  // arithmetic.
  if (std::isnan(position) || position < 0) {
    foundation::NSLog(std::string("WARN: ") + what + " of " + description() + " is not a position: " + std::to_string(position) +
                      "; 0 is taken");
    return 0;
  }
  return position;
}

NSRect NSSplitView::dividerRectAtIndex(long dividerIndex) const {
  const auto& panes = subviews();
  if (dividerIndex < 0 || dividerIndex >= numberOfDividers()) return NSZeroRect;
  const NSView& pane = *panes[static_cast<std::size_t>(dividerIndex)];
  NSRect b = bounds();
  // The divider begins where the pane before it ends, so the rectangle follows the frames with no
  // position stored.
  CGFloat at = startOf(pane) + lengthOf(pane);
  return vertical_ ? NSMakeRect(at, b.origin.y, dividerThickness(), b.size.height)
                   : NSMakeRect(b.origin.x, at, b.size.width, dividerThickness());
}

long NSSplitView::dividerIndexAtPoint(NSPoint point) const {
  // The first match wins where hit areas overlap, as they do around a collapsed pane. A thin
  // divider at 100 answers from 96 to 105, both ends included.
  for (long i = 0; i < numberOfDividers(); ++i) {
    NSRect r = dividerRectAtIndex(i);
    // Widened across the divider: left and right of a vertical one, above
    // and below a horizontal one.
    if (vertical_) {
      r.origin.x -= dividerHitMargin;
      r.size.width += 2 * dividerHitMargin;
    } else {
      r.origin.y -= dividerHitMargin;
      r.size.height += 2 * dividerHitMargin;
    }
    if (point.x >= r.minX() && point.x <= r.maxX() && point.y >= r.minY() && point.y <= r.maxY()) return i;
  }
  return -1;
}

CGFloat NSSplitView::minPossiblePositionOfDividerAtIndex(long dividerIndex) {
  if (dividerIndex < 0 || dividerIndex >= numberOfDividers()) return 0;
  const auto& pane = subviews()[static_cast<std::size_t>(dividerIndex)];
  // At its lowest the divider sits at the start of the pane before it, which then has length 0.
  // The delegate may replace this value.
  CGFloat proposed = startOf(*pane);
  if (auto d = delegate()) {
    proposed = checkedPosition(d->splitView_constrainMinCoordinate_ofSubviewAt(sharedAs<NSSplitView>(), proposed, dividerIndex),
                               "the smallest divider position");
  }
  return proposed;
}

CGFloat NSSplitView::maxPossiblePositionOfDividerAtIndex(long dividerIndex) {
  if (dividerIndex < 0 || dividerIndex >= numberOfDividers()) return 0;
  const auto& next = subviews()[static_cast<std::size_t>(dividerIndex) + 1];
  // At its highest the divider's far edge meets the end of the pane after it. With that pane at
  // 101, 99 long, and a divider of 1, the result is 199.
  CGFloat proposed = std::max<CGFloat>(0, startOf(*next) + lengthOf(*next) - dividerThickness());
  if (auto d = delegate()) {
    proposed = checkedPosition(d->splitView_constrainMaxCoordinate_ofSubviewAt(sharedAs<NSSplitView>(), proposed, dividerIndex),
                               "the largest divider position");
  }
  return proposed;
}

// Collapsed means a length of 0 along the axis; whether the pane is hidden plays no part, and a
// view that isn't a direct subview gives false.
bool NSSplitView::isSubviewCollapsed(const std::shared_ptr<NSView>& subview) const {
  if (!subview || subview->superview().get() != this) return false;
  return lengthOf(*subview) <= 0;
}

// Only the geometry limits the position here. The delegate's minimum and maximum are applied in
// mouseDragged, which lets a collapse go past them.
void NSSplitView::setPosition_ofDividerAtIndex(CGFloat position, long dividerIndex) {
  APPKIT_MAIN_THREAD_ONLY();
  if (dividerIndex < 0 || dividerIndex >= numberOfDividers()) {
    foundation::NSLog("WARN: " + description() + " has no divider " + std::to_string(dividerIndex));
    return;
  }
  position = checkedPosition(position, "the divider position");
  const auto& panes = subviews();
  auto& before = panes[static_cast<std::size_t>(dividerIndex)];
  auto& after = panes[static_cast<std::size_t>(dividerIndex) + 1];
  CGFloat start = startOf(*before);
  // Keeps the upper bound at or above the lower one, which std::clamp requires even when both
  // panes have no length.
  CGFloat end = std::max(start + dividerThickness(), startOf(*after) + lengthOf(*after));
  // With panes at 0 to 100 and 101 to 200 and a divider of 1, a position of 250 becomes 199: the
  // first pane is 199 long and the second sits at 200 with length 0.
  position = std::clamp(position, start, end - dividerThickness());
  // Only the panes on either side change.
  NSSize size = bounds().size;
  auto place = [&](NSView& pane, CGFloat at, CGFloat length) {
    length = std::max<CGFloat>(0, length);
    pane.setFrame(vertical_ ? NSMakeRect(at, 0, length, size.height) : NSMakeRect(0, at, size.width, length));
  };
  place(*before, start, position - start);
  place(*after, position + dividerThickness(), end - position - dividerThickness());
  if (auto* p = dynamic_cast<SplitViewPeer*>(peer())) p->dividersMoved();
}

void NSSplitView::mouseDown(const NSEvent& event) {
  NSPoint point = convertPointFromView(event.locationInWindow, nullptr);
  long index = dividerIndexAtPoint(point);
  if (index < 0) {
    dragged_ = -1;
    NSView::mouseDown(event);
    return;
  }
  dragged_ = index;
  NSRect divider = dividerRectAtIndex(index);
  // Remembers where in the divider it was grabbed, so it doesn't jump to the pointer on the first
  // move. The offset is negative for a press in the margin before the divider.
  dragOffset_ = vertical_ ? point.x - divider.origin.x : point.y - divider.origin.y;
}

void NSSplitView::mouseDragged(const NSEvent& event) {
  if (dragged_ < 0 || dragged_ >= numberOfDividers()) {
    NSView::mouseDragged(event);
    return;
  }
  NSPoint point = convertPointFromView(event.locationInWindow, nullptr);
  CGFloat proposed = (vertical_ ? point.x : point.y) - dragOffset_;
  auto self = sharedAs<NSSplitView>();
  const auto& panes = subviews();
  // Copied pointers keep both panes alive while the delegate is called below.
  auto before = panes[static_cast<std::size_t>(dragged_)];
  auto after = panes[static_cast<std::size_t>(dragged_) + 1];
  CGFloat start = startOf(*before);
  CGFloat end = startOf(*after) + lengthOf(*after) - dividerThickness();
  CGFloat low = minPossiblePositionOfDividerAtIndex(dragged_);
  CGFloat high = maxPossiblePositionOfDividerAtIndex(dragged_);
  // The minimum is applied last, so it wins if the delegate's limits cross.
  CGFloat position = std::max(low, std::min(proposed, high));
  // A pane its delegate lets collapse snaps shut once the drag passes half
  // its smallest length.
  auto d = delegate();
  // With the pane starting at 0 and a minimum of 100, dragging to 60 leaves the divider at 100,
  // while 40 is below the midpoint of 50 and closes the pane. The next line mirrors this at the
  // far end: with a maximum of 400 and an end of 500, the turning point is 450.
  if (d && proposed < low && proposed < (start + low) / 2 && d->splitView_canCollapseSubview(self, before)) position = start;
  if (d && proposed > high && proposed > (high + end) / 2 && d->splitView_canCollapseSubview(self, after)) position = end;
  setPosition_ofDividerAtIndex(position, dragged_);
}

void NSSplitView::mouseUp(const NSEvent& event) {
  if (dragged_ < 0) {
    NSView::mouseUp(event);
    return;
  }
  dragged_ = -1;
}

std::shared_ptr<NSView> NSSplitView::hitTest(NSPoint point) {
  // The point arrives in the superview's coordinates, like frame(), and must be converted before
  // it is compared with divider rectangles.
  if (isHidden() || !frame().contains(point)) return nullptr;
  NSPoint local = convertPointFromView(point, superview().get());
  // Tested before the panes, because the hit area reaches 4 points into them and they would
  // otherwise take the click.
  if (dividerIndexAtPoint(local) >= 0) return sharedAs<NSView>();
  return NSView::hitTest(point);
}

NSSize NSSplitView::intrinsicContentSize() const {
  // Packed as tight as the delegate allows: each divider at its smallest
  // position after the pane before it, the last pane as small as the last
  // divider's largest position leaves it.
  const auto& panes = subviews();
  if (panes.empty()) return NSSize{NSViewNoIntrinsicMetric, NSViewNoIntrinsicMetric};
  // The delegate's messages take a mutable split view, but this method is const.
  auto self = std::const_pointer_cast<NSSplitView>(sharedAs<NSSplitView>());
  auto d = delegate();
  CGFloat at = 0;
  for (long i = 0; i < numberOfDividers(); ++i) {
    CGFloat position = at;
    if (d) position = std::max(at, checkedPosition(d->splitView_constrainMinCoordinate_ofSubviewAt(self, at, i), "the smallest divider position"));
    at = position + dividerThickness();
  }
  if (d && numberOfDividers() > 0) {
    CGFloat length = along(bounds().size);
    CGFloat proposed = std::max<CGFloat>(0, length - dividerThickness());
    CGFloat last = checkedPosition(d->splitView_constrainMaxCoordinate_ofSubviewAt(self, proposed, numberOfDividers() - 1),
                                   "the largest divider position");
    // Adds what the last pane keeps when its divider is at its maximum. With two panes, a thin
    // divider, a minimum of 100 and a maximum of 300 in a length of 400: 100 + 1, then 400 - 300 -
    // 1 = 99, gives 200.
    at += std::max<CGFloat>(0, length - last - dividerThickness());
  }
  return vertical_ ? NSSize{at, NSViewNoIntrinsicMetric} : NSSize{NSViewNoIntrinsicMetric, at};
}

// Only marks work as due, so several panes added in a row are fitted in together by one layout
// pass.
void NSSplitView::panesChanged() {
  needsAdjust_ = true;
  invalidateIntrinsicContentSize();
  setNeedsLayout(true);
  setNeedsDisplay(true);
}

void NSSplitView::didAddSubview(const std::shared_ptr<NSView>& subview) {
  NSView::didAddSubview(subview);
  // Panes are placed by frames: each is an island of its own.
  subview->setTranslatesAutoresizingMaskIntoConstraints(true);
  // Without this, autoresizing could move the pane as well when the split view changes size.
  subview->setAutoresizingMask(NSViewNotSizable);
  panesChanged();
  if (auto* p = dynamic_cast<SplitViewPeer*>(peer())) p->syncDividers();
}

void NSSplitView::willRemoveSubview(const std::shared_ptr<NSView>& subview) {
  NSView::willRemoveSubview(subview);
  // Removing a pane shifts the divider indexes, so a running drag ends rather than carry on with a
  // different divider.
  if (dragged_ >= 0) dragged_ = -1;
  panesChanged();
}

std::unique_ptr<ViewPeer> NSSplitView::makePeer() { return makeSplitViewPeer(*this); }

void NSSplitView::didMakePeer() {
  // Panes can be added before the peer exists, when the cast in didAddSubview yields null; their
  // dividers are brought in here.
  if (auto* p = dynamic_cast<SplitViewPeer*>(peer())) p->syncDividers();
}

}  // namespace appkit
