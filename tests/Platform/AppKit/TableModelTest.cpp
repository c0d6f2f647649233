// The table's tiling, geometry, selection and row updates, and the clip
// view's scroll position, without a display.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Platform/AppKit/LayoutEngine.h"
#include "Platform/AppKit/NSAppearance.h"
#include "Platform/AppKit/NSMenu.h"
#include "Platform/AppKit/NSScrollView.h"
#include "Platform/AppKit/NSTableView.h"
#include "Platform/AppKit/NSWindow.h"
#include "tests/support/CairoCanvas.h"
#include "tests/support/TestSupport.h"

using namespace appkit;

namespace {

// A data source and delegate over a list of row heights.
struct HeightsSource : NSTableViewDataSource, NSTableViewDelegate {
  std::vector<CGFloat> heights;
  std::vector<NSInteger> unselectable;
  int heightQuestions = 0;
  int selectionNotices = 0;
  bool answerHeights = true;
  std::weak_ptr<NSTableView> table;

  NSInteger numberOfRowsInTableView(NSTableView&) override { return static_cast<NSInteger>(heights.size()); }
  std::optional<CGFloat> tableView_heightOfRow(NSTableView&, NSInteger row) override {
    ++heightQuestions;
    if (!answerHeights) return std::nullopt;
    return heights.at(static_cast<std::size_t>(row));
  }
  std::shared_ptr<NSView> tableView_viewForTableColumn_row(NSTableView& t, NSTableColumn*, NSInteger) override {
    auto view = t.makeViewWithIdentifier("cell", nullptr);
    if (!view) {
      view = make<NSTableCellView>();
      view->setIdentifier("cell");
    }
    return view;
  }
  bool tableView_shouldSelectRow(NSTableView&, NSInteger row) override {
    return std::find(unselectable.begin(), unselectable.end(), row) == unselectable.end();
  }
  void tableViewSelectionDidChange(const NSNotification&) override { ++selectionNotices; }
};

struct TableModelFixture : ::testing::Test {
  std::shared_ptr<HeightsSource> source = std::make_shared<HeightsSource>();
  std::shared_ptr<NSScrollView> scroll = make<NSScrollView>(NSMakeRect(0, 0, 300, 200));
  std::shared_ptr<NSTableView> table = make<NSTableView>(NSMakeRect(0, 0, 300, 0));

  void build(std::size_t rows, CGFloat height = 17) {
    source->heights.assign(rows, height);
    table->setDataSource(source);
    table->setDelegate(source);
    auto column = make<NSTableColumn>("c");
    table->addTableColumn(column);
    scroll->setDocumentView(table);
    table->reloadData();
  }
  void scrollTo(CGFloat top) {
    auto clip = scroll->contentView();
    clip->scrollToPoint(clip->pointForOffsetFromTopLeft(NSPoint{0, top}));
  }
};

TEST_F(TableModelFixture, RowRectsComeFromRunningSumsWithSpacing) {
  build(4);
  source->heights = {10, 30, 17, 5};
  table->reloadData();
  // Height plus the vertical intercell spacing (2).
  EXPECT_EQ(table->rectOfRow(0), NSMakeRect(0, 0, 300, 12));
  EXPECT_EQ(table->rectOfRow(1), NSMakeRect(0, 12, 300, 32));
  EXPECT_EQ(table->rectOfRow(3), NSMakeRect(0, 63, 300, 7));
  struct Case { CGFloat y; NSInteger row; } cases[] = {{0, 0}, {11.9, 0}, {12, 1}, {69.9, 3}, {70, -1}, {-1, -1}};
  for (auto c : cases) EXPECT_EQ(table->rowAtPoint(NSPoint{5, c.y}), c.row) << c.y;
  // The table fills the clip below its rows.
  EXPECT_EQ(table->frame().size.height, 200);
}

TEST_F(TableModelFixture, ReloadAsksEveryHeightAndBadHeightsCountAsRowHeight) {
  build(1000);
  EXPECT_GE(source->heightQuestions, 1000);
  source->heights[1] = std::nan("");
  source->heights[2] = -4;
  table->reloadData();
  EXPECT_EQ(table->rectOfRow(1).size.height, 19);
  EXPECT_EQ(table->rectOfRow(2).size.height, 19);
}

TEST_F(TableModelFixture, OnlyVisibleRowsPlusOverdrawHaveViewsAndCellsAreReused) {
  build(10000);
  // 200 visible points of 19-point rows, with half a screen either side.
  auto shown = table->shownRows();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front(), 0);
  EXPECT_LE(shown.size(), 16u);
  scrollTo(5000 * 19);
  shown = table->shownRows();
  ASSERT_FALSE(shown.empty());
  EXPECT_LE(shown.front(), 5000);
  EXPECT_GE(shown.back(), 5010);
  EXPECT_LE(shown.size(), 23u);
  EXPECT_EQ(table->subviews().size(), shown.size());
  // The rows that left gave their cells back; the new rows took them.
  EXPECT_LE(table->reusableViewCount("cell"), 23u);
  auto cell = table->viewAtColumn(0, 5000, false);
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->convertRectToView(cell->bounds(), table.get()), table->frameOfCellAtColumn(0, 5000));
  EXPECT_EQ(table->rowForView(cell.get()), 5000);
}

TEST_F(TableModelFixture, SelectionHonoursTheDelegateAndTheFlags) {
  build(10);
  source->unselectable = {3};
  table->selectRowIndexes({2}, false);
  EXPECT_EQ(table->selectedRow(), 2);
  // Without multiple selection an extension replaces the row.
  table->selectRowIndexes({4}, true);
  EXPECT_EQ(table->selectedRowIndexes(), (NSIndexSet{4}));
  table->setAllowsMultipleSelection(true);
  table->selectRowIndexes({6}, true);
  EXPECT_EQ(table->selectedRowIndexes(), (NSIndexSet{4, 6}));
  // A click on a row the delegate refuses keeps the selection.
  NSEvent click;
  click.clickCount = 1;
  click.locationInWindow = table->convertPointToView(NSPoint{5, 3 * 19 + 5}, nullptr);
  table->mouseDown(click);
  EXPECT_EQ(table->clickedRow(), 3);
  EXPECT_EQ(table->selectedRowIndexes(), (NSIndexSet{4, 6}));
  table->setAllowsEmptySelection(false);
  table->deselectAll(nullptr);
  EXPECT_EQ(table->numberOfSelectedRows(), 2u);
  table->setAllowsEmptySelection(true);
  table->deselectAll(nullptr);
  EXPECT_EQ(table->selectedRow(), -1);
  EXPECT_EQ(source->selectionNotices, 4);
}

TEST_F(TableModelFixture, ArrowHomeAndEndKeysMoveTheSelectionPastRefusedRows) {
  build(5);
  source->unselectable = {1};
  NSEvent down;
  down.type = NSEventType::keyDown;
  down.characters = "\xef\x9c\x81";
  table->keyDown(down);
  EXPECT_EQ(table->selectedRow(), 0);
  table->keyDown(down);
  EXPECT_EQ(table->selectedRow(), 2);
  NSEvent up = down;
  up.characters = "\xef\x9c\x80";
  table->keyDown(up);
  EXPECT_EQ(table->selectedRow(), 0);
  // Home and End: the first and the last row that may be selected.
  source->unselectable = {0, 4};
  NSEvent end = down;
  end.characters = NSEndFunctionKey;
  table->keyDown(end);
  EXPECT_EQ(table->selectedRow(), 3);
  NSEvent home = down;
  home.characters = NSHomeFunctionKey;
  table->keyDown(home);
  EXPECT_EQ(table->selectedRow(), 1);
}

TEST_F(TableModelFixture, InsertRemoveAndMoveCarryHeightsAndSelection) {
  build(5);
  source->heights = {10, 11, 12, 13, 14};
  table->reloadData();
  table->selectRowIndexes({2}, false);
  table->beginUpdates();
  source->heights.insert(source->heights.begin(), 20);
  table->insertRowsAtIndexes({0}, NSTableViewAnimationEffectFade);
  table->endUpdates();
  EXPECT_EQ(table->numberOfRows(), 6u);
  EXPECT_EQ(table->selectedRow(), 3);
  EXPECT_EQ(table->rectOfRow(0).size.height, 22);
  EXPECT_EQ(table->rectOfRow(3).size.height, 14);
  table->moveRowAtIndex(3, 0);
  EXPECT_EQ(table->selectedRow(), 0);
  EXPECT_EQ(table->rectOfRow(0).size.height, 14);
  table->removeRowsAtIndexes({0}, NSTableViewAnimationSlideUp);
  EXPECT_EQ(table->numberOfRows(), 5u);
  EXPECT_EQ(table->selectedRow(), -1);
  ASSERT_EQ(table->recordedUpdates().size(), 3u);
  EXPECT_EQ(table->recordedUpdates()[0].animation, NSTableViewAnimationEffectFade);
  EXPECT_EQ(table->recordedUpdates()[1].kind, NSTableViewRecordedUpdate::Kind::move);
}

TEST_F(TableModelFixture, ColumnsFitAndAutoresizeWithTheClip) {
  build(3);
  auto second = make<NSTableColumn>("d");
  second->setMinWidth(50);
  table->addTableColumn(second);
  table->sizeLastColumnToFit();
  // 100 + 3 for the first column, 3 for the last.
  EXPECT_EQ(second->width(), 300 - 103 - 3);
  scroll->setFrameSize(NSSize{400, 200});
  EXPECT_EQ(second->width(), 294);
  table->setColumnAutoresizingStyle(NSTableViewColumnAutoresizingStyle::firstColumnOnly);
  scroll->setFrameSize(NSSize{350, 200});
  EXPECT_EQ(table->tableColumns()[0]->width(), 50);
  scroll->setFrameSize(NSSize{100, 200});
  EXPECT_EQ(table->tableColumns()[0]->width(), 10);
}

// A selected row's cells are emphasized while the table is first responder
// in the key window, and follow that window losing and regaining the key.
TEST_F(TableModelFixture, SelectionEmphasisFollowsTheKeyWindow) {
  build(3);
  auto window = make<NSWindow>();
  auto other = make<NSWindow>();
  window->setContentView(scroll);
  window->makeKeyWindow();
  ASSERT_TRUE(window->makeFirstResponder(table));
  table->selectRowIndexes({1}, false);
  auto cell = std::dynamic_pointer_cast<NSTableCellView>(table->viewAtColumn(0, 1, false));
  ASSERT_NE(cell, nullptr);
  ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return cell->backgroundStyle() == NSBackgroundStyle::emphasized; }));
  other->makeKeyWindow();
  EXPECT_EQ(cell->backgroundStyle(), NSBackgroundStyle::normal);
  EXPECT_FALSE(table->rowViewAtRow(1, false)->isEmphasized());
  window->makeKeyWindow();
  EXPECT_EQ(cell->backgroundStyle(), NSBackgroundStyle::emphasized);
  // Another window's key changes are not this table's.
  other->makeKeyWindow();
  other->resignKeyWindow();
  EXPECT_EQ(cell->backgroundStyle(), NSBackgroundStyle::normal);
  other->close();
  window->close();
}

// A selected row draws its selection in the colours of its appearance: an
// unemphasized selection is a light grey under dark text in the light
// appearance and a dark grey under light text in the dark one; the
// emphasized accent is the same in both.
TEST(TableRowSelection, FollowsTheRowsAppearance) {
  struct Case {
    const std::string& appearance;
    bool emphasized;
    wendaro::testing::CairoCanvas::Pixel expected;
  };
  const Case cases[] = {
      {NSAppearanceNameAqua, false, {220, 220, 220, 255}},
      {NSAppearanceNameDarkAqua, false, {70, 70, 70, 255}},
      {NSAppearanceNameVibrantDark, false, {70, 70, 70, 255}},
      {NSAppearanceNameAqua, true, {54, 133, 227, 255}},
      {NSAppearanceNameDarkAqua, true, {54, 133, 227, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.appearance + (c.emphasized ? ", emphasized" : ""));
    auto row = make<NSTableRowView>(NSMakeRect(0, 0, 40, 10));
    row->setAppearance(NSAppearance::named(c.appearance));
    row->setEmphasized(c.emphasized);
    row->setSelected(true);
    wendaro::testing::CairoCanvas canvas(40, 10);
    row->drawRect(row->bounds());
    auto pixel = canvas.at(20, 5);
    EXPECT_NEAR(pixel.red, c.expected.red, 1);
    EXPECT_NEAR(pixel.green, c.expected.green, 1);
    EXPECT_NEAR(pixel.blue, c.expected.blue, 1);
    EXPECT_EQ(pixel.alpha, 255);
    EXPECT_EQ(NSAppearance::currentAppearance()->name(), NSAppearanceNameAqua) << "drawing leaves the current appearance";
  }
}

// Automatic heights come from the shown rows' cells as they show; group
// rows get one cell across the row, asked for with no column.
struct GroupedSource : HeightsSource {
  std::vector<NSTableColumn*> askedColumns;
  bool tableView_isGroupRow(NSTableView&, NSInteger row) override { return row == 0; }
  std::shared_ptr<NSView> tableView_viewForTableColumn_row(NSTableView& t, NSTableColumn* column, NSInteger row) override {
    askedColumns.push_back(column);
    auto cell = HeightsSource::tableView_viewForTableColumn_row(t, column, row);
    // A cell that wants 40 points of height.
    cell->setTranslatesAutoresizingMaskIntoConstraints(true);
    for (auto& c : cell->constraints()) cell->removeConstraint(c);
    cell->addConstraint(NSLayoutConstraint::withItem(cell, NSLayoutAttribute::height, NSLayoutRelation::equal, nullptr,
                                                     NSLayoutAttribute::notAnAttribute, 1, 40));
    return cell;
  }
};

TEST(TableModelRows, AutomaticHeightsAreMeasuredAsRowsShowAndGroupRowsSpanTheRow) {
  auto source = std::make_shared<GroupedSource>();
  source->heights.assign(1000, 17);
  auto scroll = make<NSScrollView>(NSMakeRect(0, 0, 300, 200));
  auto table = make<NSTableView>(NSMakeRect(0, 0, 300, 0));
  table->setUsesAutomaticRowHeights(true);
  table->setDataSource(source);
  table->setDelegate(source);
  table->addTableColumn(make<NSTableColumn>("a"));
  table->addTableColumn(make<NSTableColumn>("b"));
  scroll->setDocumentView(table);
  table->reloadData();
  EXPECT_EQ(source->heightQuestions, 0);
  // Shown rows are 40 + 2 tall; rows never shown keep the estimate.
  EXPECT_EQ(table->rectOfRow(1).size.height, 42);
  EXPECT_EQ(table->rectOfRow(900).size.height, 19);
  ASSERT_FALSE(source->askedColumns.empty());
  EXPECT_EQ(source->askedColumns[0], nullptr);
  EXPECT_EQ(table->viewAtColumn(0, 0, false)->frame().size.width, 300);
  EXPECT_EQ(table->rowViewAtRow(0, false)->isGroupRowStyle(), true);
  EXPECT_EQ(table->columnForView(table->viewAtColumn(1, 1, false).get()), 1);
  // A changed height is asked again only for the rows named.
  table->setUsesAutomaticRowHeights(false);
  source->heights[5] = 30;
  source->heightQuestions = 0;
  table->noteHeightOfRowsWithIndexesChanged({5});
  EXPECT_EQ(source->heightQuestions, 1);
  EXPECT_EQ(table->rectOfRow(5).size.height, 32);
}

// A reload gives the shown rows their own row views and cells back: they
// stay where they are and take their rows' new objects; rows that are gone
// give theirs back to the pools.
TEST_F(TableModelFixture, AReloadKeepsTheShownRowsViewsAndSetsTheirNewObjects) {
  struct Texts : HeightsSource {
    std::vector<std::string> texts;
    foundation::AnyValue tableView_objectValueForTableColumn_row(NSTableView&, NSTableColumn*, NSInteger row) override {
      return foundation::AnyValue(texts.at(static_cast<std::size_t>(row)));
    }
  };
  auto texts = std::make_shared<Texts>();
  source = texts;
  texts->texts = {"a", "b", "c", "d"};
  build(4);
  std::vector<std::shared_ptr<NSView>> rows, cells;
  for (NSInteger r = 0; r < 4; ++r) {
    rows.push_back(table->rowViewAtRow(r, false));
    cells.push_back(table->viewAtColumn(0, r, false));
    ASSERT_TRUE(rows.back() && cells.back());
  }
  texts->texts = {"b", "c", "d"};
  texts->heights.assign(3, 17);
  table->reloadData();
  ASSERT_EQ(table->shownRows().size(), 3u);
  for (NSInteger r = 0; r < 3; ++r) {
    SCOPED_TRACE(r);
    auto cell = std::dynamic_pointer_cast<NSTableCellView>(table->viewAtColumn(0, r, false));
    EXPECT_EQ(table->rowViewAtRow(r, false), rows[static_cast<std::size_t>(r)]);
    EXPECT_EQ(cell, cells[static_cast<std::size_t>(r)]);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->superview(), rows[static_cast<std::size_t>(r)]);
    EXPECT_EQ(*cell->objectValue().asString(), texts->texts[static_cast<std::size_t>(r)]);
    EXPECT_EQ(cell->accessibilityText(), texts->texts[static_cast<std::size_t>(r)]);
  }
  // The last row's views left the table; its cell waits in the pool.
  EXPECT_EQ(table->subviews().size(), 3u);
  EXPECT_FALSE(cells[3]->superview());
  EXPECT_EQ(table->reusableViewCount("cell"), 1u);
  EXPECT_EQ(table->makeViewWithIdentifier("cell", nullptr), cells[3]);
}

// Automatic heights: a reload that gives a row its cells back unchanged
// keeps the row's height without measuring; a cell whose content changed is
// measured again.
TEST(TableModelRows, AReloadMeasuresOnlyTheRowsWhoseCellsChanged) {
  struct Tall : HeightsSource {
    std::vector<CGFloat> wanted;
    std::shared_ptr<NSView> tableView_viewForTableColumn_row(NSTableView& t, NSTableColumn* column, NSInteger row) override {
      auto cell = HeightsSource::tableView_viewForTableColumn_row(t, column, row);
      auto inner = cell->subviews().empty() ? nullptr : cell->subviews().front();
      if (!inner) {
        inner = make<NSView>();
        inner->setTranslatesAutoresizingMaskIntoConstraints(false);
        cell->addSubview(inner);
        NSLayoutConstraint::activateConstraints({
            inner->topAnchor()->constraintEqualToAnchor(cell->topAnchor()),
            inner->bottomAnchor()->constraintEqualToAnchor(cell->bottomAnchor()),
            inner->leadingAnchor()->constraintEqualToAnchor(cell->leadingAnchor()),
            inner->trailingAnchor()->constraintEqualToAnchor(cell->trailingAnchor()),
        });
      }
      CGFloat height = wanted.at(static_cast<std::size_t>(row));
      if (inner->constraints().empty()) {
        inner->addConstraint(NSLayoutConstraint::withItem(inner, NSLayoutAttribute::height, NSLayoutRelation::equal, nullptr,
                                                          NSLayoutAttribute::notAnAttribute, 1, height));
      } else if (inner->constraints().front()->constant() != height) {
        inner->constraints().front()->setConstant(height);
      }
      return cell;
    }
  };
  auto source = std::make_shared<Tall>();
  source->heights.assign(6, 17);
  source->wanted = {30, 40, 50, 30, 40, 50};
  auto scroll = make<NSScrollView>(NSMakeRect(0, 0, 300, 400));
  auto table = make<NSTableView>(NSMakeRect(0, 0, 300, 0));
  table->setUsesAutomaticRowHeights(true);
  table->setDataSource(source);
  table->setDelegate(source);
  table->addTableColumn(make<NSTableColumn>("a"));
  scroll->setDocumentView(table);
  table->reloadData();
  EXPECT_EQ(table->rectOfRow(1).size.height, 42);
  scroll->layoutSubtreeIfNeeded();
  table->reloadData();
  // Unchanged: nothing is measured again.
  auto engines = LayoutEngine::throwAwayEnginesBuilt();
  table->reloadData();
  EXPECT_EQ(LayoutEngine::throwAwayEnginesBuilt(), engines);
  EXPECT_EQ(table->rectOfRow(2).size.height, 52);
  // One row's content changed: that row is measured again, and only it.
  source->wanted[2] = 70;
  table->reloadData();
  EXPECT_EQ(LayoutEngine::throwAwayEnginesBuilt(), engines + 1);
  EXPECT_EQ(table->rectOfRow(2).size.height, 72);
  EXPECT_EQ(table->rectOfRow(3).origin.y, 32 + 42 + 72);
}

// Measuring a row lays out the tree the table is in, which may give the
// scroll view its width only then: the table follows its clip all the same.
TEST(TableModelRows, AClipThatChangesWhileTheTableTilesIsFollowed) {
  auto source = std::make_shared<GroupedSource>();
  source->heights.assign(3, 17);
  auto root = make<NSView>(NSMakeRect(0, 0, 500, 200));
  auto scroll = make<NSScrollView>(NSMakeRect(0, 0, 128, 128));
  scroll->setTranslatesAutoresizingMaskIntoConstraints(false);
  root->addSubview(scroll);
  for (const char* format : {"H:|[scroll]|", "V:|[scroll]|"}) {
    NSLayoutConstraint::activateConstraints(NSLayoutConstraint::constraintsWithVisualFormat(format, 0, nullptr, {{"scroll", scroll}}));
  }
  auto table = make<NSTableView>(NSMakeRect(0, 0, 128, 0));
  table->setUsesAutomaticRowHeights(true);
  // Estimated as they are measured: no height changes after the measuring.
  table->setRowHeight(40);
  table->setDataSource(source);
  table->setDelegate(source);
  auto column = make<NSTableColumn>("a");
  column->setResizingMask(NSTableColumnAutoresizingMask);
  table->addTableColumn(column);
  scroll->setDocumentView(table);
  table->reloadData();
  ASSERT_EQ(scroll->contentView()->frame().size.width, 500);
  EXPECT_EQ(table->frame().size.width, 500);
  EXPECT_EQ(table->viewAtColumn(0, 1, false)->frame().size.width, column->width());
  EXPECT_GT(column->width(), 400);
}

TEST(ClipViewScrolling, InsetsPlaceTheClipAndMovesAreNoticed) {
  auto scroll = make<NSScrollView>(NSMakeRect(0, 0, 100, 100));
  scroll->setDocumentView(make<NSView>(NSMakeRect(0, 0, 100, 500)));
  scroll->setAutomaticallyAdjustsContentInsets(false);
  scroll->setContentInsets(NSEdgeInsets{10, 5, 20, 0});
  EXPECT_EQ(scroll->contentView()->frame(), NSMakeRect(5, 20, 95, 70));
  std::vector<CGFloat> seen;
  scroll->contentView()->addBoundsObserver([&](NSClipView& clip) { seen.push_back(clip.offsetFromTopLeft().y); });
  auto clip = scroll->contentView();
  clip->scrollToPoint(clip->pointForOffsetFromTopLeft(NSPoint{0, 100}));
  clip->scrollToPoint(clip->pointForOffsetFromTopLeft(NSPoint{0, 100}));
  EXPECT_EQ(seen, std::vector<CGFloat>{100});
}

TEST(ClipViewScrolling, FlippedAndBottomUpDocumentsScrollFromTheirTop) {
  for (bool flipped : {true, false}) {
    struct Doc : NSView {
      bool flipped = true;
      using NSView::NSView;
      bool isFlipped() const override { return flipped; }
    };
    auto scroll = make<NSScrollView>(NSMakeRect(0, 0, 100, 50));
    auto doc = make<Doc>(NSMakeRect(0, 0, 100, 500));
    doc->flipped = flipped;
    scroll->setDocumentView(doc);
    auto clip = scroll->contentView();
    // A new document shows its top.
    EXPECT_EQ(clip->offsetFromTopLeft(), (NSPoint{0, 0})) << flipped;
    EXPECT_EQ(clip->documentVisibleRect(), NSMakeRect(0, flipped ? 0 : 450, 100, 50));
    clip->scrollToPoint(clip->pointForOffsetFromTopLeft(NSPoint{0, 1000}));
    EXPECT_EQ(clip->offsetFromTopLeft(), (NSPoint{0, 450})) << "clamped to the end";
    // Two wheel notches move by GTK's step for a 50-point view,
    // 50^(2/3) = 13.57 points each; precise deltas by points.
    NSEvent wheel;
    wheel.type = NSEventType::scrollWheel;
    wheel.scrollingDeltaY = 2;
    scroll->scrollWheel(wheel);
    EXPECT_NEAR(clip->offsetFromTopLeft().y, 450 - 27.144, 0.01);
    wheel.hasPreciseScrollingDeltas = true;
    wheel.scrollingDeltaY = 7.5;
    scroll->scrollWheel(wheel);
    EXPECT_NEAR(clip->offsetFromTopLeft().y, 450 - 34.644, 0.01);
    EXPECT_DOUBLE_EQ(scroll->verticalScroller()->doubleValue(), clip->offsetFromTopLeft().y / 450);
  }
}

TEST(ClipViewScrolling, AWheelTheDocumentCannotTakeClimbsTheChain) {
  auto page = make<NSScrollView>(NSMakeRect(0, 0, 100, 100));
  auto pageDoc = make<NSView>(NSMakeRect(0, 0, 100, 1000));
  page->setDocumentView(pageDoc);
  auto strip = make<NSScrollView>(NSMakeRect(0, 0, 100, 40));
  strip->setDocumentView(make<NSView>(NSMakeRect(0, 0, 800, 40)));
  pageDoc->addSubview(strip);
  NSEvent wheel;
  wheel.type = NSEventType::scrollWheel;
  wheel.hasPreciseScrollingDeltas = true;
  wheel.scrollingDeltaY = -30;
  strip->scrollWheel(wheel);
  EXPECT_EQ(page->contentView()->offsetFromTopLeft().y, 30);
  EXPECT_EQ(strip->contentView()->offsetFromTopLeft(), (NSPoint{0, 0}));
  wheel.scrollingDeltaY = 0;
  wheel.scrollingDeltaX = -25;
  strip->scrollWheel(wheel);
  EXPECT_EQ(strip->contentView()->offsetFromTopLeft().x, 25);
  EXPECT_EQ(page->contentView()->offsetFromTopLeft().y, 30);
}

// A wheel notch moves as far as GTK's scrolled windows move: the visible
// length to the power 2/3, at most half of it, in the axis it turns in; a
// notch over a strip moves it by its own width's step.
TEST(ClipViewScrolling, AWheelNotchMovesByTheVisibleLengthsStep) {
  struct Case {
    CGFloat length, step;
  } cases[] = {{850, 89.73}, {400, 54.29}, {20, 7.37}, {4, 2}, {0, 0}};
  for (const auto& c : cases) EXPECT_NEAR(NSScrollView::wheelScrollStep(c.length), c.step, 0.01) << c.length;

  auto page = make<NSScrollView>(NSMakeRect(0, 0, 300, 850));
  page->setDocumentView(make<NSView>(NSMakeRect(0, 0, 300, 5000)));
  auto strip = make<NSScrollView>(NSMakeRect(0, 0, 400, 80));
  strip->setDocumentView(make<NSView>(NSMakeRect(0, 0, 2000, 80)));
  page->documentView()->addSubview(strip);
  NSEvent wheel;
  wheel.type = NSEventType::scrollWheel;
  wheel.scrollingDeltaY = -3;
  page->scrollWheel(wheel);
  EXPECT_NEAR(page->contentView()->offsetFromTopLeft().y, 3 * 89.73, 0.02);
  // Down over the strip: the page's step, not the strip's height's.
  strip->scrollWheel(wheel);
  EXPECT_NEAR(page->contentView()->offsetFromTopLeft().y, 6 * 89.73, 0.02);
  wheel.scrollingDeltaY = 0;
  wheel.scrollingDeltaX = -1;
  strip->scrollWheel(wheel);
  EXPECT_NEAR(strip->contentView()->offsetFromTopLeft().x, 54.29, 0.01);
}

// Bringing a view into sight moves each clip around it the least that
// shows it, innermost first: an item far along a strip far down a page.
TEST(ClipViewScrolling, AViewIsScrolledIntoSightThroughEveryClipAroundIt) {
  struct Flipped : NSView {
    using NSView::NSView;
    bool isFlipped() const override { return true; }
  };
  auto page = make<NSScrollView>(NSMakeRect(0, 0, 300, 200));
  auto pageDoc = make<Flipped>(NSMakeRect(0, 0, 300, 1000));
  page->setDocumentView(pageDoc);
  auto strip = make<NSScrollView>(NSMakeRect(0, 600, 300, 80));
  auto stripDoc = make<Flipped>(NSMakeRect(0, 0, 2000, 80));
  strip->setDocumentView(stripDoc);
  pageDoc->addSubview(strip);
  auto item = make<NSView>(NSMakeRect(1000, 10, 100, 60));
  stripDoc->addSubview(item);

  EXPECT_TRUE(item->scrollRectToVisible(item->bounds()));
  EXPECT_EQ(strip->contentView()->offsetFromTopLeft(), (NSPoint{800, 0})) << "the item at the strip's trailing edge";
  EXPECT_EQ(page->contentView()->offsetFromTopLeft(), (NSPoint{0, 470})) << "the item at the page's bottom";
  EXPECT_FALSE(item->scrollRectToVisible(item->bounds())) << "already in sight";
  // Back towards the start: the item at the leading edge, the strip at the top.
  auto first = make<NSView>(NSMakeRect(20, 10, 100, 60));
  stripDoc->addSubview(first);
  page->contentView()->scrollToPoint(page->contentView()->pointForOffsetFromTopLeft(NSPoint{0, 800}));
  EXPECT_TRUE(first->scrollRectToVisible(first->bounds()));
  EXPECT_EQ(strip->contentView()->offsetFromTopLeft(), (NSPoint{20, 0}));
  EXPECT_EQ(page->contentView()->offsetFromTopLeft(), (NSPoint{0, 610}));
  // Taller than the page: its top.
  auto tall = make<NSView>(NSMakeRect(0, 100, 300, 500));
  pageDoc->addSubview(tall);
  EXPECT_TRUE(tall->scrollRectToVisible(tall->bounds()));
  EXPECT_EQ(page->contentView()->offsetFromTopLeft(), (NSPoint{0, 100}));
}

// A view placed wholly outside a view around it never shows; in a scroll
// view's document it can be scrolled to.
TEST(ClipViewScrolling, AViewLiesInsideItsSuperviewsWhenScrollingCanShowIt) {
  auto page = make<NSScrollView>(NSMakeRect(0, 0, 300, 200));
  auto doc = make<NSView>(NSMakeRect(0, 0, 300, 1000));
  page->setDocumentView(doc);
  auto box = make<NSView>(NSMakeRect(0, 100, 300, 100));
  doc->addSubview(box);
  struct Case {
    const char* what;
    NSRect frame;
    bool inside;
  } cases[] = {
      {"in the box", NSMakeRect(10, 10, 50, 50), true},
      {"half out of the box", NSMakeRect(280, 10, 50, 50), true},
      {"right of the box", NSMakeRect(310, 10, 50, 50), false},
      {"below the box", NSMakeRect(10, -80, 50, 50), false},
      {"without area", NSMakeRect(10, 10, 50, 0), false},
  };
  for (const auto& c : cases) {
    auto view = make<NSView>(c.frame);
    box->addSubview(view);
    EXPECT_EQ(view->liesInsideItsSuperviews(), c.inside) << c.what;
  }
  // Far down the document, out of the clip's sight: scrolling shows it.
  auto low = make<NSView>(NSMakeRect(0, 900, 300, 50));
  doc->addSubview(low);
  EXPECT_TRUE(low->liesInsideItsSuperviews());
  auto beyond = make<NSView>(NSMakeRect(0, 1100, 300, 50));
  doc->addSubview(beyond);
  EXPECT_FALSE(beyond->liesInsideItsSuperviews()) << "past the document's end";
}

}  // namespace

namespace {

// Trailing-edge actions for odd rows; records every question.
struct RowActionsSource : HeightsSource {
  std::vector<std::pair<NSInteger, NSTableViewRowActionEdge>> asked;
  std::vector<NSInteger> performed;
  std::vector<std::shared_ptr<NSTableViewRowAction>> tableView_rowActionsForRow_edge(NSTableView&, NSInteger row,
                                                                                     NSTableViewRowActionEdge edge) override {
    asked.emplace_back(row, edge);
    if (edge != NSTableViewRowActionEdge::trailing || row % 2 == 0) return {};
    auto record = [this](const auto&, long r) { performed.push_back(r); };
    return {NSTableViewRowAction::rowActionWithStyle(NSTableViewRowActionStyle::regular, "Open", record),
            NSTableViewRowAction::rowActionWithStyle(NSTableViewRowActionStyle::destructive, "Remove", record)};
  }
};

TEST(TableRowActionsTest, TrailingActionsBecomeAMenu) {
  auto source = std::make_shared<RowActionsSource>();
  source->heights.assign(4, 20);
  auto table = make<NSTableView>(NSMakeRect(0, 0, 300, 0));
  table->addTableColumn(make<NSTableColumn>("c"));
  table->setDataSource(source);
  table->setDelegate(source);
  table->reloadData();

  EXPECT_FALSE(table->rowActionsMenuForRow(0)) << "no actions, no menu";
  EXPECT_FALSE(table->rowActionsMenuForRow(7)) << "no such row";
  auto menu = table->rowActionsMenuForRow(3);
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->itemArray().size(), 2u);
  EXPECT_EQ(menu->itemArray()[1]->title(), "Remove");
  EXPECT_TRUE(menu->performActionForItem(menu->itemArray()[1]));
  EXPECT_EQ(source->performed, std::vector<NSInteger>{3});
  for (const auto& [row, edge] : source->asked) EXPECT_EQ(edge, NSTableViewRowActionEdge::trailing) << row;

  // With nothing selected the Menu key has no row to show actions for.
  NSEvent key;
  key.type = NSEventType::keyDown;
  key.characters = NSMenuFunctionKey;
  EXPECT_FALSE(table->showRowActionsMenuForSelectedRow(key));
}

}  // namespace
