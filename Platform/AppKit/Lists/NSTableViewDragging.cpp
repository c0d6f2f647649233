// The table's side of drag and drop: rows dragged out through the data
// source, drops mapped to a row and an operation and handed to it.

#include <algorithm>

#include "Platform/AppKit/NSTableView.h"
#include "Platform/AppKit/Peers/DragPeer.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/Foundation/NSLog.h"

namespace appkit {

namespace {

std::shared_ptr<NSTableViewDraggingSource> draggingSourceOf(const NSTableView& table) {
  return std::dynamic_pointer_cast<NSTableViewDraggingSource>(table.dataSource());
}

}  // namespace

std::pair<NSInteger, NSTableViewDropOperation> NSTableView::dropPositionAtPoint(NSPoint point) const {
  const auto rows = static_cast<NSInteger>(numberOfRows());
  const NSInteger row = rowAtPoint(point);
  if (row < 0) {
    // Above the first row or below the last.
    const bool below = rows > 0 && point.y >= rectOfRow(rows - 1).maxY();
    return {below || rows == 0 ? rows : 0, NSTableViewDropOperation::above};
  }
  const NSRect rect = rectOfRow(row);
  const CGFloat quarter = rect.size.height / 4;
  // The table is flipped: y grows downwards.
  if (point.y < rect.origin.y + quarter) return {row, NSTableViewDropOperation::above};
  if (point.y >= rect.maxY() - quarter) return {row + 1, NSTableViewDropOperation::above};
  return {row, NSTableViewDropOperation::on};
}

NSDragOperation NSTableView::draggingEntered(NSDraggingInfo& info) { return draggingUpdated(info); }

NSDragOperation NSTableView::draggingUpdated(NSDraggingInfo& info) {
  auto source = draggingSourceOf(*this);
  if (!source) return NSDragOperationNone;
  auto [row, operation] = dropPositionAtPoint(convertPointFromView(info.draggingLocation(), nullptr));
  dropRow_ = row;
  dropOperation_ = operation;
  return source->tableView_validateDrop_proposedRow_proposedDropOperation(*this, info, row, operation);
}

void NSTableView::draggingExited(NSDraggingInfo*) { dropRow_ = -1; }

bool NSTableView::performDragOperation(NSDraggingInfo& info) {
  auto source = draggingSourceOf(*this);
  if (!source) return false;
  auto [row, operation] = dropPositionAtPoint(convertPointFromView(info.draggingLocation(), nullptr));
  dropRow_ = -1;
  // The drop is asked once more, as it is where the pointer let go.
  if (source->tableView_validateDrop_proposedRow_proposedDropOperation(*this, info, row, operation) == NSDragOperationNone) {
    foundation::NSLog(std::string("WARN: drop refused at row ") + std::to_string(row) +
                      (info.draggingSource() ? "" : ": it comes from another application"));
    return false;
  }
  return source->tableView_acceptDrop_row_dropOperation(*this, info, row, operation);
}

void NSTableView::didMakePeer() {
  std::weak_ptr<NSTableView> weak = sharedAs<NSTableView>();
  installDragSource(peer()->widget(), *this, [weak](NSPoint point) {
    DragStart start;
    auto table = weak.lock();
    if (!table) return start;
    auto source = draggingSourceOf(*table);
    const NSInteger row = table->rowAtPoint(point);
    if (!source || row < 0) return start;
    // The dragged rows: the selection when the press is on a selected row,
    // else the row itself.
    NSIndexSet rows = table->isRowSelected(row) ? table->selectedRowIndexes() : NSIndexSet{static_cast<std::size_t>(row)};
    auto pasteboard = NSPasteboard::pasteboardWithName(NSPasteboardNameDrag);
    pasteboard->clearContents();
    if (!source->tableView_writeRowsWithIndexes_toPasteboard(*table, rows, *pasteboard)) return start;
    start.pasteboard = pasteboard;
    start.source = table;
    return start;
  });
}

}  // namespace appkit
