/*
 * Implements scrolling by moving the clip view's bounds origin over a document that keeps its own
 * frame. Wheel events, reveal requests and resizes are turned into a wanted origin, constrained to
 * the document rectangle and then set; boundsChanged passes the move on to the peer, the document,
 * the scroll view and the observers. Positions are converted to offsets from the document's top
 * left where flipped and bottom-up documents must behave alike. The scroll view lays out the clip
 * with tile() and derives the scroller values from the clip in reflectScrolledClipView().
 */
#include "Platform/AppKit/NSScrollView.h"

#include <algorithm>
#include <cmath>

#include "Platform/AppKit/MainThreadCheck.h"
#include "Platform/AppKit/Peers/ScrollPeers.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSScroller, NSView)
APPKIT_DEFINE_CLASS(NSClipView, NSView)
APPKIT_DEFINE_CLASS(NSScrollView, NSView)

CGFloat NSScroller::scrollerWidthForControlSize(int, NSScrollerStyle style) {
  // Overlay scrollers take no room from the content. The control size makes no difference.
  return style == NSScrollerStyle::overlay ? 0 : 15;
}

void NSScroller::setHidden(bool hidden) {
  if (hidden == isHidden()) return;
  NSView::setHidden(hidden);
  // The scroll view's peer decides which scrollers show, so it has to hear of the change.
  if (auto scroll = scrollView_.lock()) scroll->scrollersChanged();
}

// --- NSClipView

NSClipView::NSClipView() = default;
NSClipView::NSClipView(NSRect frame) : NSView(frame) {}

void NSClipView::setDocumentView(const std::shared_ptr<NSView>& view) {
  APPKIT_MAIN_THREAD_ONLY();
  if (view == document_) return;
  if (document_) document_->removeFromSuperview();
  document_ = view;
  if (view) {
    // Placed by its frame: the document's inside is an island of its own.
    view->setFrameOrigin(NSPoint{0, 0});
    addSubview(view);
  }
  // The old document's position means nothing for the new one. The next call then goes to the new
  // document's top left, which for a bottom-up document 1000 high in a clip 300 high is y = 700,
  // not 0.
  setBoundsOrigin(NSPoint{0, 0});
  scrollToPoint(pointForOffsetFromTopLeft(NSPoint{0, 0}));
}

NSRect NSClipView::documentRect() const {
  NSRect clip = bounds();
  if (!document_) return NSRect{NSPoint{0, 0}, clip.size};
  NSRect doc = document_->frame();
  doc.size.width = std::max(doc.size.width, clip.size.width);
  if (!isFlipped()) {
    // Bottom-up: a short document sits at the clip's top.
    CGFloat grow = std::max<CGFloat>(0, clip.size.height - doc.size.height);
    // Growing downwards keeps the document's top edge where it is: a document 100 high at y = 0 in
    // a clip 300 high gives a rectangle from -200 to 100.
    doc.origin.y -= grow;
  }
  doc.size.height = std::max(doc.size.height, clip.size.height);
  return doc;
}

NSRect NSClipView::documentVisibleRect() const {
  if (!document_) return bounds();
  NSRect inDoc = convertRectToView(bounds(), document_.get());
  NSRect doc = document_->bounds();
  // The part of the document's own bounds the clip shows.
  CGFloat x0 = std::max(inDoc.origin.x, doc.origin.x), y0 = std::max(inDoc.origin.y, doc.origin.y);
  CGFloat x1 = std::min(inDoc.maxX(), doc.maxX()), y1 = std::min(inDoc.maxY(), doc.maxY());
  // Without overlap the differences turn negative, and the size becomes zero instead.
  return NSMakeRect(x0, y0, std::max<CGFloat>(0, x1 - x0), std::max<CGFloat>(0, y1 - y0));
}

NSRect NSClipView::constrainBoundsRect(NSRect proposed) const {
  NSRect doc = documentRect();
  auto clampAxis = [](CGFloat origin, CGFloat length, CGFloat lo, CGFloat extent) {
    // The highest origin still shows the document's end at the clip's end: an extent of 1000 and a
    // length of 300 from 0 allow 0 to 700, so 900 becomes 700. When the clip is as long as the
    // extent, only lo is left.
    CGFloat hi = lo + std::max<CGFloat>(0, extent - length);
    // NaN would pass through std::clamp and infinity is no useful position, so both go to the
    // start.
    if (!std::isfinite(origin)) return lo;
    return std::clamp(origin, lo, hi);
  };
  proposed.origin.x = clampAxis(proposed.origin.x, proposed.size.width, doc.origin.x, doc.size.width);
  proposed.origin.y = clampAxis(proposed.origin.y, proposed.size.height, doc.origin.y, doc.size.height);
  return proposed;
}

NSPoint NSClipView::offsetFromTopLeft() const {
  NSRect doc = documentRect();
  NSRect b = bounds();
  // Bottom-up, the distance is taken between the top edges: a document top at 1000 and a clip from
  // 700 to 1000 give offset 0. pointForOffsetFromTopLeft is the inverse and does not constrain its
  // result.
  CGFloat y = isFlipped() ? b.origin.y - doc.origin.y : doc.maxY() - b.maxY();
  return NSPoint{b.origin.x - doc.origin.x, y};
}

NSPoint NSClipView::pointForOffsetFromTopLeft(NSPoint offset) const {
  NSRect doc = documentRect();
  NSRect b = bounds();
  CGFloat y = isFlipped() ? doc.origin.y + offset.y : doc.maxY() - offset.y - b.size.height;
  return NSPoint{doc.origin.x + offset.x, y};
}

void NSClipView::scrollToPoint(NSPoint point) {
  APPKIT_MAIN_THREAD_ONLY();
  NSRect target = constrainBoundsRect(NSRect{point, bounds().size});
  if (target.origin == bounds().origin) {
    // The clip stays put, but the peer's adjustments may hold the position that was refused, so
    // they are set right. Observers hear nothing, as nothing moved.
    if (auto* p = dynamic_cast<ClipViewPeer*>(peer())) p->syncAdjustments();
    return;
  }
  setBoundsOrigin(target.origin);
  boundsChanged();
}

void NSClipView::boundsChanged() {
  if (auto* p = dynamic_cast<ClipViewPeer*>(peer())) p->boundsMoved();
  // The document prepares the newly visible part before the scroll view and the observers react to
  // the move.
  if (document_) document_->prepareContentInRect(documentVisibleRect());
  if (auto scroll = std::dynamic_pointer_cast<NSScrollView>(superview())) scroll->reflectScrolledClipView(*this);
  if (postsBounds_) {
    // The loop runs over a copy, so an observer may add another without upsetting the iteration;
    // the new one is first called on the next change.
    for (auto observers = observers_; auto& observer : observers) observer(*this);
  }
}

void NSClipView::setFrameSize(NSSize size) {
  if (frame().size == size) return;
  // Keep the top of the document in place while the clip grows or shrinks.
  NSPoint offset = offsetFromTopLeft();
  NSView::setFrameSize(size);
  NSRect target = constrainBoundsRect(NSRect{pointForOffsetFromTopLeft(offset), bounds().size});
  setBoundsOrigin(target.origin);
  // Called even when the origin is unchanged, because the visible size is different.
  boundsChanged();
}

void NSClipView::documentFrameChanged() {
  NSRect target = constrainBoundsRect(bounds());
  if (target.origin != bounds().origin) {
    setBoundsOrigin(target.origin);
    boundsChanged();
    return;
  }
  // The position still fits, yet the document's extent may be new, so adjustments and scrollers
  // are refreshed without telling the observers.
  if (auto* p = dynamic_cast<ClipViewPeer*>(peer())) p->syncAdjustments();
  if (auto scroll = std::dynamic_pointer_cast<NSScrollView>(superview())) scroll->reflectScrolledClipView(*this);
}

std::unique_ptr<ViewPeer> NSClipView::makePeer() { return makeClipViewPeer(*this); }

void NSClipView::subviewFrameDidChange(NSView& subview) {
  if (&subview == document_.get()) documentFrameChanged();
}

// --- Views in scrolled content (members of NSView)

namespace {

NSRect intersection(NSRect a, NSRect b) {
  CGFloat x0 = std::max(a.minX(), b.minX()), y0 = std::max(a.minY(), b.minY());
  CGFloat x1 = std::min(a.maxX(), b.maxX()), y1 = std::min(a.maxY(), b.maxY());
  return NSMakeRect(x0, y0, std::max<CGFloat>(0, x1 - x0), std::max<CGFloat>(0, y1 - y0));
}

// The new start of a visible span of the given length that shows the
// target span [from, to]: the least move, or the target's leading edge
// (low or high end) when it is longer than the span.
CGFloat revealSpan(CGFloat start, CGFloat length, CGFloat from, CGFloat to, bool leadingIsLow) {
  // With a visible span from 0 to 100, a target from 150 to 180 gives a start of 80. A target from
  // 150 to 300 is too long and gives 150 when the low end leads, or 200 when the high end does.
  if (to - from > length) return leadingIsLow ? from : to - length;
  if (from < start) return from;
  if (to > start + length) return to - length;
  return start;
}

}  // namespace

bool NSView::liesInsideItsSuperviews() const {
  NSRect rect = bounds();
  const NSView* at = this;
  for (auto up = superview(); up; up = up->superview()) {
    rect = at->convertRectToView(rect, up.get());
    at = up.get();
    auto* clip = dynamic_cast<const NSClipView*>(up.get());
    bool scrolled = clip && clip->documentView();
    // Inside a clip view with a document, the test is against the whole document rectangle, so
    // content that is merely scrolled away still counts as inside.
    rect = intersection(rect, scrolled ? clip->documentRect() : up->bounds());
    if (rect.isEmpty()) return false;
    // Scrolled into sight, it shows in the clip.
    if (scrolled) rect = clip->bounds();
  }
  return !rect.isEmpty();
}

bool NSView::scrollRectToVisible(NSRect rect) {
  APPKIT_MAIN_THREAD_ONLY();
  bool moved = false;
  const NSView* from = this;
  for (auto up = superview(); up; up = up->superview()) {
    auto* clip = dynamic_cast<NSClipView*>(up.get());
    // Other superviews are skipped without converting; the next conversion goes from the last clip
    // view, or this view, straight to the clip found.
    if (!clip || !clip->documentView()) continue;
    NSRect target = from->convertRectToView(rect, clip);
    NSRect visible = clip->bounds();
    // Horizontally the left edge leads. Vertically the top leads, which is the low end only in a
    // flipped clip.
    NSPoint origin{revealSpan(visible.minX(), visible.size.width, target.minX(), target.maxX(), true),
                   revealSpan(visible.minY(), visible.size.height, target.minY(), target.maxY(), clip->isFlipped())};
    if (origin != visible.origin) {
      clip->scrollToPoint(origin);
      // The clip may constrain the request back to where it was, so the result is compared rather
      // than assumed.
      moved |= clip->bounds().origin != visible.origin;
    }
    // What now shows of it is what the clip views further out bring in.
    rect = intersection(from->convertRectToView(rect, clip), clip->bounds());
    if (rect.isEmpty()) break;
    // The rectangle is now in this clip's coordinates, so the next conversion has to start here.
    from = clip;
  }
  return moved;
}

// --- NSScrollView

NSScrollView::NSScrollView() : NSScrollView(NSRect{}) {}

// The clip is only created here. Adding it as a subview waits for awakeFromInit, when a shared_ptr
// owns this view.
NSScrollView::NSScrollView(NSRect frame) : NSView(frame), clip_(make<NSClipView>(NSRect{NSPoint{0, 0}, frame.size})) {}

void NSScrollView::setContentView(const std::shared_ptr<NSClipView>& clip) {
  APPKIT_MAIN_THREAD_ONLY();
  if (!clip || clip == clip_) return;
  auto document = clip_->documentView();
  if (clip_->superview().get() == this) clip_->removeFromSuperview();
  clip_ = clip;
  addSubview(clip_);
  // The current document moves to the new clip unless that clip brings its own.
  if (document && !clip_->documentView()) clip_->setDocumentView(document);
  tile();
}

void NSScrollView::setDocumentView(const std::shared_ptr<NSView>& view) {
  APPKIT_MAIN_THREAD_ONLY();
  if (clip_->superview().get() != this) addSubview(clip_);
  clip_->setDocumentView(view);
  tile();
  reflectScrolledClipView(*clip_);
}

void NSScrollView::setHasVerticalScroller(bool flag) {
  APPKIT_MAIN_THREAD_ONLY();
  hasVertical_ = flag;
  scrollersChanged();
}

void NSScrollView::setHasHorizontalScroller(bool flag) {
  APPKIT_MAIN_THREAD_ONLY();
  hasHorizontal_ = flag;
  scrollersChanged();
}

void NSScrollView::setAutohidesScrollers(bool flag) {
  APPKIT_MAIN_THREAD_ONLY();
  autohides_ = flag;
  scrollersChanged();
}

void NSScrollView::setScrollerInsets(NSEdgeInsets insets) {
  APPKIT_MAIN_THREAD_ONLY();
  scrollerInsets_ = insets;
  scrollersChanged();
}

void NSScrollView::scrollersChanged() {
  if (auto* p = dynamic_cast<ScrollViewPeer*>(peer())) p->update();
}

void NSScrollView::setBorderType(NSBorderType type) {
  APPKIT_MAIN_THREAD_ONLY();
  borderType_ = type;
  tile();
  scrollersChanged();
}

void NSScrollView::setContentInsets(NSEdgeInsets insets) {
  APPKIT_MAIN_THREAD_ONLY();
  insets_ = insets;
  tile();
  if (auto* p = dynamic_cast<ScrollViewPeer*>(peer())) p->update();
}

void NSScrollView::tile() {
  if (clip_->superview().get() != this) addSubview(clip_);
  NSRect b = bounds();
  // A border takes one point on every side, as the peer's frame line does.
  CGFloat edge = borderType_ == NSBorderType::noBorder ? 0 : 1;
  // The low y edge is the top in a flipped view and the bottom otherwise. Example: a bordered view
  // 200 wide with a left inset of 10 puts the clip at x = 11 with a width of 188.
  NSRect inside = NSMakeRect(edge + insets_.left, edge + (isFlipped() ? insets_.top : insets_.bottom),
                             std::max<CGFloat>(0, b.size.width - insets_.left - insets_.right - 2 * edge),
                             std::max<CGFloat>(0, b.size.height - insets_.top - insets_.bottom - 2 * edge));
  clip_->setFrame(inside);
}

void NSScrollView::reflectScrolledClipView(NSClipView& clip) {
  // A clip view that has been replaced must not drive the scrollers.
  if (&clip != clip_.get()) return;
  NSRect doc = clip.documentRect();
  NSRect b = clip.bounds();
  NSPoint offset = clip.offsetFromTopLeft();
  auto ratio = [](CGFloat at, CGFloat page, CGFloat extent) {
    // Divides by the distance that can be scrolled, not by the extent: offset 350 with a page of
    // 300 in 1000 gives 0.5, while the knob covers 0.3. A document that fits gives 0 and avoids
    // dividing by zero.
    return extent > page ? at / (extent - page) : 0.0;
  };
  vScroller_->setKnobProportion(doc.size.height > 0 ? std::min<CGFloat>(1, b.size.height / doc.size.height) : 1);
  vScroller_->setDoubleValue(ratio(offset.y, b.size.height, doc.size.height));
  hScroller_->setKnobProportion(doc.size.width > 0 ? std::min<CGFloat>(1, b.size.width / doc.size.width) : 1);
  hScroller_->setDoubleValue(ratio(offset.x, b.size.width, doc.size.width));
  if (auto* p = dynamic_cast<ClipViewPeer*>(clip.peer())) p->syncAdjustments();
}

void NSScrollView::scrollWheel(const NSEvent& event) {
  NSPoint offset = clip_->offsetFromTopLeft();
  CGFloat dx = event.scrollingDeltaX, dy = event.scrollingDeltaY;
  // Coarse deltas count wheel notches and are scaled to points; precise ones are points already.
  if (!event.hasPreciseScrollingDeltas) {
    NSSize visible = clip_->bounds().size;
    dx *= wheelScrollStep(visible.width);
    dy *= wheelScrollStep(visible.height);
  }
  // Only the larger delta is kept, which stops a mostly vertical gesture from drifting sideways.
  // On a tie the vertical one wins.
  if (predominantAxis_) {
    if (std::abs(dx) > std::abs(dy)) dy = 0;
    else dx = 0;
  }
  if (!std::isfinite(dx)) dx = 0;
  if (!std::isfinite(dy)) dy = 0;
  // Deltas are positive towards the document's start.
  NSPoint wanted{offset.x - dx, offset.y - dy};
  clip_->scrollToPoint(clip_->pointForOffsetFromTopLeft(wanted));
  NSPoint moved = clip_->offsetFromTopLeft();
  // At the document's edge the constrained position stays equal, and the event climbs on, so an
  // enclosing scroll view can take over.
  if (moved == offset) NSView::scrollWheel(event);
}

CGFloat NSScrollView::wheelScrollStep(CGFloat visibleLength) {
  // Written as a negation so that NaN also gives 0.
  if (!(visibleLength > 0)) return 0;
  // A length of 1000 gives a step of 100. Below 8 points half the length is the smaller value and
  // wins.
  return std::min(std::pow(visibleLength, 2.0 / 3.0), visibleLength / 2);
}

void NSScrollView::setFrameSize(NSSize size) {
  NSView::setFrameSize(size);
  // The clip's frame is derived from the bounds, so it has to follow a new size at once.
  tile();
}

void NSScrollView::layout() {
  NSView::layout();
  tile();
}

std::unique_ptr<ViewPeer> NSScrollView::makePeer() { return makeScrollViewPeer(*this); }

void NSScrollView::awakeFromInit() {
  NSView::awakeFromInit();
  auto self = std::static_pointer_cast<NSScrollView>(sharedAs<NSView>());
  // The scrollers are not added as subviews, so this link is how their setHidden reaches the
  // scroll view. It is weak because the scroll view owns them, and a strong one would keep both
  // alive.
  vScroller_->scrollView_ = self;
  hScroller_->scrollView_ = self;
  addSubview(clip_);
  tile();
}

}  // namespace appkit
