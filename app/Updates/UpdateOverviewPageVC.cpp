/*
 * Builds the page that lists tracked package folders in a one-column table, with row 0 as the
 * header and row N showing package N - 1 of the service's list. The service holds that list; the
 * page keeps no copy, and a change listener set in setup() reloads the table and switches the
 * empty message. Buttons, keys and row actions end in calls to the service, most key actions going
 * through the responder chain by selector name. Adding folders searches them on a background queue
 * and returns to the main run loop to touch service and views. Removing takes packages out at once
 * but finishes the removal only when its notice ends without an undo.
 */
#include "app/Updates/UpdateOverviewPageVC.h"

#include <algorithm>
#include <unordered_set>

#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Basalt/UI/AppKit/Views/OvWindowDraggingView.h"
#include "Basalt/console/Logger.h"
#include "Platform/AppKit/NSImage.h"
#include "Platform/AppKit/NSLayoutConstraint.h"
#include "Platform/AppKit/NSScrollView.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/NSWorkspace.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/RunLoop.h"
#include "app/Pages/CatalogStyle.h"
#include "app/Pages/FileFolderDropView.h"
#include "app/Updates/FilenameFormatter.h"
#include "app/Updates/LocalRepoInfoTVC.h"
#include "app/Updates/PackageRowTexts.h"

namespace wendaro {

// The names registered for the page below must match the selector strings in the header's buttons
// and in keyDown(); they are matched as text, so a renamed one fails only at run time. The method
// is delete_ because delete is a C++ keyword, while its selector stays "delete:".
APPKIT_DEFINE_CLASS(UpdateOverviewHeaderView, basalt::OvViewBase)
APPKIT_DEFINE_CLASS(UpdateOverviewRowView, appkit::NSTableRowView)
APPKIT_DEFINE_CLASS(UpdateOverviewPageVC, basalt::OvViewControllerBase,
                    cls.addAction("reload:", &UpdateOverviewPageVC::reload);
                    cls.addAction("delete:", &UpdateOverviewPageVC::delete_);
                    cls.addAction("addFolder:", &UpdateOverviewPageVC::addFolder);)

using appkit::NSInteger;

namespace {
// The page's title, which also names its table to a screen reader.
constexpr const char* updatesTitle = "Updates";
constexpr const char* addFolderTitle = "Add Folder\xE2\x80\xA6";  // …
constexpr const char* openQuote = "\xE2\x80\x9C";                 // “
constexpr const char* closeQuote = "\xE2\x80\x9D";                // ”
// Where the page's content starts below the header's title.
constexpr appkit::CGFloat headerHeight = 100;
}  // namespace

// --- Header

const std::shared_ptr<appkit::NSTextField>& UpdateOverviewHeaderView::titleLabel() {
  // Made on first use, as are the two buttons, so setup() and the page get the same view whichever
  // asks first.
  if (!titleLabel_) {
    basalt::OvStyledLabelArguments arguments;
    arguments.font = tove::ToveStyle::Catalog::shared().titleFont;
    titleLabel_ = viewFactory()->makeStyledLabel(arguments);
    titleLabel_->setStringValue(updatesTitle);
  }
  return titleLabel_;
}

const std::shared_ptr<appkit::NSButton>& UpdateOverviewHeaderView::checkAllButton() {
  if (!checkAllButton_) {
    checkAllButton_ = viewFactory()->makePushButton(std::string("Check All"), nullptr);
    checkAllButton_->setIdentifier("check-all");
    // Only the action is set here; the page's headerView() sets the target, since this view does
    // not know its page.
    checkAllButton_->setAction(appkit::Selector("reload:"));
    checkAllButton_->setToolTip("Check every folder for updates again (Ctrl+R)");
  }
  return checkAllButton_;
}

const std::shared_ptr<appkit::NSButton>& UpdateOverviewHeaderView::addFolderButton() {
  if (!addFolderButton_) {
    addFolderButton_ = viewFactory()->makePushButton(std::string(addFolderTitle), nullptr);
    addFolderButton_->setIdentifier("add-folder");
    addFolderButton_->setAction(appkit::Selector("addFolder:"));
    addFolderButton_->setToolTip("Choose package folders to track (Ctrl+O)");
  }
  return addFolderButton_;
}

void UpdateOverviewHeaderView::setup() {
  OvViewBase::setup();
  const auto& label = titleLabel();
  // The subviews go in before the constraints are activated, because a constraint needs its two
  // views to share an ancestor.
  addSubview(label);
  const auto& checkAll = checkAllButton();
  const auto& addFolder = addFolderButton();
  addSubview(checkAll);
  addSubview(addFolder);
  auto separator = viewFactory()->makeHorizontalSeparator();
  addSubview(separator);
  const auto& content = tove::ToveStyle::Catalog::shared().content;
  // The vertical chain runs from the top edge through the title and separator to the bottom, which
  // gives the automatic row height its value. The title may shrink but never come closer than 12
  // points to "Check All".
  appkit::NSLayoutConstraint::activateConstraints({
      label->leadingAnchor()->constraintEqualToAnchor(leadingAnchor(), content.inset.left),
      label->trailingAnchor()->constraintLessThanOrEqualToAnchor(checkAll->leadingAnchor(), -12),
      checkAll->trailingAnchor()->constraintEqualToAnchor(addFolder->leadingAnchor(), -8),
      addFolder->trailingAnchor()->constraintEqualToAnchor(trailingAnchor(), -content.inset.right),
      checkAll->centerYAnchor()->constraintEqualToAnchor(label->centerYAnchor()),
      addFolder->centerYAnchor()->constraintEqualToAnchor(label->centerYAnchor()),
      separator->leadingAnchor()->constraintEqualToAnchor(label->leadingAnchor()),
      separator->trailingAnchor()->constraintEqualToAnchor(addFolder->trailingAnchor()),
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
  // The mark is a square of 24 points in the margin left of the content. With a left inset of 40
  // it would start at 40 * 0.5 - 9 = 11.
  appkit::NSLayoutConstraint::activateConstraints({
      checkmark->centerYAnchor()->constraintEqualToAnchor(centerYAnchor()),
      checkmark->leadingAnchor()->constraintEqualToAnchor(leadingAnchor(), inset.left * 0.5 - 9),
      checkmark->widthAnchor()->constraintEqualToAnchor(checkmark->heightAnchor()),
      checkmark->heightAnchor()->constraintEqualToConstant(24),
  });
}

const std::shared_ptr<appkit::NSImageView>& UpdateOverviewRowView::checkmarkView() {
  // Made on first use, so setSelected() works even if it is called before awakeFromInit() has
  // added the mark to the row.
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
  // Reads the state back after the base class has taken the flag, so the mark shows what the row
  // really holds.
  checkmarkView()->setHidden(!isSelected());
}

// --- Page

UpdateOverviewPageVC::~UpdateOverviewPageVC() {
  // The listener is unset when setup() never ran. The service is shared and can outlive the page,
  // so the page takes its listener back here.
  if (listener_) service->removeListener(listener_);
}

void UpdateOverviewPageVC::setup() {
  ObjectViewControllerBase::setup();
  // The listener holds the page weakly: a strong reference would keep the page alive through the
  // service, and the destructor that removes the listener would not run.
  std::weak_ptr<UpdateOverviewPageVC> weakSelf = sharedAs<UpdateOverviewPageVC>();
  listener_ = service->onChange([weakSelf](const auto&) {
    if (auto self = weakSelf.lock()) {
      self->tableView()->reloadData();
      self->updateEmptyState();
    }
  });
}

std::shared_ptr<appkit::NSView> UpdateOverviewPageVC::makeView() {
  auto drop = appkit::make<FileFolderDropView>();
  std::weak_ptr<UpdateOverviewPageVC> weakSelf = sharedAs<UpdateOverviewPageVC>();
  // Answers true for every drop, before anything is known about the folders: addFolders() searches
  // them later and reports a folder without a package in a notice.
  drop->setCb([weakSelf](const std::vector<foundation::URL>& urls) {
    if (auto self = weakSelf.lock()) self->addFolders(urls);
    return true;
  });

  auto self = sharedAs<UpdateOverviewPageVC>();
  // The closure captures by reference, so it may only run inside this call, while self is still in
  // scope.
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
    table->setSelectedRowHoldsKeyFocus(true);
    // Comes after the data source, delegate and row settings, since the reload asks the data
    // source for the rows.
    table->reloadData();
  });
  scroll->setTranslatesAutoresizingMaskIntoConstraints(false);
  drop->addSubview(scroll);
  appkit::NSLayoutConstraint::activateConstraints(appkit::NSLayoutConstraint::edgeConstraints(scroll, drop, {}));

  emptyView_ = appkit::make<basalt::OvStatusPageView>(appkit::NSRect{});
  emptyView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  drop->addSubview(emptyView_);
  // Starts below the header's height, because row 0 stays in the table even when no folder is
  // tracked and its title must remain visible.
  auto emptyEdges = appkit::NSLayoutConstraint::edgeConstraints(emptyView_, drop, appkit::NSEdgeInsets{headerHeight, 0, 0, 0});
  appkit::NSLayoutConstraint::activateConstraints(emptyEdges);

  auto dragging = appkit::make<basalt::OvWindowDraggingView>();
  dragging->setTranslatesAutoresizingMaskIntoConstraints(false);
  drop->addSubview(dragging);
  appkit::NSLayoutConstraint::activateConstraints({
      dragging->topAnchor()->constraintEqualToAnchor(drop->topAnchor()),
      dragging->leadingAnchor()->constraintEqualToAnchor(drop->leadingAnchor()),
      dragging->trailingAnchor()->constraintEqualToAnchor(drop->trailingAnchor()),
      dragging->heightAnchor()->constraintEqualToConstant(90),
  });

  // Added last, so the notice lies in front of the table, the empty message and the dragging
  // strip.
  toastView_ = appkit::make<basalt::OvToastView>(appkit::NSRect{});
  toastView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  drop->addSubview(toastView_);
  // Centred with at least 20 points free at the leading side, which by symmetry leaves the same at
  // the trailing side: in a page 400 wide the notice gets at most 360.
  appkit::NSLayoutConstraint::activateConstraints({
      toastView_->centerXAnchor()->constraintEqualToAnchor(drop->centerXAnchor()),
      toastView_->bottomAnchor()->constraintEqualToAnchor(drop->bottomAnchor(), -20),
      toastView_->leadingAnchor()->constraintGreaterThanOrEqualToAnchor(drop->leadingAnchor(), 20),
  });
  // Runs once the empty view exists, so that the first display is right without waiting for a
  // change in the service.
  updateEmptyState();
  return drop;
}

std::shared_ptr<appkit::NSTableView> UpdateOverviewPageVC::tableView() {
  return view()->selfOrRequiredSubviewOfClass<appkit::NSTableView>();
}

const std::shared_ptr<UpdateOverviewHeaderView>& UpdateOverviewPageVC::headerView() {
  // The header is made when the table first asks for row 0. The buttons take their hidden state
  // here because updateEmptyState() skips a header that does not exist yet.
  if (!headerView_) {
    headerView_ = appkit::make<HeaderView>();
    auto self = sharedAs<appkit::NSObject>();
    headerView_->checkAllButton()->setTarget(self);
    headerView_->addFolderButton()->setTarget(self);
    const bool empty = service->trackedPackages().empty();
    headerView_->checkAllButton()->setHidden(empty);
    headerView_->addFolderButton()->setHidden(empty);
  }
  return headerView_;
}

void UpdateOverviewPageVC::updateEmptyState() {
  const bool empty = service->trackedPackages().empty();
  // While the list is empty the message offers its own "Add Folder…" button, so both header
  // buttons are hidden.
  if (headerView_) {
    headerView_->checkAllButton()->setHidden(empty);
    headerView_->addFolderButton()->setHidden(empty);
  }
  if (!emptyView_) return;
  if (!empty) {
    emptyView_->clear();
    return;
  }
  // Every service change comes through here; a message already showing is left as it is instead of
  // being built again.
  if (emptyView_->state() == basalt::OvStatusPageView::State::message) return;
  // The page owns the empty view, so a strong reference in the view's action would form a cycle.
  std::weak_ptr<UpdateOverviewPageVC> weakSelf = sharedAs<UpdateOverviewPageVC>();
  emptyView_->showMessage({
      .title = "No Package Folders",
      .detail = "Add the folder of a Swift package to see which of its dependencies have updates. Folders can also be "
                "dropped here.",
      .iconName = "folder-symbolic",
      .actionTitle = addFolderTitle,
      .action =
          [weakSelf] {
            if (auto self = weakSelf.lock()) self->addFolder(nullptr);
          },
  });
}

// --- Actions and keys

void UpdateOverviewPageVC::reload(const std::shared_ptr<appkit::NSObject>&) { service->checkAll(); }

void UpdateOverviewPageVC::delete_(const std::shared_ptr<appkit::NSObject>&) { removeSelectedPackages(); }

std::shared_ptr<appkit::NSOpenPanel> UpdateOverviewPageVC::makeFolderPanel() {
  auto panel = appkit::NSOpenPanel::openPanel();
  panel->setCanChooseDirectories(true);
  panel->setAllowsMultipleSelection(true);
  panel->setTitle("Add Package Folders");
  panel->setPrompt("_Add");
  return panel;
}

void UpdateOverviewPageVC::addFolder(const std::shared_ptr<appkit::NSObject>&) {
  // A second request while the chooser is open does nothing, so there is one chooser at a time.
  if (openPanel_ && openPanel_->isRunning()) return;
  openPanel_ = makeFolderPanel();
  std::weak_ptr<UpdateOverviewPageVC> weakSelf = sharedAs<UpdateOverviewPageVC>();
  openPanel_->beginSheetModalForWindow(view()->window(), [weakSelf](appkit::NSModalResponse response) {
    auto self = weakSelf.lock();
    if (!self) return;
    // Moving the panel out clears the member for any answer, cancel included, and keeps the panel
    // alive until its URLs have been read.
    auto panel = std::move(self->openPanel_);
    // Passing true gives the table the keyboard after a choice in the panel; a drop leaves the
    // focus where it was.
    if (response == appkit::NSModalResponseOK && panel) self->addFolders(panel->URLs(), true);
  });
}

void UpdateOverviewPageVC::keyDown(const appkit::NSEvent& event) {
  // Bound here rather than as application shortcuts: those would take Delete
  // from every text field before it sees the key.
  bool control = event.modifierFlags & appkit::NSEventModifierFlagCommand;
  // Control can turn a letter into a control character, so the shortcuts with Control compare
  // plainKey, while Return, Space, Delete and F5 are compared through key.
  const std::string& key = event.characters;
  const std::string& plainKey = event.charactersIgnoringModifiers;
  const char* action = nullptr;
  // Ctrl+Z is taken only while a notice with an action shows. The "No Swift package found" notice
  // has none, so during it the key goes on to the rest of the method.
  if (control && (plainKey == "z" || plainKey == "Z") && toastView_ && toastView_->isShowing() &&
      !toastView_->notice().actionTitle.empty()) {
    toastView_->performAction(nullptr);
    return;
  }
  // Return and Space activate the selected row, as in a list of the
  // desktop's: its button's action.
  if (!control && (key == "\r" || key == "\n" || key == "\x03" || key == " ") && pressSelectedRowButton()) return;
  // Delete counts only without Control, and F5 reloads with or without it. Any other key leaves
  // action null and goes to the base class.
  if (key == appkit::NSDeleteCharacter && !control) action = "delete:";
  else if ((control && (plainKey == "r" || plainKey == "R")) || key == appkit::NSF5FunctionKey) action = "reload:";
  if (!action) {
    ObjectViewControllerBase::keyDown(event);
    return;
  }
  // The search starts at the window's first responder, so a focused view that handles the action
  // itself comes before the page. Without a window or first responder it starts at the page; if
  // nobody takes the action, the base class gets the key.
  std::shared_ptr<appkit::NSResponder> from = sharedAs<appkit::NSResponder>();
  if (auto window = view()->window(); window && window->firstResponder()) from = window->firstResponder();
  if (!from->tryToPerform(action, nullptr)) ObjectViewControllerBase::keyDown(event);
}

bool UpdateOverviewPageVC::pressSelectedRowButton() {
  auto table = tableView();
  const auto& selection = table->selectedRowIndexes();
  if (selection.size() != 1) return false;
  const auto row = static_cast<NSInteger>(*selection.begin());
  // The last argument asks for no new view, so a selected row without a cell at the moment gives
  // null. The result is then false and keyDown() goes on with the key.
  auto cell = std::dynamic_pointer_cast<LocalRepoInfoTVC>(table->viewAtColumn(0, row, false));
  // A hidden button means the row offers no action now, so nothing is pressed.
  if (!cell || cell->views().actionButton->isHidden()) return false;
  cell->views().actionButton->performClick(nullptr);
  return true;
}

void UpdateOverviewPageVC::removeSelectedPackages() {
  const auto& selection = tableView()->selectedRowIndexes();
  if (selection.empty()) return;
  // Row numbers are turned into URLs before anything is removed, because a removal would shift the
  // rows behind it.
  std::vector<foundation::URL> urls;
  const auto& packages = service->trackedPackages();
  for (std::size_t row : selection) {
    // Row 0 is the header, hence the offset of one: with 3 packages, rows 1 and 3 give packages[0]
    // and packages[2]. Rows beyond the list are passed over.
    if (row >= 1 && row <= packages.size()) urls.push_back(packages[row - 1]->url());
  }
  removePackages(urls);
}

void UpdateOverviewPageVC::removePackages(const std::vector<foundation::URL>& urls) {
  // An earlier removal's notice ends first: its removal alone is stored.
  if (toastView_) toastView_->dismiss();
  // Gives back the packages it took; they are kept in the Undo closure. When none was taken, no
  // notice appears.
  auto removed = service->takePackages(urls);
  if (removed.empty()) return;
  // One folder is named in quotes, as in “Tools”; three give "3 folders".
  const std::string what = removed.size() == 1
                               ? openQuote + FilenameFormatter::nameAndFolder(removed.front()->url()).name + closeQuote
                               : std::to_string(removed.size()) + " folders";
  // A local copy, so the notice's closures hold the service itself and do not depend on the page.
  auto service = this->service;
  // Without a notice there is no way to undo, so the removal is finished at once.
  if (!toastView_) {
    service->finishRemovals();
    return;
  }
  toastView_->show({
      .text = "Removed " + what,
      .actionTitle = "Undo",
      .action = [service, removed] { service->restorePackages(removed); },
      // The list is stored, and the removed rows' records go, once the
      // removal can no longer be undone.
      .ended =
          [service](bool undone) {
            // After an undo restorePackages() has put the packages back, so there is no removal
            // left to finish.
            if (!undone) service->finishRemovals();
          },
  });
}

void UpdateOverviewPageVC::addFolders(const std::vector<foundation::URL>& urls, bool focusTable, std::function<void()> done) {
  // A strong reference keeps the page alive through the search, so the step on the main thread and
  // done still run if its owner lets go of it meanwhile.
  auto self = sharedAs<UpdateOverviewPageVC>();
  dispatch::DispatchQueue::global()->async([self, urls, focusTable, done = std::move(done)] {
    // In the order given: the first package found is the one shown.
    std::vector<foundation::URL> ordered;
    // The set finds duplicates and is what the service receives; the vector beside it exists
    // because a set keeps no order.
    std::unordered_set<foundation::URL> found;
    std::vector<foundation::URL> empty;
    std::size_t twice = 0;
    for (const auto& url : urls) {
      auto folders = foundation::FileManager::default_().packageFolders(url, true);
      if (folders.empty()) empty.push_back(url);
      for (auto& folder : folders) {
        // insert() copies the folder, so it can still be moved into the vector on the next line.
        // If two chosen folders both lead to the same package, it is kept once and twice becomes
        // 1.
        if (found.insert(folder).second) {
          ordered.push_back(std::move(folder));
        } else {
          ++twice;
        }
      }
    }
    // The service, the table and the notice are touched on the main run loop only; the closure
    // carries copies of the search's results.
    foundation::RunLoop::main().perform([self, ordered, found, empty, twice, focusTable, done] {
      // The service returns how many packages were new, so the rest of the set was tracked before:
      // 3 found and 1 added logs 2 as "tracked already".
      const std::size_t added = found.empty() ? 0 : self->service->addPackages(found, true);
      basalt::console::log(addedSummary(added, found.size() - added, twice, empty.size()));
      // Comes after addPackages(), because selectPackage() looks the URL up in the service's list
      // and does nothing when it is not there.
      if (!ordered.empty()) self->selectPackage(ordered.front(), focusTable);
      if (!empty.empty() && self->toastView_) self->toastView_->show({.text = noPackageNotice(empty)});
      // The default is an empty function, and calling that would throw.
      if (done) done();
    });
  });
}

// Builds the text from counts alone. For 1 added, 2 tracked, 0 twice and 1 without a package it
// gives "added 1 package folder, skipped 3: 2 tracked already, 1 chosen folder without a package";
// with all counts zero, "added 0 package folders, skipped none".
std::string UpdateOverviewPageVC::addedSummary(std::size_t added, std::size_t tracked, std::size_t twice,
                                               std::size_t withoutPackage) {
  std::string reasons;
  // Adds one reason if its count is not zero. The first written reason opens with a colon and
  // later ones with a comma, whichever of them were left out.
  auto reason = [&](std::size_t count, const char* why) {
    if (count == 0) return;
    reasons += (reasons.empty() ? ": " : ", ") + std::to_string(count) + " " + why;
  };
  reason(tracked, "tracked already");
  reason(twice, "found twice");
  reason(withoutPackage, withoutPackage == 1 ? "chosen folder without a package" : "chosen folders without a package");
  const std::size_t skipped = tracked + twice + withoutPackage;
  return "added " + std::to_string(added) + (added == 1 ? " package folder" : " package folders") + ", skipped " +
         (skipped == 0 ? std::string("none") : std::to_string(skipped) + reasons);
}

std::string UpdateOverviewPageVC::noPackageNotice(const std::vector<foundation::URL>& folders) {
  std::string names;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    // The last name is joined with "or", earlier ones with commas: three folders read “A”, “B” or
    // “C”, two read “A” or “B”, and one has no joiner. The caller passes at least one folder.
    if (i > 0) names += i + 1 == folders.size() ? " or " : ", ";
    names += openQuote + FilenameFormatter::nameAndFolder(folders[i]).name + closeQuote;
  }
  return "No Swift package found in " + names + ".";
}

void UpdateOverviewPageVC::selectPackage(const foundation::URL& url, bool focusTable) {
  const auto& packages = service->trackedPackages();
  auto it = std::find_if(packages.begin(), packages.end(), [&](const auto& package) { return package->url() == url; });
  // A URL that is not tracked leaves the selection and the scroll position alone.
  if (it == packages.end()) return;
  // One is added for the header row: the package at index 2 is in row 3.
  const auto row = static_cast<NSInteger>(it - packages.begin()) + 1;
  auto table = tableView();
  // Passing false replaces the present selection instead of extending it.
  table->selectRowIndexes({static_cast<std::size_t>(row)}, false);
  table->scrollRowToVisible(row);
  if (focusTable) {
    if (auto window = view()->window()) window->makeFirstResponder(table);
  }
}

// --- Table

NSInteger UpdateOverviewPageVC::numberOfRowsInTableView(appkit::NSTableView&) {
  // The header counts as a row, so an empty list still gives 1.
  return static_cast<NSInteger>(service->trackedPackages().size()) + 1;
}

// Rows and cells are reused by the table: a reload gives the shown rows
// their own views back, which only take their packages.
std::shared_ptr<appkit::NSView> UpdateOverviewPageVC::tableView_viewForTableColumn_row(appkit::NSTableView& table,
                                                                                      appkit::NSTableColumn*, NSInteger row) {
  // The header is one view kept by the page, not a reusable cell, so its buttons keep their
  // targets across reloads.
  if (row == 0) return headerView();
  const auto& packages = service->trackedPackages();
  // Row numbers run up to and including the list's size: with 3 packages, row 3 is the last and
  // row 4 gets no view.
  if (row < 0 || static_cast<std::size_t>(row) > packages.size()) return nullptr;
  static const std::string identifier = "PackageCell";
  // Gives null until a cell with this identifier is free for reuse; a new cell gets the same
  // identifier so that later requests can find it.
  auto cell = std::dynamic_pointer_cast<LocalRepoInfoTVC>(table.makeViewWithIdentifier(identifier, nullptr));
  if (!cell) {
    cell = appkit::make<LocalRepoInfoTVC>();
    cell->setIdentifier(identifier);
  }
  // Set for reused cells as well, since they may still hold the package of another row.
  cell->setInfo(packages[static_cast<std::size_t>(row) - 1]);
  return cell;
}

std::shared_ptr<appkit::NSTableRowView> UpdateOverviewPageVC::tableView_rowViewForRow(appkit::NSTableView& table, NSInteger) {
  // Differs from the cells' identifier because the same table call looks up both kinds of view.
  static const std::string identifier = "PackageRow";
  auto rowView = std::dynamic_pointer_cast<RowView>(table.makeViewWithIdentifier(identifier, nullptr));
  if (!rowView) {
    rowView = appkit::make<RowView>();
    rowView->setIdentifier(identifier);
    rowView->setSelectionHighlightStyle(appkit::NSTableViewSelectionHighlightStyle::sourceList);
  }
  return rowView;
}

// Keeps the header out of the selection, so Delete and Return do not meet row 0 through a user's
// selection.
bool UpdateOverviewPageVC::tableView_shouldSelectRow(appkit::NSTableView&, NSInteger row) { return row != 0; }

std::vector<std::shared_ptr<appkit::NSTableViewRowAction>> UpdateOverviewPageVC::tableView_rowActionsForRow_edge(
    appkit::NSTableView&, NSInteger row, appkit::NSTableViewRowActionEdge edge) {
  const auto& packages = service->trackedPackages();
  // The leading edge, the header row and rows past the list's end offer no actions.
  if (edge != appkit::NSTableViewRowActionEdge::trailing || row < 1 || static_cast<std::size_t>(row) > packages.size()) {
    return {};
  }
  // The package is taken now: a drop or a removal before the user chooses
  // must not make an action act on another package.
  auto package = packages[static_cast<std::size_t>(row) - 1];
  // Remove works by URL and so gets a copy; the other actions need the package object and hold it
  // weakly.
  foundation::URL url = package->url();
  std::weak_ptr<UpdateOverviewPageVC> weakSelf = sharedAs<UpdateOverviewPageVC>();
  std::weak_ptr<LocalPackageInfo> weakPackage = package;
  using Style = appkit::NSTableViewRowActionStyle;
  // Wraps an action so that it runs only while both the page and the package still exist, and
  // otherwise does nothing. The inner closure captures by value because it is called after this
  // method has returned.
  auto action = [&](Style style, const std::string& title, std::function<void(PackageUpdateService&, const std::shared_ptr<LocalPackageInfo>&)> run) {
    return appkit::NSTableViewRowAction::rowActionWithStyle(style, title, [weakSelf, weakPackage, run](const auto&, long) {
      auto self = weakSelf.lock();
      auto package = weakPackage.lock();
      if (self && package) run(*self->service, package);
    });
  };
  std::vector<std::shared_ptr<appkit::NSTableViewRowAction>> actions;
  // The row's button first, as it reads now.
  const auto texts = PackageRowTexts::of(*package);
  const std::string& selector = texts.buttonAction;
  // The selector is copied into the closure, so the action does what its title said when the menu
  // was made, even if the package's state has changed since. A selector not named here, such as
  // "checkPackage:", means a check.
  actions.push_back(action(Style::regular, texts.buttonTitle, [selector](PackageUpdateService& service, const auto& package) {
    if (selector == "cancelOperation:") service.cancelCheck(package);
    else if (selector == "fetchPackage:") service.fetchPackage(package);
    else if (selector == "updatePackage:") service.updatePackage(package);
    else service.checkForUpdates(package);
  }));
  // Offered only when the package has an update to undo and is not loading.
  if (package->updateUndo() && !package->isLoading()) {
    actions.push_back(action(Style::regular, "Undo Update", [](PackageUpdateService& service, const auto& package) {
      service.undoUpdate(package);
    }));
  }
  // Left out when the first action is already the check. A row whose button is "checkPackage:" and
  // that has no undo gets three actions: its button, "Show in Files" and "Remove".
  if (selector != "checkPackage:") {
    actions.push_back(action(Style::regular, "Check", [](PackageUpdateService& service, const auto& package) {
      service.checkForUpdates(package);
    }));
  }
  actions.push_back(action(Style::regular, "Show in Files", [](PackageUpdateService&, const auto& package) {
    appkit::NSWorkspace::shared()->openURL(package->url());
  }));
  // Made without the helper, since it needs the page and the URL but no live package. It goes
  // through removePackages(), so it offers the same Undo as the Delete key.
  actions.push_back(appkit::NSTableViewRowAction::rowActionWithStyle(Style::destructive, "Remove", [weakSelf, url](const auto&, long) {
    if (auto self = weakSelf.lock()) self->removePackages({url});
  }));
  return actions;
}

}  // namespace wendaro
