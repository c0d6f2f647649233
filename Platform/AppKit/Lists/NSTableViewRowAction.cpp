/*
 * Turns the actions a delegate offers for a row into a context menu and runs the chosen one.
 * menuForEvent finds the row under an event's point, while showRowActionsMenuForSelectedRow starts
 * from the selection. Both build the menu in rowActionsMenuForRow, where each item's target
 * carries its action and row, so choosing an item leads through performRowAction to the action's
 * handler.
 */
#include "Platform/AppKit/Lists/NSTableViewRowAction.h"

#include "Platform/AppKit/NSColor.h"
#include "Platform/AppKit/NSMenu.h"
#include "Platform/AppKit/NSTableView.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSTableViewRowAction, NSObject)

std::shared_ptr<NSTableViewRowAction> NSTableViewRowAction::rowActionWithStyle(NSTableViewRowActionStyle style,
                                                                               std::string title, Handler handler) {
  return make<NSTableViewRowAction>(style, std::move(title), std::move(handler));
}

void NSTableViewRowAction::perform(long row) {
  // An empty handler is skipped, as calling an empty std::function would throw.
  if (handler_) handler_(sharedAs<NSTableViewRowAction>(), row);
}

namespace {

// The target of one row action's menu item; the item keeps it (targets are
// held weakly) through its represented object.
class RowActionMenuTarget : public NSObject {
  APPKIT_CLASS(RowActionMenuTarget, NSObject)

 public:
  RowActionMenuTarget() = default;
  // The row is fixed when the menu is built; it does not follow rows inserted or removed while the
  // menu is open.
  RowActionMenuTarget(std::shared_ptr<NSTableViewRowAction> action, long row) : action_(std::move(action)), row_(row) {}
  void performRowAction(const std::shared_ptr<NSObject>&) {
    if (action_) action_->perform(row_);
  }

 private:
  std::shared_ptr<NSTableViewRowAction> action_;
  long row_ = -1;
};

// The name registered here must match the Selector given to the menu items.
APPKIT_DEFINE_CLASS(RowActionMenuTarget, NSObject, cls.addAction("performRowAction:", &RowActionMenuTarget::performRowAction);)

}  // namespace

// --- The table's side (declared in NSTableView.h)

std::shared_ptr<NSMenu> NSTableView::rowActionsMenuForRow(NSInteger row) {
  if (row < 0 || row >= static_cast<NSInteger>(rows_)) return nullptr;
  auto d = delegate();
  if (!d) return nullptr;
  auto actions = d->tableView_rowActionsForRow_edge(*this, row, NSTableViewRowActionEdge::trailing);
  if (actions.empty()) return nullptr;
  auto menu = make<NSMenu>("");
  for (const auto& action : actions) {
    if (!action) continue;
    auto target = make<RowActionMenuTarget>(action, row);
    auto item = make<NSMenuItem>(action->title(), Selector("performRowAction:"), "");
    item->setTarget(target);
    item->setRepresentedObject(foundation::AnyValue(std::static_pointer_cast<NSObject>(target)));
    menu->addItem(item);
  }
  rowActionsMenu_ = menu;
  return menu;
}

std::shared_ptr<NSMenu> NSTableView::menuForEvent(const NSEvent& event) {
  NSPoint p = convertPointFromView(event.locationInWindow, nullptr);
  NSInteger row = rowAtPoint(p);
  clickedRow_ = row;
  clickedColumn_ = row >= 0 ? columnAtPoint(p) : -1;
  // A point outside the rows gives a negative row, which rowActionsMenuForRow refuses, so the base
  // class answers instead.
  if (auto menu = rowActionsMenuForRow(row)) return menu;
  return NSControl::menuForEvent(event);
}

bool NSTableView::showRowActionsMenuForSelectedRow(const NSEvent& event) {
  // The last selected row counts only while it is still selected. With lastSelected_ 7 deselected
  // and a selection that begins with 2, row 2 is used; an empty selection gives -1 and no menu.
  NSInteger row = lastSelected_ >= 0 && isRowSelected(lastSelected_)
                      ? lastSelected_
                      : (selection_.empty() ? -1 : static_cast<NSInteger>(*selection_.begin()));
  auto menu = rowActionsMenuForRow(row);
  if (!menu) return false;
  clickedRow_ = row;
  clickedColumn_ = -1;
  NSView* place = this;
  if (auto rowView = rowViewAtRow(row, false)) place = rowView.get();
  NSEvent at = event;
  // The menu opens at the row's middle, not where the pointer happens to be.
  at.window.reset();
  NSMenu::popUpContextMenu(menu, at, place->sharedAs<NSView>());
  return true;
}

}  // namespace appkit
