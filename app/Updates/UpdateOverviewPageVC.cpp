#include "app/Updates/UpdateOverviewPageVC.h"

#include <unordered_set>

#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Basalt/UI/AppKit/Views/OvWindowDraggingView.h"
#include "Platform/AppKit/NSImage.h"
#include "Platform/AppKit/NSLayoutConstraint.h"
#include "Platform/AppKit/NSScrollView.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/RunLoop.h"
#include "app/Pages/CatalogStyle.h"
#include "app/Pages/FileFolderDropView.h"
#include "app/Updates/LocalRepoInfoTVC.h"

namespace wendaro {

APPKIT_DEFINE_CLASS(UpdateOverviewHeaderView, basalt::OvViewBase)
APPKIT_DEFINE_CLASS(UpdateOverviewRowView, appkit::NSTableRowView)
APPKIT_DEFINE_CLASS(UpdateOverviewPageVC, basalt::OvViewControllerBase,
                    cls.addAction("reload:", &UpdateOverviewPageVC::reload);
                    cls.addAction("delete:", &UpdateOverviewPageVC::delete_);)

using appkit::NSInteger;

namespace {
// The page's title, which also names its table to a screen reader.
constexpr const char* updatesTitle = "Updates";
}  // namespace

// --- Header

const std::shared_ptr<appkit::NSTextField>& UpdateOverviewHeaderView::titleLabel() {
  if (!titleLabel_) {
    basalt::OvStyledLabelArguments arguments;
    arguments.font = tove::ToveStyle::Catalog::shared().titleFont;
    titleLabel_ = viewFactory()->makeStyledLabel(arguments);
    titleLabel_->setStringValue(updatesTitle);
  }
  return titleLabel_;
}

void UpdateOverviewHeaderView::setup() {
  OvViewBase::setup();
  const auto& label = titleLabel();
  addSubview(label);
  auto separator = viewFactory()->makeHorizontalSeparator();
  addSubview(separator);
  const auto& content = tove::ToveStyle::Catalog::shared().content;
  appkit::NSLayoutConstraint::activateConstraints({
      label->leadingAnchor()->constraintEqualToAnchor(leadingAnchor(), content.inset.left),
      label->trailingAnchor()->constraintEqualToAnchor(trailingAnchor(), -content.inset.right),
      separator->leadingAnchor()->constraintEqualToAnchor(label->leadingAnchor()),
      separator->trailingAnchor()->constraintEqualToAnchor(label->trailingAnchor()),
      label->topAnchor()->constraintEqualToAnchor(topAnchor(), content.inset.top - 4),
      separator->topAnchor()->constraintEqualToAnchor(label->bottomAnchor(), content.titleSeparator.top),
  });
  // Just below required, so the table's first measurement at no height
  // lays out without a conflict.
  auto bottom = separator->bottomAnchor()->constraintEqualToAnchor(bottomAnchor(), -2);
  bottom->setPriority(999);
  bottom->setActive(true);
}

// --- Row view

void UpdateOverviewRowView::awakeFromInit() {
  NSTableRowView::awakeFromInit();
  const auto& checkmark = checkmarkView();
  addSubview(checkmark);
  const auto& inset = tove::ToveStyle::Catalog::shared().content.inset;
  appkit::NSLayoutConstraint::activateConstraints({
      checkmark->centerYAnchor()->constraintEqualToAnchor(centerYAnchor()),
      checkmark->leadingAnchor()->constraintEqualToAnchor(leadingAnchor(), inset.left * 0.5 - 9),
      checkmark->widthAnchor()->constraintEqualToAnchor(checkmark->heightAnchor()),
      checkmark->heightAnchor()->constraintEqualToConstant(24),
  });
}

const std::shared_ptr<appkit::NSImageView>& UpdateOverviewRowView::checkmarkView() {
  if (!checkmarkView_) {
    basalt::OvSquareViewArguments arguments;
    arguments.imageName = "ImCheckMark8x24";
    arguments.noSizeConstraints = true;
    checkmarkView_ = viewFactory()->makeImageView(arguments);
    checkmarkView_->setImageScaling(appkit::NSImageScaling::proportionallyDown);
    checkmarkView_->setHidden(true);
  }
  return checkmarkView_;
}

void UpdateOverviewRowView::setSelected(bool flag) {
  NSTableRowView::setSelected(flag);
  checkmarkView()->setHidden(!isSelected());
}

// --- Page

UpdateOverviewPageVC::~UpdateOverviewPageVC() {
  if (listener_) service->removeListener(listener_);
}

void UpdateOverviewPageVC::setup() {
  ObjectViewControllerBase::setup();
  std::weak_ptr<UpdateOverviewPageVC> weakSelf = sharedAs<UpdateOverviewPageVC>();
  listener_ = service->onChange([weakSelf](const auto&) {
    if (auto self = weakSelf.lock()) self->tableView()->reloadData();
  });
}

std::shared_ptr<appkit::NSView> UpdateOverviewPageVC::makeView() {
  auto drop = appkit::make<FileFolderDropView>();
  std::weak_ptr<UpdateOverviewPageVC> weakSelf = sharedAs<UpdateOverviewPageVC>();
  drop->setCb([weakSelf](const std::vector<foundation::URL>& urls) {
    if (auto self = weakSelf.lock()) self->addFolders(urls);
    return true;
  });

  auto self = sharedAs<UpdateOverviewPageVC>();
  auto scroll = viewFactory()->makeSingleColumnTable([&](const std::shared_ptr<appkit::NSTableView>& table) {
    table->setDataSource(self);
    table->setDelegate(self);
    table->setUsesAutomaticRowHeights(true);
    // Rows not measured yet count at about a package row's height, so a
    // reload makes the rows of one screen and its overdraw, not five times
    // as many.
    table->setRowHeight(88);
    table->setAllowsEmptySelection(true);
    table->setAllowsMultipleSelection(true);
    table->setAllowsColumnSelection(false);
    table->setIntercellSpacing(appkit::NSSize{8, 8});
    table->setAccessibilityLabel(updatesTitle);
    table->reloadData();
  });
  scroll->setTranslatesAutoresizingMaskIntoConstraints(false);
  drop->addSubview(scroll);
  appkit::NSLayoutConstraint::activateConstraints(appkit::NSLayoutConstraint::edgeConstraints(scroll, drop, {}));

  auto dragging = appkit::make<basalt::OvWindowDraggingView>();
  dragging->setTranslatesAutoresizingMaskIntoConstraints(false);
  drop->addSubview(dragging);
  appkit::NSLayoutConstraint::activateConstraints({
      dragging->topAnchor()->constraintEqualToAnchor(drop->topAnchor()),
      dragging->leadingAnchor()->constraintEqualToAnchor(drop->leadingAnchor()),
      dragging->trailingAnchor()->constraintEqualToAnchor(drop->trailingAnchor()),
      dragging->heightAnchor()->constraintEqualToConstant(90),
  });
  return drop;
}

std::shared_ptr<appkit::NSTableView> UpdateOverviewPageVC::tableView() {
  return view()->selfOrRequiredSubviewOfClass<appkit::NSTableView>();
}

const std::shared_ptr<UpdateOverviewHeaderView>& UpdateOverviewPageVC::headerView() {
  if (!headerView_) headerView_ = appkit::make<HeaderView>();
  return headerView_;
}

// --- Actions and keys

void UpdateOverviewPageVC::reload(const std::shared_ptr<appkit::NSObject>&) { service->checkAll(); }

void UpdateOverviewPageVC::delete_(const std::shared_ptr<appkit::NSObject>&) { removeSelectedPackages(); }

void UpdateOverviewPageVC::keyDown(const appkit::NSEvent& event) {
  // Bound here rather than as application shortcuts: those would take Delete
  // from every text field before it sees the key.
  bool control = event.modifierFlags & appkit::NSEventModifierFlagCommand;
  const std::string& key = event.characters;
  const std::string& plainKey = event.charactersIgnoringModifiers;
  const char* action = nullptr;
  if (key == appkit::NSDeleteCharacter && !control) action = "delete:";
  else if ((control && (plainKey == "r" || plainKey == "R")) || key == appkit::NSF5FunctionKey) action = "reload:";
  if (!action) {
    ObjectViewControllerBase::keyDown(event);
    return;
  }
  std::shared_ptr<appkit::NSResponder> from = sharedAs<appkit::NSResponder>();
  if (auto window = view()->window(); window && window->firstResponder()) from = window->firstResponder();
  if (!from->tryToPerform(action, nullptr)) ObjectViewControllerBase::keyDown(event);
}

void UpdateOverviewPageVC::removeSelectedPackages() {
  const auto& selection = tableView()->selectedRowIndexes();
  if (selection.empty()) return;
  std::vector<foundation::URL> urls;
  const auto& packages = service->trackedPackages();
  for (std::size_t row : selection) {
    if (row >= 1 && row <= packages.size()) urls.push_back(packages[row - 1]->url());
  }
  service->removePackages(urls);
}

void UpdateOverviewPageVC::addFolders(const std::vector<foundation::URL>& urls) {
  auto self = sharedAs<UpdateOverviewPageVC>();
  dispatch::DispatchQueue::global()->async([self, urls] {
    std::unordered_set<foundation::URL> found;
    for (const auto& url : urls) {
      for (auto& folder : foundation::FileManager::default_().packageFolders(url, true)) found.insert(std::move(folder));
    }
    if (found.empty()) return;
    foundation::RunLoop::main().perform([self, found] { self->service->addPackages(found, true); });
  });
}

// --- Table

NSInteger UpdateOverviewPageVC::numberOfRowsInTableView(appkit::NSTableView&) {
  return static_cast<NSInteger>(service->trackedPackages().size()) + 1;
}

// Rows and cells are reused by the table: a reload gives the shown rows
// their own views back, which only take their packages.
std::shared_ptr<appkit::NSView> UpdateOverviewPageVC::tableView_viewForTableColumn_row(appkit::NSTableView& table,
                                                                                      appkit::NSTableColumn*, NSInteger row) {
  if (row == 0) return headerView();
  const auto& packages = service->trackedPackages();
  if (row < 0 || static_cast<std::size_t>(row) > packages.size()) return nullptr;
  static const std::string identifier = "PackageCell";
  auto cell = std::dynamic_pointer_cast<LocalRepoInfoTVC>(table.makeViewWithIdentifier(identifier, nullptr));
  if (!cell) {
    cell = appkit::make<LocalRepoInfoTVC>();
    cell->setIdentifier(identifier);
  }
  cell->setInfo(packages[static_cast<std::size_t>(row) - 1]);
  return cell;
}

std::shared_ptr<appkit::NSTableRowView> UpdateOverviewPageVC::tableView_rowViewForRow(appkit::NSTableView& table, NSInteger) {
  static const std::string identifier = "PackageRow";
  auto rowView = std::dynamic_pointer_cast<RowView>(table.makeViewWithIdentifier(identifier, nullptr));
  if (!rowView) {
    rowView = appkit::make<RowView>();
    rowView->setIdentifier(identifier);
    rowView->setSelectionHighlightStyle(appkit::NSTableViewSelectionHighlightStyle::sourceList);
  }
  return rowView;
}

bool UpdateOverviewPageVC::tableView_shouldSelectRow(appkit::NSTableView&, NSInteger row) { return row != 0; }

std::vector<std::shared_ptr<appkit::NSTableViewRowAction>> UpdateOverviewPageVC::tableView_rowActionsForRow_edge(
    appkit::NSTableView&, NSInteger row, appkit::NSTableViewRowActionEdge edge) {
  const auto& packages = service->trackedPackages();
  if (edge != appkit::NSTableViewRowActionEdge::trailing || row < 1 || static_cast<std::size_t>(row) > packages.size()) {
    return {};
  }
  // The package is taken now: a drop or a removal before the user chooses
  // must not make the action remove another package.
  foundation::URL url = packages[static_cast<std::size_t>(row) - 1]->url();
  std::weak_ptr<UpdateOverviewPageVC> weakSelf = sharedAs<UpdateOverviewPageVC>();
  return {appkit::NSTableViewRowAction::rowActionWithStyle(
      appkit::NSTableViewRowActionStyle::destructive, "Remove", [weakSelf, url](const auto&, long) {
        if (auto self = weakSelf.lock()) self->service->removePackage(url);
      })};
}

}  // namespace wendaro
