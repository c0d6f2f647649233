/*
 * Sets up the main window through the base controller's hooks: one fixes sizes, title and content
 * class, later ones style the loaded window and its toolbar. The list in `activeToolbarItems_`
 * decides what the toolbar holds, both when the toolbar asks for its default items and when a new
 * list replaces the old one. The buttons know no page; they send their action by name, and Find is
 * handed on to the content controller.
 */
#include "app/Shell/MainWC.h"

#include "Platform/AppKit/NSImage.h"
#include "Platform/AppKit/NSToolbar.h"
#include "app/Shell/MainVC.h"

namespace wendaro {

using appkit::NSToolbarItem;

// The main menu's Find item names this action by the same string, so the two must change together.
APPKIT_DEFINE_CLASS(MainWC, basalt::OvWindowController,
                    cls.addAction("performFindPanelAction:", &MainWC::performFindPanelAction);)

const std::string& MainWC::ToolbarIDs::done() {
  static const std::string identifier = "Done";
  return identifier;
}

const std::string& MainWC::ToolbarIDs::back() {
  static const std::string identifier = "Back";
  return identifier;
}

const std::string& MainWC::ToolbarIDs::share() {
  static const std::string identifier = "Share";
  return identifier;
}

const std::string& MainWC::ToolbarIDs::flexibleSpace() { return appkit::NSToolbarFlexibleSpaceItemIdentifier; }

void MainWC::setup() {
  OvWindowController::setup();
  setDefaultWindowContentSize({1134, 856});
  setDefaultMinimumSize({1000, 460});
  setTitle("Wendaro");
  setOvFrameAutosaveName("MainWC5");
  setMainComponent(basalt::OvMainComponent(MainVC::staticClass()));
  setHasUnifiedTitleAndToolbar(true);
  setOvToolbarID("org.orvane.tove1.Wendaro");
}

appkit::NSWindowStyleMask MainWC::windowStyleMask() const {
  // Adds to the base style instead of replacing it. Full-size content is what puts the page
  // beneath the title bar that didLoadWindow makes transparent.
  return OvWindowController::windowStyleMask() | appkit::NSWindowStyleMaskFullSizeContentView;
}

void MainWC::didLoadWindow() {
  auto window = windowIfLoaded();
  if (!window) return;
  window->setTitleVisibility(appkit::NSWindowTitleVisibility::hidden);
  window->setTitlebarAppearsTransparent(true);
  window->setMovableByWindowBackground(true);
  // Linux has no menu bar: the main menu is a button in the title bar.
  window->setShowsMainMenuButton(true);
}

void MainWC::makeToolbar(const std::string& identifier) {
  // The base makes the toolbar, so its looks can only be set after this call.
  OvWindowController::makeToolbar(identifier);
  auto window = windowIfLoaded();
  auto toolbar = window ? window->toolbar() : nullptr;
  if (!toolbar) return;
  toolbar->setDisplayMode(appkit::NSToolbarDisplayMode::iconOnly);
  toolbar->setShowsBaselineSeparator(false);
}

std::vector<std::string> MainWC::toolbarDefaultItemIdentifiers(const std::shared_ptr<appkit::NSToolbar>&) {
  return activeToolbarItems_;
}

std::shared_ptr<NSToolbarItem> MainWC::toolbar_itemForItemIdentifier_willBeInsertedIntoToolbar(
    const std::shared_ptr<appkit::NSToolbar>&, const std::string& identifier, bool) {
  return makeToolbarItem(identifier);
}

std::shared_ptr<NSToolbarItem> MainWC::makeToolbarItem(const std::string& identifier) {
  auto item = appkit::make<NSToolbarItem>(identifier);
  std::shared_ptr<appkit::NSButton> button;
  if (identifier == ToolbarIDs::back()) {
    button = makeToolbarButton("Back", appkit::NSImage::imageNamed(appkit::NSImageNameGoLeftTemplate), "navigateBack:", "[");
  } else if (identifier == ToolbarIDs::done()) {
    // Same action and key as Back; only the title and the missing image differ.
    button = makeToolbarButton("Done", nullptr, "navigateBack:", "[");
  } else if (identifier == ToolbarIDs::flexibleSpace()) {
    // Returned bare: a space needs no button, label or tooltip.
    return item;
  } else {
    return nullptr;
  }
  // Without a target the action finds the page or navigator that can go back.
  button->setTarget(nullptr);
  item->setLabel(button->title());
  item->setPaletteLabel(button->title());
  // The toolbar shows icons only, so the tooltip is where Back's name can still be read.
  item->setToolTip(button->title());
  item->setView(button);
  return item;
}

void MainWC::setActiveToolbarItems(std::vector<std::string> identifiers) {
  if (identifiers == activeToolbarItems_) return;
  // Stored before the toolbar is looked up: a list set while there is none is kept and handed out
  // later as the default items.
  activeToolbarItems_ = std::move(identifiers);
  auto window = windowIfLoaded();
  auto toolbar = window ? window->toolbar() : nullptr;
  if (!toolbar) return;
  while (!toolbar->items().empty()) toolbar->removeItemAtIndex(0);
  // Walks backwards because each insertion at 0 pushes the earlier ones right: for {Back, space}
  // the space goes in first, then Back lands before it.
  for (auto it = activeToolbarItems_.rbegin(); it != activeToolbarItems_.rend(); ++it) {
    toolbar->insertItemWithItemIdentifier(*it, 0);
  }
}

void MainWC::performFindPanelAction(const std::shared_ptr<appkit::NSObject>&) { activateSearchField(); }

void MainWC::activateSearchField() {
  // Content that is no SearchFieldActivator makes Find do nothing; MainVC is one and focuses the
  // sidebar's field.
  if (auto activator = std::dynamic_pointer_cast<SearchFieldActivator>(contentViewController())) {
    activator->activateSearchField();
  }
}

}  // namespace wendaro
