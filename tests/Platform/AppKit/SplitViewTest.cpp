// The split view's model: sharing a size change out by holding priority,
// fitting panes in, moving dividers (bad positions included), the hit area
// on both axes, the divider drag within the delegate's limits, and the
// smallest length a window keeps.

#include <gtest/gtest.h>

#include <cmath>

#include "Platform/AppKit/Containers/NSSplitView.h"
#include "Platform/AppKit/NSWindow.h"

using namespace appkit;

namespace {

// Lists the frames in subview order, so that one comparison covers the origin and length of each
// pane.
std::vector<NSRect> paneFrames(const NSSplitView& split) {
  std::vector<NSRect> frames;
  for (const auto& pane : split.subviews()) frames.push_back(pane->frame());
  return frames;
}

// A vertical split of the given width with panes of the given widths, thin
// dividers, laid out.
std::shared_ptr<NSSplitView> splitWithPanes(CGFloat width, std::vector<CGFloat> widths, bool vertical = true) {
  // The given width runs along the axis the panes are laid out on; with vertical false it becomes
  // the height, and the other side is 100. The pane lengths are only a starting point: the layout
  // scales them to fill the split view unless they already add up to its length less the dividers.
  auto split = make<NSSplitView>(NSMakeRect(0, 0, vertical ? width : 100, vertical ? 100 : width));
  split->setVertical(vertical);
  split->setDividerStyle(NSSplitViewDividerStyle::thin);
  for (CGFloat w : widths) split->addSubview(make<NSView>(vertical ? NSMakeRect(0, 0, w, 100) : NSMakeRect(0, 0, 100, w)));
  split->layoutSubtreeIfNeeded();
  return split;
}

NSEvent mouseAt(NSSplitView& split, NSEventType type, NSPoint point) {
  NSEvent event;
  event.type = type;
  // Mouse events carry window coordinates, which converting to a null view gives, so the tests can
  // write their points in the split view's own.
  event.locationInWindow = split.convertPointToView(point, nullptr);
  return event;
}

// Hands back fixed limits during a drag. An unset limit passes the proposed one through, and a
// null collapsible matches no pane, so a fresh delegate changes nothing. The divider index is
// ignored, so a limit holds for whichever divider asks.
class LimitingDelegate : public NSSplitViewDelegate {
 public:
  CGFloat splitView_constrainMinCoordinate_ofSubviewAt(const std::shared_ptr<NSSplitView>&, CGFloat proposed, long) override {
    return minimum ? *minimum : proposed;
  }
  CGFloat splitView_constrainMaxCoordinate_ofSubviewAt(const std::shared_ptr<NSSplitView>&, CGFloat proposed, long) override {
    return maximum ? *maximum : proposed;
  }
  bool splitView_canCollapseSubview(const std::shared_ptr<NSSplitView>&, const std::shared_ptr<NSView>& subview) override {
    return subview == collapsible;
  }
  std::optional<CGFloat> minimum, maximum;
  std::shared_ptr<NSView> collapsible;
};

}  // namespace

TEST(SplitViewLayout, NewPanesFillTheSplitViewInProportionToTheirLengths) {
  auto split = splitWithPanes(301, {100, 300});
  // 300 points for the panes: one quarter and three quarters.
  EXPECT_EQ(paneFrames(*split), (std::vector<NSRect>{NSMakeRect(0, 0, 75, 100), NSMakeRect(76, 0, 225, 100)}));
  EXPECT_EQ(split->dividerRectAtIndex(0), NSMakeRect(75, 0, 1, 100));
  EXPECT_TRUE(split->subviews()[0]->isIslandRoot());

  // Stacked, the same rule runs along y: 201 less one divider leaves 200, and two equal panes get
  // 100 each, the second starting at 101.
  auto stacked = splitWithPanes(201, {50, 50}, false);
  EXPECT_EQ(paneFrames(*stacked), (std::vector<NSRect>{NSMakeRect(0, 0, 100, 100), NSMakeRect(0, 101, 100, 100)}));
}

TEST(SplitViewLayout, TheLowestHoldingPriorityTakesAResizeFirst) {
  // 302 less two dividers is 300, exactly the three panes, so each starts at its given 100.
  auto split = splitWithPanes(302, {100, 100, 100});
  split->setHoldingPriority_forSubviewAtIndex(500, 0);
  split->setHoldingPriority_forSubviewAtIndex(1, 1);
  split->setHoldingPriority_forSubviewAtIndex(500, 2);
  // The 100 extra points all go to the middle pane with priority 1, and the two at 500 keep their
  // length.
  split->setFrameSize(NSSize{402, 100});
  EXPECT_EQ(paneFrames(*split), (std::vector<NSRect>{NSMakeRect(0, 0, 100, 100), NSMakeRect(101, 0, 200, 100), NSMakeRect(302, 0, 100, 100)}));
  // Past the low pane's length the next level shares what is left.
  split->setFrameSize(NSSize{102, 100});
  // The panes now have 102 - 2 = 100 points and must give up 300. The middle one gives its whole
  // 200 and stops at 0; the two at 500 share the remaining 100, losing 50 each.
  EXPECT_EQ(paneFrames(*split), (std::vector<NSRect>{NSMakeRect(0, 0, 50, 100), NSMakeRect(51, 0, 0, 100), NSMakeRect(52, 0, 50, 100)}));
  // A pane squeezed to no length by a resize counts as collapsed, although nobody collapsed it by
  // hand.
  EXPECT_TRUE(split->isSubviewCollapsed(split->subviews()[1]));
}

TEST(SplitViewLayout, SetPositionMovesOnlyTheNeighboursAndMendsBadPositions) {
  struct Case {
    CGFloat position;
    CGFloat expected;
    bool warns;
  };
  // Divider 1 starts at 201 and can travel from 101, where the middle pane begins, to 301, where
  // the last pane has no length left. Only a position that is unusable in itself logs a warning;
  // one that is merely too large is clamped silently.
  const Case cases[] = {
      {150, 150, false},        // inside
      {NAN, 101, true},         // not a number: 0, then clamped to the pane's start
      {-20, 101, true},         // negative: the same
      {1000, 301, false},       // beyond the split view's end: clamped
  };
  for (const Case& c : cases) {
    auto split = splitWithPanes(302, {100, 100, 100});
    // The capture encloses just this call, so output from building the split view cannot pass for
    // its warning.
    testing::internal::CaptureStderr();
    split->setPosition_ofDividerAtIndex(c.position, 1);
    std::string log = testing::internal::GetCapturedStderr();
    SCOPED_TRACE(c.position);
    auto frames = paneFrames(*split);
    EXPECT_EQ(frames[0], NSMakeRect(0, 0, 100, 100));
    EXPECT_EQ(frames[1], NSMakeRect(101, 0, c.expected - 101, 100));
    // The last pane starts one point after the divider and ends at 302, which gives 302 -
    // (expected + 1) = 301 - expected. For 150 that is 151 long.
    EXPECT_EQ(frames[2], NSMakeRect(c.expected + 1, 0, 301 - c.expected, 100));
    // Compares both ways: a missing warning fails, and so does a needless one.
    EXPECT_EQ(log.find("WARN") != std::string::npos, c.warns) << log;
  }
}

TEST(SplitViewHitArea, TheDividerAndFourPointsEitherSideOnBothAxes) {
  // The area reaches from 100 - 4 = 96 to 101 + 4 = 105 with both ends included, so 95.5 and 105.5
  // fall outside. The swapped points show that only the coordinate along the split axis counts.
  struct Case {
    bool vertical;
    NSPoint point;
    long divider;
  };
  // The divider of a 100 + 1 + 100 split lies at 100...101.
  const Case cases[] = {
      {true, {100.5, 50}, 0}, {true, {96, 50}, 0},  {true, {105, 50}, 0},
      {true, {95.5, 50}, -1}, {true, {105.5, 50}, -1}, {true, {50, 100.5}, -1},
      {false, {50, 100.5}, 0}, {false, {50, 96}, 0}, {false, {50, 105}, 0},
      {false, {50, 95.5}, -1}, {false, {100.5, 50}, -1},
  };
  for (const Case& c : cases) {
    auto split = splitWithPanes(201, {100, 100}, c.vertical);
    SCOPED_TRACE(testing::Message() << c.vertical << " " << c.point.x << "," << c.point.y);
    EXPECT_EQ(split->dividerIndexAtPoint(c.point), c.divider);
    auto host = make<NSView>(NSMakeRect(0, 0, 400, 400));
    host->addSubview(split);
    // hitTest takes its point in the superview's coordinates. The host has none, so the point goes
    // from the split view to the host and on to the outermost space.
    auto hit = host->hitTest(host->convertPointToView(split->convertPointToView(c.point, host.get()), nullptr));
    // At 96 or 105 the point lies over a pane, yet the split view itself has to be the hit, or the
    // press would go to the pane and no drag could start.
    EXPECT_EQ(hit == split, c.divider >= 0);
  }
}

TEST(SplitViewDrag, ADividerDragStaysWithinTheDelegatesLimits) {
  auto split = splitWithPanes(301, {150, 150});
  auto delegate = std::make_shared<LimitingDelegate>();
  delegate->minimum = 120;
  delegate->maximum = 260;
  split->setDelegate(delegate);
  // The press lands 2 points past the divider's start at 150, and that offset is taken off later
  // positions: dragging to 42 asks for 40, which the minimum raises to 120.
  split->mouseDown(mouseAt(*split, NSEventType::leftMouseDown, {152, 50}));
  split->mouseDragged(mouseAt(*split, NSEventType::leftMouseDragged, {42, 50}));
  EXPECT_EQ(split->dividerRectAtIndex(0).origin.x, 120);
  split->mouseDragged(mouseAt(*split, NSEventType::leftMouseDragged, {202, 50}));
  EXPECT_EQ(split->dividerRectAtIndex(0).origin.x, 200);  // the grab point keeps its offset
  // 400 less the offset asks for 398, which the maximum lowers to 260.
  split->mouseDragged(mouseAt(*split, NSEventType::leftMouseDragged, {400, 50}));
  EXPECT_EQ(split->dividerRectAtIndex(0).origin.x, 260);
  split->mouseUp(mouseAt(*split, NSEventType::leftMouseUp, {400, 50}));
  EXPECT_EQ(paneFrames(*split), (std::vector<NSRect>{NSMakeRect(0, 0, 260, 100), NSMakeRect(261, 0, 40, 100)}));

  // A limit that is no number counts as 0, with a warn line.
  delegate->minimum = NAN;
  // With no maximum of its own the delegate passes the proposed one through, so only the bad
  // minimum is at work.
  delegate->maximum.reset();
  // Capturing from the press on catches the warning whichever of the two events asks for the
  // limits.
  testing::internal::CaptureStderr();
  split->mouseDown(mouseAt(*split, NSEventType::leftMouseDown, {260, 50}));
  split->mouseDragged(mouseAt(*split, NSEventType::leftMouseDragged, {10, 50}));
  std::string log = testing::internal::GetCapturedStderr();
  // 10 lies below the old minimum of 120, so reaching it shows that the limit in force is now 0.
  EXPECT_EQ(split->dividerRectAtIndex(0).origin.x, 10);
  EXPECT_NE(log.find("WARN"), std::string::npos);
}

TEST(SplitViewDrag, APaneTheDelegateLetsCollapseSnapsShutPastHalfItsMinimum) {
  auto split = splitWithPanes(301, {150, 150});
  auto delegate = std::make_shared<LimitingDelegate>();
  delegate->minimum = 100;
  split->setDelegate(delegate);
  // A whole drag from press to release. It starts on the divider's current origin, so there is no
  // grab offset and the divider goes to the target itself, unless a limit or a collapse changes
  // it.
  auto drag = [&](CGFloat to) {
    split->mouseDown(mouseAt(*split, NSEventType::leftMouseDown, {split->dividerRectAtIndex(0).origin.x, 50}));
    split->mouseDragged(mouseAt(*split, NSEventType::leftMouseDragged, {to, 50}));
    split->mouseUp(mouseAt(*split, NSEventType::leftMouseUp, {to, 50}));
    return split->dividerRectAtIndex(0).origin.x;
  };
  // 40 is already under half the minimum, but no pane is marked collapsible yet.
  EXPECT_EQ(drag(40), 100);  // may not collapse: the minimum holds
  delegate->collapsible = split->subviews()[0];
  EXPECT_EQ(drag(60), 100);  // not yet past half the minimum
  // Below 100 / 2 = 50 the pane snaps to 0 instead of stopping at 100.
  EXPECT_EQ(drag(40), 0);
  EXPECT_TRUE(split->isSubviewCollapsed(split->subviews()[0]));
}

TEST(SplitViewDrag, AClickAwayFromTheDividersMovesNothing) {
  auto split = splitWithPanes(301, {150, 150});
  // The divider at 150 can be grabbed from 146 to 155. A press at 50 takes hold of nothing, so the
  // drag after it has no divider to move.
  split->mouseDown(mouseAt(*split, NSEventType::leftMouseDown, {50, 50}));
  split->mouseDragged(mouseAt(*split, NSEventType::leftMouseDragged, {250, 50}));
  EXPECT_EQ(split->dividerRectAtIndex(0).origin.x, 150);
}

TEST(SplitViewMinimum, TheWindowKeepsThePanesSmallestLengthsAndTheDividers) {
  auto split = splitWithPanes(501, {250, 250});
  auto delegate = std::make_shared<LimitingDelegate>();
  delegate->minimum = 182;
  split->setDelegate(delegate);
  // The delegate's minimum keeps the first pane at 182, the divider adds 1, and the second pane,
  // without a limit of its own, adds nothing.
  EXPECT_EQ(split->intrinsicContentSize().width, 183);
  auto window = make<NSWindow>(NSMakeRect(0, 0, 501, 100), NSWindowStyleMaskTitled | NSWindowStyleMaskResizable,
                               NSBackingStoreType::buffered, false);
  // The window takes its smallest content width from the split view set here; no minimum is set on
  // the window itself.
  window->setContentView(split);
  EXPECT_EQ(window->minimumContentSize().width, 183);
}
