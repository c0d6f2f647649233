// The collection view and its flow layout without a display: where the flow
// layout puts items, headers and footers in both directions and how it
// spreads a line's free space; tiling of the visible items with reuse;
// selection by clicks with the delegate's say; inserted and deleted items
// keeping their views and selection; the background view; items dragged
// out; a data source that counts more items than it gives; a reload that
// gives the shown paths their own items back.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Platform/AppKit/Collections/NSCollectionView.h"
#include "Platform/AppKit/NSEvent.h"
#include "Platform/AppKit/NSScrollView.h"
#include "Platform/AppKit/NSTextField.h"
#include "Platform/AppKit/NSWindow.h"

using namespace appkit;

namespace {

class GridTestItem : public NSCollectionViewItem {
  APPKIT_CLASS(GridTestItem, NSCollectionViewItem)
  GridTestItem() { ++made; }
  void loadView() override {
    auto field = make<NSTextField>(NSRect{});
    setView(field);
    setTextField(field);
  }
  void setRepresentedObject(const foundation::AnyValue& object) override {
    NSCollectionViewItem::setRepresentedObject(object);
    view();
    if (auto* text = object.asString()) textField()->setStringValue(*text);
  }
  static inline int made = 0;
};
APPKIT_DEFINE_CLASS(GridTestItem, NSCollectionViewItem)

// Sections of items labelled "section.item"; the counts can change and the
// source can be told to give fewer items than it counts.
class GridTestSource : public NSCollectionViewDataSource {
 public:
  explicit GridTestSource(std::vector<NSInteger> counts) : counts(std::move(counts)) {}
  NSInteger numberOfSectionsInCollectionView(NSCollectionView&) override { return static_cast<NSInteger>(counts.size()); }
  NSInteger collectionView_numberOfItemsInSection(NSCollectionView&, NSInteger section) override {
    return counts[static_cast<std::size_t>(section)];
  }
  std::shared_ptr<NSCollectionViewItem> collectionView_itemForRepresentedObjectAtIndexPath(NSCollectionView& view,
                                                                                         const NSIndexPath& path) override {
    if (path.item >= given) return nullptr;
    auto item = view.makeItemWithIdentifier("grid", path);
    item->setRepresentedObject(prefix + std::to_string(path.section) + "." + std::to_string(path.item));
    return item;
  }
  std::vector<NSInteger> counts;
  std::string prefix;
  NSInteger given = std::numeric_limits<NSInteger>::max();
};

class GridTestDelegate : public NSCollectionViewDelegate, public NSCollectionViewDelegateFlowLayout {
 public:
  NSIndexPathSet collectionView_shouldSelectItemsAtIndexPaths(NSCollectionView&, const NSIndexPathSet& paths) override {
    NSIndexPathSet allowed;
    for (auto& p : paths) {
      if (p != refused) allowed.insert(p);
    }
    return allowed;
  }
  void collectionView_didSelectItemsAtIndexPaths(NSCollectionView&, const NSIndexPathSet& paths) override {
    log += "select" + describe(paths) + " ";
  }
  void collectionView_didDeselectItemsAtIndexPaths(NSCollectionView&, const NSIndexPathSet& paths) override {
    log += "deselect" + describe(paths) + " ";
  }
  std::optional<NSSize> collectionView_layout_sizeForItemAtIndexPath(NSCollectionView&, NSCollectionViewLayout&,
                                                                     const NSIndexPath& path) override {
    if (auto it = sizes.find(path); it != sizes.end()) return it->second;
    return std::nullopt;
  }
  std::shared_ptr<NSPasteboardItem> collectionView_pasteboardWriterForItemAtIndexPath(NSCollectionView&,
                                                                                    const NSIndexPath& path) override {
    if (path.item % 2) return nullptr;  // odd items are not dragged
    auto item = make<NSPasteboardItem>();
    item->setString("item " + std::to_string(path.item), NSPasteboardTypeString);
    return item;
  }
  void collectionView_draggingSessionWillBeginAtPoint_forItemsAtIndexPaths(NSCollectionView&, NSPoint,
                                                                          const NSIndexPathSet& paths) override {
    log += "drag" + describe(paths) + " ";
  }
  static std::string describe(const NSIndexPathSet& paths) {
    std::string text;
    for (auto& p : paths) text += p.description();
    return text;
  }
  std::string log;
  NSIndexPath refused{-1, -1};
  std::map<NSIndexPath, NSSize> sizes;
};

// A point just inside an item whose frame starts at the origin.
NSPoint offset(NSPoint origin) { return NSPoint{origin.x + 2, origin.y + 2}; }

// A flow layout over a collection view of the given width, without a clip.
struct FlowFixture {
  FlowFixture(std::vector<NSInteger> counts, CGFloat width, CGFloat height = 400)
      : source(std::make_shared<GridTestSource>(std::move(counts))) {
    view = make<NSCollectionView>(NSMakeRect(0, 0, width, height));
    view->registerClassForItemWithIdentifier(&GridTestItem::staticClass(), "grid");
    view->setCollectionViewLayout(layout);
    view->setDelegate(delegate);
    view->setDataSource(source);
  }
  NSRect frameOf(NSInteger item, NSInteger section = 0) {
    auto attributes = layout->layoutAttributesForItemAtIndexPath(NSIndexPath{section, item});
    return attributes ? attributes->frame() : NSMakeRect(-1, -1, -1, -1);
  }
  std::shared_ptr<GridTestSource> source;
  std::shared_ptr<GridTestDelegate> delegate = std::make_shared<GridTestDelegate>();
  std::shared_ptr<NSCollectionViewFlowLayout> layout = make<NSCollectionViewFlowLayout>();
  std::shared_ptr<NSCollectionView> view;
};

TEST(CollectionFlowLayout, LinesSpreadTheirFreeSpaceBetweenTheirItems) {
  // 400 wide, insets 10: a line holds six 50-wide items (350 of 380) and
  // spreads 80 over five gaps; a last line of one item is centred.
  FlowFixture f({7}, 400);
  f.layout->setSectionInset(NSEdgeInsetsMake(5, 10, 5, 10));
  struct Case {
    NSInteger item;
    NSRect frame;
  } cases[] = {
      {0, NSMakeRect(10, 5, 50, 50)},  {1, NSMakeRect(76, 5, 50, 50)},
      {5, NSMakeRect(340, 5, 50, 50)}, {6, NSMakeRect(175, 65, 50, 50)},
  };
  for (auto& c : cases) EXPECT_EQ(f.frameOf(c.item), c.frame) << "item " << c.item;
  EXPECT_EQ(f.layout->collectionViewContentSize(), NSMakeSize(400, 120));
  // Two items that fit with room to spare sit at both ends.
  f.source->counts = {2};
  f.view->reloadData();
  EXPECT_EQ(f.frameOf(0).origin.x, 10);
  EXPECT_EQ(f.frameOf(1).origin.x, 340);
}

TEST(CollectionFlowLayout, DelegateSizesShorterItemsAreCentredInTheirLine) {
  FlowFixture f({3}, 200);
  f.delegate->sizes[NSIndexPath{0, 0}] = NSMakeSize(40, 20);
  f.delegate->sizes[NSIndexPath{0, 1}] = NSMakeSize(60, 60);
  f.delegate->sizes[NSIndexPath{0, 2}] = NSMakeSize(150, 30);
  f.layout->invalidateLayout();
  EXPECT_EQ(f.frameOf(0), NSMakeRect(0, 20, 40, 20));
  EXPECT_EQ(f.frameOf(1), NSMakeRect(140, 0, 60, 60));
  // Too wide for the rest of the line: the next line, alone and centred.
  EXPECT_EQ(f.frameOf(2), NSMakeRect(25, 70, 150, 30));
}

TEST(CollectionFlowLayout, BadDelegateSizesCountAsZeroWithAWarning) {
  FlowFixture f({2}, 200);
  f.delegate->sizes[NSIndexPath{0, 0}] = NSMakeSize(std::nan(""), -5);
  ::testing::internal::CaptureStderr();
  f.layout->invalidateLayout();
  NSRect bad = f.frameOf(0);
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(bad.size, NSMakeSize(0, 0));
  EXPECT_NE(log.find("WARN: collection view flow layout: the delegate's item size is not a non-negative number"), std::string::npos)
      << log;
  EXPECT_EQ(f.frameOf(1).size, NSMakeSize(50, 50));
}

TEST(CollectionFlowLayout, SectionsStackWithHeadersAndFootersInBothDirections) {
  FlowFixture f({2, 1}, 300, 200);
  f.layout->setHeaderReferenceSize(NSMakeSize(40, 30));
  f.layout->setFooterReferenceSize(NSMakeSize(20, 10));
  // Vertical: header, one line, footer; then the next section.
  EXPECT_EQ(f.frameOf(0, 0), NSMakeRect(0, 30, 50, 50));
  EXPECT_EQ(f.frameOf(0, 1), NSMakeRect(125, 120, 50, 50));
  auto all = f.layout->layoutAttributesForElementsInRect(NSMakeRect(0, 0, 300, 1000));
  ASSERT_EQ(all.size(), 7u);
  EXPECT_EQ(all[0]->representedElementKind(), NSCollectionElementKindSectionHeader);
  EXPECT_EQ(all[0]->frame(), NSMakeRect(0, 0, 300, 30));
  EXPECT_EQ(all[3]->representedElementCategory(), NSCollectionElementCategory::supplementaryView);
  EXPECT_EQ(all[3]->frame(), NSMakeRect(0, 80, 300, 10));
  EXPECT_EQ(f.view->layoutAttributesForSupplementaryElementOfKind(NSCollectionElementKindSectionFooter, NSIndexPath{1, 0})->frame(),
            NSMakeRect(0, 170, 300, 10));
  EXPECT_EQ(f.layout->collectionViewContentSize(), NSMakeSize(300, 180));

  // Horizontal: columns down the 200 high view (three fit and spread),
  // headers and footers as wide as their reference sizes.
  f.source->counts = {4};
  f.view->reloadData();
  f.layout->setScrollDirection(NSCollectionViewScrollDirection::horizontal);
  EXPECT_EQ(f.frameOf(0), NSMakeRect(40, 0, 50, 50));
  EXPECT_EQ(f.frameOf(2), NSMakeRect(40, 150, 50, 50));
  EXPECT_EQ(f.frameOf(3), NSMakeRect(100, 75, 50, 50));
  EXPECT_EQ(f.layout->collectionViewContentSize(), NSMakeSize(170, 200));
  EXPECT_EQ(f.view->collectionViewContentSize(), NSMakeSize(170, 200));
}

// A 400 x 300 scroll view over a collection of 50 x 50 items, six a line.
struct ScrolledGrid : FlowFixture {
  explicit ScrolledGrid(NSInteger count) : FlowFixture({count}, 0, 0) {
    scroll->setDocumentView(view);
  }
  void scrollTo(CGFloat y) {
    auto clip = scroll->contentView();
    clip->scrollToPoint(clip->pointForOffsetFromTopLeft(NSPoint{0, y}));
  }
  std::shared_ptr<NSScrollView> scroll = make<NSScrollView>(NSMakeRect(0, 0, 400, 300));
};

TEST(CollectionView, OnlyItemsWithinAScreenOfTheVisibleRectExistAndAreReused) {
  GridTestItem::made = 0;
  ScrolledGrid g(10000);
  EXPECT_EQ(g.view->frame().size.width, 400);
  EXPECT_EQ(g.view->frame().size.height, g.layout->collectionViewContentSize().height);
  // Lines every 60 points: the visible 300 and a screen below.
  EXPECT_EQ(g.view->visibleItems().size(), 60u);
  g.scrollTo(30000);
  auto visible = g.scroll->documentVisibleRect();
  auto items = g.view->visibleItems();
  EXPECT_EQ(items.size(), 90u);
  for (auto& item : items) {
    auto path = g.view->indexPathForItem(*item);
    ASSERT_TRUE(path);
    NSRect frame = item->view()->frame();
    EXPECT_EQ(frame, g.view->layoutAttributesForItemAtIndexPath(*path)->frame());
    EXPECT_GT(frame.maxY(), visible.minY() - visible.size.height);
    EXPECT_LT(frame.minY(), visible.maxY() + visible.size.height);
    EXPECT_EQ(item->view()->superview(), g.view);
    EXPECT_EQ(item->view()->accessibilityRole(), NSAccessibilityCellRole);
    EXPECT_EQ(item->accessibilityText(), "0." + std::to_string(path->item));
  }
  // The items that left were taken again for the new ones.
  EXPECT_EQ(GridTestItem::made, 90);
  g.scrollTo(0);
  EXPECT_EQ(GridTestItem::made, 90);
}

TEST(CollectionView, AReloadGivesEachShownPathItsOwnItemWhichTakesItsNewObject) {
  ScrolledGrid g(1000);
  g.view->setSelectable(true);
  g.view->setSelectionIndexPaths({{0, 3}});
  std::map<NSIndexPath, std::shared_ptr<NSCollectionViewItem>> before;
  for (auto& item : g.view->visibleItems()) before[*g.view->indexPathForItem(*item)] = item;
  ASSERT_EQ(before.size(), 60u);
  int made = GridTestItem::made;

  g.source->prefix = "new ";
  g.view->reloadData();
  ASSERT_EQ(g.view->visibleItems().size(), before.size());
  for (auto& [path, item] : before) {
    EXPECT_EQ(g.view->itemAtIndexPath(path), item) << path.description();
    EXPECT_FALSE(item->view()->isHidden());
    EXPECT_EQ(item->view()->frame(), g.view->layoutAttributesForItemAtIndexPath(path)->frame());
    std::string text = "new 0." + std::to_string(path.item);
    EXPECT_EQ(item->accessibilityText(), text);
    EXPECT_EQ(item->view()->accessibilityLabel(), text);
    EXPECT_EQ(item->isSelected(), path.item == 3);
  }
  EXPECT_EQ(GridTestItem::made, made);

  // Fewer items: the paths that remain keep theirs, the others wait hidden.
  g.source->counts = {10};
  g.view->reloadData();
  EXPECT_EQ(g.view->visibleItems().size(), 10u);
  EXPECT_EQ(g.view->reusableItemCount("grid"), before.size() - 10);
  for (auto& [path, item] : before) {
    if (path.item < 10) EXPECT_EQ(g.view->itemAtIndexPath(path), item);
    else EXPECT_TRUE(item->view()->isHidden());
    EXPECT_EQ(item->view()->superview(), g.view);
  }
  // And back: the waiting items serve again.
  g.source->counts = {1000};
  g.source->prefix = "";
  g.view->reloadData();
  EXPECT_EQ(g.view->visibleItems().size(), before.size());
  EXPECT_EQ(g.view->reusableItemCount("grid"), 0u);
  EXPECT_EQ(GridTestItem::made, made);
  EXPECT_EQ(g.view->itemAtIndexPath({0, 42})->accessibilityText(), "0.42");
}

TEST(CollectionView, ClicksSelectWithTheDelegatesSay) {
  FlowFixture f({12}, 400);
  f.view->setSelectable(true);
  auto click = [&](NSIndexPath path, NSEventModifierFlags flags = 0) {
    NSEvent event;
    event.locationInWindow = f.view->convertPointToView(
        offset(f.view->layoutAttributesForItemAtIndexPath(path)->frame().origin), nullptr);
    event.modifierFlags = flags;
    event.clickCount = 1;
    f.view->mouseDown(event);
    // Modifiers count as they were at the press.
    event.modifierFlags = 0;
    f.view->mouseUp(event);
  };
  // The press alone selects nothing yet.
  NSEvent press;
  press.locationInWindow = f.view->convertPointToView(offset(f.view->layoutAttributesForItemAtIndexPath({0, 1})->frame().origin), nullptr);
  f.view->mouseDown(press);
  EXPECT_TRUE(f.view->selectionIndexPaths().empty());
  f.view->mouseUp(press);
  EXPECT_EQ(f.view->selectionIndexPaths(), (NSIndexPathSet{{0, 1}}));
  f.view->deselectAll(nullptr);
  f.delegate->log.clear();
  click({0, 1});
  click({0, 2});
  EXPECT_EQ(f.delegate->log, "select{0, 1} deselect{0, 1} select{0, 2} ");
  EXPECT_EQ(f.view->selectionIndexPaths(), (NSIndexPathSet{{0, 2}}));
  EXPECT_TRUE(f.view->itemAtIndexPath({0, 2})->isSelected());
  EXPECT_FALSE(f.view->itemAtIndexPath({0, 1})->isSelected());

  // With multiple selection a command-click adds and removes; a refused
  // item stays out.
  f.view->setAllowsMultipleSelection(true);
  f.delegate->log.clear();
  f.delegate->refused = {0, 4};
  click({0, 3}, NSEventModifierFlagCommand);
  click({0, 4}, NSEventModifierFlagCommand);
  click({0, 2}, NSEventModifierFlagCommand);
  EXPECT_EQ(f.delegate->log, "select{0, 3} deselect{0, 2} ");
  EXPECT_EQ(f.view->selectionIndexPaths(), (NSIndexPathSet{{0, 3}}));

  // Changes made in code tell the delegate nothing.
  f.delegate->log.clear();
  f.view->selectItemsAtIndexPaths({{0, 5}, {0, 99}}, NSCollectionViewScrollPosition::none);
  f.view->deselectItemsAtIndexPaths({{0, 3}});
  EXPECT_EQ(f.view->selectionIndexPaths(), (NSIndexPathSet{{0, 5}}));
  EXPECT_EQ(f.delegate->log, "");
}

// Presses keys on a collection view that has the keyboard; the current
// item is read from the item that draws the ring ("section.item").
struct KeyedCollection {
  explicit KeyedCollection(NSCollectionView& view) : view(view) { view.setSelectable(true); }
  void key(const std::string& characters, NSEventModifierFlags flags = 0) {
    NSEvent event;
    event.type = NSEventType::keyDown;
    event.characters = event.charactersIgnoringModifiers = characters;
    event.modifierFlags = flags;
    view.keyDown(event);
  }
  std::string current() {
    auto ring = view.keyFocusRingView();
    return ring.get() == &view ? std::string("none") : ring->accessibilityLabel().value_or("?");
  }
  // The keyboard taken with the item selected, so it starts there.
  void startAt(NSIndexPath path) {
    view.selectItemsAtIndexPaths({path}, NSCollectionViewScrollPosition::none);
    view.becomeFirstResponder();
    view.setSelectionIndexPaths({});
  }
  NSCollectionView& view;
};

// The arrows move as the items lie on the screen, in a sideways strip of
// two rows (items down each column) and in vertical grids: Left and Right
// within the row, Up and Down within the column, at a ragged edge to the
// nearest item on the arrow's side, nowhere past the ends; Home and End go
// to the first and the last item.
TEST(CollectionView, ArrowsMoveAsTheItemsLieOnTheScreen) {
  const std::string up = NSUpArrowFunctionKey, down = NSDownArrowFunctionKey, left = NSLeftArrowFunctionKey,
                    right = NSRightArrowFunctionKey, home = NSHomeFunctionKey, end = NSEndFunctionKey;
  // A strip 110 high: columns of two, 0 over 1, 2 over 3, 4 over 5; 6 alone,
  // centred across both rows.
  FlowFixture strip({7}, 1000, 110);
  strip.layout->setScrollDirection(NSCollectionViewScrollDirection::horizontal);
  // A grid 170 wide: rows of three (0 1 2, 3 4 5); 6 and 7 at the ends of
  // the last row.
  FlowFixture grid({8}, 170, 1000);
  // Sections one below the other: 0.0 and 0.1 at the ends of their row,
  // an empty section, then 2.0 2.1 2.2.
  FlowFixture sections({2, 0, 3}, 170, 1000);
  // Rows of other widths: 0 (200 wide) and 1 (at 220); 2 and 3 (at 205),
  // which lies nearer to 0's right edge than 1 does, a row further down.
  FlowFixture staggered({4}, 270, 1000);
  for (auto [item, width] : {std::pair{0, 200}, {1, 50}, {2, 120}, {3, 65}}) {
    staggered.delegate->sizes[NSIndexPath{0, item}] = NSMakeSize(width, 50);
  }
  staggered.layout->invalidateLayout();
  ASSERT_EQ(staggered.frameOf(3), NSMakeRect(205, 60, 65, 50));
  ASSERT_EQ(strip.frameOf(6), NSMakeRect(180, 30, 50, 50));
  ASSERT_EQ(grid.frameOf(7), NSMakeRect(120, 120, 50, 50));
  struct Case {
    FlowFixture* fixture;
    const char* name;
    NSIndexPath from;
    std::string key;
    std::string to;
  } cases[] = {
      {&strip, "strip", {0, 0}, right, "0.2"},    {&strip, "strip", {0, 1}, right, "0.3"},
      {&strip, "strip", {0, 3}, left, "0.1"},     {&strip, "strip", {0, 0}, down, "0.1"},
      {&strip, "strip", {0, 3}, up, "0.2"},       {&strip, "strip", {0, 1}, down, "0.1"},
      {&strip, "strip", {0, 2}, up, "0.2"},       {&strip, "strip", {0, 0}, left, "0.0"},
      {&strip, "strip", {0, 5}, right, "0.6"},    {&strip, "strip", {0, 6}, left, "0.4"},
      {&strip, "strip", {0, 6}, right, "0.6"},    {&strip, "strip", {0, 6}, down, "0.6"},
      {&strip, "strip", {0, 6}, up, "0.6"},
      {&strip, "strip", {0, 4}, home, "0.0"},     {&strip, "strip", {0, 1}, end, "0.6"},
      {&grid, "grid", {0, 0}, right, "0.1"},      {&grid, "grid", {0, 2}, right, "0.2"},
      {&grid, "grid", {0, 3}, left, "0.3"},       {&grid, "grid", {0, 1}, down, "0.4"},
      {&grid, "grid", {0, 5}, down, "0.7"},       {&grid, "grid", {0, 4}, down, "0.6"},
      {&grid, "grid", {0, 7}, up, "0.5"},         {&grid, "grid", {0, 6}, right, "0.7"},
      {&grid, "grid", {0, 7}, down, "0.7"},       {&grid, "grid", {0, 1}, up, "0.1"},
      {&grid, "grid", {0, 4}, end, "0.7"},        {&grid, "grid", {0, 7}, home, "0.0"},
      {&sections, "sections", {0, 1}, down, "2.2"}, {&sections, "sections", {2, 1}, up, "0.0"},
      {&sections, "sections", {2, 0}, up, "0.0"},   {&sections, "sections", {0, 1}, end, "2.2"},
      {&sections, "sections", {2, 2}, home, "0.0"},
      {&staggered, "staggered", {0, 0}, right, "0.1"}, {&staggered, "staggered", {0, 2}, right, "0.3"},
      {&staggered, "staggered", {0, 3}, up, "0.1"},    {&staggered, "staggered", {0, 1}, left, "0.0"},
  };
  for (const auto& c : cases) {
    KeyedCollection keys(*c.fixture->view);
    keys.startAt(c.from);
    keys.key(c.key);
    const char* key = c.key == up ? "Up" : c.key == down ? "Down" : c.key == left ? "Left" : c.key == right ? "Right"
                    : c.key == home ? "Home" : "End";
    EXPECT_EQ(keys.current(), c.to) << c.name << " from " << c.from.description() << " by " << key;
  }
}

// A move far along a long grid brings the item into sight; Up from the
// last row's last item goes to the one above it.
TEST(CollectionView, HomeAndEndScrollALongGridToItsEnds) {
  ScrolledGrid g(10000);
  KeyedCollection keys(*g.view);
  keys.startAt({0, 0});
  keys.key(NSEndFunctionKey);
  EXPECT_EQ(keys.current(), "0.9999");
  auto inSight = [&](NSInteger item) {
    NSRect frame = g.frameOf(item), visible = g.scroll->documentVisibleRect();
    return frame.minY() >= visible.minY() && frame.maxY() <= visible.maxY();
  };
  EXPECT_TRUE(inSight(9999)) << g.scroll->documentVisibleRect().description();
  keys.key(NSUpArrowFunctionKey);
  EXPECT_EQ(keys.current(), "0.9995");
  keys.key(NSHomeFunctionKey);
  EXPECT_EQ(keys.current(), "0.0");
  EXPECT_TRUE(inSight(0)) << g.scroll->documentVisibleRect().description();
}

// Return or Space selects the current item as a click does (the delegate
// asked and told); other keys and modified arrows go on along the responder
// chain. The keys start at the selection, else at the first item.
TEST(CollectionView, ReturnAndSpaceSelectTheCurrentItem) {
  FlowFixture f({2, 2}, 400);
  KeyedCollection keys(*f.view);
  ASSERT_TRUE(f.view->becomeFirstResponder());
  EXPECT_EQ(keys.current(), "0.0");
  keys.key(NSDownArrowFunctionKey);
  EXPECT_EQ(keys.current(), "1.0");
  keys.key(NSRightArrowFunctionKey, NSEventModifierFlagCommand);
  EXPECT_EQ(keys.current(), "1.0") << "a modified arrow is no move";
  EXPECT_EQ(f.delegate->log, "");
  keys.key("\r");
  EXPECT_EQ(f.delegate->log, "select{1, 0} ");
  EXPECT_EQ(f.view->selectionIndexPaths(), (NSIndexPathSet{{1, 0}}));
  keys.key(NSUpArrowFunctionKey);
  keys.key(NSRightArrowFunctionKey);
  keys.key(" ");
  EXPECT_EQ(f.delegate->log, "select{1, 0} deselect{1, 0} select{0, 1} ");
  // Taking the keyboard again starts at the selection.
  f.view->selectItemsAtIndexPaths({{0, 0}}, NSCollectionViewScrollPosition::none);
  ASSERT_TRUE(f.view->becomeFirstResponder());
  EXPECT_EQ(keys.current(), "0.0");
  // A reload while the keys are elsewhere (here: no window at all) forgets
  // their place: taken again, the keyboard starts at the first item.
  f.view->setSelectionIndexPaths({});
  keys.key(NSRightArrowFunctionKey);
  ASSERT_EQ(keys.current(), "0.1");
  f.view->reloadData();
  ASSERT_TRUE(f.view->becomeFirstResponder());
  EXPECT_EQ(keys.current(), "0.0");
}

// Tab stops only at a list with items to move between, placed where
// scrolling can show it (a strip placed past its page's end cannot be).
TEST(CollectionView, AListIsATabStopWithItemsAndAPlaceOnThePage) {
  auto window = make<NSWindow>(NSMakeRect(0, 0, 400, 300), NSWindowStyleMaskTitled, NSBackingStoreType::buffered, true);
  auto page = make<NSScrollView>(NSMakeRect(0, 0, 400, 300));
  window->setContentView(page);
  auto pageDoc = make<NSView>(NSMakeRect(0, 0, 400, 900));
  page->setDocumentView(pageDoc);
  FlowFixture f({3}, 400, 100);
  auto strip = make<NSScrollView>(NSMakeRect(0, 700, 400, 100));
  strip->setDocumentView(f.view);
  pageDoc->addSubview(strip);
  f.view->setSelectable(true);
  EXPECT_TRUE(f.view->canBecomeKeyView()) << "below the page's sight, but scrolling shows it";
  f.source->counts = {0};
  f.view->reloadData();
  EXPECT_FALSE(f.view->canBecomeKeyView()) << "empty";
  f.source->counts = {3};
  f.view->reloadData();
  strip->setFrameOrigin(NSPoint{0, 950});
  EXPECT_FALSE(f.view->canBecomeKeyView()) << "past the page's end";
  strip->setFrameOrigin(NSPoint{0, 0});
  EXPECT_TRUE(f.view->canBecomeKeyView());
  f.view->setSelectable(false);
  EXPECT_FALSE(f.view->canBecomeKeyView()) << "takes no keyboard";
}

TEST(CollectionView, InsertedAndDeletedItemsMoveTheShownItemsAndTheSelection) {
  FlowFixture f({6, 2}, 400);
  f.view->setSelectable(true);
  f.view->setAllowsMultipleSelection(true);
  f.view->setSelectionIndexPaths({{0, 2}, {0, 4}, {1, 0}});
  auto third = f.view->itemAtIndexPath({0, 2});
  ASSERT_TRUE(third);

  f.source->counts = {8, 2};
  f.view->insertItemsAtIndexPaths({{0, 0}, {0, 3}});
  // The new places 0 and 3 push the old third item to 4.
  EXPECT_EQ(f.view->selectionIndexPaths(), (NSIndexPathSet{{0, 4}, {0, 6}, {1, 0}}));
  EXPECT_EQ(f.view->itemAtIndexPath({0, 4}), third);
  EXPECT_EQ(third->view()->frame(), f.view->layoutAttributesForItemAtIndexPath({0, 4})->frame());
  EXPECT_EQ(*f.view->itemAtIndexPath({0, 0})->representedObject().asString(), "0.0");

  f.source->counts = {6, 2};
  f.view->deleteItemsAtIndexPaths({{0, 3}, {0, 0}});
  EXPECT_EQ(f.view->selectionIndexPaths(), (NSIndexPathSet{{0, 2}, {0, 4}, {1, 0}}));
  EXPECT_EQ(f.view->itemAtIndexPath({0, 2}), third);
  EXPECT_EQ(f.view->numberOfItemsInSection(0), 6);
  for (auto& item : f.view->visibleItems()) EXPECT_EQ(item->isSelected(), f.view->selectionIndexPaths().count(*f.view->indexPathForItem(*item)) > 0);
}

TEST(CollectionView, TheBackgroundViewStaysBehindTheItemsAndScrollsIfAsked) {
  ScrolledGrid g(200);
  auto background = make<NSView>(NSRect{});
  g.view->setBackgroundView(background);
  EXPECT_EQ(g.view->subviews().front(), background);
  g.scrollTo(500);
  EXPECT_EQ(background->frame(), g.scroll->documentVisibleRect());
  g.view->setBackgroundViewScrollsWithContent(true);
  EXPECT_EQ(background->frame(), g.view->bounds());
}

TEST(CollectionView, DraggingWritesTheDraggedItemsAndKeepsBothMasks) {
  FlowFixture f({6}, 400);
  f.view->setSelectable(true);
  f.view->setAllowsMultipleSelection(true);
  f.view->setDraggingSourceOperationMask(NSDragOperationCopy, false);
  f.view->setDraggingSourceOperationMask(NSDragOperationNone, true);
  EXPECT_EQ(f.view->draggingSourceOperationMaskForLocal(false), NSDragOperationCopy);
  EXPECT_EQ(f.view->draggingSourceOperationMaskForLocal(true), NSDragOperationNone);

  // A press on a selected item drags the selection, less the items the
  // delegate gives no writer.
  f.view->setSelectionIndexPaths({{0, 0}, {0, 1}, {0, 2}});
  auto at = [&](NSInteger item) { return offset(f.view->layoutAttributesForItemAtIndexPath({0, item})->frame().origin); };
  NSEvent press;
  press.locationInWindow = f.view->convertPointToView(at(4), nullptr);
  f.view->mouseDown(press);
  auto drag = f.view->beginDraggingAtPoint(at(1));
  ASSERT_TRUE(drag);
  EXPECT_EQ(drag->paths, (NSIndexPathSet{{0, 0}, {0, 2}}));
  EXPECT_EQ(drag->pasteboard->pasteboardItems().size(), 2u);
  // The delegate hears of the drag once it is under way.
  EXPECT_EQ(f.delegate->log, "");
  f.view->draggingBeganAtPoint(at(1), drag->paths);
  EXPECT_EQ(f.delegate->log, "drag{0, 0}{0, 2} ");
  // The press that turned into the drag selects nothing.
  f.view->mouseUp(press);
  EXPECT_EQ(f.view->selectionIndexPaths(), (NSIndexPathSet{{0, 0}, {0, 1}, {0, 2}}));
  // An unselected odd item alone drags nothing.
  EXPECT_FALSE(f.view->beginDraggingAtPoint(at(3)));
}

using CollectionViewDeathTest = ::testing::Test;

TEST(CollectionViewDeathTest, ASourceThatGivesFewerItemsThanItCountsStopsTheProgram) {
  EXPECT_DEATH(
      {
        FlowFixture f({5}, 400);
        f.source->given = 3;
        f.view->reloadData();
      },
      "answered no item for \\{0, 3\\}");
}

}  // namespace
