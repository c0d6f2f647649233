// The repository collections shown: the demo window with a two-row strip, a
// screenshot row and a page of 1,000 records, driven by real input on the
// test's own display. Screenshots (light and dark) go to
// build/tests/artifacts/.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "Platform/AppKit/NSAppearance.h"
#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/AppKit/Peers/WindowPeer.h"
#include "app/Data/CatalogService.h"
#include "app/Pages/RepoCollectionScrollView.h"
#include "tests/Basalt/UI/AppKit/PeerChecks.h"
#include "tests/Platform/AppKit/FrameDump.h"
#include "tests/app/Pages/CollectionDemoWindow.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XTestInput.h"

namespace {

using namespace appkit;
using namespace wendaro;
using wendaro::testing::CollectionDemoWindow;
using wendaro::testing::spinMainLoopFor;
using wendaro::testing::spinMainLoopUntil;

class RepoCollectionsUi : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { displayReady() = wendaro::testing::usePrivateDisplay() && gtk_init_check(); }
  static bool& displayReady() {
    static bool ready = false;
    return ready;
  }

  void SetUp() override {
    ASSERT_TRUE(displayReady()) << "no Xvfb display";
    demo = std::make_unique<CollectionDemoWindow>(1000);
    demo->window->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(spinMainLoopUntil([&] { return shownItems(*pageCollection()) > 0 && shownItems(*stripCollection()) > 0; }))
        << shownItems(*pageCollection()) << " " << shownItems(*stripCollection()) << "\n"
        << wendaro::testing::frameTree(*demo->window->contentView());
    spinMainLoopFor(std::chrono::milliseconds(50));
  }
  void TearDown() override {
    demo.reset();
    spinMainLoopFor(std::chrono::milliseconds(20));
  }

  static std::size_t shownItems(NSCollectionView& view) { return view.visibleItems().size(); }
  std::shared_ptr<NSCollectionView> pageCollection() const {
    return demo->page->view()->subviewOfClass<NSCollectionView>();
  }
  std::shared_ptr<NSCollectionView> stripCollection() const { return demo->block->collectionView()->collectionView(); }
  GtkWidget* gtkWindow() const { return demo->window->peer()->widget(); }
  // Every shown cell of a record with an icon shows a picture.
  bool iconsArrived() const {
    for (const auto& collection : {pageCollection(), stripCollection()}) {
      for (const auto& item : collection->visibleItems()) {
        auto path = collection->indexPathForItem(*item);
        auto cell = std::static_pointer_cast<SmallRepoInfoItem>(item)->typedContent();
        if (path && path->item % 5 != 4 && !cell->views().icon->image()) return false;
      }
    }
    return true;
  }
  std::string artifact(const std::string& name) const { return std::string(WENDARO_ARTIFACTS_DIR) + "/" + name; }

  // Resizes the window's content and waits for the new layout.
  void resizeTo(NSSize size) {
    demo->window->setContentSize(size);
    // The page takes what the block column leaves.
    ASSERT_TRUE(spinMainLoopUntil([&] {
      return demo->window->contentView()->frame().size == size && demo->page->view()->frame().size.width == size.width - 580;
    })) << demo->page->view()->frame().description();
    spinMainLoopFor(std::chrono::milliseconds(30));
  }

  std::unique_ptr<CollectionDemoWindow> demo;
};

TEST_F(RepoCollectionsUi, StripAndPageSizeTheirItemsFromTheWidthOnly) {
  auto strip = stripCollection();
  auto stripScroll = demo->block->collectionView()->view()->subviewOfClass<NSScrollView>();
  EXPECT_EQ(stripScroll->frame().size.height, 170) << "two rows";
  EXPECT_EQ(demo->screenshots->view()->frame().size.height, 338);
  // 540 wide: two columns of 265.
  EXPECT_EQ(strip->visibleItems().front()->view()->frame().size, NSMakeSize(265, 80));

  // The page: 1240 - 20 - 540 - 20 wide, less 90 of insets: two columns.
  auto page = pageCollection();
  auto firstPageItem = [&] { return page->itemAtIndexPath(NSIndexPath{0, 0}); };
  ASSERT_TRUE(firstPageItem());
  EXPECT_EQ(firstPageItem()->view()->frame(), NSMakeRect(50, 101, 280, 80));

  resizeTo(NSMakeSize(1000, 700));
  ASSERT_TRUE(firstPageItem());
  EXPECT_EQ(firstPageItem()->view()->frame().size, NSMakeSize(330, 80)) << "one column in 330";
  resizeTo(NSMakeSize(1260, 700));
  EXPECT_EQ(firstPageItem()->view()->frame().size, NSMakeSize(290, 80)) << "two in 590";
  resizeTo(NSMakeSize(1260, 600));
  EXPECT_EQ(firstPageItem()->view()->frame().size, NSMakeSize(290, 80)) << "a height change keeps them";

  demo->block->setRows(1);
  demo->window->contentView()->layoutSubtreeIfNeeded();
  EXPECT_EQ(stripScroll->frame().size.height, 80) << "one row at once";
}

TEST_F(RepoCollectionsUi, AThousandRecordsScrolledToTheEndKeepAFewItems) {
  auto page = pageCollection();
  auto scrollView = std::static_pointer_cast<NSScrollView>(demo->page->view());
  auto viewport = scrollView->documentVisibleRect().size;
  const auto rowsPerScreen = viewport.height / 90;
  const std::size_t perScreen = static_cast<std::size_t>(std::ceil(rowsPerScreen)) * 3;
  ASSERT_GT(page->frame().size.height, 30000) << "334 rows";

  std::size_t mostAlive = 0;
  for (CGFloat y = 0; y < page->frame().size.height; y += viewport.height) {
    scrollView->contentView()->scrollToPoint(NSMakePoint(0, y));
    scrollView->reflectScrolledClipView(*scrollView->contentView());
    spinMainLoopFor(std::chrono::milliseconds(2));
    mostAlive = std::max(mostAlive, page->visibleItems().size() + page->reusableItemCount("small"));
  }
  ASSERT_TRUE(spinMainLoopUntil([&] { return page->itemAtIndexPath(NSIndexPath{0, 999}) != nullptr; }));
  spinMainLoopFor(std::chrono::milliseconds(50));

  RecordProperty("itemsAliveAtMost", static_cast<int>(mostAlive));
  RecordProperty("itemsPerScreen", static_cast<int>(perScreen));
  // The visible screen and one screen of overdraw on each side, no more.
  EXPECT_LE(mostAlive, 3 * perScreen + 6) << perScreen << " items a screen";
  std::size_t subscribed = 0;
  auto visible = page->visibleItems();
  for (const auto& item : visible) {
    auto repoItem = std::dynamic_pointer_cast<RepoInfoCollectionViewItemBase>(item);
    ASSERT_TRUE(repoItem);
    subscribed += repoItem->content()->listener() != nullptr;
    auto path = page->indexPathForItem(*item);
    ASSERT_TRUE(path);
    auto cell = std::static_pointer_cast<SmallIconRepoInfoVC>(repoItem->content());
    EXPECT_EQ(cell->views().title->stringValue(), demo->records[static_cast<std::size_t>(path->item)].title())
        << path->description();
  }
  EXPECT_EQ(subscribed, visible.size());
  EXPECT_EQ(wendaro::testing::misplacedPeers(*demo->window->contentView(), 20), "");
}

TEST_F(RepoCollectionsUi, AClickOpensThePackagePageOnALaterTurn) {
  auto strip = stripCollection();
  auto item = strip->itemAtIndexPath(NSIndexPath{0, 3});
  ASSERT_TRUE(item);
  wendaro::testing::XTestInput input;
  ASSERT_TRUE(input.isOpen());
  ASSERT_TRUE(input.focus(gtkWindow()));
  ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_window_is_active(GTK_WINDOW(gtkWindow())); }));
  ASSERT_TRUE(input.moveToCentre(item->view()->peer()->widget()));
  spinMainLoopFor(std::chrono::milliseconds(50));
  input.press(1);
  spinMainLoopFor(std::chrono::milliseconds(30));
  input.release(1);
  ASSERT_TRUE(spinMainLoopUntil([&] { return !demo->navigator->calls.empty(); }))
      << "selected " << strip->selectionIndexPaths().size() << ", dragging "
      << std::dynamic_pointer_cast<RepoInfoCollectionViewDelegate>(strip->delegate())->isDragging();
  EXPECT_EQ(demo->navigator->calls, std::vector<std::string>{"showRepository " + demo->records[3].url.absoluteString()});
  EXPECT_TRUE(strip->selectionIndexPaths().empty());
}

TEST_F(RepoCollectionsUi, AnIconThatArrivesLaterIsLoaded) {
  // Record 4 has no icon: its cell listens to the catalog.
  auto page = pageCollection();
  auto item = std::dynamic_pointer_cast<SmallRepoInfoItem>(page->itemAtIndexPath(NSIndexPath{0, 4}));
  ASSERT_TRUE(item);
  auto cell = item->typedContent();
  ASSERT_TRUE(cell->iconListener());
  EXPECT_FALSE(cell->hadIcon());
  CatalogService::shared()->mergeFallbackIcons(
      {{demo->records[4].url.repositoryKey(), foundation::URL::withString(demo->server.url("/icons/3.svg")).value()}});
  EXPECT_TRUE(cell->hadIcon());
  EXPECT_FALSE(cell->iconListener()) << "found: no more listening";
  ASSERT_TRUE(spinMainLoopUntil([&] { return cell->views().icon->image() != nullptr; }));
  EXPECT_GE(demo->server.hitCount("/icons/3.svg"), 1u);
}

TEST_F(RepoCollectionsUi, ADragOfACellNeverNavigates) {
  auto page = pageCollection();
  auto item = page->itemAtIndexPath(NSIndexPath{0, 1});
  ASSERT_TRUE(item);
  GtkWidget* widget = page->peer()->widget();
  graphene_rect_t b{};
  ASSERT_TRUE(gtk_widget_compute_bounds(item->view()->peer()->widget(), widget, &b));
  const double x = b.origin.x + b.size.width / 2, y = b.origin.y + b.size.height / 2;
  wendaro::testing::XTestInput input;
  ASSERT_TRUE(input.isOpen());
  ASSERT_TRUE(input.focus(gtkWindow()));
  ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_window_is_active(GTK_WINDOW(gtkWindow())); }));
  ASSERT_TRUE(input.moveTo(widget, x, y));
  spinMainLoopFor(std::chrono::milliseconds(30));
  input.press(1);
  spinMainLoopFor(std::chrono::milliseconds(50));
  // Small steps, each handled before the next, so GTK sees the press turn
  // into a drag however busy the machine is.
  auto delegate = std::dynamic_pointer_cast<RepoInfoCollectionViewDelegate>(page->delegate());
  for (int step = 1; step <= 20 && !delegate->isDragging(); ++step) {
    input.moveTo(widget, x - step * 6, y + step * 6);
    spinMainLoopFor(std::chrono::milliseconds(60));
  }
  ASSERT_TRUE(spinMainLoopUntil([&] { return delegate->isDragging(); }));
  input.release(1);
  ASSERT_TRUE(spinMainLoopUntil([&] { return !delegate->isDragging(); }));
  spinMainLoopFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(demo->navigator->calls.empty());
  EXPECT_TRUE(page->selectionIndexPaths().empty());
}

TEST_F(RepoCollectionsUi, Screenshots) {
  // Let the icons and pictures arrive from the local server.
  ASSERT_TRUE(spinMainLoopUntil([&] { return iconsArrived(); }));
  spinMainLoopFor(std::chrono::milliseconds(100));
  wendaro::testing::saveScreenshot(gtkWindow(), artifact("repo-collections-light.png"));
  NSApplication::shared()->setAppearance(NSAppearance::named(NSAppearanceNameDarkAqua));
  spinMainLoopFor(std::chrono::milliseconds(100));
  // Frames keep their colours until their next change: the dark look of a
  // fresh window.
  demo.reset();
  demo = std::make_unique<CollectionDemoWindow>(1000);
  demo->window->makeKeyAndOrderFront(nullptr);
  ASSERT_TRUE(spinMainLoopUntil([&] { return shownItems(*pageCollection()) > 0 && iconsArrived(); }));
  spinMainLoopFor(std::chrono::milliseconds(100));
  wendaro::testing::saveScreenshot(gtkWindow(), artifact("repo-collections-dark.png"));
  NSApplication::shared()->setAppearance(nullptr);
}

}  // namespace
