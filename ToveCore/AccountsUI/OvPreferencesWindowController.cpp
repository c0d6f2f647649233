/*
 * Builds a window where a toolbar button and a tab belong together because both carry the same
 * pane id, so clicks and selectPane find the tab by that string alone. The pane list is kept
 * twice: the window controller answers the toolbar from its copy, and the tab controller builds
 * the tabs from the other. The toolbar and the tab view both start on the first pane. After that,
 * switchTabs follows the user's clicks and selectPane follows calls from code.
 */
#include "ToveCore/AccountsUI/OvPreferencesWindowController.h"

#include <algorithm>
#include <filesystem>

#include "Basalt/UI/AppKit/Extensions/NSTabViewControllerExtensions.h"
#include "Platform/Foundation/Bundle.h"

namespace tove {

using appkit::NSToolbar;
using appkit::NSToolbarItem;

// Toolbar items hold their action as text, so the name registered here must match the one given to
// setAction below.
APPKIT_DEFINE_CLASS(OvPreferencesWindowController, basalt::OvWindowController,
                    cls.addAction("switchTabs:", &OvPreferencesWindowController::switchTabs);)
APPKIT_DEFINE_CLASS(OvPreferencesViewController, basalt::OvViewControllerBase)

namespace {

// The main bundle's identifier, else the executable's name.
std::string preferencesToolbarPrefix() {
  // An empty identifier counts as missing, so it cannot produce a toolbar id that begins with a
  // bare dot.
  if (auto identifier = foundation::Bundle::main()->bundleIdentifier(); identifier && !identifier->empty()) return *identifier;
  std::error_code error;
  auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  // The error code form of read_symlink reports failure without throwing, and a fixed word then
  // stands in. A link to /usr/bin/demo gives "demo", and setup turns that into "demo.preferences".
  return error ? std::string("wendaro") : executable.filename().string();
}

}  // namespace

// Only the address of the class object is kept, so that object must outlive the pane and its
// copies.
OvPreferencesWindowController::Pane::Pane(const appkit::Class& viewControllerClass, std::optional<std::string> id,
                                          std::optional<std::string> label, std::optional<std::string> imageName,
                                          std::shared_ptr<appkit::NSImage> image, bool leading)
    : id(id.value_or(viewControllerClass.name())),
      viewControllerClass(&viewControllerClass),
      label(std::move(label)),
      imageName(std::move(imageName)),
      leading(leading),
      _image(std::move(image)) {}

std::shared_ptr<appkit::NSImage> OvPreferencesWindowController::Pane::image() const {
  if (_image) return _image;
  if (imageName) return appkit::NSImage::imageNamed(*imageName);
  return nullptr;
}

// The tab controller exists from construction on, so setPrefPanes can hand it the panes before
// setup runs.
OvPreferencesWindowController::OvPreferencesWindowController() : tabVC(appkit::make<OvPreferencesViewController>()) {}

// The argument is moved into the window controller first, so the tab controller must copy from
// prefPanes_, not from the emptied argument. Once makeView has run, a new list changes what the
// toolbar callbacks answer but leaves the existing tabs alone.
void OvPreferencesWindowController::setPrefPanes(std::vector<Pane> panes) {
  prefPanes_ = std::move(panes);
  tabVC->prefPanes = prefPanes_;
}

void OvPreferencesWindowController::setup() {
  basalt::OvWindowController::setup();
  setMainComponent(tabVC);
  setTitle("Preferences");
  setDefaultWindowContentSize({480, 128});
  setDefaultMinimumSize({400, 100});
  setOvToolbarID(preferencesToolbarPrefix() + ".preferences");
  setOvFrameAutosaveName("PreferencesWC");
}

// Clears one bit and keeps the rest of the base's style.
appkit::NSWindowStyleMask OvPreferencesWindowController::windowStyleMask() const {
  return basalt::OvWindowController::windowStyleMask() & ~appkit::NSWindowStyleMaskMiniaturizable;
}

// The base call comes first because it creates the toolbar whose item is selected here. The first
// pane is chosen to match the tab that makeView selects at index 0. Without a label on that pane,
// the window title is left alone.
void OvPreferencesWindowController::makeToolbar(const std::string& identifier) {
  basalt::OvWindowController::makeToolbar(identifier);
  if (prefPanes_.empty()) return;
  if (auto toolbar = tb()) toolbar->setSelectedItemIdentifier(prefPanes_.front().id);
  if (auto window = windowIfLoaded(); window && prefPanes_.front().label) window->setTitle(*prefPanes_.front().label);
}

// Pane order is kept within each group. Panes A leading, B trailing and C leading give A, C,
// space, B; with no trailing pane the space is left out.
std::vector<std::string> OvPreferencesWindowController::toolbarItemIdentifiers() const {
  std::vector<std::string> leading;
  std::vector<std::string> trailing;
  for (const auto& pane : prefPanes_) (pane.leading ? leading : trailing).push_back(pane.id);
  if (trailing.empty()) return leading;
  leading.push_back(appkit::NSToolbarFlexibleSpaceItemIdentifier);
  leading.insert(leading.end(), trailing.begin(), trailing.end());
  return leading;
}

std::vector<std::string> OvPreferencesWindowController::toolbarDefaultItemIdentifiers(const std::shared_ptr<NSToolbar>&) {
  return toolbarItemIdentifiers();
}

std::vector<std::string> OvPreferencesWindowController::toolbarSelectableItemIdentifiers(const std::shared_ptr<NSToolbar>&) {
  return toolbarItemIdentifiers();
}

std::shared_ptr<NSToolbarItem> OvPreferencesWindowController::toolbar_itemForItemIdentifier_willBeInsertedIntoToolbar(
    const std::shared_ptr<NSToolbar>&, const std::string& identifier, bool) {
  // An id that matches no pane, such as the flexible space's, yields no item. With duplicate ids
  // the first pane wins.
  auto pane = std::find_if(prefPanes_.begin(), prefPanes_.end(), [&](const Pane& p) { return p.id == identifier; });
  if (pane == prefPanes_.end()) return nullptr;
  auto item = appkit::make<NSToolbarItem>(identifier);
  item->setTarget(sharedAs<appkit::NSObject>());
  item->setAction("switchTabs:");
  // The label doubles as the localization key, and the pane's id takes that role when there is no
  // label.
  const std::string key = pane->label.value_or(pane->id);
  std::string label = foundation::Bundle::main()->localizedStringForKey(key, "", "");
  item->setLabel(label);
  item->setPaletteLabel(label);
  item->setImage(pane->image());
  return item;
}

// Before the window or the tab view is loaded, the matching half is skipped and the request is not
// remembered, so a later load still starts on the first pane.
void OvPreferencesWindowController::selectPane(const std::string& identifier) {
  if (auto window = windowIfLoaded()) {
    if (auto toolbar = window->toolbar()) toolbar->setSelectedItemIdentifier(identifier);
  }
  if (auto tabView = tabVC->tabView()) tabView->selectTabViewItemWithIdentifier(foundation::AnyValue(identifier));
}

// Senders other than toolbar items are ignored. The title comes from the item's label, which was
// already localized when the item was made.
void OvPreferencesWindowController::switchTabs(const std::shared_ptr<appkit::NSObject>& sender) {
  auto item = std::dynamic_pointer_cast<NSToolbarItem>(sender);
  if (!item) return;
  if (auto tabView = tabVC->tabView()) tabView->selectTabViewItemWithIdentifier(foundation::AnyValue(item->itemIdentifier()));
  if (auto window = windowIfLoaded()) window->setTitle(item->label());
}

// Asking for the tab view does not load it; the result is null until then.
std::shared_ptr<appkit::NSTabView> OvPreferencesViewController::tabView() const {
  return std::dynamic_pointer_cast<appkit::NSTabView>(viewIfLoaded());
}

std::shared_ptr<appkit::NSView> OvPreferencesViewController::makeView() {
  auto tabView = appkit::make<appkit::NSTabView>();
  tabView->setIdentifier("PreferencesTabView");
  tabView->setTabViewType(appkit::NSTabViewType::noTabsNoBorder);
  tabView->setDelegate(sharedAs<OvPreferencesViewController>());
  for (const auto& pane : prefPanes) {
    if (auto item = tabView->addTab(*pane.viewControllerClass, nullptr)) item->setIdentifier(foundation::AnyValue(pane.id));
  }
  // Selection waits until the tabs are added, and an empty pane list selects nothing.
  if (tabView->numberOfTabViewItems() > 0) tabView->selectTabViewItemAtIndex(0);
  return tabView;
}

}  // namespace tove
