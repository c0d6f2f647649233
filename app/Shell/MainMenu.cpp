/*
 * Assembles a fresh menu tree on each call and keeps no state of its own. The application submenu
 * is filled first and hung on the first top-level item; the window's commands follow directly on
 * the top level. Both helpers append to the menu they are given, so the order of calls is the
 * order of items.
 */
#include "app/Shell/MainMenu.h"

#include "Platform/AppKit/NSEvent.h"

namespace wendaro {

using appkit::NSMenu;
using appkit::NSMenuItem;

namespace {

std::shared_ptr<NSMenuItem> addItem(NSMenu& menu, const std::string& title, const std::string& action,
                                    const std::string& key, appkit::NSEventModifierFlags modifiers) {
  auto item = menu.addItemWithTitle(title, action, key);
  // AppKit gives a new item the Command modifier, so the mask is written even when it is 0: that
  // lets F5 work bare.
  item->setKeyEquivalentModifierMask(modifiers);
  return item;
}

// A second key for an item: a hidden item with the same action, which
// shows nowhere but takes its key.
void addAlternateKey(NSMenu& menu, const std::string& title, const std::string& action, const std::string& key,
                     appkit::NSEventModifierFlags modifiers) {
  auto item = addItem(menu, title, action, key, modifiers);
  item->setHidden(true);
  // The visible item must already be in the menu with its flag set, since the hidden one copies it
  // by title: F5 then keeps menus open just as the visible Reload does.
  item->setKeepsOpenMenus(menu.itemWithTitle(title) && menu.itemWithTitle(title)->keepsOpenMenus());
}

}  // namespace

std::shared_ptr<NSMenu> makeMainMenu() {
  constexpr auto command = appkit::NSEventModifierFlagCommand;
  auto mainMenu = appkit::make<NSMenu>("Main Menu");

  auto applicationMenu = appkit::make<NSMenu>("Wendaro");
  addItem(*applicationMenu, "About Wendaro", "orderFrontStandardAboutPanel:", "", 0);
  addItem(*applicationMenu, "Licenses", "orderFrontLicensePanel:", "", 0);
  applicationMenu->addItem(NSMenuItem::separatorItem());
  addItem(*applicationMenu, "Quit", "terminate:", "q", command);
  // No action and no key: this item only carries the submenu.
  auto applicationItem = appkit::make<NSMenuItem>("Wendaro", std::nullopt, "");
  mainMenu->addItem(applicationItem);
  mainMenu->setSubmenu(applicationMenu, applicationItem);

  addItem(*mainMenu, "Add Folder…", "addFolder:", "o", command);
  addItem(*mainMenu, "Find", "performFindPanelAction:", "f", command);
  mainMenu->addItem(NSMenuItem::separatorItem());
  addItem(*mainMenu, "Back", "navigateBack:", "[", command);
  addAlternateKey(*mainMenu, "Back", "navigateBack:", appkit::NSLeftArrowFunctionKey, appkit::NSEventModifierFlagOption);
  // A reload keeps the page, and a menu open on it (its share menu) stays.
  addItem(*mainMenu, "Reload", "reload:", "r", command)->setKeepsOpenMenus(true);
  addAlternateKey(*mainMenu, "Reload", "reload:", appkit::NSF5FunctionKey, 0);
  mainMenu->addItem(NSMenuItem::separatorItem());
  addItem(*mainMenu, "Copy", "copy:", "c", command);
  // Pages bind the Delete key themselves.
  addItem(*mainMenu, "Delete", "delete:", "", 0);
  // A capital letter as key means Shift in AppKit, which keeps this apart from the lower-case "o"
  // of Add Folder.
  addItem(*mainMenu, "Open in Browser", "openInBrowser:", "O", command);
  return mainMenu;
}

}  // namespace wendaro
