// The content pane's page stack without a display, where a view-controller
// transition ends on the next turn of the main loop: a navigation that comes
// while a push or a pop is still running ends with the stack's top page in
// the pane, and dropped pages are released.

#include <gtest/gtest.h>
#include <glib.h>

#include <memory>
#include <vector>

#include "Basalt/UI/AppKit/ViewControllers/OvViewControllerBase.h"
#include "Platform/AppKit/NSButton.h"
#include "app/Shell/ContentNavigatingVC.h"
#include "app/Shell/MainVC.h"

namespace {

using appkit::NSViewController;
using wendaro::ContentNavigatingVC;

class ContentStack : public ::testing::Test {
 public:
  static void finishTransitions() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

 protected:
  void SetUp() override {
    navigator->view()->setFrameSize({800, 600});
    navigator->setRootPage(root);
  }
  // The page's view is in the pane, filling it.
  bool inPane(NSViewController& page) {
    auto view = page.view();
    return view->superview() == navigator->view() && view->frame() == navigator->view()->bounds();
  }

  std::shared_ptr<ContentNavigatingVC> navigator = appkit::make<ContentNavigatingVC>();
  std::shared_ptr<NSViewController> root = appkit::make<basalt::OvViewControllerBase>();
};

TEST_F(ContentStack, PushAndPopShowTheTopPageAndTheButtonFollows) {
  EXPECT_TRUE(navigator->backButton()->isHidden());
  EXPECT_EQ(navigator->backButton()->imageScaling(), appkit::NSImageScaling::proportionallyDown);
  auto pushed = appkit::make<basalt::OvViewControllerBase>();
  navigator->pushPage(pushed, appkit::NSViewControllerTransitionSlideForward);
  EXPECT_FALSE(navigator->backButton()->isHidden());
  finishTransitions();
  EXPECT_TRUE(inPane(*pushed));
  EXPECT_EQ(root->view()->superview(), nullptr);
  // The button lies above the page.
  EXPECT_EQ(navigator->view()->subviews().back(), navigator->backButton());

  navigator->goBack();
  finishTransitions();
  EXPECT_TRUE(inPane(*root));
  EXPECT_EQ(pushed->parentViewController(), nullptr);
  EXPECT_TRUE(navigator->backButton()->isHidden());
  EXPECT_FALSE(navigator->canGoBack());
}

TEST_F(ContentStack, ANewRootWhileAPushRunsEndsWithThatRootShownAndThePushedPageReleased) {
  std::weak_ptr<NSViewController> pushed;
  {
    auto page = appkit::make<basalt::OvViewControllerBase>();
    pushed = page;
    navigator->pushPage(page, appkit::NSViewControllerTransitionSlideForward);
  }
  // The same root again before the push ended: the push's end takes the
  // root's view away, and it must come back.
  navigator->setRootPage(root);
  finishTransitions();
  EXPECT_TRUE(inPane(*root));
  EXPECT_TRUE(pushed.expired());
  EXPECT_TRUE(navigator->backButton()->isHidden());
  ASSERT_EQ(navigator->history().size(), 1u);
}

TEST_F(ContentStack, APopWhileThePushRunsEndsWithTheRootShown) {
  auto pushed = appkit::make<basalt::OvViewControllerBase>();
  navigator->pushPage(pushed, appkit::NSViewControllerTransitionSlideForward);
  navigator->goBack();
  finishTransitions();
  EXPECT_TRUE(inPane(*root));
  EXPECT_EQ(pushed->view()->superview(), nullptr);
  EXPECT_EQ(pushed->parentViewController(), nullptr);
}

TEST_F(ContentStack, SectionPagesWaitHiddenInThePaneWhileOtherRootsLeaveIt) {
  using wendaro::CatalogSection;
  std::vector<std::shared_ptr<const CatalogSection>> sections;
  for (const char* title : {"One", "Two"}) {
    sections.push_back(std::make_shared<const CatalogSection>(CatalogSection::SectionType::content, title, std::nullopt,
                                                              std::vector<wendaro::CatalogContent>{},
                                                              wendaro::CatalogSections{}));
  }
  auto pane = navigator->view();
  auto shown = [&] {
    std::vector<std::shared_ptr<appkit::NSView>> views;
    for (const auto& view : pane->subviews()) {
      if (!view->isHidden()) views.push_back(view);
    }
    return views;
  };
  navigator->showSection(sections[0]);
  auto one = navigator->history().back();
  navigator->showSection(sections[1]);
  auto two = navigator->history().back();
  EXPECT_EQ(root->view()->superview(), nullptr) << "a root that is no section page leaves the pane";
  EXPECT_EQ(one->view()->superview(), pane);
  EXPECT_EQ(shown(), std::vector{two->view()});

  std::weak_ptr<NSViewController> results;
  navigator->search("abc");
  results = navigator->history().back();
  EXPECT_EQ(shown(), std::vector{results.lock()->view()});
  EXPECT_TRUE(inPane(*results.lock()));

  navigator->showSection(sections[0]);
  EXPECT_EQ(navigator->history(), std::vector<std::shared_ptr<NSViewController>>{one});
  EXPECT_TRUE(results.expired()) << "the results page was kept";
  EXPECT_TRUE(inPane(*one));
  EXPECT_EQ(shown(), std::vector{one->view()});
  EXPECT_TRUE(two->view()->isHidden());
  EXPECT_EQ(navigator->sectionVCs().size(), 2u);
}

}  // namespace

namespace {

using wendaro::MainVC;

// The main view controller presenting a full-window page over its split view.
class MainPresentation : public ::testing::Test {
 protected:
  void SetUp() override {
    main->view()->setFrameSize({900, 600});
    main->view()->layoutSubtreeIfNeeded();
  }
  std::shared_ptr<appkit::NSView> splitView() { return main->splitView()->view(); }
  bool splitFills() {
    main->view()->layoutSubtreeIfNeeded();
    return splitView()->superview() == main->view() && splitView()->frame() == main->view()->bounds();
  }

  std::shared_ptr<MainVC> main = appkit::make<MainVC>();
  std::shared_ptr<NSViewController> page = appkit::make<basalt::OvViewControllerBase>();
};

TEST_F(MainPresentation, AfterADismissalTheSplitViewFollowsTheWindowAgain) {
  ASSERT_TRUE(splitFills());
  main->presentPage(page, appkit::NSViewControllerTransitionSlideUp);
  EXPECT_TRUE(main->canGoBack());
  ContentStack::finishTransitions();
  main->goBack();
  ContentStack::finishTransitions();
  EXPECT_FALSE(main->canGoBack());
  EXPECT_EQ(page->parentViewController(), nullptr);
  EXPECT_TRUE(splitFills());
  main->view()->setFrameSize({1100, 700});
  EXPECT_TRUE(splitFills()) << splitView()->frame().description();
}

TEST_F(MainPresentation, ABackWhileThePageStillSlidesInEndsWithTheSplitViewShown) {
  main->presentPage(page, appkit::NSViewControllerTransitionSlideUp);
  main->goBack();
  ContentStack::finishTransitions();
  EXPECT_TRUE(splitFills());
  EXPECT_EQ(page->view()->superview(), nullptr);
  main->view()->setFrameSize({1000, 650});
  EXPECT_TRUE(splitFills()) << splitView()->frame().description();
}

TEST_F(MainPresentation, BackWithNothingPresentedChangesNothing) {
  main->goBack();
  ContentStack::finishTransitions();
  EXPECT_TRUE(splitFills());
  EXPECT_EQ(main->childViewControllers().size(), 1u);
}

}  // namespace
