// The split and pages panes on a display of their own, driven by real
// input: divider drags stop at the sidebar's minimum, a window resize moves
// only the middle pane, pane and divider peers sit at their model frames,
// dividers are separators, and a slide between pages completes once with the
// new page shown and reachable. Screenshot: build/tests/artifacts/kit-containers.png.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>

#include "Basalt/UI/AppKit/Views/OvDraggableSplitView.h"
#include "Platform/AppKit/Containers/NSSplitView.h"
#include "Platform/AppKit/Peers/SplitViewPeer.h"
#include "tests/Basalt/UI/AppKit/KitDemoContainers.h"
#include "tests/Basalt/UI/AppKit/KitDemoWindow.h"
#include "tests/Basalt/UI/AppKit/PeerChecks.h"
#include "tests/Basalt/UI/AppKit/ShownWindowTest.h"

using namespace appkit;
using wendaro::testing::spinMainLoopFor;
using wendaro::testing::spinMainLoopUntil;

namespace {

class KitSplitDemoWC : public wendaro::testing::KitDemoWC {
 public:
  KitSplitDemoWC() : KitDemoWC("split") {}
};

// The main window's kind of split: a sidebar of at least 230 points in a
// plain draggable split view.
class KitWideSidebarSplitVC : public basalt::OvSplitMainVC {
  APPKIT_CLASS(KitWideSidebarSplitVC, basalt::OvSplitMainVC)
  void addChildControllers() override {
    setChildClasses(std::vector<std::string>{"KitDemoPlacesVC", "KitDemoInspectorVC"});
    OvSplitMainVC::addChildControllers();
  }
  CGFloat sourceListMinimumWidth() const override { return 230; }
  std::shared_ptr<NSSplitView> makeSplitView() override { return make<basalt::OvDraggableSplitView>(basalt::defaultViewFrame()); }
};

class KitWideSidebarWC : public basalt::OvWindowController {
  APPKIT_CLASS(KitWideSidebarWC, basalt::OvWindowController)
  void setup() override {
    setMainComponent(make<KitWideSidebarSplitVC>());
    setTitle("Wide sidebar");
    setDefaultWindowContentSize({560, 360});
  }
};

}  // namespace

APPKIT_DEFINE_CLASS(KitWideSidebarSplitVC, basalt::OvSplitMainVC)
APPKIT_DEFINE_CLASS(KitWideSidebarWC, basalt::OvWindowController)

namespace {

// The divider widgets against the model's divider rectangles, 1 px of slack.
std::string misplacedDividers(NSSplitView& split, NSView& content) {
  std::string out;
  auto* peer = dynamic_cast<SplitViewPeer*>(split.peer());
  if (!peer) return "no split peer";
  if (static_cast<long>(peer->dividerWidgets().size()) != split.numberOfDividers()) return "divider count";
  for (long i = 0; i < split.numberOfDividers(); ++i) {
    graphene_rect_t b;
    if (!gtk_widget_compute_bounds(peer->dividerWidgets()[static_cast<std::size_t>(i)], content.peer()->widget(), &b)) return "no bounds";
    NSRect inWindow = split.convertRectToView(split.dividerRectAtIndex(i), nullptr);
    NSRect expected = NSMakeRect(inWindow.origin.x, content.bounds().size.height - inWindow.maxY(), inWindow.size.width, inWindow.size.height);
    if (std::abs(b.origin.x - expected.origin.x) > 1 || std::abs(b.origin.y - expected.origin.y) > 1 ||
        std::abs(b.size.width - expected.size.width) > 1 || std::abs(b.size.height - expected.size.height) > 1) {
      out += "divider " + std::to_string(i) + " at " + std::to_string(b.origin.x) + "," + std::to_string(b.origin.y) + " " +
             std::to_string(b.size.width) + "x" + std::to_string(b.size.height) + ", model " + expected.description() + "\n";
    }
  }
  return out;
}

template <class WC>
class KitSplitWindowTest : public wendaro::testing::ShownWindowTest<WC> {
 protected:
  using Base = wendaro::testing::ShownWindowTest<WC>;
  std::shared_ptr<NSSplitView> split() const {
    auto view = Base::window->contentViewController()->view();
    if (auto found = std::dynamic_pointer_cast<NSSplitView>(view)) return found;
    return view->template subviewOfClass<NSSplitView>();
  }
  bool settled() override {
    return spinMainLoopUntil([&] {
      GtkWidget* w = Base::content->peer()->widget();
      return gtk_widget_get_mapped(w) && gtk_widget_get_width(w) == static_cast<int>(Base::content->frame().size.width) &&
             wendaro::testing::misplacedPeers(*Base::content, 4).empty() && misplacedDividers(*split(), *Base::content).empty();
    });
  }
  std::string settleReport() override {
    return wendaro::testing::frameTree(*Base::content) + wendaro::testing::misplacedPeers(*Base::content, 4) +
           misplacedDividers(*split(), *Base::content);
  }
  // Presses on the divider (at `offset` from its leading edge), drags in
  // steps to x and lets go.
  void dragDivider(long divider, CGFloat offset, CGFloat x) {
    auto s = split();
    GtkWidget* widget = s->peer()->widget();
    NSRect r = s->dividerRectAtIndex(divider);
    ASSERT_TRUE(Base::input.moveTo(widget, r.origin.x + offset, 40));
    spinMainLoopFor(std::chrono::milliseconds(30));
    Base::input.press(1);
    spinMainLoopFor(std::chrono::milliseconds(30));
    CGFloat from = r.origin.x + offset;
    for (int step = 1; step <= 8; ++step) {
      ASSERT_TRUE(Base::input.moveTo(widget, from + (x - from) * step / 8, 40));
      spinMainLoopFor(std::chrono::milliseconds(20));
    }
    Base::input.release(1);
    spinMainLoopFor(std::chrono::milliseconds(50));
  }
  std::vector<CGFloat> paneWidths() const {
    std::vector<CGFloat> list;
    for (const auto& pane : split()->subviews()) list.push_back(pane->frame().size.width);
    return list;
  }
};

class KitSplitPane : public KitSplitWindowTest<KitSplitDemoWC> {};
class KitWideSidebar : public KitSplitWindowTest<KitWideSidebarWC> {};

TEST_F(KitSplitPane, DividerDragsStopAtTheSidebarMinimumAndPeersFollow) {
  auto s = split();
  ASSERT_EQ(s->subviews().size(), 3u);
  EXPECT_EQ(paneWidths()[0], 182);
  // A press 3 points left of the divider still takes it, and keeps its
  // distance to the divider.
  dragDivider(0, -3, 300);
  ASSERT_TRUE(spinMainLoopUntil([&] { return s->dividerRectAtIndex(0).origin.x == 303; })) << s->dividerRectAtIndex(0).origin.x;
  dragDivider(0, 0, 20);
  ASSERT_TRUE(spinMainLoopUntil([&] { return s->dividerRectAtIndex(0).origin.x == 182; })) << s->dividerRectAtIndex(0).origin.x;
  ASSERT_TRUE(settled()) << settleReport();

  // Over the hit area, also where it reaches into a pane, the cursor is
  // the resize cursor.
  GtkWidget* splitWidget = s->peer()->widget();
  ASSERT_TRUE(input.moveTo(splitWidget, 180, 60));
  ASSERT_TRUE(spinMainLoopUntil([&] {
    GdkCursor* cursor = gtk_widget_get_cursor(splitWidget);
    return cursor && std::string(gdk_cursor_get_name(cursor)) == "col-resize";
  }));
  ASSERT_TRUE(input.moveTo(splitWidget, 100, 60));
  ASSERT_TRUE(spinMainLoopUntil([&] { return !gtk_widget_get_cursor(splitWidget); }));

  for (GtkWidget* divider : dynamic_cast<SplitViewPeer*>(s->peer())->dividerWidgets()) {
    EXPECT_TRUE(gtk_test_accessible_has_role(GTK_ACCESSIBLE(divider), GTK_ACCESSIBLE_ROLE_SEPARATOR));
  }
}

TEST_F(KitSplitPane, AWindowResizeChangesOnlyTheMiddlePaneDownTo128) {
  for (CGFloat width : {760.0, 640.0, 430.0}) {
    window->setContentSize({width, 360});
    ASSERT_TRUE(spinMainLoopUntil([&] { return content->frame().size.width >= width && settled(); })) << settleReport();
    SCOPED_TRACE(width);
    CGFloat shown = content->frame().size.width;
    EXPECT_EQ(paneWidths(), (std::vector<CGFloat>{182, std::max<CGFloat>(128, shown - 424), 240}));
  }
}

TEST_F(KitSplitPane, ASlideBetweenPagesCompletesOnceAndShowsTheNewPage) {
  window->setContentSize({900, 420});
  ASSERT_TRUE(spinMainLoopUntil([&] { return content->frame().size.width == 900 && settled(); })) << settleReport();
  auto pagesVC = std::dynamic_pointer_cast<wendaro::testing::KitDemoPagesVC>(
      window->contentViewController()->view()->subviewWithIdentifier("pages")->superview()->viewController());
  ASSERT_TRUE(pagesVC);
  auto pages = pagesVC->pageController();
  struct Counter : basalt::OvPageViewControllerDelegate {
    void pageViewController_didFinishAnimating_previousViewControllers_transitionCompleted(
        const std::shared_ptr<basalt::OvPageViewController>&, bool, const std::vector<std::shared_ptr<NSViewController>>&, bool) override {
      ++finished;
    }
    int finished = 0;
  };
  auto counter = std::make_shared<Counter>();
  pages->setDelegate(counter);
  ASSERT_TRUE(input.moveToCentre(widgetOf("pages-forward")));
  spinMainLoopFor(std::chrono::milliseconds(30));
  input.click();
  ASSERT_TRUE(spinMainLoopUntil([&] { return pages->isSwitching(); }));
  // Forward slides to the left: the new page comes in from the right while
  // the old one leaves to the left.
  auto incoming = content->subviewWithIdentifier("page-2");
  auto outgoing = content->subviewWithIdentifier("page-1");
  ASSERT_TRUE(incoming && outgoing);
  CGFloat incomingMost = 0, outgoingLeast = 0;
  ASSERT_TRUE(spinMainLoopUntil([&] {
    incomingMost = std::max(incomingMost, incoming->frame().origin.x);
    outgoingLeast = std::min(outgoingLeast, outgoing->frame().origin.x);
    return !pages->isSwitching();
  }));
  EXPECT_GT(incomingMost, 0);
  EXPECT_LT(outgoingLeast, 0);
  spinMainLoopFor(std::chrono::milliseconds(300));
  EXPECT_EQ(counter->finished, 1);
  auto shown = pages->view()->subviews();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]->identifier(), "page-2");
  EXPECT_EQ(shown[0]->frame(), pages->view()->bounds());
  ASSERT_TRUE(settled()) << settleReport();
  // The new page's content is on screen and reachable.
  auto title = content->subviewWithIdentifier("page-title-2");
  ASSERT_TRUE(title && title->peer());
  GtkWidget* label = title->peer()->widget();
  EXPECT_TRUE(gtk_widget_get_mapped(label));
  graphene_rect_t b;
  ASSERT_TRUE(gtk_widget_compute_bounds(label, gtkWindow(), &b));
  EXPECT_GT(b.origin.x, 182);
  EXPECT_FALSE(content->subviewWithIdentifier("page-title-1"));
  wendaro::testing::saveScreenshot(gtkWindow(), std::filesystem::path(WENDARO_ARTIFACTS_DIR) / "kit-containers.png");
}

TEST_F(KitWideSidebar, ASubclassSidebarStopsTheDragAt230) {
  EXPECT_EQ(paneWidths()[0], 230);
  dragDivider(0, 0, 60);
  ASSERT_TRUE(spinMainLoopUntil([&] { return split()->dividerRectAtIndex(0).origin.x == 230; }))
      << split()->dividerRectAtIndex(0).origin.x;
  // Away from the divider a press is the pane's, not a drag.
  dragDivider(0, 40, 400);
  spinMainLoopFor(std::chrono::milliseconds(50));
  EXPECT_EQ(split()->dividerRectAtIndex(0).origin.x, 230);
}

}  // namespace
