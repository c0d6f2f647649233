// The kit's table controller, cells, scroll and table classes, the overlay's
// wheel routing and the factory's scroll rows, without a display.

#include <gtest/gtest.h>

#include "Basalt/UI/AppKit/ViewControllers/OvTableViewController.h"
#include "Basalt/UI/AppKit/Views/OvScrollTableViews.h"
#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Duokit/AppKit/NSTableViewCell.h"
#include "tests/Basalt/Foundation/LogCapture.h"

using namespace appkit;
using basalt::OvTableViewController;

namespace {

// Runs table controllers, cells, scroll views and the overlay in memory and checks the state they
// leave. Most table tests start from makeTextList, whose row callback stores the double-clicked
// texts in the controller's own clicked list. Input arrives as hand-built events passed straight
// to mouseDown or scrollWheel, so the tests need no window or main loop. Several tests carry state
// from one step to the next, so the order of their cases and calls is part of what they check.
class TextListController : public OvTableViewController<std::string> {
 public:
  std::vector<std::string> clicked;
};

// The rows and the frame are set before reloadData, so the table builds its cells from the filled
// list at its final size.
std::shared_ptr<TextListController> makeTextList(std::vector<std::string> texts) {
  auto controller = make<TextListController>();
  controller->arrangedObjects = std::move(texts);
  // The callback captures a raw pointer because the controller holds the callback: a captured
  // shared pointer would make the controller keep itself alive.
  controller->onRowClick([c = controller.get()](const std::string& text) { c->clicked.push_back(text); });
  auto scroll = std::dynamic_pointer_cast<NSScrollView>(controller->view());
  scroll->setFrameSize(NSSize{240, 200});
  controller->tableView()->reloadData();
  return controller;
}

TEST(KitTableController, BuildsAOneColumnTableOfCellsWithTheRowTexts) {
  auto controller = makeTextList({"alpha", "beta", "a longer third row"});
  auto table = controller->tableView();
  ASSERT_TRUE(std::dynamic_pointer_cast<basalt::OvExtendedTableView>(table));
  ASSERT_EQ(table->numberOfColumns(), 1u);
  EXPECT_EQ(table->tableColumns()[0]->identifier(), "cell");
  EXPECT_EQ(table->tableColumns()[0]->title(), "cell");
  EXPECT_FALSE(table->headerView());
  EXPECT_EQ(controller->dropTypes(), std::vector<std::string>{NSPasteboardTypeString});
  // The same controller is asked again after the two settings change, so dropTypes must work from
  // their current values. The vector comparison also fixes the order: the index set type first,
  // then strings, then the external types.
  controller->allowRowReordering = true;
  controller->externalDropTypes = {"public.file-url"};
  EXPECT_EQ(controller->dropTypes(), (std::vector<std::string>{"org.orvane.orv.indexset", NSPasteboardTypeString, "public.file-url"}));
  auto cell = std::dynamic_pointer_cast<NSTableViewCell>(table->viewAtColumn(0, 1, false));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->textLabel()->stringValue(), "beta");
  // Rows are as tall as their cells (label plus padding), at least rowHeight.
  EXPECT_GE(table->rectOfRow(0).size.height, table->rowHeight());
  // The cell is from row 1 and the rect from row 0, which works because both hold one line of
  // text. The rect includes the spacing: a fitting height of 20 with a spacing of 2 would give 22.
  EXPECT_EQ(table->rectOfRow(0).size.height, cell->fittingSize().height + table->intercellSpacing().height);
}

TEST(KitTableController, DoubleClickGuards) {
  auto controller = makeTextList({"a", "b"});
  auto table = controller->tableView();
  // The capture spans all four events, so the single line expected at the end also proves that the
  // first three logged nothing.
  basalt::testing::LogCapture log;
  // The clicked list is not cleared between cases. The first adds "a", and the other two expect
  // that same single entry because they must add nothing.
  struct Case { CGFloat y; int clicks; std::vector<std::string> expected; } cases[] = {
      {5, 2, {"a"}},    // a row
      {150, 2, {"a"}},  // below the last row: clicked row -1
      {5, 1, {"a"}},    // a single click is no double click
  };
  for (const auto& c : cases) {
    NSEvent event;
    event.clickCount = c.clicks;
    // Converting to a null view gives window coordinates, the form mouseDown expects in
    // locationInWindow.
    event.locationInWindow = table->convertPointToView(NSPoint{10, c.y}, nullptr);
    table->mouseDown(event);
    EXPECT_EQ(controller->clicked, c.expected) << c.y;
  }
  // The click below is the one that recorded "a" at y 5, so the missing callback is the only
  // difference and must lead to the log line.
  controller->cbRowClick = nullptr;
  NSEvent event;
  event.clickCount = 2;
  event.locationInWindow = table->convertPointToView(NSPoint{10, 5}, nullptr);
  table->mouseDown(event);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("detected double-click, but no row callback active?"), std::string::npos);
}

TEST(KitTableController, SetObjectValueKeepsRowsOnWrongTypesAndReloadsOnReplacement) {
  auto controller = makeTextList({"a", "b", "c"});
  auto table = controller->tableView();
  basalt::testing::LogCapture log;
  // Neither an empty value nor an int holds a string. Each is refused with one log line, which
  // makes the two counted below, and row 1 stays "b".
  for (const foundation::AnyValue& bad : {foundation::AnyValue{}, foundation::AnyValue(42)}) {
    controller->tableView_setObjectValue_forTableColumn_row(*table, bad, nullptr, 1);
  }
  EXPECT_EQ(controller->arrangedObjects, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(log.lines().size(), 2u);
  controller->tableView_setObjectValue_forTableColumn_row(*table, foundation::AnyValue(std::string("B")), nullptr, 1);
  EXPECT_EQ(controller->arrangedObjects[1], "B");
  // The test itself calls no reloadData after the replacement, so the new text in the cell shows
  // that the setter refreshed the table.
  auto cell = std::dynamic_pointer_cast<NSTableViewCell>(table->viewAtColumn(0, 1, false));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->textLabel()->stringValue(), "B");
}

TEST(KitTableController, ValueCellsLoadOnlyTheirType) {
  auto cell = make<basalt::OvValueTableViewCell<int>>(duokit::UXTableViewCellStyle::default_, std::string("v"));
  EXPECT_FALSE(cell->representedObject());
  cell->loadValue(foundation::AnyValue(7));
  EXPECT_EQ(cell->representedObject(), 7);
  // A value of the wrong type clears the 7 loaded before instead of leaving it, so a cell cannot
  // go on showing an old value as if it were the new one.
  cell->loadValue(foundation::AnyValue(std::string("seven")));
  EXPECT_FALSE(cell->representedObject());
  EXPECT_EQ(cell->identifier(), "v");
}

TEST(KitTableCell, ConstraintSetsFollowTheLabels) {
  auto cell = make<NSTableViewCell>(duokit::UXTableViewCellStyle::value2, std::nullopt);
  cell->updateConstraints();
  EXPECT_TRUE(cell->installedConstraints().empty());
  EXPECT_FALSE(cell->identifier());
  // Only the detail label read: the update makes the main label too.
  cell->detailTextLabel();
  // With both labels present the set has 7 constraints; without the detail label it has 4, and
  // with neither it is empty.
  cell->updateConstraints();
  EXPECT_TRUE(cell->_textLabel());
  EXPECT_EQ(cell->installedConstraints().size(), 7u);
  auto before = cell->installedConstraints();
  // An update with unchanged labels must leave an equal set, not add a second one.
  cell->updateConstraints();
  EXPECT_EQ(cell->installedConstraints(), before);
  cell->setDetailTextLabel(nullptr);
  cell->updateConstraints();
  EXPECT_EQ(cell->installedConstraints().size(), 4u);
  cell->setTextLabel(nullptr);
  cell->updateConstraints();
  EXPECT_TRUE(cell->installedConstraints().empty());
  // Emphasis recolours an existing detail label only.
  cell->setBackgroundStyle(NSBackgroundStyle::emphasized);
  // The underscore accessor only looks. Calling detailTextLabel() here would create the label and
  // defeat the check.
  EXPECT_FALSE(cell->_detailTextLabel());
  EXPECT_EQ(cell->detailTextLabel()->textColor()->colorName(), "darkGrayColor");
  // The style is already emphasized, but the label was created after it was set and still has its
  // dark gray. Setting the same style again must recolour it, so the setter cannot return early on
  // an unchanged value.
  cell->setBackgroundStyle(NSBackgroundStyle::emphasized);
  EXPECT_EQ(cell->detailTextLabel()->textColor()->colorName(), "selectedTextColor");
}

TEST(KitExtendedTable, AClickBelowTheRowsClearsTheSelectionUnlessTurnedOff) {
  auto controller = makeTextList({"a", "b"});
  auto table = std::dynamic_pointer_cast<basalt::OvExtendedTableView>(controller->tableView());
  auto clickAt = [&](CGFloat y) {
    NSEvent event;
    event.clickCount = 1;
    event.locationInWindow = table->convertPointToView(NSPoint{10, y}, nullptr);
    table->mouseDown(event);
  };
  // Clearing needs both flags: the second case turns off the deselecting, the third forbids an
  // empty selection, and both keep row 0.
  struct Case { bool deselect; bool allowEmpty; bool cleared; } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
  for (const auto& c : cases) {
    table->setDeselectOnNonRowClick(c.deselect);
    table->setAllowsEmptySelection(c.allowEmpty);
    // Each case selects row 0 afresh, since the first one ends with no selection.
    clickAt(5);
    EXPECT_EQ(table->selectedRow(), 0);
    clickAt(180);
    EXPECT_EQ(table->selectedRow(), c.cleared ? -1 : 0) << c.deselect << c.allowEmpty;
  }
}

TEST(KitScrollViews, ContentSizedScrollViewAndFactoryRows) {
  auto sized = make<basalt::OvContentSizedScrollView>(NSMakeRect(0, 0, 10, 10));
  // With no document view there is no content to measure, so neither axis reports a size, although
  // the frame is 10 by 10.
  EXPECT_EQ(sized->intrinsicContentSize(), (NSSize{NSViewNoIntrinsicMetric, NSViewNoIntrinsicMetric}));
  auto factory = basalt::OvViewFactoryAppKitImp::shared();
  auto scroll = factory->makeScrollView(make<NSView>());
  EXPECT_TRUE(std::dynamic_pointer_cast<basalt::OvExtendedScrollView>(scroll));
  EXPECT_TRUE(scroll->autohidesScrollers());
  EXPECT_TRUE(scroll->hasVerticalScroller() && scroll->hasHorizontalScroller());
  EXPECT_FALSE(scroll->usesPredominantAxisScrolling());
  auto text = factory->makeTextScrollView();
  EXPECT_TRUE(std::dynamic_pointer_cast<NSTextView>(text->documentView()));
  EXPECT_FALSE(text->translatesAutoresizingMaskIntoConstraints());
  auto single = factory->makeSingleColumnTable(nullptr);
  auto table = std::dynamic_pointer_cast<NSTableView>(single->documentView());
  ASSERT_TRUE(table);
  EXPECT_EQ(table->tableColumns().at(0)->identifier(), "result");
  EXPECT_FALSE(table->allowsMultipleSelection());
}

// A page scroll view holding an overlay-wrapped horizontal strip.
TEST(KitScrollOverlay, VerticalWheelsGoToThePageHorizontalOnesToTheStrip) {
  // The page can travel 1000 - 200 = 800 points down and the strip 2000 - 300 = 1700 sideways, so
  // neither wheel turn below is cut short at an end.
  auto page = make<NSScrollView>(NSMakeRect(0, 0, 300, 200));
  auto pageDoc = make<NSView>(NSMakeRect(0, 0, 300, 1000));
  page->setDocumentView(pageDoc);
  auto strip = make<NSScrollView>(NSMakeRect(0, 0, 300, 60));
  strip->setDocumentView(make<NSView>(NSMakeRect(0, 0, 2000, 60)));
  auto wrapped = basalt::OvVerticalScrollOverlayView::makeViewWithVerticalScrollOverlay(strip);
  wrapped->setTranslatesAutoresizingMaskIntoConstraints(true);
  // The page document counts y from its bottom edge, so the strip's top lies 1000 - 960 = 40
  // points below the document's top.
  wrapped->setFrame(NSMakeRect(0, 900, 300, 60));
  pageDoc->addSubview(wrapped);
  // The overlay gets its frame from layout, so this must run before the frames are compared.
  wrapped->layoutSubtreeIfNeeded();
  auto overlay = std::dynamic_pointer_cast<basalt::OvVerticalScrollOverlayView>(wrapped->subviews().back());
  ASSERT_TRUE(overlay);
  EXPECT_EQ(overlay->frame(), strip->frame());
  NSEvent wheel;
  wheel.type = NSEventType::scrollWheel;
  wheel.hasPreciseScrollingDeltas = true;
  // Offsets move against the sign of the delta: -40 takes the page from 0 to 40, and -50 later
  // takes the strip from 0 to 50.
  wheel.scrollingDeltaY = -40;
  overlay->scrollWheel(wheel);
  EXPECT_EQ(page->contentView()->offsetFromTopLeft().y, 40);
  EXPECT_EQ(strip->contentView()->offsetFromTopLeft().x, 0);
  // The event is reused, so the vertical delta is zeroed to make the second turn purely
  // horizontal; the page must then stay at 40.
  wheel.scrollingDeltaY = 0;
  wheel.scrollingDeltaX = -50;
  overlay->scrollWheel(wheel);
  EXPECT_EQ(strip->contentView()->offsetFromTopLeft().x, 50);
  EXPECT_EQ(page->contentView()->offsetFromTopLeft().y, 40);
  // Clicks are not the overlay's: hit-testing finds the strip below.
  NSPoint inWrapped{150, 30};
  // hitTest takes a point in the superview's coordinates, so (150, 30) in the wrapper is passed as
  // (150, 930). The overlay covers the whole strip, so the strip is found only if the overlay
  // declines the hit.
  auto hit = wrapped->hitTest(wrapped->convertPointToView(inWrapped, wrapped->superview().get()));
  ASSERT_TRUE(hit);
  EXPECT_TRUE(hit->isDescendantOf(*strip));
}

}  // namespace
