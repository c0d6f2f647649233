/*
 * Fills a one-column table from arrangedObjects, a sorted copy of the data source's services.
 * willAppear and events that name no service rebuild that copy, reload the table and then put the
 * selection back, while an event that names a service redraws just its row. The row count, the row
 * views and serviceAtSelectedRow index arrangedObjects directly, so after a change to it the table
 * needs a reload to match. Selection runs both ways: setSelectedObject moves the table, while the
 * table's own notification goes to onSelectCB and leaves selectedObject_ as it was.
 */
#include "ToveCore/AccountsUI/ToveServiceTableVCBase.h"

#include <algorithm>

#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Basalt/console/Logger.h"
#include "ToveCore/Style/ToveStyle.h"

namespace tove {

using appkit::NSInteger;

APPKIT_DEFINE_CLASS(ToveServiceTableVCBase, ToveServicesWatchingVCBase)

bool serviceSortsBefore(const ToveService& a, const ToveService& b) {
  bool aSuspended = !a.state().isActive();
  bool bSuspended = !b.state().isActive();
  // With a active and b suspended the flags are false and true, so this returns true and a goes
  // first; with the two swapped it returns false.
  if (aSuspended != bSuspended) return bSuspended;
  // The comparison must stay strict: equal identifiers give false both ways, which
  // std::stable_sort requires and which lets it keep their order.
  return a.serviceIdentifier().identifier < b.serviceIdentifier().identifier;
}

std::shared_ptr<appkit::NSView> ToveServiceTableVCBase::tableView_viewFor(appkit::NSTableView&,
                                                                           const std::shared_ptr<ToveService>& service) {
  basalt::console::error("subclass needs to override: tableView(_:viewFor:):", service);
  return nullptr;
}

std::shared_ptr<appkit::NSTableView> ToveServiceTableVCBase::tableView() const {
  // viewIfLoaded does not load the view, so a selection set early is just stored in
  // selectedObject_ until willAppear applies it.
  auto view = viewIfLoaded();
  if (!view) return nullptr;
  if (auto table = std::dynamic_pointer_cast<appkit::NSTableView>(view)) return table;
  return view->subviewOfClass<appkit::NSTableView>();
}

void ToveServiceTableVCBase::setSelectedObject(const std::shared_ptr<ToveService>& service) {
  if (service == selectedObject_) return;
  selectedObject_ = service;
  updateTableSelection();
}

void ToveServiceTableVCBase::updateTableSelection() {
  auto table = tableView();
  if (!table) return;
  NSInteger selectedRow = table->selectedRow();
  if (selectedObject_) {
    auto found = std::find(arrangedObjects.begin(), arrangedObjects.end(), selectedObject_);
    if (found != arrangedObjects.end()) {
      auto index = static_cast<std::size_t>(found - arrangedObjects.begin());
      // Selecting only when the row differs avoids a needless selection change, for instance when
      // onSelectCB answers a click by calling select with the service just clicked.
      if (static_cast<NSInteger>(index) != selectedRow) table->selectRowIndexes({index}, false);
      return;
    }
    basalt::console::error("did not find selected object in arrangedobjects:", selectedObject_, arrangedObjects);
  }
  // Reached with no selected object and with one missing from the rows. selectedObject_ is kept in
  // the second case, so a later reload that brings the service back selects it again.
  table->deselectAll(nullptr);
}

void ToveServiceTableVCBase::reloadArrangedObjects() {
  // This is a copy, so sorting does not disturb the data source's own order.
  auto sorted = dataSource->objects();
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return serviceSortsBefore(*a, *b); });
  // Must come before reloadData, which makes the table ask for its row count and views from
  // arrangedObjects.
  arrangedObjects = std::move(sorted);
  if (auto table = tableView()) {
    table->reloadData();
    tableReloaded_ = true;
  }
}

void ToveServiceTableVCBase::configureTable(const std::shared_ptr<appkit::NSTableView>& table) {
  table->setAllowsMultipleSelection(false);
  table->setHeaderView(nullptr);
  table->setAllowsColumnResizing(false);
  table->setAllowsColumnSelection(false);
  // updateTableSelection relies on this when it clears the selection.
  table->setAllowsEmptySelection(true);
  table->setRowHeight(rowHeight());
  auto column = appkit::make<appkit::NSTableColumn>("service");
  column->setEditable(false);
  column->setResizingMask(appkit::NSTableColumnAutoresizingMask);
  table->addTableColumn(column);
  table->sizeLastColumnToFit();
  auto self = sharedAs<ToveServiceTableVCBase>();
  table->setDelegate(std::static_pointer_cast<appkit::NSTableViewDelegate>(self));
  table->setDataSource(std::static_pointer_cast<appkit::NSTableViewDataSource>(self));
}

std::shared_ptr<appkit::NSView> ToveServiceTableVCBase::makeTableScrollView() {
  return viewFactory()->makeConfiguredTableScrollView(
      [this](const std::shared_ptr<appkit::NSTableView>& table) { configureTable(table); });
}

std::shared_ptr<appkit::NSImage> ToveServiceTableVCBase::icon(const ToveAccount& account,
                                                              const std::shared_ptr<ToveService>& service) const {
  if (service) {
    if (auto own = service->icon()) return own;
    return ToveStyle::shared()->serviceIcon(service->serviceIdentifier().identifier);
  }
  return ToveStyle::shared()->serviceIcon(account.serviceIdentifier().identifier);
}

std::shared_ptr<ToveService> ToveServiceTableVCBase::serviceAtSelectedRow() const {
  auto table = tableView();
  if (!table) return nullptr;
  NSInteger row = table->selectedRow();
  // The row is -1 without a selection, and can lie past the end when the list shrank before the
  // table reloaded: row 2 with two services left gives none.
  if (row < 0 || static_cast<std::size_t>(row) >= arrangedObjects.size()) return nullptr;
  return arrangedObjects[static_cast<std::size_t>(row)];
}

void ToveServiceTableVCBase::willAppear() {
  // The base call resumes the data source first, so the reload below reads its objects after that.
  ToveServicesWatchingVCBase::willAppear();
  reloadArrangedObjects();
  updateTableSelection();
}

void ToveServiceTableVCBase::servicesDidChange(const std::shared_ptr<ToveService>& service) {
  auto table = tableView();
  if (!table) return;
  // A named service keeps its row: nothing is sorted again here, and one that is not among the
  // rows is ignored.
  if (service) {
    auto found = std::find(arrangedObjects.begin(), arrangedObjects.end(), service);
    if (found != arrangedObjects.end()) {
      table->reloadDataForRowIndexes({static_cast<std::size_t>(found - arrangedObjects.begin())}, {0});
    }
    return;
  }
  // The table is reloaded once: by reloadArrangedObjects, or here when an
  // override did not.
  tableReloaded_ = false;
  reloadArrangedObjects();
  if (!tableReloaded_) table->reloadData();
  // Comes after the reload because the selected service may now sit at another row index.
  updateTableSelection();
}

NSInteger ToveServiceTableVCBase::numberOfRowsInTableView(appkit::NSTableView&) {
  return static_cast<NSInteger>(arrangedObjects.size());
}

std::shared_ptr<appkit::NSView> ToveServiceTableVCBase::tableView_viewForTableColumn_row(appkit::NSTableView& table,
                                                                                         appkit::NSTableColumn*,
                                                                                         NSInteger row) {
  if (row < 0 || static_cast<std::size_t>(row) >= arrangedObjects.size()) return nullptr;
  return tableView_viewFor(table, arrangedObjects[static_cast<std::size_t>(row)]);
}

std::shared_ptr<appkit::NSTableRowView> ToveServiceTableVCBase::tableView_rowViewForRow(appkit::NSTableView&, NSInteger) {
  // Null lets the table use its standard row view.
  return nullptr;
}

void ToveServiceTableVCBase::tableViewSelectionDidChange(const appkit::NSNotification&) {
  if (!tableView()) return;
  auto service = serviceAtSelectedRow();
  if (onSelectCB) {
    // The service is null when the selection was cleared, so callbacks must accept that.
    onSelectCB(service);
  } else {
    basalt::console::error("SELECTED (no CB):", service);
  }
}

}  // namespace tove
