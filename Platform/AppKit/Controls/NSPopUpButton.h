#pragma once
// NSPopUpButton: a button that shows its menu as a popover (a GtkMenuButton
// with a GtkPopoverMenu built from the NSMenu). A pop-up shows its selected
// item's title; choosing an item selects it and sends the button's action.
// The selected item of a pop-up shows a check mark in the menu (its state is
// on). A pull-down keeps its first item as its title and selects nothing.

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/AppKit/MainThreadCheck.h"
#include "Platform/AppKit/NSButton.h"
#include "Platform/AppKit/NSMenu.h"

namespace appkit {

class NSPopUpButton : public NSButton {
  APPKIT_CLASS(NSPopUpButton, NSButton)

  NSPopUpButton();
  // initWithFrame:pullsDown:
  NSPopUpButton(NSRect frame, bool pullsDown);

  bool pullsDown() const { return pullsDown_; }
  void setPullsDown(bool flag);
  std::shared_ptr<NSMenu> menu() const { return popUpMenu_; }
  void setMenu(const std::shared_ptr<NSMenu>& menu);

  void removeAllItems();
  // A title already in the menu is removed first, so titles stay unique
  // (NSMenu.addItem keeps duplicates).
  void addItemWithTitle(const std::string& title);
  void addItemsWithTitles(const std::vector<std::string>& titles);
  void insertItemWithTitle(const std::string& title, long index);
  // An index outside the menu is refused with a warn line.
  void removeItemAtIndex(long index);
  const std::vector<std::shared_ptr<NSMenuItem>>& itemArray() const { return popUpMenu_->itemArray(); }
  long numberOfItems() const { return popUpMenu_->numberOfItems(); }
  std::shared_ptr<NSMenuItem> itemAtIndex(long index) const { return popUpMenu_->itemAtIndex(index); }
  std::shared_ptr<NSMenuItem> itemWithTitle(const std::string& title) const { return popUpMenu_->itemWithTitle(title); }
  std::shared_ptr<NSMenuItem> lastItem() const;
  std::vector<std::string> itemTitles() const;
  long indexOfItem(const std::shared_ptr<NSMenuItem>& item) const { return popUpMenu_->indexOfItem(item); }
  long indexOfItemWithTitle(const std::string& title) const;
  long indexOfItemWithRepresentedObject(const foundation::AnyValue& object) const;

  // -1 (or a null item) clears the selection; an index outside the menu,
  // or an item of another menu, is refused with a warn line.
  void selectItemAtIndex(long index);
  void selectItem(const std::shared_ptr<NSMenuItem>& item);
  void selectItemWithTitle(const std::string& title);
  // The selected item: the one chosen last while it is still in the menu,
  // else (a pop-up whose selection was not cleared) the first item.
  std::shared_ptr<NSMenuItem> selectedItem() const;
  long indexOfSelectedItem() const;
  std::optional<std::string> titleOfSelectedItem() const;
  // What the button shows: the selected item's title (a pull-down's first).
  std::string displayedTitle() const;

  // The user chose the item in the open menu: select it (a pop-up), run
  // the item's own action when it has one, then send the button's.
  void chooseItem(const std::shared_ptr<NSMenuItem>& item);

  // Width: the widest item plus the arrow.
  NSSize intrinsicContentSize() const override;
  std::unique_ptr<ViewPeer> makePeer() override;

 protected:
  // The menu's items changed: the check mark and the peer follow. A
  // subclass that fills menu() itself calls this afterwards.
  void itemsChanged();

 private:
  void markSelectedItem();
  // The title's width in the button's font. Menus are often rebuilt with
  // the same titles, so the widths measured are kept (for one font size).
  CGFloat titleWidth(const std::string& title) const;

  std::shared_ptr<NSMenu> popUpMenu_;
  mutable std::unordered_map<std::string, CGFloat> titleWidths_;
  mutable CGFloat titleWidthsFontSize_ = 0;
  std::weak_ptr<NSMenuItem> selected_;
  std::weak_ptr<NSMenuItem> marked_;
  bool pullsDown_ = false;
  bool cleared_ = false;
};

}  // namespace appkit
