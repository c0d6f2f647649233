// Menu look-ups and separators of the kit.

#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSMenu.h"

namespace appkit {

// Looks at this menu's own items without descending into submenus. The first match wins, and items
// with no action are passed over before the comparison dereferences it.
std::shared_ptr<NSMenuItem> NSMenu::itemWithAction(const Selector& action) const {
  for (const auto& item : itemArray()) {
    if (item->action() && *item->action() == action) return item;
  }
  return nullptr;
}

std::shared_ptr<NSMenuItem> NSMenu::addSeparator() {
  auto separator = NSMenuItem::separatorItem();
  addItem(separator);
  return separator;
}

std::shared_ptr<NSMenuItem> NSMenu::insertSeparatorAtTop() {
  auto separator = NSMenuItem::separatorItem();
  insertItem(separator, 0);
  return separator;
}

// The application menu is the submenu of the main menu's first item; without a main menu the
// result is null.
std::shared_ptr<NSMenu> NSApplication::applicationMenu() const {
  auto main = mainMenu();
  auto first = main ? main->itemAtIndex(0) : nullptr;
  return first ? first->submenu() : nullptr;
}

}  // namespace appkit
