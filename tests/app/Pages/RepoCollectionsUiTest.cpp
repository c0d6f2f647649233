// The repository collections shown: the demo window with a two-row strip, a
// screenshot row and a page of 1,000 records, driven by real input on the
// test's own display. Screenshots (light and dark) go to
// build/tests/artifacts/.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "Platform/AppKit/NSAppearance.h"
#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSScrollView.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/AppKit/Peers/WindowPeer.h"
#include "Platform/AppKit/CALayer.h"
#include "Platform/Foundation/RunLoop.h"
#include "app/Pages/FileFolderDropView.h"
#include "app/Pages/MainScreenshotInfoVC.h"
#include "app/Data/CatalogService.h"
#include "app/Pages/RepoCollectionScrollView.h"
#include "tests/Basalt/UI/AppKit/PeerChecks.h"
#include "tests/Platform/AppKit/FrameDump.h"
#include "tests/app/Pages/CollectionDemoWindow.h"
#include "tests/app/Pages/RepoCollectionTestSupport.h"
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
    ASSERT_TRUE(input.isOpen()) << "no XTEST on the display";
    demo = std::make_unique<CollectionDemoWindow>(1000);
    demo->window->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(spinMainLoopUntil([&] { return settled(); }))
        << shownItems(*pageCollection()) << " " << shownItems(*stripCollection()) << ", peer "
        << gtk_widget_get_width(demo->window->contentView()->peer()->widget()) << "x"
        << gtk_widget_get_height(demo->window->contentView()->peer()->widget()) << "\n"
        << wendaro::testing::misplacedPeers(*demo->window->contentView(), 20)
        << wendaro::testing::frameTree(*demo->window->contentView());
    // The window has the keyboard on the test's own display, as a window
    // manager would give it.
    ASSERT_TRUE(input.focus(gtkWindow()));
    ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_window_is_active(GTK_WINDOW(gtkWindow())); }));
  }
  void TearDown() override {
    demo.reset();
    spinMainLoopFor(std::chrono::milliseconds(20));
  }

  static std::size_t shownItems(NSCollectionView& view) { return view.visibleItems().size(); }
  // Both collections show items, and GTK has placed every peer at its
  // model frame: the pointer goes where the model says a cell is.
  bool settled() const {
    auto content = demo->window->contentView();
    return shownItems(*pageCollection()) > 0 && shownItems(*stripCollection()) > 0 &&
           gtk_widget_get_mapped(content->peer()->widget()) && wendaro::testing::misplacedPeers(*content, 20).empty();
  }
  std::shared_ptr<NSCollectionView> pageCollection() const {
    return demo->page->view()->subviewOfClass<NSCollectionView>();
  }
  std::shared_ptr<NSCollectionView> stripCollection() const { return demo->block->collectionView()->collectionView(); }
  GtkWidget* gtkWindow() const { return demo->window->peer()->widget(); }
  // Every shown cell of a record with an icon shows its icon (not the
  // placeholder), and every shown screenshot its picture.
  bool iconsArrived() const {
    const auto placeholder = NSImage::imageNamed("PackageIcon");
    for (const auto& collection : {pageCollection(), stripCollection()}) {
      for (const auto& item : collection->visibleItems()) {
        auto path = collection->indexPathForItem(*item);
        auto icon = std::static_pointer_cast<SmallRepoInfoItem>(item)->typedContent()->views().icon->image();
        if (path && path->item % 5 != 4 && (!icon || icon == placeholder)) return false;
      }
    }
    for (const auto& item : demo->screenshots->collectionView()->visibleItems()) {
      auto content = std::dynamic_pointer_cast<RepoInfoCollectionViewItemBase>(item)->content();
      auto screenshot = std::dynamic_pointer_cast<MainScreenshotInfoVC>(content);
      if (!screenshot || !screenshot->imageVC()->imageView()->image()) return false;
    }
    return true;
  }
  std::string artifact(const std::string& name) const { return std::string(WENDARO_ARTIFACTS_DIR) + "/" + name; }

  // Resizes the window's content and waits for the new layout.
  void resizeTo(NSSize size) {
    demo->window->setContentSize(size);
    // The page takes what the block column leaves, and GTK has placed the
    // peers again.
    ASSERT_TRUE(spinMainLoopUntil([&] {
      return demo->window->contentView()->frame().size == size && demo->page->view()->frame().size.width == size.width - 580 &&
             settled();
    })) << demo->page->view()->frame().description() << "\n"
        << wendaro::testing::misplacedPeers(*demo->window->contentView(), 20);
  }

  wendaro::testing::XTestInput input;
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
  auto scrollView = demo->page->view()->subviewOfClass<NSScrollView>();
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
  // What the release left behind once the window has handled it: the item
  // selected, no navigation yet.
  struct AtRelease {
    NSCollectionView* strip;
    wendaro::testing::RecordingNavigator* navigator;
    std::string seen;
  } atRelease{strip.get(), demo->navigator.get(), ""};
  std::vector<std::pair<GObject*, gulong>> handlers;
  GListModel* controllers = gtk_widget_observe_controllers(gtkWindow());
  for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
    auto* controller = static_cast<GObject*>(g_list_model_get_item(controllers, i));
    if (GTK_IS_GESTURE_CLICK(controller)) {
      handlers.emplace_back(controller, g_signal_connect_after(controller, "released",
                                                               G_CALLBACK(+[](GtkGestureClick*, int, double, double, gpointer data) {
                                                                 auto* at = static_cast<AtRelease*>(data);
                                                                 at->seen = std::to_string(at->strip->selectionIndexPaths().size()) +
                                                                            " selected, " +
                                                                            std::to_string(at->navigator->calls.size()) + " calls";
                                                               }),
                                                               &atRelease));
    }
    g_object_unref(controller);
  }
  g_object_unref(controllers);
  ASSERT_TRUE(input.moveToCentre(item->view()->peer()->widget()));
  input.click();
  ASSERT_TRUE(spinMainLoopUntil([&] { return !demo->navigator->calls.empty(); }))
      << "selected " << strip->selectionIndexPaths().size() << ", dragging "
      << std::dynamic_pointer_cast<RepoInfoCollectionViewDelegate>(strip->delegate())->isDragging();
  for (auto [controller, handler] : handlers) g_signal_handler_disconnect(controller, handler);
  EXPECT_EQ(atRelease.seen, "1 selected, 0 calls");
  EXPECT_EQ(demo->navigator->calls, std::vector<std::string>{"showRepository " + demo->records[3].url.absoluteString()});
  EXPECT_TRUE(strip->selectionIndexPaths().empty());
}

// A user resting on a cell may be about to open its package page: the
// pointer brought onto a cell and kept there, or the keyboard's focus on
// one, has the navigator prepare the page. A cell that comes under a
// pointer at rest (the window shown again beneath it) does not, nor does a
// click, which opens the page itself. Each negative is followed by a rest
// of the keyboard, which comes after the rest it rules out would have.
TEST_F(RepoCollectionsUi, RestingOnACellPreparesThePackagePage) {
  auto& navigator = *demo->navigator;
  auto cellWidget = [](NSCollectionView& collection, NSInteger index) {
    auto item = collection.itemAtIndexPath(NSIndexPath{0, index});
    return item ? item->view()->peer()->widget() : nullptr;
  };
  GtkWidget* cell = cellWidget(*stripCollection(), 1);
  ASSERT_TRUE(cell);
  ASSERT_TRUE(input.moveTo(cell, 4, 4));
  ASSERT_TRUE(input.moveToCentre(cell));
  EXPECT_TRUE(spinMainLoopUntil([&] { return navigator.preparedPages > 0; })) << "the pointer rests on the cell";
  EXPECT_EQ(navigator.preparedPages, 1);

  SCOPED_TRACE("the window shown again under the pointer");
  demo->window->orderOut(nullptr);
  ASSERT_TRUE(spinMainLoopUntil([&] { return !gtk_widget_get_mapped(gtkWindow()); }));
  navigator.preparedPages = 0;
  demo->window->makeKeyAndOrderFront(nullptr);
  ASSERT_TRUE(spinMainLoopUntil([&] { return settled(); }));
  ASSERT_TRUE(input.focus(gtkWindow()));
  ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_window_is_active(GTK_WINDOW(gtkWindow())); }));
  ASSERT_TRUE(demo->window->makeFirstResponder(pageCollection()));
  EXPECT_TRUE(spinMainLoopUntil([&] { return navigator.preparedPages > 0; })) << "the keyboard rests on a cell";
  EXPECT_EQ(navigator.preparedPages, 1) << "the window shown under the pointer prepared a page";

  SCOPED_TRACE("a click at once");
  GtkWidget* clicked = cellWidget(*pageCollection(), 2);
  ASSERT_TRUE(clicked);
  navigator.preparedPages = 0;
  ASSERT_TRUE(input.moveTo(clicked, 4, 4));
  ASSERT_TRUE(input.moveToCentre(clicked));
  input.click();
  ASSERT_TRUE(spinMainLoopUntil([&] { return !navigator.calls.empty(); }));
  ASSERT_TRUE(demo->window->makeFirstResponder(stripCollection()));
  EXPECT_TRUE(spinMainLoopUntil([&] { return navigator.preparedPages > 0; })) << "the keyboard rests on a cell";
  EXPECT_EQ(navigator.preparedPages, 1) << "the click prepared a page as well";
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

// Presses on the cell and moves in small steps, each handled before the
// next, until the press has turned into a drag (GTK sees it however busy
// the machine is); the button stays down.
::testing::AssertionResult startDrag(wendaro::testing::XTestInput& input, NSCollectionView& collection,
                                     NSCollectionViewItem& item) {
  GtkWidget* widget = collection.peer()->widget();
  graphene_rect_t b{};
  if (!gtk_widget_compute_bounds(item.view()->peer()->widget(), widget, &b)) return ::testing::AssertionFailure() << "no bounds";
  const double x = b.origin.x + b.size.width / 2, y = b.origin.y + b.size.height / 2;
  auto delegate = std::dynamic_pointer_cast<RepoInfoCollectionViewDelegate>(collection.delegate());
  if (!input.moveTo(widget, x, y)) return ::testing::AssertionFailure() << "not on screen";
  spinMainLoopFor(std::chrono::milliseconds(30));
  input.press(1);
  spinMainLoopFor(std::chrono::milliseconds(30));
  for (int step = 1; step <= 40 && !delegate->isDragging(); ++step) {
    input.moveTo(widget, x + step * 2, y + step * 6);
    spinMainLoopUntil([&] { return delegate->isDragging(); }, std::chrono::milliseconds(100));
  }
  if (!spinMainLoopUntil([&] { return delegate->isDragging(); })) return ::testing::AssertionFailure() << "no drag began";
  return ::testing::AssertionSuccess();
}

TEST_F(RepoCollectionsUi, ADragOfACellNeverNavigatesAndDeselectsEveryItem) {
  auto page = pageCollection();
  page->selectItemsAtIndexPaths({NSIndexPath{0, 5}}, NSCollectionViewScrollPosition::none);
  auto item = page->itemAtIndexPath(NSIndexPath{0, 1});
  ASSERT_TRUE(item);
  auto delegate = std::dynamic_pointer_cast<RepoInfoCollectionViewDelegate>(page->delegate());
  ASSERT_TRUE(startDrag(input, *page, *item));
  input.release(1);
  ASSERT_TRUE(spinMainLoopUntil([&] { return !delegate->isDragging(); }));
  // Anything the release left to a later turn has run.
  bool turned = false;
  foundation::RunLoop::main().perform([&] { turned = true; });
  ASSERT_TRUE(spinMainLoopUntil([&] { return turned; }));
  EXPECT_TRUE(demo->navigator->calls.empty());
  EXPECT_TRUE(page->selectionIndexPaths().empty());
}

// The strip's first cell is a package in a local folder, dragged over a
// folder drop view of the same window: the drag carries the folder the drop
// view takes from other applications, but this application's drags allow
// no operation inside it, so the view is never entered and nothing drops.
TEST_F(RepoCollectionsUi, TheFolderDropViewRefusesACellDraggedFromThisApplication) {
  const auto folder = wendaro::testing::testHome() / "packages" / "local-package";
  std::filesystem::create_directories(folder);
  const auto folderURL = foundation::URL::fileURLWithPath(folder.string());
  auto record = wendaro::testing::storedRecord(folderURL, "Local Package", "A package in a folder");
  demo->block->setObject(std::static_pointer_cast<RepositoryInfoDataSource>(std::make_shared<StaticRepositoryInfoDataSource>(
      std::vector<RepositoryInfo>{record, demo->records[1], demo->records[2]})));

  auto drop = make<FileFolderDropView>();
  std::vector<std::string> dropped;
  drop->setCb([&](const std::vector<foundation::URL>& urls) {
    for (const auto& url : urls) dropped.push_back(url.absoluteString());
    return true;
  });
  auto content = demo->window->contentView();
  content->addSubview(drop);
  NSLayoutConstraint::Views views{{"drop", drop}, {"screenshots", demo->screenshots->view()}};
  for (const char* format : {"H:|-20-[drop(540)]", "V:[screenshots]-20-[drop(80)]"}) {
    NSLayoutConstraint::activateConstraints(NSLayoutConstraint::constraintsWithVisualFormat(format, 0, nullptr, views));
  }
  auto strip = stripCollection();
  auto shownTitle = [&] {
    auto item = std::dynamic_pointer_cast<SmallRepoInfoItem>(strip->itemAtIndexPath(NSIndexPath{0, 0}));
    return item ? item->typedContent()->views().title->stringValue() : std::string();
  };
  ASSERT_TRUE(spinMainLoopUntil([&] { return shownTitle() == "Local Package" && drop->peer() && settled(); }))
      << shownTitle() << "\n" << wendaro::testing::misplacedPeers(*content, 20);

  // The drop target's own signal, counted without taking part in it.
  struct Entered {
    GtkWidget* target;
    int count = 0;
  } entered{drop->peer()->widget()};
  const guint signal = g_signal_lookup("drag-enter", GTK_TYPE_DROP_TARGET_ASYNC);
  const gulong hook = g_signal_add_emission_hook(
      signal, 0,
      +[](GSignalInvocationHint*, guint, const GValue* values, gpointer data) -> gboolean {
        auto* entered = static_cast<Entered*>(data);
        auto* controller = GTK_EVENT_CONTROLLER(g_value_get_object(&values[0]));
        if (gtk_event_controller_get_widget(controller) == entered->target) ++entered->count;
        return TRUE;
      },
      &entered, nullptr);

  ASSERT_TRUE(startDrag(input, *strip, *strip->itemAtIndexPath(NSIndexPath{0, 0})));
  auto dragged = NSPasteboard::pasteboardWithName(NSPasteboardNameDrag);
  ASSERT_EQ(FileFolderDropView::readFolderURLs(*dragged).size(), 1u);
  EXPECT_EQ(FileFolderDropView::readFolderURLs(*dragged)[0].path(), folderURL.path());
  GtkWidget* target = drop->peer()->widget();
  for (int step = 0; step < 8 && entered.count == 0; ++step) {
    ASSERT_TRUE(input.moveTo(target, 100 + step * 20, 40));
    spinMainLoopUntil([&] { return entered.count > 0; }, std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(spinMainLoopUntil([&] { return entered.count > 0; })) << "the drag never came over the drop view";
  input.moveTo(target, 300, 40);
  spinMainLoopFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(drop->draggedURLs().empty());
  EXPECT_EQ(drop->layer()->borderWidth, 0);
  input.release(1);
  auto delegate = std::dynamic_pointer_cast<RepoInfoCollectionViewDelegate>(strip->delegate());
  ASSERT_TRUE(spinMainLoopUntil([&] { return !delegate->isDragging(); }));
  g_signal_remove_emission_hook(signal, hook);
  EXPECT_TRUE(dropped.empty());
  EXPECT_TRUE(drop->draggedURLs().empty());
  EXPECT_TRUE(demo->navigator->calls.empty());
}

// What the process writes to standard error while the body runs (GTK's
// warnings go there).
template <class Body>
std::string standardErrorOf(Body body) {
  const auto file = wendaro::testing::testHome() / "stderr-capture.txt";
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  const int capture = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(capture, STDERR_FILENO);
  close(capture);
  body();
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  return wendaro::testing::readFile(file);
}

// The See-all button is drawn whole and takes a click anywhere on it: no
// container it lies in cuts it (GTK clips drawing and clicks to each
// container's bounds).
TEST_F(RepoCollectionsUi, SeeAllLiesWithinItsContainersAndTakesClicksAllOver) {
  auto button = demo->block->seeAllVC()->view();
  ASSERT_FALSE(button->isHidden());
  GtkWidget* widget = button->peer()->widget();
  const int width = gtk_widget_get_width(widget), height = gtk_widget_get_height(widget);
  ASSERT_GT(width, 0);
  for (GtkWidget* up = gtk_widget_get_parent(widget); up; up = gtk_widget_get_parent(up)) {
    graphene_rect_t bounds{};
    ASSERT_TRUE(gtk_widget_compute_bounds(widget, up, &bounds));
    EXPECT_TRUE(bounds.origin.x >= 0 && bounds.origin.y >= 0 &&
                bounds.origin.x + bounds.size.width <= gtk_widget_get_width(up) &&
                bounds.origin.y + bounds.size.height <= gtk_widget_get_height(up))
        << "the button at " << bounds.origin.x << "," << bounds.origin.y << " " << bounds.size.width << "x"
        << bounds.size.height << " in a " << G_OBJECT_TYPE_NAME(up) << " of " << gtk_widget_get_width(up) << "x"
        << gtk_widget_get_height(up) << "\n"
        << wendaro::testing::frameTree(*demo->block->view());
  }

  // Its corners and its centre: each click shows the whole list.
  const std::vector<std::pair<double, double>> points{
      {1.5, 1.5}, {width - 1.5, 1.5}, {1.5, height - 1.5}, {width - 1.5, height - 1.5}, {width / 2.0, height / 2.0}};
  const std::string errors = standardErrorOf([&] {
    for (const auto& [x, y] : points) {
      const std::size_t before = demo->navigator->calls.size();
      ASSERT_TRUE(input.moveTo(widget, x, y));
      input.click();
      EXPECT_TRUE(spinMainLoopUntil([&] { return demo->navigator->calls.size() > before; }))
          << "a click at " << x << "," << y << " of the " << width << "x" << height << " button";
    }
  });
  EXPECT_EQ(errors.find("Gtk-"), std::string::npos) << errors;
  for (const auto& call : demo->navigator->calls) EXPECT_EQ(call.rfind("showList Popular ", 0), 0u) << call;

  // Hovered: its highlight lies round its picture, inside the strip's header.
  ASSERT_TRUE(input.moveTo(widget, width / 2.0, height / 2.0));
  // Its hover background is drawn whole once the theme's fade-in is over:
  // opaque at its edge.
  EXPECT_TRUE(spinMainLoopUntil([&] { return wendaro::testing::renderedPixels(widget).at(2, height / 2).alpha == 255; }));
  wendaro::testing::saveScreenshot(gtkWindow(), artifact("see-all-hover.png"));
}

// A click hides the ring (the pointer is in use); the next arrow key shows
// it again on the cell it moves to, though the strip takes the arrow before
// GTK sees it.
TEST_F(RepoCollectionsUi, AnArrowAfterAClickShowsTheRingAgain) {
  auto strip = stripCollection();
  GtkWindow* window = GTK_WINDOW(gtkWindow());
  auto ringed = [](NSView& view) { return gtk_widget_has_css_class(view.peer()->widget(), "wendaro-key-focus") != 0; };
  auto first = strip->itemAtIndexPath({0, 0})->view();
  ASSERT_TRUE(input.focus(gtkWindow()));
  ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_window_is_active(window); }));
  ASSERT_TRUE(input.moveToCentre(first->peer()->widget()));
  input.click();
  ASSERT_TRUE(spinMainLoopUntil([&] { return strip->keyFocusElementView() == first && !gtk_window_get_focus_visible(window); }));
  ASSERT_TRUE(input.key("Right"));
  // The strip has two rows: Right goes to the next column's top cell.
  auto second = strip->itemAtIndexPath({0, 2})->view();
  EXPECT_TRUE(spinMainLoopUntil([&] { return strip->keyFocusElementView() == second && gtk_window_get_focus_visible(window) && ringed(*second); }))
      << "focus visible " << gtk_window_get_focus_visible(window) << ", ring on the second cell " << ringed(*second);
}

// The keyboard in a strip: its current cell holds GTK's focus, carries the
// focus ring and reads as selected to assistive technologies; the arrows
// move all three with the cell (Right along the top row of the two), which
// comes into sight as the strip scrolls. Light and dark screenshots of the
// ring go to the artifacts.
TEST_F(RepoCollectionsUi, TheArrowsMoveTheFocusAndTheRingWithTheCurrentCell) {
  auto strip = stripCollection();
  auto ringed = [](NSView& view) { return gtk_widget_has_css_class(view.peer()->widget(), "wendaro-key-focus") != 0; };
  auto readsSelected = [](NSView& view) {
    char* mismatch = gtk_test_accessible_check_state(GTK_ACCESSIBLE(view.peer()->widget()), GTK_ACCESSIBLE_STATE_SELECTED, TRUE);
    g_free(mismatch);
    return mismatch == nullptr;
  };
  auto current = [&](NSIndexPath path) -> std::shared_ptr<NSView> {
    auto item = strip->itemAtIndexPath(path);
    auto view = item ? item->view() : nullptr;
    if (!view || strip->keyFocusElementView() != view) return nullptr;
    return gtk_root_get_focus(GTK_ROOT(gtkWindow())) == view->peer()->widget() && ringed(*view) ? view : nullptr;
  };
  auto visible = [&] { return std::dynamic_pointer_cast<NSClipView>(strip->superview())->documentVisibleRect(); };
  gtk_window_set_focus_visible(GTK_WINDOW(gtkWindow()), TRUE);
  ASSERT_TRUE(demo->window->makeFirstResponder(strip));
  std::shared_ptr<NSView> previous;
  const NSInteger steps = std::min<NSInteger>(12, (strip->numberOfItemsInSection(0) - 1) / 2);
  for (NSInteger at = 0; at <= steps; ++at) {
    SCOPED_TRACE("column " + std::to_string(at));
    std::shared_ptr<NSView> view;
    ASSERT_TRUE(spinMainLoopUntil([&] { return (view = current({0, 2 * at})) != nullptr; }));
    EXPECT_TRUE(readsSelected(*view));
    NSRect frame = view->frame();
    EXPECT_TRUE(frame.minX() >= visible().minX() && frame.maxX() <= visible().maxX())
        << frame.description() << " in sight of " << visible().description();
    if (previous && previous != view) {
      EXPECT_FALSE(ringed(*previous));
      EXPECT_FALSE(readsSelected(*previous));
    }
    if (at == 1) {
      ASSERT_TRUE(spinMainLoopUntil([&] { return wendaro::testing::misplacedPeers(*demo->window->contentView(), 20).empty(); }));
      wendaro::testing::saveScreenshot(gtkWindow(), artifact("repo-collections-focus-light.png"));
    }
    previous = view;
    if (at < steps) {
      // The window has the keyboard for each key (ui tests share the display).
      ASSERT_TRUE(input.focus(gtkWindow()));
      ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_window_is_active(GTK_WINDOW(gtkWindow())); }));
      ASSERT_TRUE(input.key("Right"));
    }
  }
  EXPECT_GT(visible().minX(), 0) << "the strip scrolled along";
  // The keyboard leaves: no ring, no selected cell.
  ASSERT_TRUE(demo->window->makeFirstResponder(nullptr));
  EXPECT_FALSE(ringed(*previous));
  EXPECT_FALSE(readsSelected(*previous));

  // The ring in the dark.
  NSApplication::shared()->setAppearance(NSAppearance::named(NSAppearanceNameDarkAqua));
  demo.reset();
  demo = std::make_unique<CollectionDemoWindow>(1000);
  demo->window->makeKeyAndOrderFront(nullptr);
  ASSERT_TRUE(spinMainLoopUntil([&] { return settled(); }));
  ASSERT_TRUE(input.focus(gtkWindow()));
  strip = stripCollection();
  gtk_window_set_focus_visible(GTK_WINDOW(gtkWindow()), TRUE);
  ASSERT_TRUE(demo->window->makeFirstResponder(strip));
  ASSERT_TRUE(input.key("Right"));
  EXPECT_TRUE(spinMainLoopUntil([&] { return current({0, 2}) != nullptr; }));
  ASSERT_TRUE(spinMainLoopUntil([&] { return wendaro::testing::misplacedPeers(*demo->window->contentView(), 20).empty(); }));
  wendaro::testing::saveScreenshot(gtkWindow(), artifact("repo-collections-focus-dark.png"));
  NSApplication::shared()->setAppearance(nullptr);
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
  ASSERT_TRUE(spinMainLoopUntil([&] { return settled() && iconsArrived(); }));
  spinMainLoopFor(std::chrono::milliseconds(100));
  wendaro::testing::saveScreenshot(gtkWindow(), artifact("repo-collections-dark.png"));
  NSApplication::shared()->setAppearance(nullptr);
}

}  // namespace
