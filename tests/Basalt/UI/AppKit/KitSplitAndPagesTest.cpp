// The kit's split controller (panes from class names, priorities, minimum
// widths, the flexible second pane), the draggable and coloured split views,
// view-controller transitions without a display, and the page controller's
// moves with their log lines.

#include <gtest/gtest.h>

#include "Basalt/UI/AppKit/ViewControllers/OvPageViewController.h"
#include "Basalt/UI/AppKit/ViewControllers/OvSplitMainVC.h"
#include "Basalt/UI/AppKit/Views/OvDraggableSplitView.h"
#include "Platform/AppKit/NSWindow.h"
#include "tests/Basalt/Foundation/LogCapture.h"
#include "tests/support/TestSupport.h"

using namespace appkit;
using basalt::OvPageViewController;
using basalt::OvSplitMainVC;

namespace {

// An empty pane controller that adds nothing to its base. The tests refer to it only by its name
// as text, in the lists handed to shownSplit.
class KitSplitTestPane : public basalt::OvViewControllerBase {
  APPKIT_CLASS(KitSplitTestPane, basalt::OvViewControllerBase)
};

// Its sidebar keeps 230 points whatever is written.
class KitSplitTestWideSidebarVC : public OvSplitMainVC {
  APPKIT_CLASS(KitSplitTestWideSidebarVC, OvSplitMainVC)
  CGFloat sourceListMinimumWidth() const override { return 230; }
  // Dropping the value keeps the getter and the setter in agreement: the minimum stays 230 even if
  // the controller or a caller writes another one.
  void setSourceListMinimumWidth(CGFloat) override {}
  // With this override the divider drag in DividerDragsStopAtTheMinimumWidths also runs through
  // the draggable split view, so its own mouse handling is covered along with the wider minimum.
  std::shared_ptr<NSSplitView> makeSplitView() override { return make<basalt::OvDraggableSplitView>(basalt::defaultViewFrame()); }
};

}  // namespace

APPKIT_DEFINE_CLASS(KitSplitTestPane, basalt::OvViewControllerBase)
APPKIT_DEFINE_CLASS(KitSplitTestWideSidebarVC, OvSplitMainVC)

namespace {

// The list follows the order of the subviews and leaves the dividers out, so with 1-point dividers
// a filled split adds up to its width less one point for each divider.
std::vector<CGFloat> widths(const NSView& split) {
  std::vector<CGFloat> list;
  for (const auto& pane : split.subviews()) list.push_back(pane->frame().size.width);
  return list;
}

// A split controller with panes made from the names, shown at the width.
template <class VC = OvSplitMainVC>
std::shared_ptr<VC> shownSplit(std::vector<std::string> names, CGFloat width) {
  auto vc = make<VC>();
  // The names go in before the first call of view(), because that call loads the view.
  vc->setChildClasses(std::move(names));
  auto split = vc->view();
  split->setFrameSize(NSSize{width, 300});
  // No window ever shows this view, so the appearance is announced by hand. The size is already
  // set by then, and the layout pass comes last so that callers can read final frames.
  vc->viewWillAppear();
  split->layoutSubtreeIfNeeded();
  return vc;
}

// Converting to nullptr means converting to window coordinates, which is what locationInWindow
// holds. Tests can therefore write points in the view's own coordinates.
NSEvent eventAt(NSView& view, NSPoint point) {
  NSEvent event;
  event.locationInWindow = view.convertPointToView(point, nullptr);
  return event;
}

// Presses exactly on the divider's left edge, so there is no offset between pointer and divider,
// and a drag to 20 asks for a divider origin of 20. The height of 10 only has to lie inside the
// split view.
void dragDivider(NSSplitView& split, long divider, CGFloat to) {
  NSRect r = split.dividerRectAtIndex(divider);
  split.mouseDown(eventAt(split, {r.origin.x, 10}));
  split.mouseDragged(eventAt(split, {to, 10}));
  split.mouseUp(eventAt(split, {to, 10}));
}

}  // namespace

TEST(KitSplitMainVC, MakesAThinVerticalSplitWithOnePanePerClassName) {
  // The middle name belongs to no class. It must be passed over without leaving a gap, so three
  // names give two children and two panes.
  auto vc = shownSplit({"KitSplitTestPane", "NoSuchControllerClass", "KitSplitTestPane"}, 600);
  auto split = std::dynamic_pointer_cast<NSSplitView>(vc->view());
  ASSERT_TRUE(split);
  EXPECT_TRUE(split->isKindOfClass(basalt::OvSplitViewWithColoredDivider::staticClass()));
  EXPECT_TRUE(split->isVertical());
  EXPECT_EQ(split->dividerThickness(), 1);
  EXPECT_EQ(vc->childViewControllers().size(), 2u);
  ASSERT_EQ(split->subviews().size(), 2u);
  // The pane with the lower holding priority gives way first when the split view is resized: 1
  // against 500 makes the second pane the flexible one.
  EXPECT_EQ(split->holdingPriorityForSubviewAtIndex(0), 500);
  EXPECT_EQ(split->holdingPriorityForSubviewAtIndex(1), 1);
  EXPECT_EQ(split->subviews()[1]->contentHuggingPriorityForOrientation(NSLayoutConstraintOrientation::horizontal), 800);
  // 182 for the first pane, 1 for the divider and 417 for the second pane make up the 600 points.
  EXPECT_EQ(widths(*split), (std::vector<CGFloat>{182, 417}));
  EXPECT_FALSE(vc->splitView_canCollapseSubview(split, split->subviews()[0]));
}

TEST(KitSplitMainVC, AResizeChangesOnlyTheSecondPaneDownTo128) {
  auto vc = shownSplit({"KitSplitTestPane", "KitSplitTestPane", "KitSplitTestPane"}, 800);
  auto split = vc->view();
  // 182 + 1 + 376 + 1 + 240 = 800. Taking 100 points away at the next size must come out of the
  // middle pane alone, 376 - 100 = 276.
  EXPECT_EQ(widths(*split), (std::vector<CGFloat>{182, 376, 240}));
  split->setFrameSize(NSSize{700, 300});
  EXPECT_EQ(widths(*split), (std::vector<CGFloat>{182, 276, 240}));
  // Whatever this resize writes to standard error is caught and thrown away; the test judges the
  // frames only.
  testing::internal::CaptureStderr();
  // At 400 points the outer panes and two dividers already need 182 + 240 + 2 = 424, which would
  // leave the middle pane -24. Its minimum of 128 applies instead.
  split->setFrameSize(NSSize{400, 300});
  testing::internal::GetCapturedStderr();
  // Below that the panes run past the split view's end.
  EXPECT_EQ(widths(*split), (std::vector<CGFloat>{182, 128, 240}));
  // 182 + 1 + 128 + 1 + 240 = 552, so the last pane ends 152 points beyond the split view's 400.
  EXPECT_EQ(split->subviews()[2]->frame().maxX(), 552);
}

TEST(KitSplitMainVC, DividerDragsStopAtTheMinimumWidths) {
  // Holds a way to build the split rather than a built one, so that each case starts from an
  // untouched layout. The divider index counts from 0, and both positions are x values in the
  // split view.
  struct Case {
    std::function<std::shared_ptr<OvSplitMainVC>()> make;
    long divider;
    CGFloat to;
    CGFloat stop;
  };
  const std::vector<std::string> two{"KitSplitTestPane", "KitSplitTestPane"};
  const std::vector<std::string> three{"KitSplitTestPane", "KitSplitTestPane", "KitSplitTestPane"};
  // The first two cases stop at the sidebar's minimum, 182 or the subclass's 230. In the third the
  // last pane's 240 is kept: 800 - 240 = 560, one point right of where the divider starts (182 + 1
  // + 376 = 559). In the last, 600 less the divider's own point gives 599, which leaves the second
  // pane no width at all.
  const Case cases[] = {
      {[&] { return shownSplit(two, 600); }, 0, 20, 182},
      {[&] { return shownSplit<KitSplitTestWideSidebarVC>(two, 600); }, 0, 20, 230},
      {[&] { return shownSplit(three, 800); }, 1, 790, 560},
      {[&] { return shownSplit(two, 600); }, 0, 700, 599},  // two panes: only the split view's end limits
  };
  for (const Case& c : cases) {
    // The split is built here, inside the loop, so no drag carries over into the next case.
    auto vc = c.make();
    auto split = std::static_pointer_cast<NSSplitView>(vc->view());
    dragDivider(*split, c.divider, c.to);
    SCOPED_TRACE(testing::Message() << c.divider << " to " << c.to);
    EXPECT_EQ(split->dividerRectAtIndex(c.divider).origin.x, c.stop);
  }
}

TEST(KitSplitMainVC, OnePaneGetsNoPrioritiesAndNoRelayout) {
  // The split view is made narrower than 128 on purpose, so that a pane fitted to it would show up
  // as 100 in the width check below.
  auto vc = shownSplit({"KitSplitTestPane"}, 100);
  auto split = std::static_pointer_cast<NSSplitView>(vc->view());
  // The platform's default value shows that neither the 500 nor the 1 of the splits with more
  // panes was written here. The hugging priority is checked in the same way at the end, against
  // the 800 a second pane gets.
  EXPECT_EQ(split->holdingPriorityForSubviewAtIndex(0), NSLayoutPriorityDefaultLow);
  // Only a second pane flexes: the one pane keeps its width.
  EXPECT_EQ(widths(*split), (std::vector<CGFloat>{128}));
  EXPECT_EQ(split->subviews()[0]->contentHuggingPriorityForOrientation(NSLayoutConstraintOrientation::horizontal),
            NSLayoutPriorityDefaultLow);
}

TEST(KitDraggableSplitView, ClicksOnTheBackgroundDragTheWindowAndTheirDragsGoNowhere) {
  // 201 points hold two panes of 100 and a thin divider of 1, which puts the divider at x from 100
  // to 101.
  auto split = make<basalt::OvDraggableSplitView>(NSMakeRect(0, 0, 201, 100));
  split->setVertical(true);
  split->setDividerStyle(NSSplitViewDividerStyle::thin);
  split->addSubview(make<NSView>(NSMakeRect(0, 0, 100, 100)));
  split->addSubview(make<NSView>(NSMakeRect(101, 0, 100, 100)));
  // The divider can be grabbed from 4 points before it to 4 points after it, with the lower end
  // included and the upper end not: 100 - 4 = 96 is still on it, while 101 + 4 = 105 is already
  // outside.
  for (auto [x, outside] : std::vector<std::pair<CGFloat, bool>>{{95.5, true}, {96, false}, {100.5, false}, {104.9, false}, {105, true}}) {
    EXPECT_EQ(split->isPointOutsideDividers({x, 50}), outside) << x;
  }
  // The view needs a window here, because what a press on the background does depends on that
  // window's movable setting.
  auto window = make<NSWindow>(NSMakeRect(0, 0, 201, 100), NSWindowStyleMaskTitled, NSBackingStoreType::buffered, false);
  window->setContentView(split);
  // A press on the background at x 40 moves the window just when the window allows it. A press on
  // the divider never does, whichever way the setting stands.
  for (bool movable : {true, false}) {
    window->setMovableByWindowBackground(movable);
    split->mouseDown(eventAt(*split, {40, 50}));
    EXPECT_EQ(split->isMovingWindow(), movable);
    // No mouse-up comes between the two presses, so this press itself has to clear the moving
    // state left by the one before. Otherwise the drag that follows would not reach the divider.
    split->mouseDown(eventAt(*split, {100, 50}));
    EXPECT_FALSE(split->isMovingWindow());
    split->mouseDragged(eventAt(*split, {140, 50}));
    EXPECT_EQ(split->dividerRectAtIndex(0).origin.x, 140);
    // Puts the divider back at 100, so the second round starts like the first and the last check
    // of the test can tell that nothing moved.
    split->setPosition_ofDividerAtIndex(100, 0);
  }
  // The loop ended with the setting at false, so it is switched on again for the case where the
  // press starts a window move.
  window->setMovableByWindowBackground(true);
  split->mouseDown(eventAt(*split, {40, 50}));
  split->mouseDragged(eventAt(*split, {140, 50}));
  // The same drag to 140 moved the divider in the loop. Here the press fell on the background, so
  // the divider must still be at 100.
  EXPECT_EQ(split->dividerRectAtIndex(0).origin.x, 100);
}

TEST(KitDraggableSplitView, TheColouredDividerIsLightGreyOnlyInALightAppearance) {
  auto split = make<basalt::OvSplitViewWithColoredDivider>(NSMakeRect(0, 0, 100, 100));
  split->setAppearance(NSAppearance::named(NSAppearanceNameAqua));
  EXPECT_EQ(split->dividerColor()->colorName(), "lightGrayColor");
  split->setAppearance(NSAppearance::named(NSAppearanceNameDarkAqua));
  // The expected name is read from a plain split view instead of being written out: in a dark
  // appearance the coloured view has to use whatever the base class uses.
  EXPECT_EQ(split->dividerColor()->colorName(), make<NSSplitView>()->dividerColor()->colorName());
}

namespace {

// A plain controller with nothing of its own. In spite of its name it also serves as both children
// of the transition, as the stranger and as the pages of the page controller tests.
class KitTransitionParent : public basalt::OvViewControllerBase {
  APPKIT_CLASS(KitTransitionParent, basalt::OvViewControllerBase)
};

}  // namespace

APPKIT_DEFINE_CLASS(KitTransitionParent, basalt::OvViewControllerBase)

TEST(KitTransitions, WithoutADisplayTheSwapHappensOnTheNextTurnAndCompletesOnce) {
  auto parent = make<KitTransitionParent>();
  parent->view()->setFrameSize(NSSize{300, 200});
  auto from = make<KitTransitionParent>(), to = make<KitTransitionParent>();
  parent->addChildViewController(from);
  parent->addChildViewController(to);
  // The frame differs from the parent's bounds of 300 by 200 on purpose. The incoming view has to
  // take over this frame, and filling the parent instead would be noticed.
  from->view()->setFrame(NSMakeRect(10, 20, 280, 160));
  parent->view()->addSubview(from->view());
  int completions = 0;
  bool swappedWhenCompleted = false;
  parent->transitionFromViewController_toViewController_options_completionHandler(
      from, to, NSViewControllerTransitionSlideForward, [&] {
        // The state of the views is noted inside the handler, because a check made after the wait
        // could not tell whether the swap came before or after the completion.
        ++completions;
        swappedWhenCompleted = !from->view()->superview() && to->view()->superview() == parent->view();
      });
  // The handler must not run inside the call, even though there is nothing to animate. Callers may
  // rely on the call returning first.
  EXPECT_EQ(completions, 0);
  ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return completions > 0; }));
  // The wait above ends at the first completion. These further 20 ms give a wrong second call time
  // to arrive and be counted.
  wendaro::testing::spinMainLoopFor(std::chrono::milliseconds(20));
  EXPECT_EQ(completions, 1);
  EXPECT_TRUE(swappedWhenCompleted);
  EXPECT_EQ(to->view()->frame(), NSMakeRect(10, 20, 280, 160));

  // Controllers that are not its children: refused, nothing runs.
  auto stranger = make<KitTransitionParent>();
  testing::internal::CaptureStderr();
  // One controller that is no child is enough for a refusal: "to" still belongs to the parent, the
  // stranger does not.
  parent->transitionFromViewController_toViewController_options_completionHandler(to, stranger, 0, [&] { ++completions; });
  std::string log = testing::internal::GetCapturedStderr();
  wendaro::testing::spinMainLoopFor(std::chrono::milliseconds(20));
  // Still 1 after more turns of the loop, so a refused transition drops its handler instead of
  // calling it late.
  EXPECT_EQ(completions, 1);
  EXPECT_NE(log.find("ERROR"), std::string::npos);
}

namespace {

using Direction = OvPageViewController::NavigationDirection;

// Writes both delegate calls into one list, so a test can compare their order as well as their
// content.
class RecordingPageDelegate : public basalt::OvPageViewControllerDelegate {
 public:
  void pageViewController_willTransitionTo(const std::shared_ptr<OvPageViewController>&,
                                           const std::vector<std::shared_ptr<NSViewController>>& pending) override {
    // at(0) throws on an empty list, so a call without pages fails the test instead of reading
    // past the end. A page without a title is noted as "?".
    events.push_back("will " + pending.at(0)->title().value_or("?"));
  }
  void pageViewController_didFinishAnimating_previousViewControllers_transitionCompleted(
      const std::shared_ptr<OvPageViewController>&, bool finished, const std::vector<std::shared_ptr<NSViewController>>& previous,
      bool completed) override {
    // Each flag adds its word only when true: page "one" left by a full transition gives "did
    // finished one completed", and with both flags false it would be "did one".
    events.push_back(std::string("did ") + (finished ? "finished " : "") + previous.at(0)->title().value_or("?") +
                     (completed ? " completed" : ""));
  }
  std::vector<std::string> events;
};

// Answers the page after (before) by a fixed map; none for others.
class MapPageSource : public basalt::OvPageViewControllerDataSource {
 public:
  std::shared_ptr<NSViewController> pageViewControllerWithPageViewController_viewControllerBeforeViewController(
      const std::shared_ptr<OvPageViewController>&, const std::shared_ptr<NSViewController>& page) override {
    return before.contains(page.get()) ? before[page.get()] : nullptr;
  }
  std::shared_ptr<NSViewController> pageViewControllerWithPageViewController_viewControllerAfterViewController(
      const std::shared_ptr<OvPageViewController>&, const std::shared_ptr<NSViewController>& page) override {
    return after.contains(page.get()) ? after[page.get()] : nullptr;
  }
  // The keys are bare pointers that own nothing, so the pages used as keys must be kept alive
  // elsewhere; in these tests the fixture's list does that.
  std::map<NSViewController*, std::shared_ptr<NSViewController>> before, after;
};

class KitPageControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc = make<OvPageViewController>(OvPageViewController::TransitionStyle::scroll, OvPageViewController::NavigationOrientation::horizontal);
    pc->view()->setFrameSize(NSSize{400, 300});
    for (const char* title : {"one", "two", "three"}) {
      auto page = make<KitTransitionParent>();
      page->setTitle(title);
      pages.push_back(page);
    }
  }
  // The move, its transition run to the end, and the log lines it wrote.
  std::vector<std::string> move(Direction direction) {
    // Lines from setup or an earlier move are dropped first, so the result belongs to this move
    // alone.
    capture.clear();
    direction == Direction::forward ? pc->moveForward(nullptr) : pc->moveBackward(nullptr);
    // A refused move starts no transition, so the wait ends at once. EXPECT is used because the
    // fatal ASSERT forms cannot stand in a function that returns a value.
    EXPECT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return !pc->isSwitching(); }));
    return capture.lines();
  }
  std::string shown() const {
    auto current = pc->currentViewController();
    return current ? current->title().value_or("?") : "none";
  }

  // Declared first, so it is destroyed after the controller and the pages, as members go in
  // reverse order.
  basalt::testing::LogCapture capture;
  std::shared_ptr<OvPageViewController> pc;
  OvPageViewController::Pages pages;
};

TEST_F(KitPageControllerTest, MovesAlongTheListAndLogWhereTheyCannot) {
  const std::vector<std::string> cannotForward{"Trace: moveForward(_:): cannot move forward"};
  const std::vector<std::string> cannotBackward{"Trace: moveBackward(_:): cannot move backward"};
  // A new controller shows nothing.
  EXPECT_EQ(move(Direction::forward), cannotForward);
  EXPECT_EQ(move(Direction::reverse), cannotBackward);
  pc->replaceViewControllers(OvPageViewController::Pages{});
  EXPECT_EQ(shown(), "none");
  EXPECT_EQ(move(Direction::forward), cannotForward);

  struct Step {
    Direction direction;
    std::vector<std::string> lines;
    std::string shownAfter;
  };
  // The first page is shown at once, without a transition to wait for: the first step below is
  // refused and still finds "one".
  pc->replaceViewControllers(pages);
  EXPECT_EQ(pc->childViewControllers().size(), 3u);
  // Each step starts from the page the one before left, so the order matters. Neither end wraps
  // round, and the last step leaves "two" current, which the check after the loop builds on.
  const Step steps[] = {
      {Direction::reverse, cannotBackward, "one"}, {Direction::forward, {}, "two"},   {Direction::forward, {}, "three"},
      {Direction::forward, cannotForward, "three"}, {Direction::reverse, {}, "two"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.shownAfter);
    EXPECT_EQ(move(step.direction), step.lines);
    EXPECT_EQ(shown(), step.shownAfter);
    // The page shown is the one view in the controller's, at its bounds.
    ASSERT_EQ(pc->view()->subviews().size(), 1u);
    EXPECT_EQ(pc->view()->subviews()[0], pc->currentViewController()->view());
    EXPECT_EQ(pc->view()->subviews()[0]->frame(), pc->view()->bounds());
  }

  // A list set directly that does not hold the current page.
  pc->setViewControllers(OvPageViewController::Pages{pages[0], pages[2]});
  // The current page "two" is missing from the list of "one" and "three", so there is no position
  // to count from. The move warns, then logs the usual refusal, and the page stays.
  EXPECT_EQ(move(Direction::forward),
            (std::vector<std::string>{"WARN:  did not find current VC in view controllers?", cannotForward[0]}));
  EXPECT_EQ(shown(), "two");
}

TEST_F(KitPageControllerTest, TheDataSourceComesBeforeTheList) {
  pc->replaceViewControllers(pages);
  auto source = std::make_shared<MapPageSource>();
  pc->setDataSource(source);
  // It answers none: the list's next page is not looked at.
  EXPECT_EQ(move(Direction::forward), (std::vector<std::string>{"Trace: moveForward(_:): cannot move forward"}));
  auto extra = make<KitTransitionParent>();
  extra->setTitle("extra");
  // The map is filled only after the first, refused move. The next move finds the entry, so the
  // source's earlier answer was not kept.
  source->after[pages[0].get()] = extra;
  EXPECT_EQ(move(Direction::forward), std::vector<std::string>{});
  EXPECT_EQ(shown(), "extra");
  // The extra page was never in the controller's list, yet showing it makes it a child.
  EXPECT_EQ(extra->parentViewController(), pc);
}

TEST_F(KitPageControllerTest, AMoveDuringATransitionIsRefusedAndTheCurrentPageStays) {
  auto delegate = std::make_shared<RecordingPageDelegate>();
  pc->setDelegate(delegate);
  pc->replaceViewControllers(pages);
  // Called directly and not through move(), which would wait for the transition to end and leave
  // nothing to interrupt.
  pc->moveForward(nullptr);
  EXPECT_TRUE(pc->isSwitching());
  capture.clear();
  pc->moveForward(nullptr);
  // This line alone shows that the second move stopped at the running transition; it neither
  // looked for a page nor queued itself for later.
  EXPECT_EQ(capture.lines(), (std::vector<std::string>{"still switching"}));
  // Only a transition that started moves the current page.
  EXPECT_EQ(shown(), "two");
  EXPECT_FALSE(pc->switchPage(pages[1], pages[2], Direction::forward));
  ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return !pc->isSwitching(); }));
  // One pair of events for three attempts: the refused move and the refused switchPage told the
  // delegate nothing. The second event names "one", the page that was left.
  EXPECT_EQ(delegate->events, (std::vector<std::string>{"will two", "did finished one completed"}));
  EXPECT_EQ(pc->view()->subviews().at(0), pages[1]->view());
  // A switch without a page to leave starts nothing and never sticks.
  EXPECT_FALSE(pc->switchPage(nullptr, pages[0], Direction::forward));
  // A flag left set here would make every later move answer "still switching".
  EXPECT_FALSE(pc->isSwitching());
}

TEST_F(KitPageControllerTest, SetViewControllersShowsTheFirstPageThenCallsTheCompletionWithFalse) {
  // The optional tells "never called" from "called with false": an empty one does not equal false,
  // so the check below fails if the handler did not run.
  std::optional<bool> completed;
  std::string shownThen;
  pc->setViewControllers(pages, Direction::reverse, true, [&](bool flag) {
    completed = flag;
    // Asking for the page inside the handler shows that the first page is in place before the
    // completion runs. No loop is turned before the checks, so the handler has to run within the
    // call.
    shownThen = shown();
  });
  EXPECT_EQ(completed, false);
  EXPECT_EQ(shownThen, "one");
  // A new list: the old pages leave, with their views.
  pc->replaceViewControllers(OvPageViewController::Pages{pages[2]});
  EXPECT_FALSE(pages[0]->parentViewController());
  EXPECT_EQ(pc->view()->subviews(), (std::vector<std::shared_ptr<NSView>>{pages[2]->view()}));
}

}  // namespace
