// The repository collections without a display: item sizes from the visible
// width, strip heights, the data source and delegates (deferred clicks,
// drags, shrunk lists), the item frame's colours, the cells' texts and icon
// subscription, the snapshot picture rules, the list block's See-all button
// and resizing collection views to their content.

#include <gtest/gtest.h>

#include "Basalt/UI/AppKit/Views/OvScrollTableViews.h"
#include "Platform/AppKit/CALayer.h"
#include "Platform/AppKit/NSAppearance.h"
#include "Platform/AppKit/NSImage.h"
#include "app/Pages/RepoBannerVC.h"
#include "app/Pages/RepoCollectionScrollView.h"
#include "app/Pages/RepoInfoCollectionVC.h"
#include "app/Pages/RepoInfoContentVC.h"
#include "app/Pages/RepositoryCollectionPageVC.h"
#include "app/Pages/SmallIconRepoInfoVC.h"
#include "app/Pages/SnapshotInfoContentVC.h"
#include "tests/app/Pages/RepoCollectionTestSupport.h"
#include "tests/support/RecordingNavigator.h"
#include "Platform/Foundation/RunLoop.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace appkit;
using namespace wendaro;
using wendaro::testing::RecordingNavigator;
using wendaro::testing::repoURL;
using wendaro::testing::storedRecord;
using wendaro::testing::storedRecords;

// Asking for the view loads it, so a call here also builds the controller's constraints and
// subviews. A controller may have the scroll view as its own view or hold it somewhere below; both
// shapes come back from this one helper.
std::shared_ptr<NSScrollView> scrollViewOf(NSViewController& controller) {
  auto view = controller.view();
  if (auto scrollView = std::dynamic_pointer_cast<NSScrollView>(view)) return scrollView;
  return view->subviewOfClass<NSScrollView>();
}

// Asks the flow layout delegate for the size directly, so no layout pass is needed and the answer
// depends on the frame just set. The document view is cast unchecked: it has to be the collection
// view. If the delegate gives no size, -1 by -1 comes back, which matches no expected size in the
// table and so fails visibly.
NSSize itemSizeAtWidth(NSViewController& controller, CGFloat width) {
  auto scrollView = scrollViewOf(controller);
  scrollView->setFrameSize(NSMakeSize(width, 300));
  auto collection = std::static_pointer_cast<NSCollectionView>(scrollView->documentView());
  auto sizing = std::dynamic_pointer_cast<NSCollectionViewDelegateFlowLayout>(collection->delegate());
  auto size = sizing->collectionView_layout_sizeForItemAtIndexPath(*collection, *collection->collectionViewLayout(), NSIndexPath{});
  return size.value_or(NSSize{-1, -1});
}

TEST(RepoCollectionSizing, WholeColumnsFillTheVisibleWidth) {
  struct Case {
    bool page;
    CGFloat width;
    NSSize expected;
  };
  // The expected widths fit gaps of 10 points between columns, rounded down. For the strip, 700 -
  // 20 leaves 680 for three columns, 226.67 each, so 226. For the page, 904 - 90 is 814, less 20
  // is 794, a third of which is 264.67, so 264. At 300 the page has exactly 210 left, one column;
  // at 299 it has 209 and falls back to 220.
  const Case cases[] = {
      // A strip has no section insets: three columns of 226 in 700.
      {false, 700, {226, 80}},
      {false, 210, {210, 80}},
      {false, 200, {220, 80}},  // not one column: the layout's item size
      // A page loses 50 + 40 to its insets.
      {true, 904, {264, 80}},
      {true, 300, {210, 80}},
      {true, 299, {220, 80}},
  };
  // One strip and one page serve all their cases, so each answer must come from the current width
  // and not from one remembered from the case before.
  auto strip = make<RepoInfoCollectionVC>();
  auto page = make<RepositoryCollectionPageVC>();
  for (const auto& c : cases) {
    // The cast gives the conditional a common type: without it the branches are two different
    // controller classes, while with it the strip converts to the base reference.
    NSViewController& controller = c.page ? static_cast<NSViewController&>(*page) : *strip;
    EXPECT_EQ(itemSizeAtWidth(controller, c.width), c.expected) << (c.page ? "page " : "strip ") << c.width;
  }
}

// Counts what asks the collection view for its item sizes again.
class CountingFlowLayout : public NSCollectionViewFlowLayout {
 public:
  // The base class still does its work after the count, so the collection view behaves as it would
  // with an ordinary flow layout.
  void invalidateLayout() override {
    ++invalidations;
    NSCollectionViewFlowLayout::invalidateLayout();
  }
  // Setting up a scroll view may invalidate too, so a test sets this back to zero just before the
  // change it measures.
  int invalidations = 0;
};

TEST(RepoCollectionSizing, OnlyAWidthChangeInvalidatesTheLayout) {
  // The same changes on a plain scroll view show what the kit itself does.
  auto invalidationsFor = [](bool widthInvalidating, NSSize size) {
    // Each run gets its own layout and scroll view, so both runs start from the same frame and
    // their counts can be subtracted.
    auto layout = make<CountingFlowLayout>();
    layout->setScrollDirection(NSCollectionViewScrollDirection::horizontal);
    auto scrollView = makeRepoCollectionScrollView(layout, widthInvalidating, nullptr, {});
    // Makes sure the flag really chose the class; otherwise the two runs would compare the same
    // kind of view and the difference would mean nothing.
    EXPECT_EQ(scrollView->isKindOfClass(WidthInvalidatingScrollView::staticClass()), widthInvalidating);
    layout->invalidations = 0;
    scrollView->setFrameSize(size);
    return layout->invalidations;
  };
  // The plain view's count is what the kit does by itself for this resize. Taking it away leaves
  // what the width check adds: exactly one invalidation.
  EXPECT_EQ(invalidationsFor(true, {700, 200}) - invalidationsFor(false, {700, 200}), 1) << "wider";
  // This case relies on a new scroll view being 300 wide, so that only the height differs.
  EXPECT_EQ(invalidationsFor(true, {300, 400}) - invalidationsFor(false, {300, 400}), 0) << "taller only";
}

// The height is rows times item height plus 10 between rows: two rows of 80 give 170, one gives
// 80, three give 260, and three rows of 100 give 320. The number of records plays no part in it.
TEST(RepoInfoCollectionVC, StripHeightFollowsRowsAndItemSize) {
  auto strip = make<RepoInfoCollectionVC>();
  EXPECT_EQ(strip->lineCount(), 2);
  EXPECT_EQ(strip->collectionHeight(), 170);
  strip->setLineCount(1);
  EXPECT_EQ(strip->collectionHeight(), 80);
  // The height can be computed before any view exists; the constraint that carries it cannot be
  // there yet.
  EXPECT_FALSE(strip->heightConstraint()) << "made with the view";

  // Asking for the collection view loads the view, which makes the constraint. It must start from
  // the line count set earlier, 80, and not from the default 170.
  auto collection = strip->collectionView();
  ASSERT_TRUE(strip->heightConstraint());
  EXPECT_EQ(strip->heightConstraint()->constant(), 80);
  // The first superview is the clip view and the second the scroll view. The constraint has to sit
  // on the scroll view, as the collection view itself sizes with its content.
  EXPECT_EQ(strip->heightConstraint()->firstItem(), collection->superview()->superview()) << "its scroll view";
  // From here on the setters must update the constant of the existing constraint, since the view
  // is already loaded.
  strip->setLineCount(3);
  EXPECT_EQ(strip->heightConstraint()->constant(), 260);
  strip->setItemSize(NSMakeSize(220, 100));
  // The new item size has to reach the layout as well as the height, or the rows would no longer
  // fill the strip.
  EXPECT_EQ(strip->layout()->itemSize(), NSMakeSize(220, 100));
  EXPECT_EQ(strip->heightConstraint()->constant(), 320);

  // An empty strip has no items and keeps its height.
  strip->reload();
  EXPECT_EQ(collection->numberOfItemsInSection(0), 0);
  EXPECT_EQ(strip->heightConstraint()->constant(), 320);

  // Scrollers: hidden by default, autohiding when asked, at once.
  auto scrollView = scrollViewOf(*strip);
  EXPECT_FALSE(scrollView->hasHorizontalScroller());
  EXPECT_FALSE(scrollView->autohidesScrollers());
  // Takes effect on a loaded view without a reload. Only the horizontal scroller comes on, and the
  // insets stay zero while it is visible.
  strip->setHideScroller(false);
  EXPECT_TRUE(scrollView->hasHorizontalScroller());
  EXPECT_FALSE(scrollView->hasVerticalScroller());
  EXPECT_TRUE(scrollView->autohidesScrollers());
  EXPECT_EQ(scrollView->scrollerInsets(), (NSEdgeInsets{0, 0, 0, 0}));
  // Appearing hides the scroller again even though hiding was switched off above, so that setting
  // does not outlast this call.
  strip->didAppear();
  EXPECT_FALSE(scrollView->hasHorizontalScroller()) << "hidden again when it appears";
  EXPECT_FALSE(scrollView->autohidesScrollers());
  // The scroller object is hidden too, besides the scroll view's flag being off.
  EXPECT_TRUE(scrollView->horizontalScroller()->isHidden());
  EXPECT_EQ(scrollView->scrollerInsets(), (NSEdgeInsets{0, 0, -12, 0})) << "the scroller's room goes to the cells";
}

// A strip under a recording navigator, showing stored records.
struct StripFixture {
  // The order matters. The strip joins the navigator first so that clicks can find it through the
  // parent, the records are set before the reload that reads them, and the frame is given before
  // the reload so items are sized for a real width. Navigator and strip already exist here,
  // because member initialisers run before the constructor's body.
  explicit StripFixture(int count) {
    navigator->addChildViewController(strip);
    strip->setArrangedObjects(storedRecords(count));
    scrollViewOf(*strip)->setFrameSize(NSMakeSize(700, 200));
    strip->reload();
    collection = strip->collectionView();
    delegate = strip->cvDelegate();
  }
  std::shared_ptr<RecordingNavigator> navigator = make<RecordingNavigator>();
  std::shared_ptr<RepoInfoCollectionVC> strip = make<RepoInfoCollectionVC>();
  std::shared_ptr<NSCollectionView> collection;
  // Held by its own reference, so a test can let go of the strip and still question the delegate.
  std::shared_ptr<WidthSizingRepoInfoCollectionViewDelegate> delegate;
};

// Follows one click through its two halves: the delegate call, which may only schedule, and the
// later main loop turn, which navigates.
TEST(RepoCollectionDelegate, AClickNavigatesOnALaterTurnAndDeselects) {
  StripFixture f(3);
  NSIndexPathSet second{NSIndexPath{0, 1}};
  // Selecting from code and telling the delegate are separate steps here; the test makes the call
  // that a user's click would bring.
  f.collection->selectItemsAtIndexPaths(second, NSCollectionViewScrollPosition::none);
  f.delegate->collectionView_didSelectItemsAtIndexPaths(*f.collection, second);
  EXPECT_TRUE(f.navigator->calls.empty()) << "not while the press is handled";
  ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return !f.navigator->calls.empty(); }));
  // Comparing the whole list also proves that the click navigated once and not twice.
  EXPECT_EQ(f.navigator->calls, std::vector<std::string>{"showRepository " + repoURL(1).absoluteString()});
  // Checked without another turn of the loop, so the selection has to be cleared by the time the
  // navigation has been seen.
  EXPECT_TRUE(f.collection->selectionIndexPaths().empty());
}

// A drag begins with a press that selects, so the delegate hears of a selection first and only
// afterwards of a drag. The calls below keep that order; the navigation scheduled by the selection
// must find the drag under way and give up.
TEST(RepoCollectionDelegate, ADragNeverNavigatesAndDeselectsAtItsEnd) {
  StripFixture f(3);
  NSIndexPathSet first{NSIndexPath{0, 0}};
  f.collection->selectItemsAtIndexPaths(first, NSCollectionViewScrollPosition::none);
  f.delegate->collectionView_didSelectItemsAtIndexPaths(*f.collection, first);
  // The dragged item carries the repository's address twice, as a URL and as plain text, so that
  // targets accepting either type can take it.
  auto pasteboardItem = f.delegate->collectionView_pasteboardWriterForItemAtIndexPath(*f.collection, NSIndexPath{0, 0});
  ASSERT_TRUE(pasteboardItem);
  EXPECT_EQ(pasteboardItem->stringForType(NSPasteboardTypeURL), repoURL(0).absoluteString());
  EXPECT_EQ(pasteboardItem->stringForType(NSPasteboardTypeString), repoURL(0).absoluteString());
  // False asks about targets outside the application, which may copy; true asks about targets
  // inside it, which get nothing.
  EXPECT_EQ(f.collection->draggingSourceOperationMaskForLocal(false), NSDragOperationCopy);
  EXPECT_EQ(f.collection->draggingSourceOperationMaskForLocal(true), NSDragOperationNone);
  f.delegate->collectionView_draggingSessionWillBeginAtPoint_forItemsAtIndexPaths(*f.collection, NSPoint{}, first);

  // The deferred block runs during the drag: it does nothing, not even later.
  bool turned = false;
  // Queued behind the click's own block, so once this one has run, the click's block has had its
  // turn as well. Without it the checks below could pass merely because nothing had run yet.
  foundation::RunLoop::main().perform([&] { turned = true; });
  ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return turned; }));
  // The selection must last as long as the drag does; clearing it is left to the end of the
  // session.
  EXPECT_EQ(f.collection->selectionIndexPaths(), first);
  f.delegate->collectionView_draggingSessionEndedAtPoint_dragOperation(*f.collection, NSPoint{}, NSDragOperationCopy);
  EXPECT_FALSE(f.delegate->isDragging());
  EXPECT_TRUE(f.collection->selectionIndexPaths().empty());
  // That something does not happen can only be seen by giving it time: a navigation merely
  // postponed until the drag ended would show up in these 20 milliseconds.
  wendaro::testing::spinMainLoopFor(std::chrono::milliseconds(20));
  EXPECT_TRUE(f.navigator->calls.empty());
}

// The collection view can still hold index paths from before its list got shorter. The data source
// and the delegate must therefore check each index against the current records and not against the
// count the view last saw.
TEST(RepoCollectionDelegate, AListThatShrankGivesNeitherRecordNorDrag) {
  StripFixture f(3);
  auto source = f.strip->cvDataSource();
  EXPECT_EQ(source->numberOfSectionsInCollectionView(*f.collection), 1);
  EXPECT_EQ(source->collectionView_numberOfItemsInSection(*f.collection, 0), 3);
  // Index 2 is the last of three records, so it is valid now and the first to go when the list
  // shrinks to two.
  auto shown = source->collectionView_itemForRepresentedObjectAtIndexPath(*f.collection, NSIndexPath{0, 2});
  EXPECT_EQ(shown->representedObject().object<RepositoryInfo>()->url, repoURL(2));

  // There is deliberately no reload: the view goes on believing in three items while the list has
  // two.
  f.strip->setArrangedObjects(storedRecords(2));
  // An item still comes back, since the collection view needs one to place; it just represents
  // nothing.
  auto beyond = source->collectionView_itemForRepresentedObjectAtIndexPath(*f.collection, NSIndexPath{0, 2});
  EXPECT_TRUE(beyond->representedObject().isNil());
  // No pasteboard writer means that the item cannot be dragged.
  EXPECT_FALSE(f.delegate->collectionView_pasteboardWriterForItemAtIndexPath(*f.collection, NSIndexPath{0, 2}));
  NSIndexPathSet gone{NSIndexPath{0, 2}};
  // The click is accepted without a record behind it, and the wait that follows shows that no
  // later turn navigates for it either.
  f.delegate->collectionView_didSelectItemsAtIndexPaths(*f.collection, gone);
  wendaro::testing::spinMainLoopFor(std::chrono::milliseconds(20));
  EXPECT_TRUE(f.navigator->calls.empty());

  // An owner that went away has no records either.
  auto delegate = f.delegate;
  f.navigator->removeChildViewControllerAtIndex(0);
  f.strip.reset();
  EXPECT_FALSE(delegate->getInfo(0));
  EXPECT_FALSE(delegate->navigator());
}

// Compares components because equal colours may be different objects. A missing colour equals only
// another missing one. Exact comparison of the numbers is meant: both sides should come from the
// same definition, with no arithmetic between.
bool sameColour(const std::shared_ptr<NSColor>& a, const std::shared_ptr<NSColor>& b) {
  if (!a || !b) return a == b;
  auto x = a->components();
  auto y = b->components();
  return x.red == y.red && x.green == y.green && x.blue == y.blue && x.alpha == y.alpha;
}

// Walks the frame through its states. Highlight outranks selection while it lasts, and selection
// outranks the normal background; border and corners stay the same throughout.
TEST(RepoItemFrame, SelectionAndHighlightRecolourTheLayerOnly) {
  auto frame = make<RepoInfoCollectionViewItemBase::Frame>();
  auto layer = frame->frameLayer();
  ASSERT_TRUE(layer);
  EXPECT_EQ(layer->cornerRadius, 8);
  EXPECT_TRUE(layer->masksToBounds);
  EXPECT_EQ(layer->borderWidth, 0.5);
  EXPECT_TRUE(sameColour(layer->borderColor, NSColor::grayColor()));
  EXPECT_TRUE(sameColour(layer->backgroundColor, NSColor::withWhite(0.98, 1)));

  frame->setSelected(true);
  EXPECT_TRUE(sameColour(layer->backgroundColor, NSColor::selectedControlColor()));
  EXPECT_EQ(layer->borderWidth, 0.5) << "selection changes only the background";
  EXPECT_TRUE(sameColour(layer->borderColor, NSColor::grayColor()));
  frame->setHighlightState(NSCollectionViewItemHighlightState::forSelection);
  EXPECT_TRUE(sameColour(layer->backgroundColor, NSColor::controlHighlightColor()));
  // Ending the highlight must uncover the selected colour, not the normal one, so the frame has to
  // remember both states separately.
  frame->setHighlightState(NSCollectionViewItemHighlightState::none);
  EXPECT_TRUE(sameColour(layer->backgroundColor, NSColor::selectedControlColor()));

  // An appearance switch leaves the colours until the next change.
  frame->setSelected(false);
  // The components are copied out as numbers, so they keep the light value when the layer is
  // recoloured later.
  auto light = layer->backgroundColor.get()->components();
  frame->setAppearance(NSAppearance::named(NSAppearanceNameDarkAqua));
  EXPECT_EQ(layer->backgroundColor.get()->components().red, light.red);
  // The frame is already unselected, yet this call has to recolour it. A setter that returned
  // early for an unchanged value would leave the light colour in place.
  frame->setSelected(false);
  // The text background resolves differently for each appearance, so it is read under the frame's
  // own and not under the one current for the test.
  auto dark = frame->withEffectiveAppearance([] { return NSColor::textBackgroundColor()->components(); });
  EXPECT_EQ(layer->backgroundColor.get()->components().red, dark.red) << "the dark text background";
  // Guards the checks above: if both appearances gave the same red, they would pass without
  // proving anything.
  EXPECT_NE(dark.red, light.red);
}

// With 8 points on each side, an item of 220 by 80 leaves 220 - 16 = 204 by 80 - 16 = 64 for its
// cell.
TEST(RepoInfoCollectionViewItem, HostsItsCellEightPointsInside) {
  auto item = make<SmallRepoInfoItem>();
  auto record = storedRecord(4);
  // The item expects a shared pointer to a record inside the value; object<RepositoryInfo>() reads
  // it back by that same type.
  item->setRepresentedObject(foundation::AnyValue(std::make_shared<RepositoryInfo>(record)));
  ASSERT_TRUE(item->typedContent()->object());
  EXPECT_EQ(item->representedObject().object<RepositoryInfo>()->url, record.url);
  EXPECT_EQ(item->typedContent()->views().title->stringValue(), "Package 4");

  auto view = item->view();
  EXPECT_EQ(view, item->frame());
  // There is no collection view here to place the item, so the frame set next must itself become
  // constraints or the layout pass would not honour it.
  view->setTranslatesAutoresizingMaskIntoConstraints(true);
  view->setFrame(NSMakeRect(0, 0, 220, 80));
  view->layoutSubtreeIfNeeded();
  EXPECT_EQ(item->content()->view()->frame(), NSMakeRect(8, 8, 204, 64));

  // The item keeps its frame informed of both states, as the frame does the colouring.
  item->setSelected(true);
  EXPECT_TRUE(item->frame()->isSelected());
  item->setHighlightState(NSCollectionViewItemHighlightState::forSelection);
  EXPECT_EQ(item->frame()->highlightState(), NSCollectionViewItemHighlightState::forSelection);

  item->setRepresentedObject(foundation::AnyValue());
  EXPECT_FALSE(item->typedContent()->object());
  EXPECT_EQ(item->typedContent()->views().title->stringValue(), "") << "clearing the item clears its cell";
}

// A cell is read by the title it shows: a record known first by its URL
// alone is renamed when the index names it, and a reused cell takes its
// new record's name.
TEST(RepoInfoCollectionViewItem, ItsNameFollowsTheRecordItShows) {
  const auto url = foundation::URL::withString("https://github.com/someone/swift-named-later.git").value();
  const auto& service = RepositoryInfoService::shared();
  // The README part alone puts the record into the shared service without a package, so no proper
  // name is known yet.
  auto bare = service->updateReadmeInfo(url, RepositoryInfo::ReadmeInfo{});
  auto strip = make<RepoInfoCollectionVC>();
  strip->setArrangedObjects({bare});
  // Frame, reload and layout pass are all needed before the collection view has a live item to
  // return for the path.
  strip->view()->setFrame(NSMakeRect(0, 0, 700, 170));
  strip->reload();
  strip->view()->layoutSubtreeIfNeeded();
  auto item = std::dynamic_pointer_cast<SmallRepoInfoItem>(strip->collectionView()->itemAtIndexPath(NSIndexPath{0, 0}));
  ASSERT_TRUE(item);
  // Without a package name the title comes from the URL: the last path part without .git and with
  // a capital first letter, so swift-named-later.git reads Swift-named-later.
  EXPECT_EQ(item->view()->accessibilityLabel(), "Swift-named-later");

  // The strip is neither given the record again nor reloaded. The new name has to reach the cell
  // through the service, and the accessibility label has to follow the title.
  service->updatePackageInfo(url, RepositoryInfo::PackageInfo{url, "swift-named-later", "Named by the index"});
  EXPECT_EQ(item->typedContent()->views().title->stringValue(), "swift-named-later");
  EXPECT_EQ(item->view()->accessibilityLabel(), "swift-named-later");

  strip->setArrangedObjects({storedRecord(990)});
  strip->reload();
  strip->view()->layoutSubtreeIfNeeded();
  // Whether this is the same item object as before does not matter; no trace of the earlier
  // record's name may be left on it.
  auto reused = strip->collectionView()->itemAtIndexPath(NSIndexPath{0, 0});
  ASSERT_TRUE(reused);
  EXPECT_EQ(reused->view()->accessibilityLabel(), "Package 990");
}

// The records are built apart from the shared service, so each has exactly the parts given here.
// The title prefers the package name over the one from the URL; the text prefers the GitHub
// summary over the package's.
TEST(SmallIconRepoInfoVC, ShowsEachRecordsOwnTexts) {
  const auto url = foundation::URL::withString("https://github.com/someone/swift-thing.git").value();
  auto bare = RepositoryInfo::withURL(url);
  auto packaged = RepositoryInfo::withURL(url, RepositoryInfo::PackageInfo{url, "Thing", "From the index"});
  // A copy of the packaged record, so it has both summaries and shows which one wins.
  auto withGitHub = packaged;
  RepositoryInfo::GitHubInfo github;
  github.summary = "From GitHub";
  withGitHub.setGitHubInfo(github);
  struct Case {
    const RepositoryInfo* record;
    std::string title;
    std::string info;
  } cases[] = {
      {&bare, "Swift-thing", ""},
      {&packaged, "Thing", "From the index"},
      {&withGitHub, "Thing", "From GitHub"},
  };
  // One cell takes all the records in turn, so a text left over from the one before would be
  // noticed. The bare record comes first and the cleared cell last, both with an empty text.
  auto cell = make<SmallIconRepoInfoVC>();
  for (const auto& c : cases) {
    cell->setObject(*c.record);
    EXPECT_EQ(cell->views().title->stringValue(), c.title);
    EXPECT_EQ(cell->views().info->stringValue(), c.info);
  }
  cell->setObject(std::nullopt);
  EXPECT_EQ(cell->views().title->stringValue(), "");
  EXPECT_EQ(cell->views().info->stringValue(), "");
  EXPECT_FALSE(cell->views().icon->image()) << "no picture, not the package picture";
}

TEST(SmallIconRepoInfoVC, ListensToTheCatalogUntilTheIconArrives) {
  auto record = storedRecord(900);
  auto cell = make<SmallIconRepoInfoVC>();
  cell->setObject(record);
  EXPECT_FALSE(cell->hadIcon());
  EXPECT_TRUE(cell->iconListener());
  // While no icon is known the cell shows the general package picture, which is different from a
  // cleared cell, where there is no image at all.
  EXPECT_EQ(cell->views().icon->image(), packageIconImage());

  // A change that brings no icon keeps listening; the one that does ends it.
  const auto& catalog = CatalogService::shared();
  // Setting the sections to what they already are announces a change that brings no icon for this
  // record.
  catalog->setSections(catalog->sections());
  EXPECT_TRUE(cell->iconListener());
  catalog->mergeFallbackIcons(
      {{record.url.repositoryKey(), foundation::URL::withString("http://127.0.0.1:9/icons/900.png").value()}});
  // True as soon as the catalog names an icon for the repository's key; nothing has to be
  // downloaded first.
  EXPECT_TRUE(cell->hadIcon());
  EXPECT_FALSE(cell->iconListener());

  // Clearing ends a subscription as well.
  cell->setObject(storedRecord(901));
  // Uses a record of its own: the shared catalog now names an icon for 900, so that one would have
  // nothing left to wait for.
  EXPECT_TRUE(cell->iconListener());
  cell->setObject(std::nullopt);
  EXPECT_FALSE(cell->iconListener());
}

TEST(RepoBannerVC, StarsLineOnlyWithStars) {
  auto banner = make<RepoBannerVC>();
  banner->view();
  const auto& stars = banner->views().stars;
  banner->setObject(storedRecord(910, 1234));
  EXPECT_FALSE(stars->isHidden());
  // The shown text follows the user's locale, so it is compared with the same function's result;
  // the fixed spellings are checked below with formatters of known locales.
  EXPECT_EQ(stars->stringValue(), RepoBannerVC::starsText(1234));
  auto grouping = [](const std::string& locale) {
    foundation::NSNumberFormatter formatter(locale);
    formatter.setNumberStyle(foundation::NSNumberFormatterStyle::decimal);
    return RepoBannerVC::starsText(1234, formatter);
  };
  EXPECT_EQ(grouping("en_US.UTF-8"), "★ 1,234 GitHub stars");
  EXPECT_EQ(grouping("C"), "★ 1234 GitHub stars");
  // Zero stars and no GitHub part at all are treated alike: the line is hidden and emptied, so the
  // 1,234 from before cannot linger.
  for (auto record : {storedRecord(911, 0), storedRecord(912)}) {
    banner->setObject(record);
    EXPECT_TRUE(stars->isHidden());
    EXPECT_EQ(stars->stringValue(), "");
  }
  banner->setObject(std::nullopt);
  EXPECT_TRUE(banner->views().swiftVersions->isHidden());
  EXPECT_TRUE(banner->views().platforms->isHidden());
  EXPECT_FALSE(banner->views().icon->image());
}

// The height of three lines is measured from a label and not written as a number, since it depends
// on the font.
TEST(RepoViews, SummariesAndTheBannersColumnsShowAtMostThreeLines) {
  std::string summary;
  for (int i = 0; i < 120; ++i) summary += i ? " summary" : "Summary";
  const auto url = foundation::URL::withString("https://github.com/someone/swift-thing.git").value();
  auto record = RepositoryInfo::withURL(url, RepositoryInfo::PackageInfo{url, "Thing", summary});
  // Three lines of such a label.
  auto probe = makeRepoInfoLabel("probe", 250, 0);
  probe->setStringValue("x\nx\nx");
  // At a width of 1000 none of the one-letter lines wraps, so the height is that of exactly three
  // lines.
  const CGFloat threeLines = probe->intrinsicContentSizeForWidth(1000).height;

  // The compact cell, as an item of a strip shows it.
  auto cell = make<SmallIconRepoInfoVC>();
  cell->view()->setFrame(NSMakeRect(0, 0, 320, 200));
  cell->setObject(record);
  cell->view()->layoutSubtreeIfNeeded();
  EXPECT_EQ(cell->views().info->frame().size.height, threeLines);

  // The banner grows no taller for a longer summary, nor for long columns.
  auto banner = make<RepoBannerVC>();
  auto bannerView = banner->view();
  banner->setObject(record);
  // The banner gets the height it asks for itself; a summary counted in full would show up here as
  // a taller view.
  bannerView->setFrameSize(NSMakeSize(800, bannerView->fittingSize().height));
  bannerView->layoutSubtreeIfNeeded();
  EXPECT_EQ(banner->views().info->frame().size.height, threeLines);
  for (const auto& column : {banner->views().swiftVersions, banner->views().platforms}) {
    // Five lines in a column that may show three: the extra two must be cut off and not push the
    // banner taller.
    column->setStringValue("5.9\n5.8\n5.7\n5.6\n5.5");
    bannerView->layoutSubtreeIfNeeded();
    EXPECT_EQ(column->frame().size.height, threeLines) << column->identifier().value_or("");
  }
}

// A snapshot picture whose requests the test answers.
class HeldSnapshotVC : public SnapshotImageVC {
 public:
  std::shared_ptr<CatalogService> catalogService() const override { return catalog; }
  // Nothing is answered here. Keeping the callbacks lets a test answer them late, out of order or
  // more than once, as a slow page load might.
  void requestSnapshot(const foundation::URL& url, SnapshotStore::Callback callback) override {
    requests.emplace_back(url, std::move(callback));
  }
  // Each test sets its own catalog before showing a record, so pictures named in one test do not
  // reach another through the shared catalog.
  std::shared_ptr<CatalogService> catalog;
  std::vector<std::pair<foundation::URL, SnapshotStore::Callback>> requests;
};

// A picture the catalog names spares the page snapshot altogether. Where one was requested, its
// answer counts only if it belongs to the record still shown.
TEST(SnapshotImageVC, CatalogPicturesWinAndLateSnapshotsAreDropped) {
  auto controller = make<HeldSnapshotVC>();
  controller->catalog = CatalogService::make(CatalogService::Configuration::fromSettings());
  auto a = storedRecord(920);
  auto b = storedRecord(921);
  auto c = storedRecord(922);
  // The document names a picture for c alone, so a and b have to ask for page snapshots.
  auto document = CatalogService::parseCatalogData(foundation::Data::fromText(
      R"({"sidebar": [], "snapshot-images": {")" + c.url.repositoryKey() + R"(": "http://127.0.0.1:9/c.png"}})"));
  ASSERT_TRUE(document);
  controller->catalog->processCatalogInfo(*document);
  ASSERT_EQ(controller->catalog->snapshotImages().size(), 1u);

  controller->setObject(c);
  EXPECT_TRUE(controller->requests.empty()) << "the catalog's picture: no page snapshot";

  controller->setObject(a);
  controller->setObject(b);
  ASSERT_EQ(controller->requests.size(), 2u);
  auto picture = std::make_shared<NSImage>(NSSize{4, 4});
  // Request 0 is for a and request 1 for b. The newer one is answered first, so that a's answer
  // arrives when b's picture is already up.
  controller->requests[1].second(b.url, picture);
  EXPECT_EQ(controller->imageView()->image(), picture);
  controller->requests[0].second(a.url, std::make_shared<NSImage>(NSSize{2, 2}));
  EXPECT_EQ(controller->imageView()->image(), picture) << "A's late snapshot is not shown over B";

  // The same request answered again, now with no picture: since b is still shown the answer
  // counts, and it replaces the earlier picture.
  controller->requests[1].second(b.url, nullptr);
  EXPECT_EQ(controller->imageView()->image(), SnapshotImageVC::standInPicture()) << "no snapshot: the package picture";
  // With a size of its own: the card's picture row takes its image's size,
  // and a sizeless one left the card a blank sheet.
  EXPECT_EQ(controller->imageView()->intrinsicContentSize(), NSMakeSize(128, 128));
  controller->setObject(std::nullopt);
  EXPECT_FALSE(controller->imageView()->image());
}

// The catalog document arrives while the page snapshot of a repository is
// being made: the record's next change shows the catalog's picture, and
// the snapshot (or the store's "none") must not replace it afterwards.
TEST(SnapshotImageVC, ASnapshotAskedForBeforeTheCatalogNamedAPictureIsDropped) {
  auto controller = make<HeldSnapshotVC>();
  controller->catalog = CatalogService::make(CatalogService::Configuration::fromSettings());
  auto record = storedRecord(923);
  controller->setObject(record);
  // The request made here stays unanswered until the catalog has changed, which is the situation
  // under test.
  ASSERT_EQ(controller->requests.size(), 1u) << "no catalog picture yet: a page snapshot";

  auto document = CatalogService::parseCatalogData(foundation::Data::fromText(
      R"({"sidebar": [], "snapshot-images": {")" + record.url.repositoryKey() + R"(": "http://127.0.0.1:9/d.png"}})"));
  ASSERT_TRUE(document);
  controller->catalog->processCatalogInfo(*document);
  // The same repository with 40 stars: the record differs from the one shown, so the controller
  // takes it as a change and looks at the catalog again.
  controller->setObject(storedRecord(923, 40));
  EXPECT_EQ(controller->requests.size(), 1u) << "the catalog's picture: no second snapshot";

  auto late = std::make_shared<NSImage>(NSSize{4, 4});
  // This answer's URL is still that of the shown record, so comparing URLs is not enough to drop
  // it. The request itself has to count as outdated once the catalog's picture has taken over.
  controller->requests[0].second(record.url, late);
  EXPECT_NE(controller->imageView()->image(), late) << "the late snapshot is not shown over the catalog's picture";

  // Without the catalog's picture again, a new snapshot shows.
  controller->catalog = CatalogService::make(CatalogService::Configuration::fromSettings());
  controller->setObject(storedRecord(923, 41));
  // At least one further request is required, and the newest is the one answered below; an exact
  // number is not part of the rule.
  ASSERT_GT(controller->requests.size(), 1u);
  auto picture = std::make_shared<NSImage>(NSSize{4, 4});
  controller->requests.back().second(record.url, picture);
  EXPECT_EQ(controller->imageView()->image(), picture);
}

TEST(SnapshotInfoContentVC, ARowOf338ThatShowsTheListAsSet) {
  auto block = make<SnapshotInfoContentVC>();
  auto list = std::make_shared<StaticRepositoryInfoDataSource>(std::vector<RepositoryInfo>{});
  block->setObject(std::static_pointer_cast<RepositoryInfoDataSource>(list));
  ASSERT_TRUE(block->heightConstraint());
  // Unlike the strip, whose height follows its rows, this block has a fixed height, here with an
  // empty list.
  EXPECT_EQ(block->heightConstraint()->constant(), 338);
  EXPECT_EQ(block->collectionView()->numberOfItemsInSection(0), 0);
  EXPECT_FALSE(scrollViewOf(*block)->hasHorizontalScroller());

  block->setObject(std::static_pointer_cast<RepositoryInfoDataSource>(
      std::make_shared<StaticRepositoryInfoDataSource>(storedRecords(3, 930))));
  // No reload is called by the test: giving the block another list has to refresh the cells by
  // itself.
  EXPECT_EQ(block->collectionView()->numberOfItemsInSection(0), 3);
  EXPECT_EQ(block->cvDataSource()->cellType(), "screen");
}

// A list whose records the test changes.
class ChangingList : public RepositoryInfoDataSource {
 public:
  const std::vector<RepositoryInfo>& arrangedObjects() const override { return records; }
  std::shared_ptr<basalt::ListenerType> onChange(ChangeCallback callback) override {
    // Counts every subscription made and is not lowered on removal, so it shows needless
    // resubscribing that a count of current listeners would hide.
    ++subscriptions;
    return listeners.on(std::move(callback));
  }
  void removeListener(const std::shared_ptr<basalt::ListenerType>& handle) override { listeners.remove(handle); }
  // The records are replaced before the listeners are told, so one that reads arrangedObjects()
  // instead of the passed list sees the new state too.
  void change(std::vector<RepositoryInfo> list) {
    records = std::move(list);
    listeners.emit(records);
  }
  std::vector<RepositoryInfo> records;
  basalt::EventListenerSet<std::vector<RepositoryInfo>> listeners;
  int subscriptions = 0;
};

// A search fills its list after the block is shown: the block must follow
// it, and stop following a list it no longer shows.
TEST(SnapshotInfoContentVC, ReloadsWhenItsListChanges) {
  // Four ways to stop are covered in turn: the list changes while followed, another list takes its
  // place, the block is cleared, and the block is destroyed while still subscribed.
  auto block = make<SnapshotInfoContentVC>();
  auto list = std::make_shared<ChangingList>();
  block->setObject(std::static_pointer_cast<RepositoryInfoDataSource>(list));
  auto collection = block->collectionView();
  EXPECT_EQ(collection->numberOfItemsInSection(0), 0);
  list->change(storedRecords(3, 935));
  EXPECT_EQ(collection->numberOfItemsInSection(0), 3) << "reloaded at once";

  auto other = std::make_shared<ChangingList>();
  other->records = storedRecords(1, 938);
  block->setObject(std::static_pointer_cast<RepositoryInfoDataSource>(other));
  EXPECT_EQ(collection->numberOfItemsInSection(0), 1);
  // Five records in the old list against one in the new: a block still listening to the old one
  // would show five.
  list->change(storedRecords(5, 935));
  EXPECT_EQ(collection->numberOfItemsInSection(0), 1) << "the old list is no longer followed";
  // The listener must be removed from the old list, not just ignored when it fires.
  EXPECT_EQ(list->listeners.listeners().size(), 0u);

  block->setObject(std::nullopt);
  EXPECT_EQ(other->listeners.listeners().size(), 0u);
  block->setObject(std::static_pointer_cast<RepositoryInfoDataSource>(other));
  // The block is subscribed again just before, so its destruction alone has to remove the
  // listener.
  block.reset();
  EXPECT_EQ(other->listeners.listeners().size(), 0u) << "a block that went away leaves no listener behind";
  // Emits after the block is gone. A listener left behind would be called into a destroyed object
  // here.
  other->change(storedRecords(2, 938));
}

// The button appears from three records per row plus one: 4, 7 and 10 for one, two and three rows.
// Zero rows counts like three, hence 10 again.
TEST(RepoInfoContentVC, SeeAllThresholdsFollowTheRows) {
  struct Case {
    NSInteger rows;
    NSInteger threshold;
  } cases[] = {{1, 4}, {2, 7}, {3, 10}, {0, 10}};
  for (const auto& c : cases) {
    auto block = make<RepoInfoContentVC>();
    block->setRows(c.rows);
    block->setTitle(std::string("Popular"));
    auto list = std::make_shared<ChangingList>();
    // Starts one below the threshold and then goes to exactly the threshold, so both sides of the
    // limit are checked: with two rows, six records hide the button and seven show it.
    list->records = storedRecords(static_cast<int>(c.threshold - 1), 940);
    block->setObject(std::static_pointer_cast<RepositoryInfoDataSource>(list));
    block->view();
    auto button = block->seeAllVC()->view();
    EXPECT_EQ(block->seeAllVC()->minimumCountForSeeAll(), c.threshold) << c.rows;
    EXPECT_TRUE(button->isHidden()) << c.rows;
    list->change(storedRecords(static_cast<int>(c.threshold), 940));
    EXPECT_FALSE(button->isHidden()) << c.rows;
    // The strip gets the whole list; the threshold decides about the button and cuts nothing off.
    EXPECT_EQ(block->collectionView()->arrangedObjects().size(), static_cast<std::size_t>(c.threshold));
  }
  // A button on its own follows the count of the list it is told changed.
  auto alone = make<SeeAllButtonVC>();
  alone->view();
  auto shortList = std::make_shared<ChangingList>();
  shortList->records = storedRecords(2, 940);
  alone->setObject(std::static_pointer_cast<RepositoryInfoDataSource>(shortList));
  // Without a block to set it, the button's own limit lies at three: two records hide it, three
  // show it.
  EXPECT_TRUE(alone->view()->isHidden());
  shortList->change(storedRecords(3, 940));
  // The test passes the news on by hand here; within a block, as in the loop above, the list's
  // change is enough.
  alone->recordsDidChange();
  EXPECT_FALSE(alone->view()->isHidden());
  // A null list is accepted and counts as having nothing to show.
  alone->setObject(std::shared_ptr<RepositoryInfoDataSource>());
  EXPECT_TRUE(alone->view()->isHidden());
}

// The box under the header is as tall as the strip's rows, not as the
// status it holds hidden; a status shown (a search without results) gets
// the room it needs.
TEST(RepoInfoContentVC, TheBlockIsAsTallAsItsRows) {
  for (NSInteger rows : {1, 2, 3}) {
    // Adds the row count to a failure's message, as the checks below do not print it themselves.
    SCOPED_TRACE(rows);
    auto block = make<RepoInfoContentVC>();
    block->setRows(rows);
    block->setTitle(std::string("Popular"));
    auto list = std::make_shared<ChangingList>();
    list->records = storedRecords(12, 960);
    block->setObject(std::static_pointer_cast<RepositoryInfoDataSource>(list));
    auto host = make<NSView>(NSMakeRect(0, 0, 700, 1000));
    auto view = block->view();
    // Top and both sides are pinned but no bottom or height, so the block's height comes from its
    // own contents. With autoresizing constraints left on, the old frame would compete with these
    // anchors.
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    host->addSubview(view);
    NSLayoutConstraint::activateConstraints({view->topAnchor()->constraintEqualToAnchor(host->topAnchor()),
                                             view->leadingAnchor()->constraintEqualToAnchor(host->leadingAnchor()),
                                             view->trailingAnchor()->constraintEqualToAnchor(host->trailingAnchor())});
    host->layoutSubtreeIfNeeded();
    // The block's collectionView() is the strip's controller, so its view has to be asked for; the
    // box around it is that view's superview.
    auto strip = block->collectionView()->view();
    auto box = strip->superview();
    ASSERT_TRUE(box);
    // With 10 points between rows the three passes expect 80, 170 and 260, and the box has to
    // match the strip exactly.
    EXPECT_EQ(strip->frame().size.height, block->collectionView()->collectionHeight());
    EXPECT_EQ(box->frame().size.height, block->collectionView()->collectionHeight()) << "no band under the cells";
    EXPECT_TRUE(block->statusView()->isHidden());

    // Empty with a text to say: the box holds the whole status.
    block->setEmptyText("No packages found for \u201Cnothing\u201D");
    // The text is set before the list is emptied, so it is there when the change makes the block
    // decide between cells and status.
    list->change({});
    host->layoutSubtreeIfNeeded();
    ASSERT_FALSE(block->statusView()->isHidden());
    auto title = block->statusView()->titleLabel();
    EXPECT_GT(title->frame().size.height, 0);
    // One row leaves a box of only 80 points, so the box may have to grow beyond the rows; a
    // status that fits already is fine, hence at least and not equal.
    EXPECT_GE(box->frame().size.height, block->statusView()->fittingSize().height);
    EXPECT_EQ(block->statusView()->frame().size, box->frame().size);
  }
}

TEST(RepoInfoContentVC, HeaderOnlyWithATitleAndSeeAllListsEveryURL) {
  auto navigator = make<RecordingNavigator>();
  auto block = make<RepoInfoContentVC>();
  navigator->addChildViewController(block);
  auto list = std::make_shared<ChangingList>();
  list->records = storedRecords(12, 950);
  block->setObject(std::static_pointer_cast<RepositoryInfoDataSource>(list));
  block->view();
  EXPECT_TRUE(block->headerGroup()->isHidden()) << "no title, no header";
  // An empty title counts like a missing one.
  block->setTitle(std::string(""));
  EXPECT_TRUE(block->headerGroup()->isHidden());
  block->setTitle(std::string("Recently Updated"));
  EXPECT_FALSE(block->headerGroup()->isHidden());
  EXPECT_EQ(block->titleLabel()->stringValue(), "Recently Updated");

  block->update();
  auto button = std::static_pointer_cast<NSButton>(block->seeAllVC()->view());
  EXPECT_EQ(button->title(), "See All");
  // Calls the button's action directly, with no sender. It must name the list by the block's title
  // and hand over all twelve addresses in order, not just those of the cells in view.
  block->seeAllVC()->showAll(nullptr);
  std::string expected = "showList Recently Updated";
  for (int i = 950; i < 962; ++i) expected += " " + repoURL(i).absoluteString();
  // Stops the test if nothing was recorded, as back() on an empty vector is undefined.
  ASSERT_FALSE(navigator->calls.empty());
  EXPECT_EQ(navigator->calls.back(), expected);

  // The block stops following a list it no longer shows.
  block->setObject(std::nullopt);
  list->change(storedRecords(2, 950));
  // Clearing the block ends the subscription without a reload, so the twelve records stay and the
  // list's two are not picked up.
  EXPECT_EQ(block->collectionView()->arrangedObjects().size(), 12u) << "kept until the next change";

  // Without a navigator See All does nothing.
  auto lonely = make<SeeAllButtonVC>();
  lonely->setObject(std::static_pointer_cast<RepositoryInfoDataSource>(list));
  // The button has no parent and so finds no navigator; getting past this call is the check.
  lonely->showAll(nullptr);
}

TEST(RepositoryCollectionPageVC, TitleAndReloadsFollowTheDataSource) {
  auto page = make<RepositoryCollectionPageVC>();
  page->setTitle(std::string("Search: swift"));
  EXPECT_EQ(page->titleLabel()->title(), "Search: swift") << "before the view is loaded";
  auto list = std::make_shared<ChangingList>();
  list->records = storedRecords(5, 960);
  auto source = std::static_pointer_cast<RepositoryInfoDataSource>(list);
  page->setObject(source);
  page->setObject(source);
  // Setting the source a second time must return before subscribing, or the page would reload
  // twice for each change.
  EXPECT_EQ(list->subscriptions, 1) << "the same data source again is no change";

  auto collection = page->view()->subviewOfClass<NSCollectionView>();
  ASSERT_TRUE(collection);
  EXPECT_EQ(collection->numberOfItemsInSection(0), 5);
  // The title sits in the background view, which scrolls along with the cells as the next check
  // asks, so it moves away with them instead of staying fixed above.
  EXPECT_EQ(page->titleLabel()->superview(), collection->backgroundView());
  EXPECT_TRUE(collection->backgroundViewScrollsWithContent());
  list->change(storedRecords(8, 960));
  EXPECT_EQ(collection->numberOfItemsInSection(0), 8) << "reloaded at once";
  page->setTitle(std::nullopt);
  EXPECT_EQ(page->titleLabel()->title(), "");

  page->setObject(std::nullopt);
  list->change(storedRecords(2, 960));
  EXPECT_EQ(collection->numberOfItemsInSection(0), 8) << "a cleared page keeps its cells until a reload";
  // Clearing empties what the page's data source reports, while the view keeps its count of 8
  // until it asks again.
  collection->reloadData();
  EXPECT_EQ(collection->numberOfItemsInSection(0), 0);
}

// One collection view lies inside a holder and the other directly under the root, so the whole
// tree has to be searched and not just the first level.
TEST(ResizeCollectionViewsToContent, GivesLaidOutCollectionsTheirContentSize) {
  auto root = make<NSView>(NSMakeRect(0, 0, 500, 500));
  auto layout = make<NSCollectionViewFlowLayout>();
  layout->setItemSize(NSMakeSize(100, 50));
  auto laidOut = make<NSCollectionView>(NSMakeRect(5, 7, 300, 10));
  laidOut->setCollectionViewLayout(layout);
  auto list = std::make_shared<ChangingList>();
  list->records = storedRecords(4, 970);
  // The closure owns a share of the list, so the records live as long as the source does. Its
  // return type is spelled out because a lambda without one would return a copy of the vector.
  auto source = PlainCollectionViewDataSource::withCellType<RepositoryInfo>(
      "small", [list]() -> const std::vector<RepositoryInfo>& { return list->records; });
  // The items have to be registered before the reload, which may ask for cells of the type named
  // above.
  registerRepoInfoItems(*laidOut);
  laidOut->setDataSource(source);
  laidOut->reloadData();
  auto bare = make<NSCollectionView>(NSMakeRect(1, 2, 30, 40));
  auto holder = make<NSView>(NSMakeRect(0, 0, 400, 400));
  holder->addSubview(laidOut);
  root->addSubview(holder);
  root->addSubview(bare);

  resizeCollectionViewsToContent(*root);
  EXPECT_EQ(laidOut->frame().origin, NSMakePoint(5, 7)) << "origin kept";
  EXPECT_EQ(laidOut->frame().size, layout->collectionViewContentSize());
  // Four items of 100 cannot stand side by side in 300 points, so there are at least two rows of
  // 50. This also proves that the layout's size above is a real one and not the 10 the view began
  // with.
  EXPECT_GT(laidOut->frame().size.height, 10);
  EXPECT_EQ(bare->frame(), NSMakeRect(1, 2, 30, 40)) << "no layout: left alone";
}

}  // namespace
