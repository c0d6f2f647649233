#pragma once
// The updates page: the tracked package folders of the update service, one
// row each under a header titled "Updates". Folders dropped anywhere on the
// page are searched for packages, which are added and checked at once.
// Delete removes the selected packages (delete:), Ctrl+R and F5 check every
// package again (reload:); a row's context menu offers "Remove".

#include <memory>
#include <vector>

#include "Basalt/Foundation/EventListenerSet.h"
#include "Basalt/UI/AppKit/Views/OvViewBase.h"
#include "Platform/AppKit/Controls/NSImageView.h"
#include "Platform/AppKit/NSTableView.h"
#include "Platform/AppKit/NSTextField.h"
#include "app/Data/CatalogSection.h"
#include "app/Pages/ObjectViewControllerBase.h"
#include "app/Updates/PackageUpdateService.h"

namespace wendaro {

// The page's title row.
class UpdateOverviewHeaderView : public basalt::OvViewBase {
  APPKIT_CLASS(UpdateOverviewHeaderView, basalt::OvViewBase)
  UpdateOverviewHeaderView() = default;
  const std::shared_ptr<appkit::NSTextField>& titleLabel();
  void setup() override;

 private:
  std::shared_ptr<appkit::NSTextField> titleLabel_;
};

// A row of the page: a selected row shows a checkmark at its leading side
// instead of a highlight.
class UpdateOverviewRowView : public appkit::NSTableRowView {
  APPKIT_CLASS(UpdateOverviewRowView, appkit::NSTableRowView)
  UpdateOverviewRowView() : UpdateOverviewRowView(appkit::NSZeroRect) {}
  explicit UpdateOverviewRowView(appkit::NSRect frame) : NSTableRowView(frame) {}
  void awakeFromInit() override;
  const std::shared_ptr<appkit::NSImageView>& checkmarkView();
  appkit::NSBackgroundStyle interiorBackgroundStyle() const override { return appkit::NSBackgroundStyle::normal; }
  void drawSelectionInRect(appkit::NSRect) override {}
  void setSelected(bool flag) override;

 private:
  std::shared_ptr<appkit::NSImageView> checkmarkView_;
};

class UpdateOverviewPageVC : public ObjectViewControllerBase<std::shared_ptr<const CatalogSection>>,
                             public appkit::NSTableViewDataSource,
                             public appkit::NSTableViewDelegate {
  APPKIT_CLASS(UpdateOverviewPageVC, basalt::OvViewControllerBase)

  using HeaderView = UpdateOverviewHeaderView;
  using RowView = UpdateOverviewRowView;

  UpdateOverviewPageVC() = default;
  ~UpdateOverviewPageVC() override;

  const std::shared_ptr<PackageUpdateService> service = PackageUpdateService::shared();

  void setup() override;
  std::shared_ptr<appkit::NSView> makeView() override;
  // The page's table, looked up in its view (made when needed).
  std::shared_ptr<appkit::NSTableView> tableView();
  const std::shared_ptr<HeaderView>& headerView();

  // Responder actions.
  void reload(const std::shared_ptr<appkit::NSObject>& sender);
  void delete_(const std::shared_ptr<appkit::NSObject>& sender);
  void keyDown(const appkit::NSEvent& event) override;

  // Removes the packages of the selected rows, in one call.
  void removeSelectedPackages();
  // Searches the folders for package folders off the main thread and adds
  // what it finds, checking each new package.
  void addFolders(const std::vector<foundation::URL>& urls);

  // Table requests.
  appkit::NSInteger numberOfRowsInTableView(appkit::NSTableView& table) override;
  std::shared_ptr<appkit::NSView> tableView_viewForTableColumn_row(appkit::NSTableView& table, appkit::NSTableColumn* column,
                                                                    appkit::NSInteger row) override;
  std::shared_ptr<appkit::NSTableRowView> tableView_rowViewForRow(appkit::NSTableView& table, appkit::NSInteger row) override;
  bool tableView_shouldSelectRow(appkit::NSTableView& table, appkit::NSInteger row) override;
  // "Remove" for a package row's trailing edge. It removes the package the
  // row showed when the menu was made, even if the list changed meanwhile.
  std::vector<std::shared_ptr<appkit::NSTableViewRowAction>> tableView_rowActionsForRow_edge(
      appkit::NSTableView& table, appkit::NSInteger row, appkit::NSTableViewRowActionEdge edge) override;

 private:
  std::shared_ptr<basalt::ListenerType> listener_;
  std::shared_ptr<HeaderView> headerView_;
};

}  // namespace wendaro
