#pragma once
// Scrolling: a scroll view shows the part of its document view that its clip
// view's bounds select. The clip's bounds origin is the scroll position; the
// document keeps its frame and is drawn at frame − bounds origin. The peer is
// a GtkScrolledWindow whose child, the clip's widget, is GtkScrollable: its
// adjustments and the clip's bounds origin follow each other.
//
// The document is placed by its frame, so its inside is a layout island:
// scrolling a long document re-solves nothing.

#include <functional>
#include <memory>
#include <vector>

#include "Platform/AppKit/NSView.h"

namespace appkit {

enum class NSScrollElasticity : int { automatic = 0, none = 1, allowed = 2 };
enum class NSScrollerStyle : int { legacy = 0, overlay = 1 };

inline const std::string NSViewBoundsDidChangeNotification = "NSViewBoundsDidChangeNotification";

class NSScrollView;

class NSScroller : public NSView {
  APPKIT_CLASS(NSScroller, NSView)
  NSScroller() = default;
  explicit NSScroller(NSRect frame) : NSView(frame) {}
  // Position of the knob, 0 at the start and 1 at the end.
  double doubleValue() const { return value_; }
  void setDoubleValue(double value) { value_ = value; }
  // Share of the document the clip shows.
  CGFloat knobProportion() const { return proportion_; }
  void setKnobProportion(CGFloat proportion) { proportion_ = proportion; }
  static CGFloat scrollerWidthForControlSize(int controlSize, NSScrollerStyle style);
  // A hidden scroller is not shown, whatever its scroll view says.
  void setHidden(bool hidden) override;

 private:
  friend class NSScrollView;
  std::weak_ptr<NSScrollView> scrollView_;
  double value_ = 0;
  CGFloat proportion_ = 1;
};

class NSClipView : public NSView {
  APPKIT_CLASS(NSClipView, NSView)
  NSClipView();
  explicit NSClipView(NSRect frame);

  std::shared_ptr<NSView> documentView() const { return document_; }
  void setDocumentView(const std::shared_ptr<NSView>& view);
  // Follows the document, so a flipped document starts at the top.
  bool isFlipped() const override { return document_ && document_->isFlipped(); }
  // The document's frame, at least as large as the clip.
  NSRect documentRect() const;
  NSRect documentVisibleRect() const;
  // Keeps the bounds inside the document rectangle.
  NSRect constrainBoundsRect(NSRect proposed) const;
  // Moves the bounds origin (constrained) and tells the document, the
  // scroll view and observers.
  void scrollToPoint(NSPoint point);
  // The scroll position as GTK counts it: from the document's top left.
  NSPoint offsetFromTopLeft() const;
  NSPoint pointForOffsetFromTopLeft(NSPoint offset) const;
  bool postsBoundsChangedNotifications() const { return postsBounds_; }
  void setPostsBoundsChangedNotifications(bool flag) { postsBounds_ = flag; }
  // Called after every change of the bounds origin (the notice of
  // NSViewBoundsDidChangeNotification).
  using BoundsObserver = std::function<void(NSClipView&)>;
  void addBoundsObserver(BoundsObserver observer) { observers_.push_back(std::move(observer)); }

  void setFrameSize(NSSize size) override;
  std::unique_ptr<ViewPeer> makePeer() override;
  void subviewFrameDidChange(NSView& subview) override;

  // The document's frame changed: the bounds stay inside it and the
  // scrollers and the peer's adjustments follow.
  void documentFrameChanged();

 private:
  void boundsChanged();
  std::shared_ptr<NSView> document_;
  bool postsBounds_ = true;
  std::vector<BoundsObserver> observers_;
};

class NSScrollView : public NSView {
  APPKIT_CLASS(NSScrollView, NSView)
  NSScrollView();
  explicit NSScrollView(NSRect frame);

  std::shared_ptr<NSClipView> contentView() const { return clip_; }
  void setContentView(const std::shared_ptr<NSClipView>& clip);
  std::shared_ptr<NSView> documentView() const { return clip_->documentView(); }
  void setDocumentView(const std::shared_ptr<NSView>& view);
  NSRect documentVisibleRect() const { return clip_->documentVisibleRect(); }
  NSSize contentSize() const { return clip_->frame().size; }

  bool hasVerticalScroller() const { return hasVertical_; }
  void setHasVerticalScroller(bool flag);
  bool hasHorizontalScroller() const { return hasHorizontal_; }
  void setHasHorizontalScroller(bool flag);
  bool autohidesScrollers() const { return autohides_; }
  void setAutohidesScrollers(bool flag);
  bool usesPredominantAxisScrolling() const { return predominantAxis_; }
  void setUsesPredominantAxisScrolling(bool flag) { predominantAxis_ = flag; }
  NSScrollElasticity horizontalScrollElasticity() const { return hElasticity_; }
  void setHorizontalScrollElasticity(NSScrollElasticity e) { hElasticity_ = e; }
  NSScrollElasticity verticalScrollElasticity() const { return vElasticity_; }
  void setVerticalScrollElasticity(NSScrollElasticity e) { vElasticity_ = e; }
  // Any border but none draws a frame line around the scroll view.
  NSBorderType borderType() const { return borderType_; }
  void setBorderType(NSBorderType type);
  bool drawsBackground() const { return drawsBackground_; }
  void setDrawsBackground(bool flag) { drawsBackground_ = flag; }
  // Points of one line, as the platform keeps them; a wheel notch moves by
  // wheelScrollStep instead.
  CGFloat verticalLineScroll() const { return vLine_; }
  void setVerticalLineScroll(CGFloat value) { vLine_ = value; }
  CGFloat horizontalLineScroll() const { return hLine_; }
  void setHorizontalLineScroll(CGFloat value) { hLine_ = value; }

  // Where the scrollers sit, inset from the view's edges; a negative inset
  // moves a scroller out of the view (bottom for the horizontal one, right
  // for the vertical one), and it is not shown.
  NSEdgeInsets scrollerInsets() const { return scrollerInsets_; }
  void setScrollerInsets(NSEdgeInsets insets);

  NSEdgeInsets contentInsets() const { return insets_; }
  void setContentInsets(NSEdgeInsets insets);
  bool automaticallyAdjustsContentInsets() const { return autoInsets_; }
  void setAutomaticallyAdjustsContentInsets(bool flag) { autoInsets_ = flag; }

  std::shared_ptr<NSScroller> verticalScroller() const { return vScroller_; }
  std::shared_ptr<NSScroller> horizontalScroller() const { return hScroller_; }

  // Brings the scrollers (and the peer's adjustments) up to the clip's
  // position and the document's size.
  void reflectScrolledClipView(NSClipView& clip);
  // Places the clip inside the content insets.
  void tile();

  // Moves the clip by the event's deltas in the axes the document can move
  // in; an event that moves nothing climbs the responder chain. Precise
  // (touchpad) deltas are points; a wheel notch moves wheelScrollStep of
  // the visible length in its axis.
  void scrollWheel(const NSEvent& event) override;
  // The distance of one wheel notch over a visible length: GTK's scrolled
  // windows move pow(length, 2/3) (at most half the length), so a page
  // scrolls as far as every other scrolled view on the desktop.
  static CGFloat wheelScrollStep(CGFloat visibleLength);

  void setFrameSize(NSSize size) override;
  void layout() override;
  std::unique_ptr<ViewPeer> makePeer() override;
  void awakeFromInit() override;

 private:
  friend class NSScroller;
  void scrollersChanged();
  std::shared_ptr<NSClipView> clip_;
  NSBorderType borderType_ = NSBorderType::noBorder;
  std::shared_ptr<NSScroller> vScroller_ = make<NSScroller>();
  std::shared_ptr<NSScroller> hScroller_ = make<NSScroller>();
  bool hasVertical_ = false;
  bool hasHorizontal_ = false;
  bool autohides_ = false;
  bool predominantAxis_ = true;
  bool drawsBackground_ = true;
  bool autoInsets_ = true;
  NSScrollElasticity hElasticity_ = NSScrollElasticity::automatic;
  NSScrollElasticity vElasticity_ = NSScrollElasticity::automatic;
  NSEdgeInsets insets_;
  NSEdgeInsets scrollerInsets_;
  CGFloat vLine_ = 10;
  CGFloat hLine_ = 10;
};

}  // namespace appkit
