#pragma once
// The updates page: the tracked package folders of the update service, one
// row each under a header titled "Updates" with "Check All" and "Add
// Folder…". Without folders the page says what it is for and offers "Add
// Folder…" in its middle. Folders chosen in the file chooser (addFolder:)
// or dropped anywhere on the page are searched for packages, which are
// added and checked at once; a choice without a package says so in a
// notice at the page's foot, and a folder tracked already has its row
// selected. Delete removes the selected packages (delete:) and a row's
// context menu offers "Remove": a notice "Removed NAME" at the page's foot
// offers Undo, which puts them back with their Undo of an Update, and the
// list is stored (and the removed rows' update records go) once the notice
// has gone (Ctrl+Z is the notice's Undo while it shows). Ctrl+R and F5
// check every package again (reload:).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Basalt/Foundation/EventListenerSet.h"
#include "Basalt/UI/AppKit/Views/OvStatusPageView.h"
#include "Basalt/UI/AppKit/Views/OvToastView.h"
#include "Basalt/UI/AppKit/Views/OvViewBase.h"
#include "Platform/AppKit/NSButton.h"
#include "Platform/AppKit/NSOpenPanel.h"
#include "Platform/AppKit/Controls/NSImageView.h"
#include "Platform/AppKit/NSTableView.h"
#include "Platform/AppKit/NSTextField.h"
#include "app/Data/CatalogSection.h"
#include "app/Pages/ObjectViewControllerBase.h"
#include "app/Updates/PackageUpdateService.h"

namespace wendaro {

// The page's title row, with the page's buttons at its trailing end.
class UpdateOverviewHeaderView : public basalt::OvViewBase {
  APPKIT_CLASS(UpdateOverviewHeaderView, basalt::OvViewBase)
  UpdateOverviewHeaderView() = default;
  const std::shared_ptr<appkit::NSTextField>& titleLabel();
  // "Check All" (reload:) and "Add Folder…" (addFolder:); their target is
  // set by the page.
  const std::shared_ptr<appkit::NSButton>& checkAllButton();
  const std::shared_ptr<appkit::NSButton>& addFolderButton();
  void setup() override;

 private:
  std::shared_ptr<appkit::NSTextField> titleLabel_;
  std::shared_ptr<appkit::NSButton> checkAllButton_;
  std::shared_ptr<appkit::NSButton> addFolderButton_;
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
  // What the page shows while it has no folder (made with the view).
  const std::shared_ptr<basalt::OvStatusPageView>& emptyView() const { return emptyView_; }
  // The notices at the page's foot (made with the view).
  const std::shared_ptr<basalt::OvToastView>& toastView() const { return toastView_; }

  // Responder actions.
  void reload(const std::shared_ptr<appkit::NSObject>& sender);
  void delete_(const std::shared_ptr<appkit::NSObject>& sender);
  // Opens the file chooser for folders to track.
  void addFolder(const std::shared_ptr<appkit::NSObject>& sender);
  // The file chooser for folders to track: several at once.
  static std::shared_ptr<appkit::NSOpenPanel> makeFolderPanel();
  void keyDown(const appkit::NSEvent& event) override;

  // Removes the packages of the selected rows, in one call, with Undo.
  void removeSelectedPackages();
  // Return and Space: presses the button of the one selected row; false
  // when not exactly one package row is selected.
  bool pressSelectedRowButton();
  // Removes the packages of the URLs, with Undo in a notice.
  void removePackages(const std::vector<foundation::URL>& urls);
  // Searches the folders for package folders off the main thread and adds
  // what it finds, checking each new package; then selects and shows the
  // row of the first package found (new or tracked already), and gives
  // the table the keyboard when asked. A folder in which nothing was found
  // is named in a notice. One log line tells what was added and what was
  // skipped, and why (addedSummary). `done` runs on the main thread at the
  // end.
  void addFolders(const std::vector<foundation::URL>& urls, bool focusTable = false, std::function<void()> done = {});
  // "added N package folders, skipped M: T tracked already, D found twice,
  // E chosen folders without a package" (reasons that count none left out;
  // "skipped none").
  static std::string addedSummary(std::size_t added, std::size_t tracked, std::size_t twice, std::size_t withoutPackage);
  // "No Swift package found in “NAME”." for the folders.
  static std::string noPackageNotice(const std::vector<foundation::URL>& folders);

  // Table requests.
  appkit::NSInteger numberOfRowsInTableView(appkit::NSTableView& table) override;
  std::shared_ptr<appkit::NSView> tableView_viewForTableColumn_row(appkit::NSTableView& table, appkit::NSTableColumn* column,
                                                                    appkit::NSInteger row) override;
  std::shared_ptr<appkit::NSTableRowView> tableView_rowViewForRow(appkit::NSTableView& table, appkit::NSInteger row) override;
  bool tableView_shouldSelectRow(appkit::NSTableView& table, appkit::NSInteger row) override;
  // A package row's actions, for its trailing edge and its context menu:
  // the row's button (as it reads), Undo Update while offered, Check (unless
  // that is the button), Show in Files, Remove. Each acts on the package
  // the row showed when the menu was made, even if the list changed.
  std::vector<std::shared_ptr<appkit::NSTableViewRowAction>> tableView_rowActionsForRow_edge(
      appkit::NSTableView& table, appkit::NSInteger row, appkit::NSTableViewRowActionEdge edge) override;

 private:
  // The empty view and the header's buttons follow the number of folders.
  void updateEmptyState();
  void selectPackage(const foundation::URL& url, bool focusTable);

  std::shared_ptr<basalt::ListenerType> listener_;
  std::shared_ptr<HeaderView> headerView_;
  std::shared_ptr<basalt::OvStatusPageView> emptyView_;
  std::shared_ptr<basalt::OvToastView> toastView_;
  std::shared_ptr<appkit::NSOpenPanel> openPanel_;
};

}  // namespace wendaro
