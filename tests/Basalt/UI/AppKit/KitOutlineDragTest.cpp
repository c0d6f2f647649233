// Reordering a table controller's rows by drag and drop, what it accepts from
// elsewhere, and the outline and source-list controllers, without a display.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Basalt/UI/AppKit/ViewControllers/OvOutlineVC.h"
#include "Basalt/UI/AppKit/ViewControllers/OvTableViewController.h"
#include "Basalt/UI/AppKit/Views/OvSourceListView.h"
#include "Platform/AppKit/NSScrollView.h"
#include "Platform/AppKit/NSTextField.h"
#include "Platform/Foundation/PropertyListSerialization.h"
#include "tests/Basalt/Foundation/LogCapture.h"
#include "tests/support/TestSupport.h"

using namespace appkit;
using foundation::AnyValue;

namespace {

// The tests call the controllers' data source and delegate methods directly, so no pointer or
// window is involved. A reorder takes two calls: the write method puts the dragged rows on a
// pasteboard, then the accept method changes `arrangedObjects` and tells the table. Results are
// read back from that list, from the updates the table recorded and from the captured log. The
// outline tests supply a tree by overriding `children`, then check which rows show after
// expanding, collapsing or reloading. Small subclasses count expansions, selections and answered
// items, so a test can see when and how often a hook ran.
class ReorderList : public basalt::OvTableViewController<std::string> {
 public:
  // Drops from elsewhere add this many "new" rows at the drop row.
  std::optional<std::size_t> externalAdds;
  // Without `externalAdds` the answer is nullopt, which the controller treats as a refusal; an
  // engaged zero is an accepted drop that adds nothing. The override changes the list itself: 2
  // items at row 1 turn a, b, c into a, new, new, b, c. `row` is used as an iterator offset, so it
  // must lie between 0 and the size of the list.
  std::optional<std::vector<std::string>> objectsForExternalDrop(NSDraggingInfo&, NSInteger row, NSPasteboard&) override {
    if (!externalAdds) return std::nullopt;
    std::vector<std::string> added(*externalAdds, "new");
    arrangedObjects.insert(arrangedObjects.begin() + row, added.begin(), added.end());
    return added;
  }
};

// Gives each caller five rows of its own. The objects are set before `reloadData`, so the table
// already counts five rows when the test starts.
std::shared_ptr<ReorderList> makeReorderList(bool reordering = true) {
  auto controller = make<ReorderList>();
  controller->allowRowReordering = reordering;
  controller->animatedReorder = true;
  controller->arrangedObjects = {"a", "b", "c", "d", "e"};
  controller->view()->setFrameSize(NSSize{200, 200});
  controller->tableView()->reloadData();
  return controller;
}

// Only the source differs between the drags made here, and null stands for another application.
// The pasteboard is a new object under the shared drag name, not the one a test wrote its rows to.
NSDraggingInfo dragFrom(const std::shared_ptr<NSObject>& source) {
  return NSDraggingInfo(std::make_shared<NSPasteboard>(NSPasteboardNameDrag), source, {});
}

// A drop row names a gap, counted while the dragged row is still in place. Moving down therefore
// lands one lower: from 0 to gap 3, "a" leaves first, the rest shift up, and it ends at index 2.
// Moving up needs no correction: from 3 to gap 1 ends at index 1. With five rows the gaps run from
// 0 to 5, so 5 is valid and 6 is not.
TEST(KitTableReorder, DropsMoveTheDraggedRowAndTellTheTable) {
  struct Case {
    std::size_t from;
    NSInteger dropRow;
    bool accepted;
    std::vector<std::string> objects;
    std::optional<std::pair<std::size_t, std::size_t>> tableMove;
  };
  const std::vector<Case> cases = {
      {0, 3, true, {"b", "c", "a", "d", "e"}, std::pair<std::size_t, std::size_t>{0, 2}},
      {3, 1, true, {"a", "d", "b", "c", "e"}, std::pair<std::size_t, std::size_t>{3, 1}},
      {2, 5, true, {"a", "b", "d", "e", "c"}, std::pair<std::size_t, std::size_t>{2, 4}},
      // Just above and just below itself: the list stays, the drop is taken
      // (below itself the table is told of a move onto the same row).
      {2, 2, true, {"a", "b", "c", "d", "e"}, std::nullopt},
      {2, 3, true, {"a", "b", "c", "d", "e"}, std::pair<std::size_t, std::size_t>{2, 2}},
      // Outside the list: refused, nothing changes.
      {9, 1, false, {"a", "b", "c", "d", "e"}, std::nullopt},
      {1, 6, false, {"a", "b", "c", "d", "e"}, std::nullopt},
      {1, -1, false, {"a", "b", "c", "d", "e"}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.dropRow));
    basalt::testing::LogCapture log;
    auto controller = makeReorderList();
    auto table = controller->tableView();
    NSPasteboard pasteboard(NSPasteboardNameDrag);
    // The write is expected to succeed even for row 9, which the list does not have; the range is
    // checked when the drop is accepted.
    ASSERT_TRUE(controller->tableView_writeRowsWithIndexes_toPasteboard(*table, {c.from}, pasteboard));
    // Forgets whatever the setup recorded, so the updates read below come from the drop alone.
    table->clearRecordedUpdates();
    auto info = dragFrom(table);
    EXPECT_EQ(controller->tableView_acceptDrop_row_dropOperation(*table, info, c.dropRow, NSTableViewDropOperation::above),
              c.accepted);
    EXPECT_EQ(controller->arrangedObjects, c.objects);
    // Stays empty when the table was told of no move, which is how the case of row 2 dropped at
    // gap 2 differs from gap 3.
    std::optional<std::pair<std::size_t, std::size_t>> moved;
    for (const auto& update : table->recordedUpdates()) {
      if (update.kind == NSTableViewRecordedUpdate::Kind::move) moved = {*update.rows.begin(), update.toRow};
    }
    EXPECT_EQ(moved, c.tableMove);
    EXPECT_EQ(table->numberOfRows(), 5u);
    // Works in both directions: an accepted drop must log nothing, and a refused one must log
    // something.
    EXPECT_EQ(log.lines().empty(), c.accepted);
  }
}

TEST(KitTableReorder, TheDragWritesTheRowNumbersAndMovesOnlyTheLowest) {
  auto controller = makeReorderList();
  auto table = controller->tableView();
  NSPasteboard pasteboard(NSPasteboardNameDrag);
  // The index set is ordered, so {3, 1} is written as 1, 3. The drop at 0 then takes row 1, "b",
  // to the front and leaves "d" where it was.
  ASSERT_TRUE(controller->tableView_writeRowsWithIndexes_toPasteboard(*table, {3, 1}, pasteboard));
  auto data = pasteboard.dataForType(basalt::ovTableReorderPasteboardType());
  ASSERT_TRUE(data);
  // These eight characters open a binary property list; the check below then reads the content
  // back as an array of integers.
  EXPECT_EQ(data->textView().substr(0, 8), "bplist00");
  EXPECT_EQ(foundation::PropertyListSerialization::propertyList(data->bytes()),
            AnyValue(foundation::AnyArray{AnyValue(std::int64_t{1}), AnyValue(std::int64_t{3})}));
  auto info = dragFrom(table);
  EXPECT_TRUE(controller->tableView_acceptDrop_row_dropOperation(*table, info, 0, NSTableViewDropOperation::above));
  EXPECT_EQ(controller->arrangedObjects, (std::vector<std::string>{"b", "a", "c", "d", "e"}));
  // The drag was used up: a second drop finds no source row.
  EXPECT_FALSE(controller->tableView_acceptDrop_row_dropOperation(*table, info, 4, NSTableViewDropOperation::above));

  // With reordering off the refusal comes at the write, before there is any drop to judge.
  auto fixed = makeReorderList(false);
  EXPECT_FALSE(fixed->tableView_writeRowsWithIndexes_toPasteboard(*fixed->tableView(), {0}, pasteboard));
}

TEST(KitTableReorder, DropValidationDependsOnWhereTheDragComesFrom) {
  auto controller = makeReorderList();
  auto table = controller->tableView();
  auto otherTable = make<NSTableView>();
  auto otherView = make<NSView>();
  struct Case {
    const char* name;
    std::shared_ptr<NSObject> source;
    NSTableViewDropOperation operation;
    bool reordering;
    NSDragOperation expected;
  };
  const std::vector<Case> cases = {
      {"another application", nullptr, NSTableViewDropOperation::above, true, NSDragOperationNone},
      {"another view", otherView, NSTableViewDropOperation::above, true, NSDragOperationCopy},
      {"another table", otherTable, NSTableViewDropOperation::above, true, NSDragOperationCopy},
      {"this table", table, NSTableViewDropOperation::above, true, NSDragOperationLink},
      {"this table, fixed rows", table, NSTableViewDropOperation::above, false, NSDragOperationNone},
      {"on a row", table, NSTableViewDropOperation::on, true, NSDragOperationNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One controller serves all the cases, so the flag has to be set each time or the fixed-rows
    // case would leak into the next.
    controller->allowRowReordering = c.reordering;
    auto info = dragFrom(c.source);
    EXPECT_EQ(controller->tableView_validateDrop_proposedRow_proposedDropOperation(*table, info, 1, c.operation), c.expected);
  }
}

TEST(KitTableReorder, DropsFromElsewhereInsertAsManyRowsAsTheListGrew) {
  struct Case {
    std::optional<std::size_t> adds;
    bool accepted;
    std::size_t rowsInserted;
  };
  for (const Case& c : std::vector<Case>{{std::nullopt, false, 0}, {2, true, 2}, {0, true, 0}}) {
    basalt::testing::LogCapture log;
    auto controller = makeReorderList();
    controller->externalAdds = c.adds;
    auto table = controller->tableView();
    table->clearRecordedUpdates();
    auto otherView = make<NSView>();
    auto info = dragFrom(otherView);
    EXPECT_EQ(controller->tableView_acceptDrop_row_dropOperation(*table, info, 1, NSTableViewDropOperation::above), c.accepted);
    // Collects rows over all insert updates, so one update for two rows and two updates for
    // different rows count the same.
    NSIndexSet inserted;
    for (const auto& update : table->recordedUpdates()) {
      if (update.kind == NSTableViewRecordedUpdate::Kind::insert) inserted.insert(update.rows.begin(), update.rows.end());
    }
    EXPECT_EQ(inserted.size(), c.rowsInserted);
    // An empty set has no first row to read.
    if (c.rowsInserted) {
      EXPECT_EQ(*inserted.begin(), 1u);
    }
    // The table keeps up with the list.
    EXPECT_EQ(table->numberOfRows(), controller->arrangedObjects.size());
  }
  // Another application's drop is refused with a warning, nothing changes.
  basalt::testing::LogCapture log;
  auto controller = makeReorderList();
  // The override would take this drop and grow the list to six, so the refusal must come from the
  // missing source.
  controller->externalAdds = 1;
  auto info = dragFrom(nullptr);
  EXPECT_FALSE(controller->tableView_acceptDrop_row_dropOperation(*controller->tableView(), info, 0, NSTableViewDropOperation::above));
  EXPECT_EQ(controller->arrangedObjects.size(), 5u);
  // Must stop the test on failure, since the next line indexes the first log line.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("another application"), std::string::npos);
}

// --- Outline and source list

// A three-level tree of texts; "" is the root.
class TreeOutline : public basalt::OvSourceListVC {
 public:
  // Items are looked up by their text, so each text may name only one parent. "Parsers", "Server"
  // and "Local" have no entry and are therefore leaves.
  std::map<std::string, std::vector<std::string>> tree = {{"", {"Catalog", "Updates"}},
                                                          {"Catalog", {"Swift", "Server"}},
                                                          {"Swift", {"Parsers"}},
                                                          {"Updates", {"Local"}}};
  bool openEveryLevel = true;
  int expansions = 0;
  std::vector<AnyValue> selections;

  // A nil item asks for the top level. Nullopt, not an empty list, marks an item without children.
  std::optional<std::vector<Item>> children(const Item& item) override {
    auto found = tree.find(item.isNil() ? std::string() : item.description());
    if (found == tree.end()) return std::nullopt;
    std::vector<Item> items;
    for (const auto& text : found->second) items.emplace_back(text);
    return items;
  }
  bool expandsChildren() override { return openEveryLevel; }
  void didExpandItems() override { ++expansions; }
  void selectionDidChange(const Item& selection) override { selections.push_back(selection); }
};

// Lists only rows currently shown, top to bottom; children of a collapsed item are absent.
std::vector<std::string> rowTexts(const NSOutlineView& outline) {
  std::vector<std::string> rows;
  for (std::size_t row = 0; row < outline.numberOfRows(); ++row) {
    rows.push_back(outline.itemAtRow(static_cast<NSInteger>(row)).description());
  }
  return rows;
}

TEST(KitSourceList, CollapsedAtLoadThenOpenedByTheQueuedBlock) {
  struct Case {
    bool everyLevel;
    std::vector<std::string> rows;
  };
  // With `openEveryLevel` off only the top level opens: "Swift" shows, but its child "Parsers"
  // does not.
  for (const Case& c : std::vector<Case>{{true, {"Catalog", "Swift", "Parsers", "Server", "Updates", "Local"}},
                                         {false, {"Catalog", "Swift", "Server", "Updates", "Local"}}}) {
    auto controller = make<TreeOutline>();
    controller->openEveryLevel = c.everyLevel;
    controller->view()->setFrameSize(NSSize{240, 300});
    auto outline = controller->outlineView();
    ASSERT_TRUE(std::dynamic_pointer_cast<basalt::OvSourceListView>(outline));
    // Loaded: collapsed, nothing expanded yet.
    EXPECT_EQ(rowTexts(*outline), (std::vector<std::string>{"Catalog", "Updates"}));
    // Holds only because the main loop has not run since loading; spinning it earlier would let
    // the queued expansion through.
    EXPECT_EQ(controller->expansions, 0);
    ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return controller->expansions > 0; }));
    EXPECT_EQ(rowTexts(*outline), c.rows);
    EXPECT_EQ(controller->expansions, 1);
    EXPECT_EQ(outline->isItemExpanded(AnyValue("Swift")), c.everyLevel);
  }
}

TEST(KitSourceList, RoutesQuestionsCellsAndSelectionThroughTheOverridables) {
  basalt::testing::LogCapture log;
  auto controller = make<TreeOutline>();
  controller->view()->setFrameSize(NSSize{240, 300});
  auto outline = controller->outlineView();
  // Expands the whole tree at once, without waiting for the main loop. The row numbers below rely
  // on the result: Catalog 0, Swift 1, Parsers 2, Server 3, Updates 4, Local 5.
  outline->expandItem(AnyValue(), true);

  // Content cells are indented by their level; group rows span the row.
  outline->tile();
  // Passing false asks only for views that already exist, so the tiling above has to come first.
  // Rows 1 and 2 are one level apart, hence one indentation of difference.
  auto swiftCell = outline->viewAtColumn(0, 1, false);
  auto parsersCell = outline->viewAtColumn(0, 2, false);
  ASSERT_TRUE(swiftCell && parsersCell);
  EXPECT_EQ(parsersCell->frame().origin.x - swiftCell->frame().origin.x, outline->indentationPerLevel());
  // Group rows and cells: headers for the top level, content below it.
  EXPECT_TRUE(controller->outlineView_isGroupItem(*outline, AnyValue("Catalog")));
  EXPECT_FALSE(controller->outlineView_isGroupItem(*outline, AnyValue("Swift")));
  EXPECT_FALSE(controller->outlineView_isItemExpandable(*outline, AnyValue("Parsers")));
  auto header = controller->outlineView_viewForTableColumn_item(*outline, nullptr, AnyValue("Catalog"));
  auto content = controller->outlineView_viewForTableColumn_item(*outline, nullptr, AnyValue("Swift"));
  EXPECT_EQ(header->identifier(), "Header");
  EXPECT_EQ(std::dynamic_pointer_cast<NSTextField>(content)->objectValue(), AnyValue("Swift"));
  // The source list's outline shows no disclosure buttons; the base one does.
  EXPECT_EQ(outline->makeViewWithIdentifier(NSOutlineViewDisclosureButtonKey, nullptr), nullptr);
  EXPECT_NE(make<NSOutlineView>()->makeViewWithIdentifier(NSOutlineViewDisclosureButtonKey, nullptr), nullptr);

  // Selection: one item, several in row order, none.
  outline->selectRowIndexes({1}, false);
  // Must precede the two-row selection. A single row is reported as the bare item, several as an
  // array in row order, so {4, 0} gives Catalog before Updates.
  outline->setAllowsMultipleSelection(true);
  outline->selectRowIndexes({4, 0}, false);
  outline->deselectAll(nullptr);
  // Allows extra reports, so only the first two and the last are checked.
  ASSERT_GE(controller->selections.size(), 3u);
  EXPECT_EQ(controller->selections[0], AnyValue("Swift"));
  EXPECT_EQ(controller->selections[1], AnyValue(foundation::AnyArray{AnyValue("Catalog"), AnyValue("Updates")}));
  EXPECT_TRUE(controller->selections.back().isNil());

  // A plain view as a cell: the error line, the view unchanged.
  controller->configure(make<NSView>(), AnyValue("Swift"));
  // Compares the whole log, so it also shows that nothing earlier in this test logged a line.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"ERROR: subclass needs to override: configure(cell:with:)"}));

  auto row = make<basalt::OvSourceListTableRowView>();
  // The row view ignores the request and stays unemphasized.
  row->setEmphasized(true);
  EXPECT_FALSE(row->isEmphasized());
}

// A wide tree costs one children list per item that is loaded, not one per
// child: `children` answers copies, so asking it for every index made
// loading quadratic (a catalog of 16,000 sections took about a minute).
// The tree is asked afresh at every load.
TEST(KitOutline, AWideTreeLoadsWithOneChildrenListPerItem) {
  class WideOutline : public basalt::OvSourceListVC {
   public:
    std::size_t width = 3000;
    std::size_t itemsAnswered = 0;
    std::optional<std::vector<Item>> children(const Item& item) override {
      std::vector<Item> items;
      if (item.isNil()) {
        for (std::size_t i = 0; i < width; ++i) items.emplace_back("section " + std::to_string(i));
      } else if (item == AnyValue("section 1")) {
        items = {AnyValue("sub a"), AnyValue("sub b")};
      }
      // Counts items handed out rather than calls, because the cost lies in the length of each
      // copied list.
      itemsAnswered += items.size();
      return items.empty() ? std::nullopt : std::optional(std::move(items));
    }
  };
  auto controller = make<WideOutline>();
  controller->view()->setFrameSize(NSSize{240, 300});
  auto outline = controller->outlineView();
  outline->expandItem(AnyValue(), false);
  // 3000 sections plus the two children of "section 1", which take rows 2 and 3.
  EXPECT_EQ(outline->numberOfRows(), 3002u);
  EXPECT_EQ(outline->itemAtRow(2), AnyValue("sub a"));
  // One root list is 3000 items and the limit is 30,000, which leaves room for a few repeated
  // loads. Asking once per child would hand out 3000 × 3000, or nine million.
  EXPECT_LT(controller->itemsAnswered, 10 * controller->width) << "children was asked once per child";

  // The reload must drop the old lists and see the new width. "section 1" stays open across it, so
  // its children show without another expand call.
  controller->width = 2;
  outline->reloadData();
  EXPECT_EQ(rowTexts(*outline), (std::vector<std::string>{"section 0", "section 1", "sub a", "sub b"}));
}

// Uses the base controller with no `children` override: even the nil root has no children and
// cannot be expanded.
TEST(KitOutline, AnOutlineThatDescribesNoTreeIsEmpty) {
  auto controller = make<basalt::OvOutlineVC>();
  auto outline = controller->outlineView();
  EXPECT_EQ(outline->numberOfRows(), 0u);
  EXPECT_EQ(controller->outlineView_numberOfChildrenOfItem(*outline, AnyValue()), 0);
  EXPECT_FALSE(controller->outlineView_isItemExpandable(*outline, AnyValue()));
}

}  // namespace
