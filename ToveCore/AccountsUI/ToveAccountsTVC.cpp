/*
 * Shows accounts in a one-column table backed by arrangedObjects, which supplies the row count,
 * the cells and the mapping from a selected row to an account. Changes from the account and
 * service managers both arrive at accountDidChange, which refreshes one row or the whole list and
 * then sets the selection. Selection changes travel the other way, from the table's delegate call
 * through selectionDidChange to a single callback. Listening begins in willAppear, after a fresh
 * reload, and ends in didDisappear or at destruction.
 */
#include "ToveCore/AccountsUI/ToveAccountsTVC.h"

#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Basalt/console/Logger.h"
#include "Platform/AppKit/NSScrollView.h"
#include "ToveCore/Accounts/ToveAccountManager.h"
#include "ToveCore/Accounts/ToveServiceManager.h"
#include "ToveCore/AccountsUI/OvIconTitleTableCellView.h"
#include "ToveCoreResourcesAppKit/Localized.h"

namespace tove {

using appkit::NSInteger;

APPKIT_DEFINE_CLASS(ToveAccountsTVC, basalt::OvViewControllerBase)

ToveAccountsTVC::ToveAccountsTVC()
    : accountManager(ToveAccountManager::shared()), serviceManager(ToveServiceManager::shared()), style(ToveStyle::shared()) {}

// Covers a controller destroyed while still on screen. Its shared pointers keep both managers
// alive for this call.
ToveAccountsTVC::~ToveAccountsTVC() { stopListening(); }

void ToveAccountsTVC::onSelectAccount(SelectCallback callback) { onSelectAccountCB = std::move(callback); }

std::shared_ptr<ToveAccount> ToveAccountsTVC::selectedAccount() const {
  auto table = tableView();
  if (!table) return nullptr;
  NSInteger row = table->selectedRow();
  // The negative test must come first: a row of -1 cast to an unsigned size would become a huge
  // number. With three accounts, rows 0 to 2 are valid and row 3 gives none.
  if (row < 0 || static_cast<std::size_t>(row) >= arrangedObjects.size()) return nullptr;
  return arrangedObjects[static_cast<std::size_t>(row)];
}

void ToveAccountsTVC::selectAccount(const std::shared_ptr<ToveAccount>& account) {
  auto table = tableView();
  if (!table) return;
  NSInteger index = -1;
  if (account) {
    for (std::size_t i = 0; i < arrangedObjects.size(); ++i) {
      if (arrangedObjects[i] == account) {
        index = static_cast<NSInteger>(i);
        break;
      }
    }
  }
  // Leaves the table alone when the wanted row is already selected. This also covers no account
  // with no selection, where both sides are -1.
  if (index == table->selectedRow()) return;
  if (index >= 0) {
    table->selectRowIndexes({static_cast<std::size_t>(index)}, false);
  } else if (table->selectedRow() >= 0) {
    table->deselectAll(nullptr);
  }
}

std::shared_ptr<appkit::NSTableView> ToveAccountsTVC::tableView() const {
  auto view = viewIfLoaded();
  if (!view) return nullptr;
  // The loaded view is the scroll view from makeTableView, so the table has to be looked up inside
  // it.
  return view->selfOrRequiredSubviewOfClass<appkit::NSTableView>();
}

// The list is replaced before the reload because the table reads its row count and cells from it.
void ToveAccountsTVC::reloadArrangedObjects() {
  arrangedObjects = accountManager->sortedAccounts();
  if (auto table = tableView()) table->reloadData();
}

void ToveAccountsTVC::accountDidChange(const std::shared_ptr<ToveAccount>& account) {
  auto table = tableView();
  if (!table) return;
  if (account) {
    for (std::size_t i = 0; i < arrangedObjects.size(); ++i) {
      if (arrangedObjects[i]->uuid() == account->uuid()) {
        // Only the row's single column, index 0, is redrawn. The list is not sorted again here, so
        // the row keeps its place until the next full reload.
        table->reloadDataForRowIndexes({i}, {0});
        break;
      }
    }
    selectAccount(account);
    return;
  }
  // The account is remembered as an object before the reload, since row numbers may mean something
  // else afterwards. If it moves from row 2 to row 0, selectAccount finds it at 0; if it is gone,
  // the selection is cleared.
  auto selected = selectedAccount();
  reloadArrangedObjects();
  table->reloadData();
  selectAccount(selected);
}

ToveStyle::TableViews ToveAccountsTVC::tableViewsStyle() const { return style->tableViews(); }

void ToveAccountsTVC::configureTable(const std::shared_ptr<appkit::NSTableView>& table) {
  table->setHeaderView(nullptr);
  table->setAllowsColumnResizing(false);
  table->setAllowsColumnSelection(false);
  // An empty selection must be allowed because selectAccount clears the selection when given no
  // account.
  table->setAllowsEmptySelection(true);
  table->setAllowsMultipleSelection(false);
  table->setRowHeight(tableViewsStyle().accountListRowHeight);
  auto column = appkit::make<appkit::NSTableColumn>("account");
  column->setEditable(false);
  column->setResizingMask(appkit::NSTableColumnAutoresizingMask);
  table->addTableColumn(column);
  table->sizeLastColumnToFit();
  auto self = sharedAs<ToveAccountsTVC>();
  table->setDelegate(std::static_pointer_cast<appkit::NSTableViewDelegate>(self));
  table->setDataSource(std::static_pointer_cast<appkit::NSTableViewDataSource>(self));
}

std::shared_ptr<appkit::NSView> ToveAccountsTVC::makeTableView() {
  return viewFactory()->makeConfiguredTableScrollView(
      [this](const std::shared_ptr<appkit::NSTableView>& table) { configureTable(table); });
}

std::shared_ptr<appkit::NSView> ToveAccountsTVC::makeView() {
  auto view = makeTableView();
  // The view is set before this method returns because tableView() looks only at a loaded view.
  // Without this step the lookup below would find no table to name.
  setView(view);
  view->setIdentifier("AccountsVC");
  if (auto table = tableView()) table->setIdentifier("AccountsVC:TV");
  return view;
}

// The result may be null when the style has no icon for the kind; makeCell then puts the
// application's icon in its place.
std::shared_ptr<appkit::NSImage> ToveAccountsTVC::iconForAccount(const ToveAccount& account,
                                                                 const std::shared_ptr<ToveService>& service) const {
  if (service) {
    if (auto own = service->icon()) return own;
    return style->serviceIcon(service->serviceIdentifier().identifier);
  }
  return style->serviceIcon(account.serviceIdentifier().identifier);
}

// Having no row selected is reported too, as a null account, so the consumer can clear what it
// shows.
void ToveAccountsTVC::selectionDidChange() {
  if (!tableView()) return;
  auto account = selectedAccount();
  if (onSelectAccountCB) {
    onSelectAccountCB(account);
  } else {
    basalt::console::error("SELECTED (no CB):", account);
  }
}

// The row is used as an index without a check, so callers must check its range first, as the
// table's delegate method does.
std::shared_ptr<appkit::NSView> ToveAccountsTVC::makeCell(NSInteger row, appkit::NSTableView& table) {
  const auto& account = arrangedObjects[static_cast<std::size_t>(row)];
  // Uses find so that looking up an account without a running service adds no entry to the
  // manager's map.
  auto found = serviceManager->accountToService.find(account->uuid());
  std::shared_ptr<ToveService> service = found != serviceManager->accountToService.end() ? found->second : nullptr;
  auto cell = std::dynamic_pointer_cast<OvIconTitleTableCellView>(table.makeViewWithIdentifier("account", nullptr));
  if (!cell) {
    cell = appkit::make<OvIconTitleTableCellView>(appkit::NSZeroRect);
    // Named for the table's reuse pool: a reload then refills the cells it
    // has instead of building new ones.
    cell->setIdentifier("account");
  }
  // A reused cell may still show another account, so title, subtitle and icon are all set on every
  // pass.
  cell->setTitle(account->name());
  cell->setSubtitle(service ? service->statusText() : Localized::Service::inactive());
  auto icon = iconForAccount(*account, service);
  cell->setIcon(icon ? icon : appkit::NSImage::applicationIcon());
  return cell;
}

void ToveAccountsTVC::willAppear() {
  OvViewControllerBase::willAppear();
  // Picks up whatever changed while the list was off screen and not listening.
  reloadArrangedObjects();
  // The managers keep these callbacks, so a strong pointer inside them would keep this controller
  // alive and its destructor from running.
  std::weak_ptr<ToveAccountsTVC> weak = sharedAs<ToveAccountsTVC>();
  // A second willAppear without a didDisappear between must not register again: the first handle
  // would be overwritten and its listener could no longer be removed.
  if (!accountListener) {
    accountListener = accountManager->onChange(
        [weak](const std::shared_ptr<ToveAccountManager>&, const std::shared_ptr<ToveAccount>& account) {
          if (auto self = weak.lock()) self->accountDidChange(account);
        });
  }
  if (!serviceListener) {
    serviceListener =
        serviceManager->onChange([weak](const std::shared_ptr<ToveServiceManager>&, const std::shared_ptr<ToveService>&) {
          // The changed service is not passed on; null asks for a full rebuild that keeps the
          // selection.
          if (auto self = weak.lock()) self->accountDidChange(nullptr);
        });
  }
}

void ToveAccountsTVC::didDisappear() {
  OvViewControllerBase::didDisappear();
  stopListening();
}

// Clearing the handles makes a repeated call harmless and lets the next willAppear register again.
void ToveAccountsTVC::stopListening() {
  if (accountListener) accountManager->removeListener(accountListener);
  if (serviceListener) serviceManager->removeListener(serviceListener);
  accountListener = nullptr;
  serviceListener = nullptr;
}

NSInteger ToveAccountsTVC::numberOfRowsInTableView(appkit::NSTableView&) {
  return static_cast<NSInteger>(arrangedObjects.size());
}

std::shared_ptr<appkit::NSView> ToveAccountsTVC::tableView_viewForTableColumn_row(appkit::NSTableView& table,
                                                                                  appkit::NSTableColumn*, NSInteger row) {
  // Guards makeCell against a row number from before the list shrank.
  if (row < 0 || static_cast<std::size_t>(row) >= arrangedObjects.size()) return nullptr;
  return makeCell(row, table);
}

// Returning none leaves the table to use its standard row view.
std::shared_ptr<appkit::NSTableRowView> ToveAccountsTVC::tableView_rowViewForRow(appkit::NSTableView&, NSInteger) {
  return nullptr;
}

void ToveAccountsTVC::tableViewSelectionDidChange(const appkit::NSNotification&) { selectionDidChange(); }

}  // namespace tove
