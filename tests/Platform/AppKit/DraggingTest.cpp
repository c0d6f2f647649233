// What a view is told about a drag, and in which order, without a display.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/AppKit/NSDragging.h"
#include "Platform/AppKit/NSTableView.h"
#include "Platform/AppKit/NSView.h"
#include "Platform/AppKit/Peers/DragPeer.h"

using namespace appkit;

namespace {

// Drives drag destinations through the free functions dragEnterView and dropOnView and checks what
// the view or the table's data source was told. Two recorders, a view subclass and a table data
// source, append one string per recorded callback, so a single vector comparison covers both which
// calls came and their order. Every drag is an NSDraggingInfo over a drag pasteboard, with a
// source object or null and, in one test, a mask of allowed operations. The table test sends
// several drops to one data source, so its log accumulates across them.
class RecordingDropView : public NSView {
 public:
  std::vector<std::string> calls;
  // The defaults accept everything, so a test changes only the answer whose refusal it wants to
  // see.
  NSDragOperation entered = NSDragOperationCopy;
  bool prepares = true;
  bool performs = true;

  NSDragOperation draggingEntered(NSDraggingInfo&) override {
    calls.push_back("entered");
    return entered;
  }
  void draggingExited(NSDraggingInfo*) override { calls.push_back("exited"); }
  bool prepareForDragOperation(NSDraggingInfo&) override {
    calls.push_back("prepare");
    return prepares;
  }
  bool performDragOperation(NSDraggingInfo& info) override {
    // A pasteboard without a string is logged as "perform -", so the entry also proves that the
    // view can read the dragged data at this step.
    calls.push_back("perform " + info.draggingPasteboard()->stringForType(NSPasteboardTypeString).value_or("-"));
    return performs;
  }
  void concludeDragOperation(NSDraggingInfo*) override { calls.push_back("conclude"); }
};

TEST(Dragging, TheDropSequenceStopsWhereTheViewRefuses) {
  auto pasteboard = std::make_shared<NSPasteboard>(NSPasteboardNameDrag);
  pasteboard->setString("row", NSPasteboardTypeString);
  struct Case {
    bool prepares, performs;
    bool accepted;
    std::vector<std::string> calls;
  };
  // A refusal in prepare ends with "exited" and never reaches perform. A refusal in perform simply
  // stops there: neither "conclude" nor "exited" follows.
  for (const Case& c : std::vector<Case>{{true, true, true, {"entered", "prepare", "perform row", "conclude"}},
                                         {true, false, false, {"entered", "prepare", "perform row"}},
                                         {false, true, false, {"entered", "prepare", "exited"}}}) {
    // A new view for each case starts with an empty log.
    auto view = make<RecordingDropView>();
    view->prepares = c.prepares;
    view->performs = c.performs;
    NSDraggingInfo info(pasteboard, nullptr, {});
    // The base draggingUpdated: answers what draggingEntered: did.
    EXPECT_EQ(dragEnterView(*view, info), NSDragOperationCopy);
    // draggingUpdated is not overridden by the recorder, so this call leaves no entry between
    // "entered" and "prepare".
    EXPECT_EQ(view->draggingUpdated(info), NSDragOperationCopy);
    EXPECT_EQ(dropOnView(*view, info), c.accepted);
    EXPECT_EQ(view->calls, c.calls);
  }
}

TEST(Dragging, ADragWhoseSourceAllowsNothingHereNeverReachesTheView) {
  // This application's drags that their source keeps outside it.
  auto pasteboard = std::make_shared<NSPasteboard>(NSPasteboardNameDrag);
  pasteboard->setString("row", NSPasteboardTypeString);
  auto source = make<NSObject>();
  auto view = make<RecordingDropView>();
  NSDraggingInfo info(pasteboard, source, {}, NSDragOperationNone);
  // The view would have answered copy, so this none comes from the mask given to the info above,
  // applied before the view is asked.
  EXPECT_EQ(dragEnterView(*view, info), NSDragOperationNone);
  EXPECT_FALSE(dropOnView(*view, info));
  EXPECT_TRUE(view->calls.empty());
}

TEST(Dragging, RegisteredTypesKeepTheirOrderOnce) {
  auto view = make<NSView>();
  view->registerForDraggedTypes({"org.example.rows", NSPasteboardTypeString});
  // The second registration adds to the first instead of replacing it. The string type is named
  // twice but keeps its first place, so four names give three entries.
  view->registerForDraggedTypes({NSPasteboardTypeString, NSPasteboardTypeFileURL});
  EXPECT_EQ(view->registeredDraggedTypes(),
            (std::vector<std::string>{"org.example.rows", NSPasteboardTypeString, NSPasteboardTypeFileURL}));
  // A plain view takes no drop.
  NSDraggingInfo info(std::make_shared<NSPasteboard>(NSPasteboardNameDrag), nullptr, {});
  EXPECT_EQ(view->draggingEntered(info), NSDragOperationNone);
  EXPECT_FALSE(dropOnView(*view, info));
  view->unregisterDraggedTypes();
  EXPECT_TRUE(view->registeredDraggedTypes().empty());
}

}  // namespace

namespace {

class FiveRowsSource : public NSTableViewDataSource, public NSTableViewDraggingSource {
 public:
  std::vector<std::string> calls;
  // Link differs from the copy used by the other recorder, so seeing it come out of dragEnterView
  // shows that the data source's answer was passed on.
  NSDragOperation answer = NSDragOperationLink;
  NSInteger numberOfRowsInTableView(NSTableView&) override { return 5; }
  NSDragOperation tableView_validateDrop_proposedRow_proposedDropOperation(NSTableView&, NSDraggingInfo&, NSInteger row,
                                                                          NSTableViewDropOperation operation) override {
    calls.push_back("validate " + std::to_string(row) + (operation == NSTableViewDropOperation::above ? " above" : " on"));
    return answer;
  }
  bool tableView_acceptDrop_row_dropOperation(NSTableView&, NSDraggingInfo&, NSInteger row, NSTableViewDropOperation) override {
    // The log leaves out the operation here; only the row is compared for an accepted drop.
    calls.push_back("accept " + std::to_string(row));
    return true;
  }
};

TEST(TableDragging, ThePointerHeightChoosesOnOrAboveAndTheDataSourceDecides) {
  auto table = make<NSTableView>(NSMakeRect(0, 0, 200, 300));
  auto source = std::make_shared<FiveRowsSource>();
  table->setDataSource(source);
  table->addTableColumn(make<NSTableColumn>("cell"));
  table->reloadData();
  const NSRect second = table->rectOfRow(1);
  struct Case {
    CGFloat y;
    NSInteger row;
    NSTableViewDropOperation operation;
  };
  // Heights grow downwards in the table. Just under the top edge of row 1 means above 1, its
  // middle means on 1, and just before its bottom edge means above 2. Far below the last row the
  // answer is above 5, the row count, which is the place after row 4.
  for (const Case& c : std::vector<Case>{
           {second.origin.y + 1, 1, NSTableViewDropOperation::above},
           {second.origin.y + second.size.height / 2, 1, NSTableViewDropOperation::on},
           {second.maxY() - 1, 2, NSTableViewDropOperation::above},
           {table->rectOfRow(4).maxY() + 30, 5, NSTableViewDropOperation::above},
       }) {
    auto [row, operation] = table->dropPositionAtPoint(NSPoint{10, c.y});
    EXPECT_EQ(row, c.row) << c.y;
    EXPECT_EQ(operation, c.operation) << c.y;
  }

  // The table is not in a window: its coordinates are the window's.
  const NSPoint aboveSecond{10, table->convertPointToView(NSPoint{10, second.origin.y + 1}, nullptr).y};
  NSDraggingInfo info(std::make_shared<NSPasteboard>(NSPasteboardNameDrag), table, aboveSecond);
  EXPECT_EQ(dragEnterView(*table, info), NSDragOperationLink);
  EXPECT_EQ(table->dropRow(), 1);
  // The drop asks the data source to validate again before accepting, hence the second "validate 1
  // above" ahead of "accept 1".
  EXPECT_TRUE(dropOnView(*table, info));
  source->answer = NSDragOperationNone;
  // With none as the answer the log gains a third validation but no second accept.
  EXPECT_FALSE(dropOnView(*table, info));
  EXPECT_EQ(source->calls, (std::vector<std::string>{"validate 1 above", "validate 1 above", "accept 1", "validate 1 above"}));
}

}  // namespace
