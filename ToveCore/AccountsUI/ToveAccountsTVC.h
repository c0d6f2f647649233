#pragma once
// ToveAccountsTVC: the list of the account store's accounts (active and
// inactive), one icon-title row each: active accounts first, then by name
// in code-point order of the composed text (not a localized order). A row
// shows the account's name as plain text, its running service's status
// (or the inactive word) and an icon: the service's own, else the style's
// for the kind, else the application's.
//
// While on screen (willAppear to didDisappear) it follows the account store
// and the service manager through weak listeners. Decided behaviour worth
// knowing: an account-store event about one account selects that account's
// row, and clears the selection when the account is not listed. Reloads,
// cloud passes and password changes emit such events, so the selection, and
// with it the editor beside the list, can change under the user. A
// service-manager event rebuilds the rows and keeps the selected account
// selected wherever it moves.
//
// A selected row outside the rows (possible after arrangedObjects was set
// without a reload) means no account. Calls made before the view loads
// leave the table untouched. Main thread only.

#include <functional>
#include <memory>
#include <vector>

#include "Basalt/Foundation/EventListenerSet.h"
#include "Basalt/UI/AppKit/ViewControllers/OvViewControllerBase.h"
#include "Platform/AppKit/NSImage.h"
#include "Platform/AppKit/NSTableView.h"
#include "ToveCore/Accounts/ToveAccount.h"
#include "ToveCore/Style/ToveStyle.h"

namespace tove {

class ToveAccountManager;
class ToveServiceManager;
class ToveService;

class ToveAccountsTVC : public basalt::OvViewControllerBase,
                        public appkit::NSTableViewDataSource,
                        public appkit::NSTableViewDelegate {
  APPKIT_CLASS(ToveAccountsTVC, basalt::OvViewControllerBase)

  using SelectCallback = std::function<void(const std::shared_ptr<ToveAccount>&)>;

  ToveAccountsTVC();
  ~ToveAccountsTVC() override;

  std::shared_ptr<ToveAccountManager> accountManager;
  std::shared_ptr<ToveServiceManager> serviceManager;
  // The rows, in display order.
  std::vector<std::shared_ptr<ToveAccount>> arrangedObjects;
  const std::shared_ptr<ToveStyle> style;
  SelectCallback onSelectAccountCB;
  std::shared_ptr<basalt::ListenerType> accountListener;
  std::shared_ptr<basalt::ListenerType> serviceListener;

  // The one consumer of selection changes; replaces any earlier one.
  virtual void onSelectAccount(SelectCallback callback);
  virtual std::shared_ptr<ToveAccount> selectedAccount() const;
  // Selects the row of that very account object; none (or an unlisted
  // account) clears the selection.
  virtual void selectAccount(const std::shared_ptr<ToveAccount>& account);
  // None while the view is not loaded.
  virtual std::shared_ptr<appkit::NSTableView> tableView() const;
  virtual void reloadArrangedObjects();
  // One changed account (its row is refreshed and selected), or none for
  // the set as a whole (rows rebuilt, selection kept by account).
  virtual void accountDidChange(const std::shared_ptr<ToveAccount>& account);
  virtual ToveStyle::TableViews tableViewsStyle() const;
  virtual std::shared_ptr<appkit::NSView> makeTableView();
  virtual std::shared_ptr<appkit::NSImage> iconForAccount(const ToveAccount& account,
                                                          const std::shared_ptr<ToveService>& service) const;
  virtual void selectionDidChange();
  virtual std::shared_ptr<appkit::NSView> makeCell(appkit::NSInteger row, appkit::NSTableView& table);

  void willAppear() override;
  void didDisappear() override;
  std::shared_ptr<appkit::NSView> makeView() override;

  appkit::NSInteger numberOfRowsInTableView(appkit::NSTableView& table) override;
  std::shared_ptr<appkit::NSView> tableView_viewForTableColumn_row(appkit::NSTableView& table, appkit::NSTableColumn* column,
                                                                   appkit::NSInteger row) override;
  std::shared_ptr<appkit::NSTableRowView> tableView_rowViewForRow(appkit::NSTableView& table, appkit::NSInteger row) override;
  void tableViewSelectionDidChange(const appkit::NSNotification& notification) override;

 private:
  void stopListening();
  void configureTable(const std::shared_ptr<appkit::NSTableView>& table);
};

}  // namespace tove
