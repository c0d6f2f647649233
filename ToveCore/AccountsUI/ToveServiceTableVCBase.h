#pragma once
// ToveServiceTableVCBase: a one-column table of the active services: not
// suspended first, then by service identifier (a stable sort, so services
// of one kind keep the data source's order). Subclasses make the row views
// (tableView_viewFor) and usually the root view (from makeTableScrollView).
//
// selectedObject is the selection set in code; the table follows it. A
// user's choice only reaches onSelectCB: the owner decides whether to adopt
// it (select). A selected row past the rows means no service. Main thread
// only.

#include <functional>
#include <memory>
#include <vector>

#include "Platform/AppKit/NSImage.h"
#include "Platform/AppKit/NSTableView.h"
#include "ToveCore/Accounts/ToveAccount.h"
#include "ToveCore/AccountsUI/ToveServicesWatchingVCBase.h"

namespace tove {

// The table's order: a service that is not suspended comes before one that
// is; otherwise the smaller service identifier comes first.
bool serviceSortsBefore(const ToveService& a, const ToveService& b);

class ToveServiceTableVCBase : public ToveServicesWatchingVCBase,
                               public appkit::NSTableViewDataSource,
                               public appkit::NSTableViewDelegate {
  APPKIT_CLASS(ToveServiceTableVCBase, ToveServicesWatchingVCBase)

  using SelectCallback = std::function<void(const std::shared_ptr<ToveService>&)>;

  // The view of one row; the base logs that a subclass should make it.
  virtual std::shared_ptr<appkit::NSView> tableView_viewFor(appkit::NSTableView& table,
                                                             const std::shared_ptr<ToveService>& service);
  // The rows, in display order; setting it does not reload the table.
  std::vector<std::shared_ptr<ToveService>> arrangedObjects;
  // The root view when it is a table, else its first table; none before
  // the view is loaded.
  virtual std::shared_ptr<appkit::NSTableView> tableView() const;
  SelectCallback onSelectCB;
  virtual void onSelect(SelectCallback callback) { onSelectCB = std::move(callback); }
  const std::shared_ptr<ToveService>& selectedObject() const { return selectedObject_; }
  // Another object (by identity) than before moves the table's selection.
  virtual void setSelectedObject(const std::shared_ptr<ToveService>& service);
  virtual void updateTableSelection();
  virtual void select(const std::shared_ptr<ToveService>& service) { setSelectedObject(service); }
  virtual void reloadArrangedObjects();
  virtual appkit::CGFloat rowHeight() const { return 32; }
  virtual std::shared_ptr<appkit::NSView> makeTableScrollView();
  // The service's own icon, else the style's for the kind (of the service,
  // or of the account without one).
  virtual std::shared_ptr<appkit::NSImage> icon(const ToveAccount& account, const std::shared_ptr<ToveService>& service) const;
  // The service at the table's selected row; none for no row or one past
  // the rows.
  std::shared_ptr<ToveService> serviceAtSelectedRow() const;

  void willAppear() override;
  void servicesDidChange(const std::shared_ptr<ToveService>& service) override;

  appkit::NSInteger numberOfRowsInTableView(appkit::NSTableView& table) override;
  std::shared_ptr<appkit::NSView> tableView_viewForTableColumn_row(appkit::NSTableView& table, appkit::NSTableColumn* column,
                                                                   appkit::NSInteger row) override;
  std::shared_ptr<appkit::NSTableRowView> tableView_rowViewForRow(appkit::NSTableView& table, appkit::NSInteger row) override;
  void tableViewSelectionDidChange(const appkit::NSNotification& notification) override;

 private:
  void configureTable(const std::shared_ptr<appkit::NSTableView>& table);

  std::shared_ptr<ToveService> selectedObject_;
  // Set when the base's reloadArrangedObjects reloads the table.
  bool tableReloaded_ = false;
};

}  // namespace tove
