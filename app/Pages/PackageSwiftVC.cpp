/*
 * Shows a manifest for a package in a label, made from a project name, a project type and a chosen
 * version, and lets the user copy it. A new record goes through objectDidChange to reloadVersions,
 * which rebuilds the version menu, picks a default and ends in updateText; edits of the name or
 * type and a choice from the menu end there too. updateText combines the record,
 * selectedVersionSelector_ and the two project controls, and passes the result to showText, which
 * keeps label and copy button in step. A loading or failure status hides the manifest row, and
 * clearing the status brings the row back.
 */
#include "app/Pages/PackageSwiftVC.h"

#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Platform/AppKit/NSImage.h"
#include "Platform/AppKit/NSLayoutConstraint.h"
#include "Platform/AppKit/NSPasteboard.h"
#include "Platform/AppKit/Text/NSFont.h"
#include "app/Data/Utilities/FailureReason.h"
#include "app/Pages/PackageSwiftText.h"
#include "app/Pages/SmallIconRepoInfoVC.h"
#include "app/Pages/URLRepresentingType.h"

namespace wendaro {

using appkit::NSLayoutAttribute;
using appkit::NSLayoutConstraint;
using appkit::NSLayoutConstraintOrientation;

// Controls and menu items find these methods by the strings, so each must stay spelled as in the
// withTargetAction calls, makeVersionMenu and validateUserInterfaceItem.
APPKIT_DEFINE_CLASS(PackageSwiftVC, basalt::OvViewControllerBase,
                    cls.addAction("copyPackageSwift:", &PackageSwiftVC::copyPackageSwift);
                    cls.addAction("updatePackageSwift:", &PackageSwiftVC::updatePackageSwift);
                    cls.addAction("selectedVersion:", &PackageSwiftVC::selectedVersion);)

namespace {
constexpr const char* copyTitle = "Copy Package.swift";
}  // namespace

const std::shared_ptr<appkit::NSTextField>& PackageSwiftVC::textView() {
  if (!textView_) {
    textView_ = viewFactory()->makeStyledLabel({});
    textView_->setSelectable(true);
    textView_->setEditable(false);
    textView_->setFont(appkit::NSFont::userFixedPitchFontOfSize(15));
    textView_->setUsesSingleLineMode(false);
    textView_->setMaximumNumberOfLines(30);
    // Resisting compression at 750 but hugging at only 250 lets the label stretch sideways more
    // readily than it lets its text be cut.
    textView_->setContentCompressionResistancePriority(750, NSLayoutConstraintOrientation::horizontal);
    textView_->setContentCompressionResistancePriority(750, NSLayoutConstraintOrientation::vertical);
    textView_->setContentHuggingPriority(250, NSLayoutConstraintOrientation::horizontal);
  }
  return textView_;
}

const std::shared_ptr<appkit::NSPopUpButton>& PackageSwiftVC::branchesPopUp() {
  if (!branchesPopUp_) {
    // Made without titles and without an action of its own: reloadVersions gives it a menu whose
    // items each carry selectedVersion:.
    branchesPopUp_ = viewFactory()->makePopUpButton({});
    // Named for what it chooses; the chosen version is its value.
    branchesPopUp_->setAccessibilityLabel(std::string("Version"));
    // Shown only once an object offers versions to choose from.
    branchesPopUp_->setHidden(true);
  }
  return branchesPopUp_;
}

const std::shared_ptr<appkit::NSButton>& PackageSwiftVC::copyButton() {
  if (!copyButton_) {
    copyButton_ = viewFactory()->makeSizedButton({.title = copyTitle, .noSizeConstraints = true});
    copyButton_->setToolTip(std::string(copyTitle));
    copyButton_->setImage(appkit::NSImage::imageNamed("ImCopy11Menu"));
    copyButton_->setImagePosition(appkit::NSCellImagePosition::imageOnly);
    // shared_from_this needs a controller already owned by a shared_ptr, so this getter cannot be
    // called from a constructor.
    copyButton_->withTargetAction(shared_from_this(), "copyPackageSwift:");
    // Takes the state from the label, since the button may be made before or after the first text;
    // later changes come through showText.
    copyButton_->setEnabled(!textView()->stringValue().empty());
  }
  return copyButton_;
}

const std::shared_ptr<appkit::NSTextField>& PackageSwiftVC::projectNameField() {
  if (!projectNameField_) {
    projectNameField_ = viewFactory()->makeTextField(std::string("project-name"));
    projectNameField_->setStringValue("AwesomeO");
    // The field shows no title of its own to be read by.
    projectNameField_->setAccessibilityLabel(std::string("Project Name"));
    NSLayoutConstraint::activateConstraints(
        {NSLayoutConstraint::make({.item = projectNameField_, .attribute = NSLayoutAttribute::width, .constant = 200})});
    // The same action as the type pop-up's: either edit regenerates the manifest for the version
    // already chosen.
    projectNameField_->withTargetAction(shared_from_this(), "updatePackageSwift:");
  }
  return projectNameField_;
}

const std::shared_ptr<appkit::NSPopUpButton>& PackageSwiftVC::projectType() {
  if (!projectType_) {
    std::vector<std::string> titles(std::begin(PackageSwiftText::projectTypes), std::end(PackageSwiftText::projectTypes));
    projectType_ = viewFactory()->makePopUpButton(titles);
    // Named for what it chooses ("library" is its value, not its name).
    projectType_->setAccessibilityLabel(std::string("Project Type"));
    projectType_->withTargetAction(shared_from_this(), "updatePackageSwift:");
  }
  return projectType_;
}

std::string PackageSwiftVC::makePackageSwift(const CatalogRepositoryInfo& info, const std::string& dependencyName,
                                             const std::string& version, bool isBranch) {
  // The two getters make their controls when needed, so this also works before makeView has run.
  // With no type selected, "library" is used.
  return PackageSwiftText::make({.projectName = projectNameField()->stringValue(),
                                 .projectType = projectType()->titleOfSelectedItem().value_or("library"),
                                 .url = info.url.absoluteString(),
                                 .dependencyName = dependencyName,
                                 .version = version,
                                 .isBranch = isBranch});
}

void PackageSwiftVC::updateText() {
  const auto& info = object();
  // There are two ways to have no record: no object at all, or an object holding a null pointer.
  // Both must be ruled out before the double dereference below.
  if (!info || !*info) {
    showText("");
    return;
  }
  // Only the selector's text is stored, not its kind, so whether it names a branch is asked of the
  // current record at each update.
  bool isBranch = PackageSwiftText::isBranch(**info, selectedVersionSelector_);
  showText(makePackageSwift(**info, (*info)->name, selectedVersionSelector_, isBranch));
}

void PackageSwiftVC::showText(const std::string& text) {
  textView()->setStringValue(text);
  copyButton()->setEnabled(!text.empty());
}

bool PackageSwiftVC::validateUserInterfaceItem(const std::shared_ptr<appkit::NSObject>& item) {
  // Reads the label, as copyPackageSwift does, so menu items and the action agree on when there is
  // something to copy. Items with other actions stay enabled.
  if (actionOfItem(item) == appkit::Selector("copyPackageSwift:")) return !textView()->stringValue().empty();
  return true;
}

std::shared_ptr<appkit::NSMenu> PackageSwiftVC::makeVersionMenu(const CatalogRepositoryInfo& info) {
  auto menu = appkit::make<appkit::NSMenu>("Branch");
  auto self = shared_from_this();
  // An entry without text becomes a separator. For example, {"1.2.0", nullopt, "main"} gives an
  // item, a separator and an item, at indexes 0, 1 and 2.
  for (const auto& entry : PackageSwiftText::versionMenu(info)) {
    if (!entry) {
      menu->addSeparator();
      continue;
    }
    auto item = menu->addItemWithTitle(*entry, appkit::Selector("selectedVersion:"), "");
    item->setTarget(self);
    // The entry travels with the item as its represented object; reloadVersions and
    // selectedVersion read it from there and not from the title.
    item->setRepresentedObject(foundation::AnyValue(*entry));
  }
  return menu;
}

void PackageSwiftVC::reloadVersions() {
  const auto& popUp = branchesPopUp();
  // Emptied before the early return below, so no version of the previous record is left behind
  // when this one offers none.
  popUp->removeAllItems();
  const auto& info = object();
  if (!info || !*info || !PackageSwiftText::offersVersions(**info)) {
    popUp->setHidden(true);
    showText("");
    return;
  }
  popUp->setMenu(makeVersionMenu(**info));
  popUp->setHidden(false);
  // Read back from the pop-up's own items, separators included as nullopt, so that an index into
  // entries is also an item index. With "1.2.0", a separator and "main", a default of 2 selects
  // "main" in both.
  std::vector<PackageSwiftText::MenuEntry> entries;
  for (const auto& item : popUp->itemArray()) {
    const std::string* text = item->representedObject().asString();
    entries.push_back(text ? std::optional<std::string>(*text) : std::nullopt);
  }
  if (auto index = PackageSwiftText::defaultEntry(entries, (*info)->defaultBranch)) {
    popUp->selectItemAtIndex(static_cast<long>(*index));
    // Selecting from code sends no action, so the selector is stored here by hand. The dereference
    // relies on defaultEntry giving the index of an entry with text, not of a separator.
    selectedVersionSelector_ = *entries[*index];
  } else {
    popUp->selectItem(nullptr);
  }
  // Comes last because it reads the selector stored above.
  updateText();
}

const std::shared_ptr<basalt::OvStatusPageView>& PackageSwiftVC::versionsStatus() {
  if (!versionsStatus_) {
    versionsStatus_ = appkit::make<basalt::OvStatusPageView>(appkit::NSRect{});
    // The vertical stack in makeView lays this view out with constraints; ones derived from an
    // autoresizing mask would compete with them.
    versionsStatus_->setTranslatesAutoresizingMaskIntoConstraints(false);
    versionsStatus_->setIdentifier(std::string("versions-status"));
  }
  return versionsStatus_;
}

void PackageSwiftVC::showVersionsLoading() {
  versionsStatus()->showLoading();
  // The row does not exist until makeView has run. A status set earlier is not lost: makeView
  // looks at the status view to decide whether the row starts hidden.
  if (manifestRow_) manifestRow_->setHidden(true);
}

void PackageSwiftVC::showVersionsFailure(const std::optional<foundation::Error>& error, std::function<void()> retry) {
  // Braced initializers are evaluated in order, so retry is tested for the button title before it
  // is moved into the action. Moving .action ahead of .actionTitle would break that. Without a
  // retry the title is empty.
  versionsStatus()->showMessage(
      {.title = "The versions of this package could not be loaded.",
       .detail = error ? failureReason(*error) : std::string("No address for the details of packages is set."),
       .actionTitle = retry ? std::string("Try Again") : std::string(),
       .action = std::move(retry)});
  if (manifestRow_) manifestRow_->setHidden(true);
}

void PackageSwiftVC::clearVersionsStatus() {
  versionsStatus()->clear();
  if (manifestRow_) manifestRow_->setHidden(false);
}

void PackageSwiftVC::objectDidChange(const std::shared_ptr<const CatalogRepositoryInfo>&) {
  clearVersionsStatus();
  reloadVersions();
}

// Empties text and menu but leaves the status view and the stored selector as they are.
void PackageSwiftVC::objectDidClear() {
  showText("");
  branchesPopUp()->setHidden(true);
  branchesPopUp()->removeAllItems();
}

void PackageSwiftVC::copyPackageSwift(const std::shared_ptr<appkit::NSObject>&) {
  // An empty text on the clipboard would pass for a copy that worked; the
  // copying items are disabled then, and a sender that ignores that finds
  // the clipboard as it was.
  if (textView()->stringValue().empty()) return;
  auto item = appkit::make<appkit::NSPasteboardItem>();
  item->setString(textView()->stringValue(), appkit::NSPasteboardTypeString);
  auto pasteboard = appkit::NSPasteboard::generalPasteboard();
  // A pasteboard has to be cleared before new objects are written to it. The item is already
  // complete by then, so the old contents are dropped only just before the new ones go in.
  pasteboard->clearContents();
  pasteboard->writeObjects({item});
}

void PackageSwiftVC::updatePackageSwift(const std::shared_ptr<appkit::NSObject>&) { updateText(); }

void PackageSwiftVC::selectedVersion(const std::shared_ptr<appkit::NSObject>& sender) {
  // A sender that is not a menu item changes neither the selector nor the text.
  auto item = std::dynamic_pointer_cast<appkit::NSMenuItem>(sender);
  if (!item) return;
  const std::string* text = item->representedObject().asString();
  // An item without a text as its represented object falls back to "master", the selector's
  // initial value.
  selectedVersionSelector_ = text ? *text : "master";
  updateText();
}

std::shared_ptr<appkit::NSView> PackageSwiftVC::makeView() {
  auto factory = viewFactory();
  auto firstRow = factory->makeHorizontalStack(
      stackArguments(NSLayoutAttribute::height, 2,
                     {projectNameField(), projectType(), factory->makeSpacer(std::nullopt, 8, true), branchesPopUp(),
                      copyButton()}));
  auto secondRow = factory->makeHorizontalStack(
      stackArguments(NSLayoutAttribute::height, 2, {textView(), factory->makeSpacer(std::nullopt, 0, true)}));
  manifestRow_ = secondRow;
  // Takes over a status set before the view was made: if showVersionsLoading ran first, the status
  // view is visible and the row starts hidden.
  manifestRow_->setHidden(!versionsStatus()->isHidden());
  auto rows = factory->makeVerticalStack(
      stackArguments(NSLayoutAttribute::width, 8, {firstRow, secondRow, versionsStatus()}));
  return factory->makeConfiguredView([&](appkit::NSView& view) {
    view.addSubview(rows);
    // Leaves 4 points above and below the rows and none at the sides.
    NSLayoutConstraint::activateConstraints(
        NSLayoutConstraint::edgeConstraints(rows, view.sharedAs<appkit::NSView>(), appkit::NSEdgeInsets{4, 0, 4, 0}));
  });
}

}  // namespace wendaro
