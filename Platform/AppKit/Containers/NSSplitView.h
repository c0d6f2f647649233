#pragma once
// NSSplitView: panes side by side (vertical dividers) or stacked
// (horizontal dividers), placed by their frames with a divider between each
// two. The panes are the subviews; each is placed by its frame, so its inside
// is a layout island of its own.
//
// When the split view changes size its delegate resizes the panes, else the
// change goes to the panes with the lowest holding priority first. A divider
// is dragged in the model: mouseDown: on a divider (± 4 points around it)
// starts the drag and mouseDragged: moves it within what the delegate allows,
// so a subclass that overrides them decides first. The peer draws each
// divider in dividerColor (asked at every draw), shows a resize cursor over
// the hit area and tells assistive technologies that dividers are separators.
//
// The split view's smallest length along its axis (its intrinsic length,
// which a window keeps as its minimum) is the panes' smallest lengths that
// the delegate allows plus the dividers.

#include <memory>
#include <optional>
#include <vector>

#include "Platform/AppKit/NSColor.h"
#include "Platform/AppKit/NSView.h"

namespace appkit {

class NSSplitView;

enum class NSSplitViewDividerStyle : int { thick = 1, thin = 2, paneSplitter = 3 };

// Every message has the platform's answer for a delegate that does not
// implement it.
class NSSplitViewDelegate {
 public:
  virtual ~NSSplitViewDelegate() = default;
  virtual bool splitView_canCollapseSubview(const std::shared_ptr<NSSplitView>&, const std::shared_ptr<NSView>&) {
    return false;
  }
  // The smallest (largest) position of the divider's leading edge.
  virtual CGFloat splitView_constrainMinCoordinate_ofSubviewAt(const std::shared_ptr<NSSplitView>&, CGFloat proposedMinimum,
                                                               long dividerIndex) {
    (void)dividerIndex;
    return proposedMinimum;
  }
  virtual CGFloat splitView_constrainMaxCoordinate_ofSubviewAt(const std::shared_ptr<NSSplitView>&, CGFloat proposedMaximum,
                                                               long dividerIndex) {
    (void)dividerIndex;
    return proposedMaximum;
  }
  // The split view changed size: the base shares the change out by holding
  // priority, as the split view does without a delegate.
  virtual void splitView_resizeSubviewsWithOldSize(const std::shared_ptr<NSSplitView>& splitView, NSSize oldSize);
};

class NSSplitView : public NSView {
  APPKIT_CLASS(NSSplitView, NSView)

  NSSplitView() : NSSplitView(NSZeroRect) {}
  explicit NSSplitView(NSRect frame) : NSView(frame) {}

  // Vertical: the dividers are vertical, the panes side by side.
  bool isVertical() const { return vertical_; }
  void setVertical(bool flag);
  NSSplitViewDividerStyle dividerStyle() const { return dividerStyle_; }
  void setDividerStyle(NSSplitViewDividerStyle style);
  // 1 point for the thin style, 9 for the others.
  virtual CGFloat dividerThickness() const;
  // Asked each time a divider is drawn.
  virtual std::shared_ptr<NSColor> dividerColor() const;

  // Held weakly.
  std::shared_ptr<NSSplitViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<NSSplitViewDelegate>& delegate);

  // The lower a pane's priority, the sooner it takes a change of the split
  // view's size (250 until set).
  NSLayoutPriority holdingPriorityForSubviewAtIndex(long index) const;
  void setHoldingPriority_forSubviewAtIndex(NSLayoutPriority priority, long index);

  // Sizes the panes in proportion to their lengths so that they and the
  // dividers fill the split view.
  void adjustSubviews();
  // Moves the divider's leading edge: the panes on either side change, the
  // others stay. A position that is not a number or negative becomes 0 (with
  // a warn line); one beyond the next divider or the end is clamped.
  void setPosition_ofDividerAtIndex(CGFloat position, long dividerIndex);
  // The range a drag may move the divider in, the delegate's limits applied.
  CGFloat minPossiblePositionOfDividerAtIndex(long dividerIndex);
  CGFloat maxPossiblePositionOfDividerAtIndex(long dividerIndex);
  bool isSubviewCollapsed(const std::shared_ptr<NSView>& subview) const;

  // The divider's rectangle (after pane `dividerIndex`) in the split view's
  // coordinates, and the divider whose hit area (the rectangle widened by 4
  // points on both sides across the divider) holds the point, or -1.
  NSRect dividerRectAtIndex(long dividerIndex) const;
  long dividerIndexAtPoint(NSPoint point) const;
  long numberOfDividers() const;
  static constexpr CGFloat dividerHitMargin = 4;

  // The divider drag; a click elsewhere passes on along the chain.
  void mouseDown(const NSEvent& event) override;
  void mouseDragged(const NSEvent& event) override;
  void mouseUp(const NSEvent& event) override;
  // A point in a divider's hit area belongs to the split view.
  std::shared_ptr<NSView> hitTest(NSPoint point) override;

  // Tells the delegate, or shares the change out by holding priority.
  virtual void resizeSubviewsWithOldSize(NSSize oldSize);
  // What the split view does without a delegate: the panes of the lowest
  // holding priority take the change (equally), then the next ones.
  void resizeSubviewsByHoldingPriority(NSSize oldSize);

  bool isFlipped() const override { return true; }
  void setFrameSize(NSSize size) override;
  // Panes added or removed are fitted in; the panes keep their frames.
  void layout() override;
  NSSize intrinsicContentSize() const override;
  void didAddSubview(const std::shared_ptr<NSView>& subview) override;
  void willRemoveSubview(const std::shared_ptr<NSView>& subview) override;
  std::unique_ptr<ViewPeer> makePeer() override;
  void didMakePeer() override;

 private:
  CGFloat along(NSSize size) const { return vertical_ ? size.width : size.height; }
  CGFloat startOf(const NSView& pane) const;
  CGFloat lengthOf(const NSView& pane) const;
  // Places the panes one after the other from the lengths given.
  void placePanes(const std::vector<CGFloat>& lengths);
  // The delegate's answer, a value that is not a number or negative taken as
  // 0 with a warn line.
  CGFloat checkedPosition(CGFloat position, const char* what) const;
  void panesChanged();
  // The panes lie one after the other across the whole split view.
  bool panesFill() const;

  bool vertical_ = false;
  NSSplitViewDividerStyle dividerStyle_ = NSSplitViewDividerStyle::thick;
  std::weak_ptr<NSSplitViewDelegate> delegate_;
  std::vector<NSLayoutPriority> holding_;
  bool needsAdjust_ = false;
  bool resizing_ = false;
  long dragged_ = -1;
  CGFloat dragOffset_ = 0;
};

}  // namespace appkit
