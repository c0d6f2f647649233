// Navigation in the real main window on a display of the test's own: the
// content pane's page stack (cached section pages, search results, pushed
// list and package pages, the back button and its keys, the kept package
// page), the article presented over the whole window, and which keys a
// focused web view or field keeps. Every remote host the pages reach is on
// a local fixture server.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Platform/AppKit/CALayer.h"
#include "Platform/AppKit/Collections/NSCollectionView.h"
#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSButton.h"
#include "Platform/AppKit/NSMenu.h"
#include "Platform/AppKit/NSScrollView.h"
#include "Platform/AppKit/NSPasteboard.h"
#include "Platform/AppKit/Text/NSFont.h"
#include "Platform/AppKit/Text/NSSearchField.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/WebKit/WebKitEngine.h"
#include "app/Data/CatalogService.h"
#include "app/Data/QueryStore.h"
#include "app/Data/RepositoryInfoService.h"
#include "Platform/AppKit/LayoutEngine.h"
#include "app/Pages/MainScreenshotInfoVC.h"
#include "app/Pages/MarkdownConversion.h"
#include "app/Pages/MarkdownInlineView.h"
#include "app/Pages/MarkdownToHTML.h"
#include "app/Pages/PackageSwiftVC.h"
#include "app/Pages/RepoInfoCollectionViewItem.h"
#include "app/Pages/RepoInfoCollectionVC.h"
#include "app/Pages/RepoInfoContentVC.h"
#include "app/Pages/RepositoryCollectionPageVC.h"
#include "app/Pages/RepositoryInfoPageVC.h"
#include "app/Pages/SnapshotInfoContentVC.h"
#include "app/Pages/WebArticlePageVC.h"
#include "app/Shell/CatalogSidebarVC.h"
#include "app/Shell/ContentNavigatingVC.h"
#include "app/Shell/ContentPageVC.h"
#include "app/Shell/MainMenu.h"
#include "app/Shell/MainVC.h"
#include "app/Shell/MainWC.h"
#include "app/Shell/TextContentVC.h"
#include "tests/Basalt/Foundation/LogCapture.h"
#include "tests/Basalt/UI/AppKit/PeerChecks.h"
#include "tests/Basalt/UI/AppKit/ShownWindowTest.h"
#include "tests/app/Pages/PackagePageDemoWindow.h"
#include "tests/app/Pages/PagesWebTestSupport.h"
#include "tests/support/Clipboard.h"
#include "tests/support/HomeRemoval.h"

namespace wendaro::testing {
namespace {

using namespace std::chrono_literals;
using appkit::NSViewController;
using Pages = std::vector<std::shared_ptr<NSViewController>>;

foundation::URL repositoryURL(const std::string& name) {
  return *foundation::URL::withString("https://github.com/nav-test/" + name);
}

// One line at level log (which has no prefix) that starts with the text.
bool loggedOnce(basalt::testing::LogCapture& log, const std::string& text) {
  auto lines = log.lines();
  return std::count_if(lines.begin(), lines.end(), [&](const auto& line) { return line.starts_with(text); }) == 1;
}

class NavigationUiTest : public ShownWindowTest<MainWC> {
 protected:
  static void SetUpTestSuite() {
    // Read once, before the catalog service first runs.
    useFixtureRepoInfoURL();
    ShownWindowTest<MainWC>::SetUpTestSuite();
    CatalogService::shared()->showCachedCatalog();
    appkit::NSApplication::shared()->setMainMenu(makeMainMenu());
  }

  // The first section's page is the root, the pane shows it.
  bool settled() override {
    return spinMainLoopUntil([&] {
      auto nav = mainVC() ? mainVC()->contentNavigator() : nullptr;
      return nav && nav->sectionVCs().size() == 1 && nav->history() == Pages{nav->sectionVCs().front()} &&
             paneShows(nav->history().front()) && misplacedPeers(*content, 10).empty();
    });
  }
  std::string settleReport() override {
    auto nav = mainVC()->contentNavigator();
    return "section pages " + std::to_string(nav->sectionVCs().size()) + ", pages " + std::to_string(nav->history().size()) +
           (paneShows(nav->history().front()) ? "" : ", the pane shows something else") + "\n" +
           misplacedPeers(*content, 10) + frameTree(*nav->view());
  }

  std::shared_ptr<MainVC> mainVC() const { return std::dynamic_pointer_cast<MainVC>(wc->contentViewController()); }
  std::shared_ptr<ContentNavigatingVC> navigator() const { return mainVC()->contentNavigator(); }
  const CatalogSections& sections() const { return CatalogService::shared()->sections(); }

  // Once its transitions have ended, the pane holds the page's view at its
  // bounds and the back button, and nothing else but the hidden views of
  // cached section pages; a shown button lies above the page.
  bool paneShows(const std::shared_ptr<NSViewController>& page) const {
    auto nav = navigator();
    auto pane = nav->view();
    std::vector<std::shared_ptr<appkit::NSView>> subviews;
    for (const auto& view : pane->subviews()) {
      bool waiting = view->isHidden() && std::any_of(nav->sectionVCs().begin(), nav->sectionVCs().end(), [&](const auto& section) {
                       return section != page && section->isViewLoaded() && section->view() == view;
                     });
      if (!waiting) subviews.push_back(view);
    }
    const auto& button = nav->backButton();
    if (subviews.size() != 2 || page->view()->frame() != pane->bounds() || page->view()->isHidden()) return false;
    if (subviews[0] == page->view() && subviews[1] == button) return true;
    return subviews[0] == button && subviews[1] == page->view() && button->isHidden();
  }
  ::testing::AssertionResult waitUntilPaneShows(const std::shared_ptr<NSViewController>& page) const {
    if (spinMainLoopUntil([&] { return paneShows(page); }, 5s)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the pane does not show " << page->className() << "\n"
                                         << frameTree(*navigator()->view());
  }
  // A screenshot of the window, taken once GTK has drawn a frame of it:
  // build/tests/artifacts/navigation-<name>.png.
  void screenshot(const std::string& name) const {
    const auto file = std::filesystem::path(WENDARO_ARTIFACTS_DIR) / ("navigation-" + name + ".png");
    std::filesystem::remove(file);
    EXPECT_TRUE(spinMainLoopUntil([&] {
      saveScreenshot(gtkWindow(), file);
      return std::filesystem::exists(file);
    })) << file;
  }
  bool backButtonShown() const { return !navigator()->backButton()->isHidden(); }
  // A push or pop has ended once its completion put the button above the
  // pages again.
  bool buttonOnTop() const { return navigator()->view()->subviews().back() == navigator()->backButton(); }
  // The main menu's Back item, as validation sees it.
  std::shared_ptr<appkit::NSMenuItem> backItem() const {
    for (const auto& item : appkit::NSApplication::shared()->mainMenu()->itemArray()) {
      if (item->action() == appkit::Selector("navigateBack:")) return item;
    }
    return nullptr;
  }
  std::shared_ptr<RepositoryInfoPageVC> topPackagePage() const {
    return std::dynamic_pointer_cast<RepositoryInfoPageVC>(navigator()->history().back());
  }
  // The first strip of the page with at least two records.
  static std::shared_ptr<appkit::NSCollectionView> firstStrip(const NSViewController& page) {
    for (const auto& child : page.childViewControllers()) {
      auto list = std::dynamic_pointer_cast<RepoInfoContentVC>(child);
      if (!list) continue;
      auto strip = list->collectionView()->collectionView();
      if (strip->numberOfSections() > 0 && strip->numberOfItemsInSection(0) > 1) return strip;
    }
    return nullptr;
  }
  GtkWidget* focusWidget() const { return gtk_root_get_focus(GTK_ROOT(gtkWindow())); }
  // The view whose peer holds GTK's focus widget.
  appkit::NSView* focusedView() const {
    for (GtkWidget* w = focusWidget(); w; w = gtk_widget_get_parent(w)) {
      if (auto* view = appkit::ViewPeer::viewOfWidget(w)) return view;
    }
    return nullptr;
  }
  // The strip has the keyboard, and its item at the path GTK's focus.
  bool stripHasKeyboardAt(const std::shared_ptr<appkit::NSCollectionView>& strip, appkit::NSIndexPath path) const {
    auto item = strip->itemAtIndexPath(path);
    return window->firstResponder() == strip && item && strip->keyFocusElementView() == item->view() &&
           focusWidget() == item->view()->peer()->widget();
  }
  // A text's link reached with Tab (its other links passed over, or the
  // keyboard on it already) and opened with Return.
  void openLinkByKeyboard(const std::shared_ptr<ClickableContentLabel>& label, std::size_t link) {
    ASSERT_TRUE(window->makeFirstResponder(label));
    for (int press = 0; press < 2 && label->keyboardLink() != link; ++press) {
      const auto before = label->keyboardLink();
      ASSERT_TRUE(input.key("Tab"));
      ASSERT_TRUE(spinMainLoopUntil([&] { return label->keyboardLink() != before; }));
    }
    ASSERT_TRUE(spinMainLoopUntil([&] { return label->keyboardLink() == link && focusWidget() == label->peer()->widget(); }));
    ASSERT_TRUE(input.key("Return"));
  }
  // A frame of the window has been painted since now.
  bool framePainted() const { return wendaro::testing::paintFrame(gtkWindow()); }

  PackagePageServer server;
};

TEST_F(NavigationUiTest, SectionPagesAreCachedBySectionObjectAndDroppedPagesGo) {
  auto nav = navigator();
  auto a = sections()[0], b = sections()[1];
  auto pageA = nav->history().front();
  ASSERT_EQ(std::dynamic_pointer_cast<ContentPageVC>(pageA)->object(), a);
  EXPECT_FALSE(backButtonShown());

  // The section already at the root: nothing moves, no page is made.
  auto viewA = pageA->view();
  mainVC()->showSection(a);
  EXPECT_EQ(nav->history(), Pages{pageA});
  EXPECT_EQ(nav->sectionVCs().size(), 1u);
  EXPECT_TRUE(paneShows(pageA));

  // A, a package page pushed, B, A again, each before the last transition
  // ended: A's first page is the root again, without a back button.
  mainVC()->showRepository(repositoryURL("dropped"));
  std::weak_ptr<NSViewController> pushed = nav->history().back();
  ASSERT_TRUE(std::dynamic_pointer_cast<RepositoryInfoPageVC>(pushed.lock()));
  mainVC()->showSection(b);
  auto pageB = nav->history().front();
  mainVC()->showSection(a);
  EXPECT_EQ(nav->history(), Pages{pageA});
  EXPECT_EQ(pageA->view(), viewA);
  EXPECT_EQ(nav->sectionVCs().size(), 2u);
  ASSERT_TRUE(spinMainLoopUntil([&] { return buttonOnTop(); })) << "the push never ended";
  EXPECT_TRUE(paneShows(pageA)) << "the ended push took the root's view\n" << frameTree(*nav->view());
  EXPECT_FALSE(backButtonShown());
  // The package page the new root dropped is released; the section pages
  // stay for later.
  EXPECT_TRUE(spinMainLoopUntil([&] { return pushed.expired(); })) << "the dropped package page lives on";
  EXPECT_NE(std::find(nav->childViewControllers().begin(), nav->childViewControllers().end(), pageB),
            nav->childViewControllers().end());

  // Choosing B again shows B's page; the same contents in a section object
  // of a newer catalog get a page of their own, the older page is kept.
  mainVC()->showSection(b);
  EXPECT_EQ(nav->history(), Pages{pageB});
  auto newerA = std::make_shared<const CatalogSection>(*a);
  ASSERT_TRUE(*newerA == *a);
  mainVC()->showSection(newerA);
  auto pageNewerA = nav->history().front();
  EXPECT_NE(pageNewerA, pageA);
  EXPECT_EQ(std::dynamic_pointer_cast<ContentPageVC>(pageNewerA)->object(), newerA);
  EXPECT_EQ(nav->sectionVCs().size(), 3u);
  EXPECT_TRUE(waitUntilPaneShows(pageNewerA));
  mainVC()->showSection(a);
  EXPECT_EQ(nav->history(), Pages{pageA});
  EXPECT_TRUE(waitUntilPaneShows(pageA));
  EXPECT_TRUE(spinMainLoopUntil([&] { return misplacedPeers(*content, 10).empty(); })) << misplacedPeers(*content, 10);
}

// Each section as the program shows it: the main window first, then the
// navigator builds the section's page and places it by its frame. Every
// list block's header and strip, and every snapshot card's rows, are as
// wide as their block, block titles are not cut, and the whole tree solved
// afresh agrees.
TEST_F(NavigationUiTest, ListBlocksTakeTheirBlocksWidthThroughShowSection) {
  auto cardRowsWidths = [](SnapshotInfoContentVC& shots) {
    std::string wrong;
    for (const auto& item : shots.collectionView()->visibleItems()) {
      auto cell = std::dynamic_pointer_cast<MainScreenshotInfoVC>(
          std::dynamic_pointer_cast<RepoInfoCollectionViewItemBase>(item)->content());
      if (!cell) continue;
      auto card = cell->view();
      for (const auto& row : card->subviews()) {
        if (row->frame().size.width != card->frame().size.width) wrong += " " + row->description();
      }
    }
    return wrong;
  };
  int lists = 0, cards = 0;
  for (const auto& section : sections()) {
    if (section->type() != CatalogSection::SectionType::content) continue;
    SCOPED_TRACE(section->title());
    mainVC()->showSection(section);
    auto page = std::dynamic_pointer_cast<ContentPageVC>(navigator()->history().front());
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntilPaneShows(page));
    auto scrollView = std::dynamic_pointer_cast<appkit::NSScrollView>(page->view());
    // Blocks are made as the page comes near them, after it is placed: by
    // index, the list grows as the page scrolls.
    auto blocksMade = [&] { return !page->makingBlocks() && misplacedPeers(*content, 10).empty(); };
    for (std::size_t index = 0;; ++index) {
      ASSERT_TRUE(spinMainLoopUntil(blocksMade)) << misplacedPeers(*content, 10);
      if (index >= page->childViewControllers().size()) break;
      auto child = page->childViewControllers()[index];
      auto list = std::dynamic_pointer_cast<RepoInfoContentVC>(child);
      auto shots = std::dynamic_pointer_cast<SnapshotInfoContentVC>(child);
      if (!list && !shots) continue;
      // Strips make cells only where they are seen: the block is scrolled to.
      scrollView->contentView()->scrollToPoint({0, child->view()->frame().origin.y});
      auto strip = list ? list->collectionView()->collectionView() : shots->collectionView();
      ASSERT_TRUE(spinMainLoopUntil([&] {
        if (strip->numberOfSections() > 0 && strip->numberOfItemsInSection(0) > 0 && strip->visibleItems().empty()) return false;
        if (shots && !cardRowsWidths(*shots).empty()) return false;
        return misplacedPeers(*content, 10).empty();
      })) << frameTree(*child->view()) << (shots ? cardRowsWidths(*shots) : "");
      const double width = scrollView->documentView()->frame().size.width - 50 - 40;  // less the page's insets
      EXPECT_EQ(child->view()->frame().size.width, width);
      if (shots) {
        cards += static_cast<int>(strip->visibleItems().size());
        continue;
      }
      ++lists;
      EXPECT_EQ(list->collectionView()->view()->frame().size.width, width) << frameTree(*list->view());
      const auto& header = list->headerGroup();
      if (header->isHidden()) continue;
      EXPECT_EQ(header->frame().size.width, width) << frameTree(*list->view());
      const auto& title = list->titleLabel();
      EXPECT_GE(title->frame().size.width, title->intrinsicContentSize().width) << title->stringValue();
      EXPECT_LE(title->frame().maxX(), header->frame().size.width) << title->stringValue();
    }
    EXPECT_EQ(appkit::LayoutEngine::differencesFromFreshEngine(*content, true), "");
  }
  EXPECT_GT(lists, 10);
  EXPECT_GT(cards, 0);
}

TEST_F(NavigationUiTest, SearchesAndEmptyRequestsThroughTheMainViewController) {
  auto nav = navigator();
  auto root = nav->history().front();
  // An empty list pushes nothing.
  mainVC()->showList({}, "Nothing");
  EXPECT_EQ(nav->history(), Pages{root});

  mainVC()->showList({repositoryURL("one"), repositoryURL("two")}, "Two Packages");
  ASSERT_EQ(nav->history().size(), 2u);
  auto list = std::dynamic_pointer_cast<RepositoryCollectionPageVC>(nav->history().back());
  ASSERT_TRUE(list);
  EXPECT_EQ(list->title(), "Two Packages");
  EXPECT_TRUE(waitUntilPaneShows(list));

  // Nothing presented: MainVC's Back command goes on to the pane (below),
  // but its going back as a navigator only logs, the pane's stack stays.
  EXPECT_TRUE(mainVC()->validateUserInterfaceItem(backItem()));
  EXPECT_TRUE(nav->validateUserInterfaceItem(backItem()));
  {
    basalt::testing::LogCapture log;
    mainVC()->goBack();
    EXPECT_TRUE(loggedOnce(log, "nothing is being presented, can't go back ...")) << ::testing::PrintToString(log.lines());
  }
  EXPECT_EQ(nav->history().size(), 2u);
  spinMainLoopFor(300ms);  // past a transition, had one started
  EXPECT_TRUE(paneShows(list));

  // A search replaces the whole stack by one results page titled with the
  // query as typed, over the results of the trimmed query; three blanks are
  // a query too. An empty one does nothing.
  struct Case {
    std::string query;
    std::string title;
    std::string trimmed;
  };
  auto service = RepositoryInfoService::shared();
  for (const Case& c : {Case{"abc", "Results for \u201C" "abc" "\u201D", "abc"},
                        Case{"   ", "Results for \u201C   \u201D", ""}}) {
    ASSERT_FALSE(service->queryStore(c.trimmed)) << c.query;
    mainVC()->search(c.query);
    EXPECT_TRUE(service->queryStore(c.trimmed)) << c.query;
    ASSERT_EQ(nav->history().size(), 1u) << c.query;
    auto results = std::dynamic_pointer_cast<RepositoryCollectionPageVC>(nav->history().front());
    ASSERT_TRUE(results) << c.query;
    EXPECT_EQ(results->title(), c.title);
    EXPECT_TRUE(waitUntilPaneShows(results)) << c.query;
    EXPECT_FALSE(backButtonShown());
  }
  auto last = nav->history().front();
  mainVC()->search("");
  EXPECT_EQ(nav->history(), Pages{last});

  // Find, through the main view controller, focuses the sidebar's field.
  auto field = mainVC()->splitView()->requiredChildViewControllerOfClass<CatalogSidebarVC>()->searchField();
  mainVC()->activateSearchField();
  EXPECT_TRUE(spinMainLoopUntil([&] { return gtk_widget_has_focus(field->peer()->widget()) ||
                                             gtk_widget_is_ancestor(gtk_root_get_focus(GTK_ROOT(gtkWindow())),
                                                                    field->peer()->widget()); }));
}

// A search text comes from anyone (the desktop service takes 1,000
// characters, the field any number): the results page's title keeps its
// first 1,000 characters and is drawn as one line within the pane, line
// breaks and all.
TEST_F(NavigationUiTest, ALongSearchTextTitlesItsPageOnOneLine) {
  std::string query = "first line\nsecond line\r\nthird ";
  while (query.size() < 100'000) query += "yyyyyyyyy ";
  mainVC()->search(query);
  auto results = std::dynamic_pointer_cast<RepositoryCollectionPageVC>(navigator()->history().front());
  ASSERT_TRUE(results);
  // Its first 1,000 characters, the first 30 of them the three lines.
  EXPECT_EQ(results->title(), "Results for \u201Cfirst line second line third " + query.substr(30, 970) + "\u201D");
  ASSERT_TRUE(waitUntilPaneShows(results));
  auto label = results->titleLabel()->titleLabel();
  GtkWidget* widget = label->peer()->widget();
  EXPECT_EQ(gtk_label_get_ellipsize(GTK_LABEL(widget)), PANGO_ELLIPSIZE_END);
  EXPECT_EQ(pango_layout_get_line_count(gtk_label_get_layout(GTK_LABEL(widget))), 1);
  graphene_rect_t bounds;
  ASSERT_TRUE(gtk_widget_compute_bounds(widget, navigator()->view()->peer()->widget(), &bounds));
  EXPECT_GE(bounds.origin.x, -appkit::NSTextField::horizontalInset);
  EXPECT_LE(bounds.origin.x + bounds.size.width, gtk_widget_get_width(navigator()->view()->peer()->widget()));
  // One line of the title font, not several.
  EXPECT_LT(bounds.size.height, 2 * label->font()->pointSize());
  screenshot("long-results-title");
}

// The query cache's file for the text: `count` packages named
// "<prefix>-<n>", each with its own summary.
void cacheSearchResults(const std::string& text, const std::string& prefix, int count) {
  nlohmann::json results = nlohmann::json::array();
  for (int n = 0; n < count; ++n) {
    results.push_back({{"packageId", "3F2504E0-4F89-11D3-9A0C-0305E82C" + std::to_string(3300 + n)},
                       {"packageName", prefix + "-" + std::to_string(n)},
                       {"repositoryOwner", "owner" + std::to_string(n % 7)},
                       {"summary", "What " + prefix + " " + std::to_string(n) + " does."}});
  }
  auto url = QueryStore::make(RepositoryInfoService::shared(), text)->cacheURL();
  ASSERT_TRUE(url);
  std::filesystem::create_directories(std::filesystem::path(url->path()).parent_path());
  std::ofstream(url->path()) << results.dump();
}

// A search over the results of another shows its own in that page, as a
// new page would: its title (the list's name too), each cell its record's
// title and summary, and its own words when it found nothing.
TEST_F(NavigationUiTest, ASearchOverResultsShowsItsOwn) {
  cacheSearchResults("first words", "first", 60);
  cacheSearchResults("second words", "second", 40);
  cacheSearchResults("third words", "third", 0);
  auto nav = navigator();
  mainVC()->search("first words");
  auto page = std::dynamic_pointer_cast<RepositoryCollectionPageVC>(nav->history().front());
  ASSERT_TRUE(page);
  ASSERT_TRUE(waitUntilPaneShows(page));
  auto collection = page->view()->subviewOfClass<appkit::NSCollectionView>();
  ASSERT_TRUE(spinMainLoopUntil([&] { return !collection->visibleItems().empty(); }));

  mainVC()->search("second words");
  ASSERT_EQ(nav->history(), Pages{page});
  EXPECT_EQ(page->titleLabel()->title(), "Results for \u201Csecond words\u201D");
  EXPECT_EQ(collection->accessibilityLabel(), "Results for \u201Csecond words\u201D");
  EXPECT_EQ(page->arrangedObjects().size(), 40u);
  EXPECT_EQ(page->statusView()->state(), basalt::OvStatusPageView::State::nothing);
  ASSERT_TRUE(spinMainLoopUntil([&] { return misplacedPeers(*content, 10).empty(); })) << misplacedPeers(*content, 10);
  const auto items = collection->visibleItems();
  ASSERT_FALSE(items.empty());
  for (const auto& item : items) {
    auto path = collection->indexPathForItem(*item);
    auto repoItem = std::dynamic_pointer_cast<RepoInfoCollectionViewItemBase>(item);
    ASSERT_TRUE(path && repoItem);
    const std::string n = std::to_string(path->item);
    EXPECT_EQ(item->accessibilityText(), "second-" + n);
    EXPECT_EQ(repoItem->content()->shownSummary(), "What second " + n + " does.");
  }
  screenshot("results-over-results");

  mainVC()->search("third words");
  ASSERT_EQ(nav->history(), Pages{page});
  EXPECT_TRUE(page->arrangedObjects().empty());
  EXPECT_TRUE(spinMainLoopUntil([&] {
    return page->statusView()->state() == basalt::OvStatusPageView::State::message &&
           page->statusView()->message().title == "No packages found for \u201Cthird words\u201D";
  })) << page->statusView()->message().title;
  EXPECT_TRUE(collection->visibleItems().empty());
}

TEST_F(NavigationUiTest, BackButtonAndKeyPopPushedPagesAndOnePackagePageIsKept) {
  auto nav = navigator();
  auto root = nav->history().front();
  mainVC()->showList({repositoryURL("one")}, "One Package");
  auto list = nav->history().back();
  mainVC()->showRepository(repositoryURL("first"));
  auto first = topPackagePage();
  ASSERT_TRUE(first);
  EXPECT_EQ(nav->history(), (Pages{root, list, first}));
  ASSERT_TRUE(waitUntilPaneShows(first));

  // The button: 12 points from the pane's left, 5 from its top, above the
  // page, and the Back item is enabled.
  auto button = nav->backButton();
  EXPECT_TRUE(backButtonShown());
  auto pane = nav->view();
  ASSERT_FALSE(pane->isFlipped());
  EXPECT_EQ(button->frame().origin.x, 12);
  EXPECT_EQ(pane->bounds().size.height - button->frame().maxY(), 5);
  EXPECT_EQ(gtk_widget_get_last_child(pane->peer()->widget()), button->peer()->widget());
  EXPECT_TRUE(nav->validateUserInterfaceItem(backItem()));
  EXPECT_TRUE(spinMainLoopUntil([&] { return misplacedPeers(*content, 10).empty(); })) << misplacedPeers(*content, 10);
  screenshot("pushed-package");

  // Ctrl+[ from the package page, which holds the focus, pops it; it is kept
  // cleared for the next repository.
  ASSERT_TRUE(spinMainLoopUntil([&] { return window->firstResponder() == first; }));
  ASSERT_TRUE(input.key("bracketleft", GDK_CONTROL_MASK));
  ASSERT_TRUE(spinMainLoopUntil([&] { return nav->history().size() == 2; }));
  ASSERT_TRUE(waitUntilPaneShows(list));
  EXPECT_EQ(nav->cachedInfoVC(), first);
  EXPECT_FALSE(first->object());
  EXPECT_EQ(first->parentViewController(), nullptr);

  // A click on the button pops the list; at the root the button hides and
  // Back is disabled.
  ASSERT_TRUE(input.moveToCentre(button->peer()->widget()));
  input.click();
  ASSERT_TRUE(spinMainLoopUntil([&] { return nav->history().size() == 1; }));
  ASSERT_TRUE(waitUntilPaneShows(root));
  EXPECT_FALSE(backButtonShown());
  EXPECT_FALSE(nav->validateUserInterfaceItem(backItem()));

  // The next repository reuses the kept page, showing the new URL.
  mainVC()->showRepository(repositoryURL("second"));
  EXPECT_EQ(topPackagePage(), first);
  EXPECT_EQ(first->object(), repositoryURL("second"));
  EXPECT_EQ(nav->cachedInfoVC(), nullptr);
  // With nothing kept the next one is new; popped first, it is kept, and a
  // second pop while it is kept leaves it there and lets the other go.
  mainVC()->showRepository(repositoryURL("third"));
  auto third = topPackagePage();
  ASSERT_NE(third, first);
  ASSERT_TRUE(waitUntilPaneShows(third));
  std::weak_ptr<RepositoryInfoPageVC> weakFirst = first;
  first.reset();
  mainVC()->contentNavigator()->goBack();
  ASSERT_TRUE(spinMainLoopUntil([&] { return nav->cachedInfoVC() == third; }));
  mainVC()->contentNavigator()->goBack();
  ASSERT_TRUE(waitUntilPaneShows(root));
  EXPECT_EQ(nav->cachedInfoVC(), third);
  EXPECT_TRUE(spinMainLoopUntil([&] { return weakFirst.expired(); })) << "the second popped page lives on";
  mainVC()->showRepository(repositoryURL("fourth"));
  EXPECT_EQ(topPackagePage(), third);
  EXPECT_EQ(third->object(), repositoryURL("fourth"));
}

TEST_F(NavigationUiTest, AnArticleSlidesOverTheWindowAndBackDown) {
  server.server.route("/article", FixtureReply::text("<html><body><h1>Article</h1></body></html>", 200, "text/html"));
  server.server.route("/other", FixtureReply::text("<html><body><h1>Other</h1></body></html>", 200, "text/html"));
  auto nav = navigator();
  mainVC()->showList({repositoryURL("one")}, "One Package");
  auto list = nav->history().back();
  ASSERT_TRUE(waitUntilPaneShows(list));
  auto sidebarView = mainVC()->splitView()->requiredChildViewControllerOfClass<CatalogSidebarVC>()->view();

  // Asked for by a page of the pane, the article slides up over the window.
  nav->showArticle(*foundation::URL::withString(server.server.url("/article")), std::nullopt);
  auto article = std::dynamic_pointer_cast<WebArticlePageVC>(mainVC()->presentedPage());
  ASSERT_TRUE(article);
  EXPECT_TRUE(sidebarView->isHidden());
  ASSERT_TRUE(spinMainLoopUntil([&] {
    return article->view()->frame() == mainVC()->view()->bounds() && mainVC()->splitView()->view()->superview() == nullptr;
  }));
  EXPECT_TRUE(mainVC()->validateUserInterfaceItem(backItem()));
  EXPECT_TRUE(mainVC()->canGoBack());
  screenshot("article");

  // Another article meanwhile is logged and ignored.
  {
    basalt::testing::LogCapture log;
    mainVC()->showArticle(*foundation::URL::withString(server.server.url("/other")), std::nullopt);
    EXPECT_TRUE(loggedOnce(log, "an article is already presented")) << ::testing::PrintToString(log.lines());
  }
  EXPECT_EQ(mainVC()->childViewControllers().size(), 2u);
  EXPECT_EQ(mainVC()->presentedPage(), article);

  // Done, clicked twice in a row, slides it down; the sidebar and the
  // pane's page come back.
  std::weak_ptr<WebArticlePageVC> weakArticle = article;
  auto done = article->backButton();
  article.reset();
  {
    basalt::testing::LogCapture log;
    done->performClick(nullptr);
    spinMainLoopFor(100ms);  // a double click's second click, mid-slide
    done->performClick(nullptr);
    EXPECT_TRUE(loggedOnce(log, "nothing is being presented, can't go back ...")) << "the second click";
  }
  done.reset();
  ASSERT_TRUE(spinMainLoopUntil([&] { return !mainVC()->presentedPage(); }));
  auto splitView = mainVC()->splitView()->view();
  EXPECT_TRUE(spinMainLoopUntil([&] { return splitView->frame() == mainVC()->view()->bounds(); }));
  spinMainLoopFor(300ms);  // past the slide
  EXPECT_EQ(splitView->frame(), mainVC()->view()->bounds());
  EXPECT_EQ(splitView->superview(), mainVC()->view());
  EXPECT_FALSE(sidebarView->isHidden());
  EXPECT_EQ(nav->history().back(), list);
  EXPECT_TRUE(waitUntilPaneShows(list));
  // Nothing presented, Back goes on in the pane, which can pop the list.
  EXPECT_FALSE(mainVC()->canGoBack());
  EXPECT_TRUE(mainVC()->validateUserInterfaceItem(backItem()));
  EXPECT_TRUE(spinMainLoopUntil([&] { return weakArticle.expired(); })) << "the dismissed article lives on";
  EXPECT_TRUE(spinMainLoopUntil([&] { return misplacedPeers(*content, 10).empty(); })) << misplacedPeers(*content, 10);
  screenshot("after-article");
  // Back in place, it follows the window's size again.
  window->setContentSize({1234, 856});
  EXPECT_TRUE(spinMainLoopUntil([&] { return splitView->frame() == appkit::NSMakeRect(0, 0, 1234, 856); }))
      << splitView->frame().size.width << "x" << splitView->frame().size.height;
}

// A text's second link opened from the keyboard: the article has the
// keyboard in its web view (named by the page's title), the arrows and Page
// Down scroll it, and Tab reaches Share and Done. Escape, Alt+Left and Done
// each close it, and the keyboard is back on the link that opened it, not
// on the text's first link.
TEST_F(NavigationUiTest, AnArticleOpenedByKeysHasTheKeyboardAndGivesItBackToItsLink) {
  std::string tall = "<html><head><title>A Long Article</title></head><body>";
  for (int i = 0; i < 200; ++i) tall += "<p>Line " + std::to_string(i) + "</p>";
  server.server.route("/article", FixtureReply::text(tall + "</body></html>", 200, "text/html"));
  auto root = navigator()->history().front();
  std::shared_ptr<TextContentVC> text;
  for (const auto& child : root->childViewControllers()) {
    if (!text) text = std::dynamic_pointer_cast<TextContentVC>(child);
  }
  ASSERT_TRUE(text);
  text->setObject("Read the [guide](" + server.server.url("/guide") + ") or the [article](" + server.server.url("/article") +
                  ") now.");
  ASSERT_TRUE(spinMainLoopUntil([&] { return !text->isConverting(); }));
  auto label = text->label();
  ASSERT_TRUE(spinMainLoopUntil([&] { return misplacedPeers(*content, 10).empty(); }));
  gtk_window_set_focus_visible(GTK_WINDOW(gtkWindow()), TRUE);
  auto scrollY = [&](const std::shared_ptr<webkit::WKWebView>& web) {
    std::optional<double> y;
    web->evaluateJavaScript("window.scrollY", [&](foundation::AnyValue value, std::optional<foundation::Error>) {
      y = value.asDouble() ? *value.asDouble() : -1;
    });
    EXPECT_TRUE(spinMainLoopUntil([&] { return y.has_value(); }));
    return y.value_or(-1);
  };
  for (const std::string way : {"Escape", "Alt+Left", "Done"}) {
    SCOPED_TRACE(way);
    // The article's link is the second: Tab reaches it after the guide's
    // (the keyboard is on it already when an earlier round gave it back).
    const std::size_t link = label->attributedStringValue()->string().find("article");
    ASSERT_NO_FATAL_FAILURE(openLinkByKeyboard(label, link));
    std::shared_ptr<WebArticlePageVC> article;
    ASSERT_TRUE(spinMainLoopUntil([&] {
      article = std::dynamic_pointer_cast<WebArticlePageVC>(mainVC()->presentedPage());
      return article && window->firstResponder() == article->webView() &&
             focusedView() == article->webView().get() && !article->webView()->isLoading() &&
             article->webView()->accessibilityLabel() == "A Long Article";
    }, 30s)) << "the article has the keyboard in its web view, named by its title";
    if (way == "Escape") {
      // The page takes the keys: the arrow and Page Down scroll it.
      ASSERT_TRUE(input.key("Down"));
      EXPECT_TRUE(spinMainLoopUntil([&] { return scrollY(article->webView()) > 0; }));
      const double afterArrow = scrollY(article->webView());
      ASSERT_TRUE(input.key("Page_Down"));
      EXPECT_TRUE(spinMainLoopUntil([&] { return scrollY(article->webView()) > afterArrow + 100; }));
      ASSERT_TRUE(input.key("Escape"));
    } else if (way == "Alt+Left") {
      ASSERT_TRUE(input.key("Left", GDK_ALT_MASK));
    } else {
      // Tab goes out of the page (it has no links) to Share, then Done.
      std::vector<std::string> stops;
      bool share = false;
      for (int press = 0; press < 4 && window->firstResponder() != article->backButton(); ++press) {
        auto before = window->firstResponder();
        ASSERT_TRUE(input.key("Tab"));
        ASSERT_TRUE(spinMainLoopUntil([&] { return window->firstResponder() != before; }));
        auto now = std::dynamic_pointer_cast<appkit::NSView>(window->firstResponder());
        share = share || (now && now->isDescendantOf(*article->sharingButton()->view()));
        stops.push_back(now ? now->className() : "none");
      }
      EXPECT_TRUE(share) << "Share came before Done: " << ::testing::PrintToString(stops);
      ASSERT_EQ(window->firstResponder(), article->backButton()) << ::testing::PrintToString(stops);
      ASSERT_TRUE(input.key("Return"));
    }
    ASSERT_TRUE(spinMainLoopUntil([&] { return !mainVC()->presentedPage(); })) << "the article closes";
    EXPECT_TRUE(spinMainLoopUntil([&] {
      return window->firstResponder() == label && focusWidget() == label->peer()->widget() && label->keyboardLink() == link;
    })) << "the keyboard is back on the link";
    EXPECT_STREQ(gtk_label_get_current_uri(GTK_LABEL(label->peer()->widget())), server.server.url("/article").c_str());
  }
}

// The same with an article that cannot load: its Try Again has the
// keyboard, and each way of closing it gives the keyboard back to the
// second link of the text, the one that opened it.
TEST_F(NavigationUiTest, AnArticleThatCannotLoadGivesTheKeyboardBackToItsLink) {
  auto root = navigator()->history().front();
  std::shared_ptr<TextContentVC> text;
  for (const auto& child : root->childViewControllers()) {
    if (!text) text = std::dynamic_pointer_cast<TextContentVC>(child);
  }
  ASSERT_TRUE(text);
  // A port that was free a moment ago: the load is refused.
  int port = 0;
  {
    GSocketListener* listener = g_socket_listener_new();
    port = g_socket_listener_add_any_inet_port(listener, nullptr, nullptr);
    g_socket_listener_close(listener);
    g_object_unref(listener);
  }
  ASSERT_GT(port, 0);
  const std::string refused = "http://127.0.0.1:" + std::to_string(port) + "/article";
  text->setObject("Read the [guide](" + server.server.url("/guide") + ") or the [article](" + refused + ") now.");
  ASSERT_TRUE(spinMainLoopUntil([&] { return !text->isConverting(); }));
  auto label = text->label();
  ASSERT_TRUE(spinMainLoopUntil([&] { return misplacedPeers(*content, 10).empty(); }));
  gtk_window_set_focus_visible(GTK_WINDOW(gtkWindow()), TRUE);
  const std::size_t link = label->attributedStringValue()->string().find("article");
  for (const std::string way : {"Escape", "Alt+Left", "Done"}) {
    SCOPED_TRACE(way);
    ASSERT_NO_FATAL_FAILURE(openLinkByKeyboard(label, link));
    std::shared_ptr<WebArticlePageVC> article;
    ASSERT_TRUE(spinMainLoopUntil([&] {
      article = std::dynamic_pointer_cast<WebArticlePageVC>(mainVC()->presentedPage());
      return article && article->statusView()->state() == basalt::OvStatusPageView::State::message &&
             window->firstResponder() == article->statusView()->actionButton();
    }, 30s)) << "the article says it could not load, and its Try Again has the keyboard; it is at "
             << (window->firstResponder() ? window->firstResponder()->className() : std::string("nothing"))
             << (article && article->statusView()->state() == basalt::OvStatusPageView::State::message ? ", failed" : "");
    if (way == "Escape") {
      ASSERT_TRUE(input.key("Escape"));
    } else if (way == "Alt+Left") {
      ASSERT_TRUE(input.key("Left", GDK_ALT_MASK));
    } else {
      // Once the page has slid over the window (the window's page under it
      // then leaves the window), Tab goes round the article's controls.
      ASSERT_TRUE(spinMainLoopUntil([&] { return !mainVC()->splitView()->view()->window(); }));
      std::vector<std::string> stops;
      for (int press = 0; press < 4 && window->firstResponder() != article->backButton(); ++press) {
        auto before = window->firstResponder();
        ASSERT_TRUE(input.key("Tab"));
        ASSERT_TRUE(spinMainLoopUntil([&] { return window->firstResponder() != before; }))
            << "Tab moves on from " << ::testing::PrintToString(stops) << "; GTK's focus is on "
            << (focusWidget() ? G_OBJECT_TYPE_NAME(focusWidget()) : "nothing");
        auto now = std::dynamic_pointer_cast<appkit::NSView>(window->firstResponder());
        stops.push_back(!window->firstResponder() ? std::string("none")
                        : now == label         ? std::string("the text")
                        : now && now->isDescendantOf(*article->view()) ? "article's " + now->className()
                                                                        : window->firstResponder()->className() + " " +
                                                                              (focusWidget() ? G_OBJECT_TYPE_NAME(focusWidget()) : "-"));
      }
      ASSERT_EQ(window->firstResponder(), article->backButton()) << ::testing::PrintToString(stops);
      ASSERT_TRUE(input.key("Return"));
    }
    ASSERT_TRUE(spinMainLoopUntil([&] { return !mainVC()->presentedPage(); })) << "the article closes";
    EXPECT_TRUE(spinMainLoopUntil([&] {
      return window->firstResponder() == label && focusWidget() == label->peer()->widget() && label->keyboardLink() == link;
    })) << "the keyboard is back on the article's link, not the guide's";
    EXPECT_STREQ(gtk_label_get_current_uri(GTK_LABEL(label->peer()->widget())), refused.c_str());
  }
}

// While the article still slides over the window, Tab goes round the
// article's controls and never into the page it covers; once it is gone
// again, the page under it takes the keyboard as before. The media clock is
// held half way through the slide for as long as the keys take.
TEST_F(NavigationUiTest, ThePageUnderASlidingArticleTakesNoKeyboard) {
  server.server.route("/article", FixtureReply::text("<html><body><h1>Article</h1></body></html>", 200, "text/html"));
  struct ManualClock {
    ManualClock() { appkit::CASetManualMediaTime(1000); }
    ~ManualClock() { appkit::CASetManualMediaTime(std::nullopt); }
  } clock;
  gtk_window_set_focus_visible(GTK_WINDOW(gtkWindow()), TRUE);
  auto splitView = mainVC()->splitView()->view();
  GtkWidget* under = splitView->peer()->widget();
  auto inSplitView = [&] {
    auto responder = std::dynamic_pointer_cast<appkit::NSView>(window->firstResponder());
    GtkWidget* focus = focusWidget();
    return (responder && responder->isDescendantOf(*splitView)) || (focus && gtk_widget_is_ancestor(focus, under));
  };
  auto focusName = [&] {
    GtkWidget* focus = focusWidget();
    auto* view = focusedView();
    return std::string(focus ? G_OBJECT_TYPE_NAME(focus) : "nothing") + (view ? " of " + view->className() : "");
  };
  // Tab from the article's Done round the window, a stop at a time.
  auto tabRound = [&](std::shared_ptr<WebArticlePageVC> article) {
    std::vector<std::string> stops;
    ASSERT_TRUE(window->makeFirstResponder(article->backButton()));
    ASSERT_TRUE(spinMainLoopUntil([&] { return focusedView() == article->backButton().get(); }));
    for (int press = 0; press < 5; ++press) {
      GtkWidget* before = focusWidget();
      ASSERT_TRUE(input.key("Tab"));
      ASSERT_TRUE(spinMainLoopUntil([&] { return focusWidget() != before; })) << ::testing::PrintToString(stops);
      stops.push_back(focusName());
      ASSERT_FALSE(inSplitView()) << "Tab reached the covered page: " << ::testing::PrintToString(stops);
    }
  };

  mainVC()->showArticle(*foundation::URL::withString(server.server.url("/article")), std::nullopt);
  auto article = std::dynamic_pointer_cast<WebArticlePageVC>(mainVC()->presentedPage());
  ASSERT_TRUE(article);
  appkit::CASetManualMediaTime(1000 + appkit::NSViewController::transitionDuration / 2);
  const appkit::NSRect bounds = mainVC()->view()->bounds();
  ASSERT_TRUE(spinMainLoopUntil([&] {
    const appkit::NSRect frame = article->view()->frame();
    const appkit::CGFloat offset = std::abs(frame.origin.y - bounds.origin.y);
    return frame.size == bounds.size && offset > 100 && offset < bounds.size.height - 100;
  })) << "the article is half way in";
  {
    SCOPED_TRACE("sliding in");
    tabRound(article);
    EXPECT_EQ(splitView->window(), window) << "the slide went on";
  }

  appkit::CASetManualMediaTime(std::nullopt);
  ASSERT_TRUE(spinMainLoopUntil([&] { return !splitView->window() && article->view()->frame() == bounds; }));
  {
    SCOPED_TRACE("in place");
    tabRound(article);
  }

  article->backButton()->performClick(nullptr);
  ASSERT_TRUE(spinMainLoopUntil([&] { return !mainVC()->presentedPage() && splitView->frame() == bounds; }));
  ASSERT_TRUE(waitUntilPaneShows(navigator()->history().back()));
  // The window's page takes the keyboard again: Tab goes into it.
  bool reached = false;
  std::vector<std::string> stops;
  for (int press = 0; press < 8 && !reached; ++press) {
    GtkWidget* before = focusWidget();
    ASSERT_TRUE(input.key("Tab"));
    ASSERT_TRUE(spinMainLoopUntil([&] { return focusWidget() != before; })) << ::testing::PrintToString(stops);
    stops.push_back(focusName());
    reached = inSplitView();
  }
  EXPECT_TRUE(reached) << ::testing::PrintToString(stops);
}

// The window's Back keys act wherever the keyboard is: from the sidebar's
// section tree, Alt+Left and Ctrl+[ pop the pane's page, and the keyboard
// stays in the sidebar.
TEST_F(NavigationUiTest, TheBackKeysWorkWithTheSidebarFocused) {
  auto nav = navigator();
  auto root = nav->history().front();
  auto outline = mainVC()->splitView()->requiredChildViewControllerOfClass<CatalogSidebarVC>()->sectionTreeVC->outlineView();
  ASSERT_TRUE(outline);
  for (const auto& [key, modifiers] : {std::pair{"Left", GDK_ALT_MASK}, std::pair{"bracketleft", GDK_CONTROL_MASK}}) {
    SCOPED_TRACE(key);
    mainVC()->showList({repositoryURL("one")}, "One Package");
    ASSERT_TRUE(waitUntilPaneShows(nav->history().back()));
    ASSERT_TRUE(window->makeFirstResponder(outline));
    // The selected row holds the toolkit's focus for the tree: a reader
    // hears it as the focused row.
    EXPECT_TRUE(spinMainLoopUntil([&] {
      auto row = outline->rowViewAtRow(outline->selectedRow(), false);
      return row && focusedView() == row.get();
    }));
    EXPECT_TRUE(mainVC()->validateUserInterfaceItem(backItem()));
    ASSERT_TRUE(input.key(key, modifiers));
    EXPECT_TRUE(spinMainLoopUntil([&] { return nav->history().size() == 1; })) << "the key pops the list";
    ASSERT_TRUE(waitUntilPaneShows(root));
    EXPECT_EQ(window->firstResponder(), outline);
  }
  EXPECT_FALSE(mainVC()->validateUserInterfaceItem(backItem())) << "nothing to go back to";
}

// The keyboard through a push and a pop: Return on a strip's current cell
// opens its package page, which keeps the keyboard (the window's Copy and
// Share reach it) and hands it to its first control on Tab; going back
// gives it to the strip again, at the same cell.
TEST_F(NavigationUiTest, APushedPageKeepsTheKeyboardAndAPopGivesItBack) {
  auto nav = navigator();
  auto root = nav->history().front();
  auto strip = firstStrip(*root);
  ASSERT_TRUE(strip) << frameTree(*root->view());
  gtk_window_set_focus_visible(GTK_WINDOW(gtkWindow()), TRUE);
  ASSERT_TRUE(window->makeFirstResponder(strip));
  ASSERT_TRUE(spinMainLoopUntil([&] { return stripHasKeyboardAt(strip, {0, 0}); }));
  ASSERT_TRUE(input.key("Down"));
  ASSERT_TRUE(spinMainLoopUntil([&] { return stripHasKeyboardAt(strip, {0, 1}); })) << "the arrow moves the focus";
  ASSERT_TRUE(input.key("Return"));
  std::shared_ptr<RepositoryInfoPageVC> page;
  ASSERT_TRUE(spinMainLoopUntil([&] {
    page = topPackagePage();
    return page && paneShows(page) && window->firstResponder() == page;
  })) << "the package page opens and has the keyboard";
  for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(framePainted());
  EXPECT_EQ(window->firstResponder(), page) << "the page keeps the keyboard";
  EXPECT_EQ(appkit::NSApplication::shared()->targetForAction("copy:"), page) << "Copy reaches the page";

  ASSERT_TRUE(input.key("Tab"));
  std::shared_ptr<appkit::NSView> control;
  EXPECT_TRUE(spinMainLoopUntil([&] {
    control = std::dynamic_pointer_cast<appkit::NSView>(window->firstResponder());
    return control && control->isDescendantOf(*page->view()) && focusedView() == control.get();
  })) << "Tab goes to a control of the page";

  ASSERT_TRUE(input.key("Left", GDK_ALT_MASK));
  ASSERT_TRUE(spinMainLoopUntil([&] { return nav->history().size() == 1; }));
  ASSERT_TRUE(waitUntilPaneShows(root));
  EXPECT_TRUE(spinMainLoopUntil([&] { return stripHasKeyboardAt(strip, {0, 1}); })) << "back to the strip's cell";
  for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(framePainted());
  EXPECT_TRUE(stripHasKeyboardAt(strip, {0, 1})) << "and it stays there";
  screenshot("focus-after-pop");
}

// A strip the keyboard comes to is scrolled into sight on its page, at its
// current cell.
TEST_F(NavigationUiTest, TheCellWithTheKeyboardComesIntoSight) {
  auto root = navigator()->history().front();
  auto strip = firstStrip(*root);
  ASSERT_TRUE(strip);
  auto scrollView = std::dynamic_pointer_cast<appkit::NSScrollView>(root->view());
  ASSERT_TRUE(scrollView);
  // A low window, its page scrolled to the end.
  window->setContentSize({1134, 460});
  ASSERT_TRUE(spinMainLoopUntil([&] { return scrollView->frame().size.height == 460 && misplacedPeers(*content, 10).empty(); }));
  auto clip = scrollView->contentView();
  clip->scrollToPoint(clip->pointForOffsetFromTopLeft({0, 1e6}));
  auto inSight = [&](appkit::NSView& view) {
    appkit::NSRect rect = view.convertRectToView(view.bounds(), scrollView->documentView().get());
    appkit::NSRect visible = scrollView->documentVisibleRect();
    return rect.minY() >= visible.minY() && rect.maxY() <= visible.maxY();
  };
  ASSERT_FALSE(inSight(*strip)) << "the page is too short to scroll the strip away";
  gtk_window_set_focus_visible(GTK_WINDOW(gtkWindow()), TRUE);
  ASSERT_TRUE(window->makeFirstResponder(strip));
  auto cell = strip->keyFocusElementView();
  ASSERT_TRUE(cell);
  EXPECT_TRUE(inSight(*cell)) << cell->frame().description() << " in " << scrollView->documentVisibleRect().description();
  ASSERT_TRUE(spinMainLoopUntil([&] { return misplacedPeers(*content, 10).empty(); }));
  screenshot("focus-into-sight");
}

// Ctrl+C and Delete are menu keys, yet a focused web view or field acts on
// its own selection or text first.
TEST_F(NavigationUiTest, TheFocusedReadmeAndFieldKeepCopyAndDelete) {
  server.serveFixtureRepository();
  mainVC()->showRepository(fixtureRepository());
  auto page = topPackagePage();
  ASSERT_TRUE(page);
  ASSERT_TRUE(spinMainLoopUntil([&] {
    return !page->readmeWeb()->markdown().empty() && page->catalogInfo() &&
           page->readmeWeb()->heightConstraint()->constant() != 240 && paneShows(page);
  }, 30s)) << frameTree(*navigator()->view());

  // Part of the README selected in its focused web view: Ctrl+C copies that
  // text, not the page's repository URL.
  auto readme = page->readmeWeb();
  // The web view may still be loading the text it was given: the script
  // fails (no paragraph yet) until it has.
  bool selected = false;
  for (int attempt = 0; attempt < 50 && !selected; ++attempt) {
    bool answered = false;
    readme->evaluateJavaScript(
        "window.getSelection().selectAllChildren(document.querySelector('p')); window.getSelection().toString()",
        [&](foundation::AnyValue, std::optional<foundation::Error> error) {
          selected = !error;
          answered = true;
        });
    ASSERT_TRUE(spinMainLoopUntil([&] { return answered; }));
    if (!selected) spinMainLoopFor(100ms);
  }
  ASSERT_TRUE(selected) << "the README's first paragraph was never there to select";
  GtkWidget* web = GTK_WIDGET(readme->webKitWebView());
  gtk_widget_grab_focus(web);
  ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_widget_has_focus(web); }));
  auto pasteboard = appkit::NSPasteboard::generalPasteboard();
  pasteboard->clearContents();
  pasteboard->setString("old", appkit::NSPasteboardTypeString);
  ASSERT_TRUE(spinMainLoopUntil([&] { return clipboardText() == "old"; }));
  ASSERT_TRUE(input.key("c", GDK_CONTROL_MASK));
  std::optional<std::string> copied;
  EXPECT_TRUE(spinMainLoopUntil([&] {
    copied = clipboardText();
    return copied != "old";
  }, 5s)) << "nothing was copied";
  EXPECT_NE(copied.value_or("").find("A small networking kit"), std::string::npos) << copied.value_or("(none)");
  EXPECT_EQ(copied.value_or("").find("github.com"), std::string::npos) << copied.value_or("(none)");

  // Delete in the Package.swift panel's project-name field deletes a
  // character there.
  page->pkgButton()->performClick(nullptr);
  auto field = page->pkgVC()->projectNameField();
  ASSERT_TRUE(spinMainLoopUntil([&] { return !field->isHiddenOrHasHiddenAncestor() && misplacedPeers(*content, 20).empty(); }));
  ASSERT_TRUE(window->makeFirstResponder(field));
  ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_widget_is_ancestor(gtk_root_get_focus(GTK_ROOT(gtkWindow())), field->peer()->widget()); }));
  ASSERT_TRUE(input.key("Home"));
  ASSERT_TRUE(input.key("Delete"));
  EXPECT_TRUE(spinMainLoopUntil([&] { return field->stringValue() == "wesomeO"; }, 3s)) << field->stringValue();
  EXPECT_EQ(navigator()->history().back(), page);
}

// ---- The keyboard through a package page's README view

// What has the keyboard inside the README's page: an element's text, or
// nothing for the page itself.
std::string readmeFocusedText(MarkdownInlineView& readme) {
  std::string text = "?";
  bool answered = false;
  readme.evaluateJavaScript(
      "var e = document.activeElement; e && e !== document.body ? e.textContent : ''",
      [&](foundation::AnyValue value, std::optional<foundation::Error> error) {
        if (!error && value.asString()) text = *value.asString();
        answered = true;
      });
  spinMainLoopUntil([&] { return answered; });
  return text;
}

// Tab from the page's last toggle goes into the README view, through its
// link and out again, and Shift+Tab back through it to the toggle; while
// the view has the keyboard the menu's commands are enabled as with the
// page focused, Ctrl+C with nothing selected copies the page's URL, and
// Alt+Left goes back.
TEST_F(NavigationUiTest, TheReadmeViewLetsTheKeyboardOnAndPassesOnWhatItLeaves) {
  server.serveFixtureRepository();
  mainVC()->showRepository(fixtureRepository());
  auto page = topPackagePage();
  ASSERT_TRUE(page);
  auto readme = page->readmeWeb();
  ASSERT_TRUE(spinMainLoopUntil([&] {
    return !readme->markdown().empty() && readme->heightConstraint()->constant() != 240 && paneShows(page);
  }, 30s)) << frameTree(*navigator()->view());
  GtkWidget* web = GTK_WIDGET(readme->webKitWebView());
  auto pkg = page->pkgButton();
  auto inReadme = [&] { return focusWidget() == web; };
  auto outOfReadme = [&] { return focusWidget() && focusWidget() != web && !gtk_widget_is_ancestor(focusWidget(), web); };
  ASSERT_TRUE(window->makeFirstResponder(pkg));
  ASSERT_TRUE(spinMainLoopUntil([&] { return focusWidget() == pkg->peer()->widget(); }));

  ASSERT_TRUE(input.key("Tab"));
  ASSERT_TRUE(spinMainLoopUntil([&] { return inReadme() && window->firstResponder() == readme; }))
      << "Tab from the last toggle goes to the README view";
  auto menu = appkit::NSApplication::shared()->mainMenu();
  menu->update();
  for (const char* action : {"navigateBack:", "reload:", "copy:", "openInBrowser:"}) {
    auto item = std::find_if(menu->itemArray().begin(), menu->itemArray().end(),
                             [&](const auto& i) { return i->action() == appkit::Selector(action); });
    ASSERT_NE(item, menu->itemArray().end()) << action;
    EXPECT_TRUE((*item)->isEnabled()) << action << " is enabled while the README view has the keyboard";
  }
  auto pasteboard = appkit::NSPasteboard::generalPasteboard();
  pasteboard->clearContents();
  pasteboard->setString("old", appkit::NSPasteboardTypeString);
  ASSERT_TRUE(spinMainLoopUntil([&] { return clipboardText() == "old"; }));
  ASSERT_TRUE(input.key("c", GDK_CONTROL_MASK));
  EXPECT_TRUE(spinMainLoopUntil([&] { return clipboardText() == fixtureRepository().absoluteString(); }, 5s))
      << "nothing selected, Ctrl+C copies the page's URL: " << clipboardText().value_or("(none)");

  // Through the README's one link and out; back with Shift+Tab.
  ASSERT_TRUE(input.key("Tab"));
  EXPECT_TRUE(spinMainLoopUntil([&] { return readmeFocusedText(*readme) == "LICENSE"; }, 5s)) << "Tab reaches the link";
  ASSERT_TRUE(input.key("Tab"));
  ASSERT_TRUE(spinMainLoopUntil(outOfReadme, 5s)) << "Tab leaves the README view past its last link";
  spinMainLoopFor(scaledTimeout(300ms));
  EXPECT_TRUE(outOfReadme()) << "and the keyboard stays out";
  bool passedReadme = false;
  for (int presses = 0; presses < 6 && focusWidget() != pkg->peer()->widget(); ++presses) {
    // Each press once the last has moved the keyboard (inside the README,
    // from link to link): a press sent before the page has taken the last
    // one would move on from where that one leads.
    GtkWidget* before = focusWidget();
    const std::string inside = inReadme() ? readmeFocusedText(*readme) : std::string();
    ASSERT_TRUE(input.key("Tab", GDK_SHIFT_MASK));
    spinMainLoopUntil([&] { return focusWidget() != before || (inReadme() && readmeFocusedText(*readme) != inside); }, 10s);
    // Come into the view, the page puts the keyboard on its last link.
    if (inReadme()) spinMainLoopUntil([&] { return !readmeFocusedText(*readme).empty(); }, 10s);
    passedReadme = passedReadme || inReadme();
  }
  EXPECT_TRUE(passedReadme) << "Shift+Tab goes through the README view";
  EXPECT_EQ(focusWidget(), pkg->peer()->widget()) << "and leaves it for the toggle before it";

  // Alt+Left from inside the README view goes back.
  ASSERT_TRUE(input.key("Tab"));
  ASSERT_TRUE(spinMainLoopUntil(inReadme));
  const auto depth = navigator()->history().size();
  ASSERT_TRUE(input.key("Left", GDK_ALT_MASK));
  EXPECT_TRUE(spinMainLoopUntil([&] { return navigator()->history().size() == depth - 1; }, 5s)) << "Alt+Left goes back";
}

// A package page's README conversion ends when the page is left: its
// converter is killed at once (only leaving can end it here), so eight
// hostile READMEs opened and left one after the other leave no converter
// running, and a short README opened then shows. A README past its
// budget shows as plain text under its line.
TEST_F(NavigationUiTest, LeavingAPackagePageEndsItsReadmeConversion) {
  struct Reset {
    ~Reset() { MarkdownConversion::setTimeLimitForTesting(std::nullopt); }
  } reset;
  MarkdownConversion::setTimeLimitForTesting(10min);
  // Smart quotes: the converter takes minutes over 200 KB of them.
  std::string hostile;
  while (hostile.size() < 200'000) hostile += "\"'";
  auto root = navigator()->history().front();
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const auto url = repositoryURL("hostile-" + std::to_string(i));
    server.serve({.url = url, .readme = hostile + std::to_string(i), .gitHubReply = {}, .catalogDocument = {}});
    mainVC()->showRepository(url);
    auto page = topPackagePage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(spinMainLoopUntil([&] { return page->readmeWeb()->converterProcessIdentifier() != 0; }, 30s))
        << "the README's conversion never started";
    const int converter = page->readmeWeb()->converterProcessIdentifier();
    mainVC()->contentNavigator()->goBack();
    ASSERT_TRUE(waitUntilPaneShows(root));
    EXPECT_TRUE(spinMainLoopUntil([&] { return processEnded(converter); })) << "the left page's converter lives on";
    EXPECT_EQ(page->readmeWeb()->converterProcessIdentifier(), 0);
  }

  const auto shortURL = repositoryURL("short");
  server.serve({.url = shortURL, .readme = std::string("# Short\n\nA README of forty bytes.\n"), .gitHubReply = {},
                .catalogDocument = {}});
  mainVC()->showRepository(shortURL);
  auto page = topPackagePage();
  ASSERT_TRUE(page);
  EXPECT_TRUE(spinMainLoopUntil([&] { return page->readmeWeb()->accessibilityHelp() == "Short\nA README of forty bytes."; }, 30s))
      << "the short README never showed";
  mainVC()->contentNavigator()->goBack();
  ASSERT_TRUE(waitUntilPaneShows(root));

  // Past its budget (here any conversion is: it may take no time at all),
  // a README shows as plain text under its line, with one warn line.
  basalt::testing::LogCapture log;
  MarkdownConversion::setTimeLimitForTesting(0ms);
  const auto plainURL = repositoryURL("plain");
  const std::string readme = "# Quotes\n\nA README whose conversion took too long: *emphasis*, `code`, <b>HTML</b> & "
                             "[a link](https://example.com)\nshow as written, each line as it comes.\n\n" +
                             hostile.substr(0, 600) + "\n";
  server.serve({.url = plainURL, .readme = readme, .gitHubReply = {}, .catalogDocument = {}});
  mainVC()->showRepository(plainURL);
  page = topPackagePage();
  ASSERT_TRUE(page);
  ASSERT_TRUE(spinMainLoopUntil([&] {
    return page->readmeWeb()->accessibilityHelp() == std::string(plainTextLine) + "\n" + readme &&
           page->readmeWeb()->heightConstraint()->constant() != 240 && paneShows(page) &&
           misplacedPeers(*content, 10).empty();
  }, 30s)) << "the README is not shown as plain text";
  // The web process has the view's height, and has drawn a frame at it.
  auto view = page->readmeWeb();
  ASSERT_TRUE(spinMainLoopUntil([&] {
    return evaluated(*view, "window.innerHeight") ==
           "number " + std::to_string(static_cast<long long>(view->heightConstraint()->constant()));
  }));
  // ... and GTK draws that frame: the page's white down to the view's foot.
  ASSERT_TRUE(spinMainLoopUntil([&] {
    auto pixels = renderedPixels(view->peer()->widget());
    auto foot = pixels.at(4, pixels.height() - 4);
    return pixels.height() > 240 && foot.alpha == 255 && foot.red == 255 && foot.green == 255 && foot.blue == 255;
  }, 20s)) << "the README's page is not drawn at its height";
  auto lines = log.lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
              return line.starts_with("WARN:  README view: the README of https://github.com/nav-test/plain/blob/master/README.md "
                                      "is shown as plain text: its conversion reached the time limit of 0.0 s");
            }), 1);
  screenshot("readme-plain-text");
}

// A catalog that arrives (applied as the catalog service applies a fetched
// one) with a package more in the first section's first list: the page on
// screen shows it in place, its selected cell still selected, and the
// sidebar keeps the section chosen; then with the list's See All page
// open, which shows the next one; then with a package page open over the
// section, whose way back leads to the newer section's page.
TEST_F(NavigationUiTest, ACatalogThatArrivesReplacesThePagesOnScreen) {
  auto nav = navigator();
  auto page = std::dynamic_pointer_cast<ContentPageVC>(nav->history().front());
  ASSERT_TRUE(page);
  auto cached = foundation::FileManager::default_().cachesFolderURL().appendingPathComponent("Sections.json");
  auto document = nlohmann::json::parse(readFile(cached.path()));
  auto& nodes = document["sidebar"][0]["content"];
  std::size_t node = 0;
  while (node < nodes.size() && !nodes[node].contains("repositories")) ++node;
  ASSERT_LT(node, nodes.size());
  auto list = std::dynamic_pointer_cast<RepoInfoContentVC>(page->childViewControllers().at(node));
  ASSERT_TRUE(list);
  auto strip = list->collectionView()->collectionView();
  ASSERT_TRUE(spinMainLoopUntil([&] { return !strip->visibleItems().empty(); }));
  const appkit::NSInteger before = strip->numberOfItemsInSection(0);
  const std::string selected = list->collectionView()->arrangedObjects().at(1).url.absoluteString();
  strip->setSelectionIndexPaths({appkit::NSIndexPath{0, 1}});

  auto arrive = [&](const std::string& name) {
    nodes[node]["repositories"].insert(nodes[node]["repositories"].begin(), repositoryURL(name).absoluteString());
    auto parsed = CatalogService::parseCatalogData(foundation::Data::fromText(document.dump()));
    ASSERT_TRUE(parsed);
    CatalogService::shared()->processCatalogInfo(*parsed);
  };
  auto shows = [](const std::vector<RepositoryInfo>& records, const std::string& name) {
    return std::any_of(records.begin(), records.end(), [&](const auto& r) { return r.url == repositoryURL(name); });
  };
  auto outline = mainVC()->splitView()->requiredChildViewControllerOfClass<CatalogSidebarVC>()->sectionTreeVC->outlineView();

  ASSERT_NO_FATAL_FAILURE(arrive("arrived-on-screen"));
  EXPECT_EQ(nav->history(), Pages{page}) << "the page is rebuilt in place";
  EXPECT_EQ(page->object()->get(), sections().front().get());
  EXPECT_EQ(outline->itemAtRow(outline->selectedRow()).object<const CatalogSection>(), sections().front());
  EXPECT_EQ(page->childViewControllers().at(node), list);
  EXPECT_TRUE(spinMainLoopUntil([&] {
    return strip->numberOfItemsInSection(0) == before + 1 && strip->itemAtIndexPath(appkit::NSIndexPath{0, 0}) &&
           paneShows(page);
  }));
  EXPECT_TRUE(shows(list->collectionView()->arrangedObjects(), "arrived-on-screen"));
  EXPECT_EQ(strip->selectionIndexPaths(), (appkit::NSIndexPathSet{appkit::NSIndexPath{0, 2}})) << selected << " stays selected";
  screenshot("catalog-arrived");

  list->seeAllVC()->showAll(nullptr);
  std::shared_ptr<RepositoryCollectionPageVC> all;
  ASSERT_TRUE(spinMainLoopUntil([&] {
    all = std::dynamic_pointer_cast<RepositoryCollectionPageVC>(nav->history().back());
    return all && paneShows(all);
  }));
  ASSERT_NO_FATAL_FAILURE(arrive("arrived-in-see-all"));
  EXPECT_EQ(nav->history(), (Pages{page, all}));
  EXPECT_TRUE(spinMainLoopUntil([&] {
    auto collection = all->view()->subviewOfClass<appkit::NSCollectionView>();
    return shows(all->arrangedObjects(), "arrived-in-see-all") && collection->numberOfItemsInSection(0) == before + 2;
  }));

  nav->goBack();
  ASSERT_TRUE(waitUntilPaneShows(page));
  mainVC()->showRepository(repositoryURL("opened"));
  ASSERT_TRUE(spinMainLoopUntil([&] { return topPackagePage() && paneShows(topPackagePage()); }));
  ASSERT_NO_FATAL_FAILURE(arrive("arrived-under-a-package"));
  nav->goBack();
  ASSERT_TRUE(waitUntilPaneShows(page));
  EXPECT_EQ(page->object()->get(), sections().front().get());
  EXPECT_TRUE(spinMainLoopUntil([&] { return strip->numberOfItemsInSection(0) == before + 3; }));
  EXPECT_TRUE(shows(list->collectionView()->arrangedObjects(), "arrived-under-a-package"));
}

}  // namespace
}  // namespace wendaro::testing
