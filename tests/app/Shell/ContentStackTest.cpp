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
#include "app/Pages/RepositoryCollectionPageVC.h"
#include "app/Shell/ContentNavigatingVC.h"
#include "app/Shell/ContentPageVC.h"
#include "app/Shell/MainVC.h"
#include "tests/support/HttpFixtures.h"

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

// A newer catalog while a See All page of the section's block and another
// page are pushed over the section: the section's page shows the newer
// section under them, the See All page its block's new list (and stays
// as it is once the block is gone), and the way back is kept.
TEST_F(ContentStack, ANewerSectionReplacesThePageUnderThePagesAboveIt) {
  using wendaro::CatalogContent;
  using wendaro::CatalogSection;
  // The records' fetches fail at once.
  wendaro::testing::HttpFixtureServer server;
  auto redirect = server.redirectHost("github.com");
  auto urls = [](std::vector<std::string> names) {
    std::vector<foundation::URL> list;
    for (const auto& name : names) list.push_back(*foundation::URL::withString("https://github.com/o/" + name));
    return list;
  };
  auto section = [](std::vector<CatalogContent> content) {
    return std::make_shared<const CatalogSection>(CatalogSection::SectionType::content, "Discover", std::nullopt,
                                                  std::move(content), wendaro::CatalogSections{});
  };
  auto picks = [&](std::vector<std::string> names) {
    return CatalogContent::smallList(CatalogContent::DataSource::repositoryURLs(urls(std::move(names))), 1, "Picks");
  };
  auto first = section({CatalogContent::text("Hello.", std::nullopt), picks({"a", "b", "c"})});
  navigator->showSection(first);
  auto page = std::dynamic_pointer_cast<wendaro::ContentPageVC>(navigator->history().back());
  ASSERT_TRUE(page);
  // The block's See All, its records spelt as the index spells them.
  navigator->showList({*foundation::URL::withString("https://github.com/O/a.git"), urls({"b"})[0], urls({"c"})[0]}, "Picks");
  finishTransitions();
  auto all = std::dynamic_pointer_cast<wendaro::RepositoryCollectionPageVC>(navigator->history().back());
  ASSERT_TRUE(all);
  auto above = appkit::make<basalt::OvViewControllerBase>();
  navigator->pushPage(above, appkit::NSViewControllerTransitionSlideForward);
  finishTransitions();

  auto second = section({CatalogContent::text("Hello.", std::nullopt), picks({"a", "b", "new", "c"})});
  navigator->replaceSection(first, second);
  finishTransitions();
  EXPECT_EQ(navigator->history(), (std::vector<std::shared_ptr<NSViewController>>{page, all, above}));
  EXPECT_EQ(page->object()->get(), second.get());
  ASSERT_EQ(all->arrangedObjects().size(), 4u);
  EXPECT_EQ(all->arrangedObjects()[2].url.absoluteString(), "https://github.com/o/new");
  EXPECT_TRUE(inPane(*above));

  // The block gone: the See All page keeps what it shows.
  auto third = section({CatalogContent::text("Hello again.", std::nullopt)});
  navigator->replaceSection(second, third);
  EXPECT_EQ(all->arrangedObjects().size(), 4u);
  navigator->goBack();
  finishTransitions();
  navigator->goBack();
  finishTransitions();
  EXPECT_TRUE(inPane(*page));
  EXPECT_EQ(page->object()->get(), third.get());
  // Chosen again, the newer section finds its page.
  navigator->showSection(third);
  EXPECT_EQ(navigator->history().front(), page);
  EXPECT_EQ(navigator->sectionVCs().size(), 1u);
}

}  // namespace
