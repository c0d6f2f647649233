#pragma once
// NSMenu and NSMenuItem: the model of context menus and of the application's
// main menu. A menu is shown as a GtkPopoverMenu over a GMenu with one
// action per item; its items are validated right before it shows. Key
// equivalents of the main menu's items are window shortcuts that act after
// a focused text control and the responder chain declined the key.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AppKit/MainThreadCheck.h"
#include "Platform/AppKit/NSEvent.h"
#include "Platform/AppKit/NSImage.h"
#include "Platform/AppKit/NSObject.h"
#include "Platform/Foundation/AnyValue.h"

namespace appkit {

class NSMenu;
class NSMenuItem;
class NSView;
class MenuPresentation;

using NSControlStateValue = int;

// What a target answers to enable or disable the items that send it their
// action (validateMenuItem:).
class NSMenuItemValidation {
 public:
  virtual ~NSMenuItemValidation() = default;
  virtual bool validateMenuItem(const std::shared_ptr<NSMenuItem>& item) = 0;
};

class NSMenuItem : public NSObject {
  APPKIT_CLASS(NSMenuItem, NSObject)

  NSMenuItem() = default;
  // initWithTitle:action:keyEquivalent:
  NSMenuItem(std::string title, std::optional<Selector> action, std::string keyEquivalent)
      : title_(std::move(title)), action_(std::move(action)), keyEquivalent_(std::move(keyEquivalent)) {}
  static std::shared_ptr<NSMenuItem> separatorItem();

  bool isSeparatorItem() const { return separator_; }
  const std::string& title() const { return title_; }
  void setTitle(const std::string& title);
  const std::optional<Selector>& action() const { return action_; }
  void setAction(std::optional<Selector> action);
  std::shared_ptr<NSObject> target() const { return target_.lock(); }
  void setTarget(const std::shared_ptr<NSObject>& target);
  // As with buttons: Command stands for Ctrl, an upper-case letter adds Shift.
  const std::string& keyEquivalent() const { return keyEquivalent_; }
  void setKeyEquivalent(const std::string& key);
  NSEventModifierFlags keyEquivalentModifierMask() const { return keyEquivalentModifiers_; }
  void setKeyEquivalentModifierMask(NSEventModifierFlags mask);
  std::shared_ptr<NSImage> image() const { return image_; }
  void setImage(const std::shared_ptr<NSImage>& image);
  const foundation::AnyValue& representedObject() const { return representedObject_; }
  void setRepresentedObject(const foundation::AnyValue& value) { APPKIT_MAIN_THREAD_ONLY(); representedObject_ = value; }
  NSControlStateValue state() const { return state_; }
  void setState(NSControlStateValue state);
  long tag() const { return tag_; }
  void setTag(long tag) { APPKIT_MAIN_THREAD_ONLY(); tag_ = tag; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool flag);
  bool isHidden() const { return hidden_; }
  void setHidden(bool flag);
  // Whether the item's key equivalent, typed while another menu is open,
  // acts and leaves that menu open (a command that keeps what the menu was
  // opened for, such as a reload); otherwise the menu closes first.
  bool keepsOpenMenus() const { return keepsOpenMenus_; }
  void setKeepsOpenMenus(bool flag) { APPKIT_MAIN_THREAD_ONLY(); keepsOpenMenus_ = flag; }
  std::shared_ptr<NSMenu> submenu() const { return submenu_; }
  void setSubmenu(const std::shared_ptr<NSMenu>& submenu);
  bool hasSubmenu() const { return submenu_ != nullptr; }
  // The menu that holds the item.
  std::shared_ptr<NSMenu> menu() const { return menu_.lock(); }

  // --- For menus
  void setMenu(const std::shared_ptr<NSMenu>& menu) { menu_ = menu; }

 private:
  void changed();

  bool separator_ = false;
  std::string title_;
  std::optional<Selector> action_;
  std::weak_ptr<NSObject> target_;
  std::string keyEquivalent_;
  NSEventModifierFlags keyEquivalentModifiers_ = NSEventModifierFlagCommand;
  std::shared_ptr<NSImage> image_;
  foundation::AnyValue representedObject_;
  NSControlStateValue state_ = 0;
  long tag_ = 0;
  bool enabled_ = true;
  bool hidden_ = false;
  bool keepsOpenMenus_ = false;
  std::shared_ptr<NSMenu> submenu_;
  std::weak_ptr<NSMenu> menu_;
};

class NSMenu : public NSObject {
  APPKIT_CLASS(NSMenu, NSObject)

  NSMenu();
  explicit NSMenu(std::string title);
  ~NSMenu() override;

  const std::string& title() const { return title_; }
  void setTitle(const std::string& title);
  const std::vector<std::shared_ptr<NSMenuItem>>& itemArray() const { return items_; }
  long numberOfItems() const { return static_cast<long>(items_.size()); }
  // None outside the list.
  std::shared_ptr<NSMenuItem> itemAtIndex(long index) const;
  // -1 when the item is not in the menu.
  long indexOfItem(const std::shared_ptr<NSMenuItem>& item) const;
  std::shared_ptr<NSMenuItem> itemWithTitle(const std::string& title) const;
  std::shared_ptr<NSMenuItem> itemWithTag(long tag) const;
  void addItem(const std::shared_ptr<NSMenuItem>& item);
  // An index outside 0...numberOfItems is refused with a warn line.
  void insertItem(const std::shared_ptr<NSMenuItem>& item, long index);
  std::shared_ptr<NSMenuItem> addItemWithTitle(const std::string& title, std::optional<Selector> action,
                                               const std::string& keyEquivalent);
  void removeItem(const std::shared_ptr<NSMenuItem>& item);
  void removeItemAtIndex(long index);
  void removeAllItems();
  void setSubmenu(const std::shared_ptr<NSMenu>& submenu, const std::shared_ptr<NSMenuItem>& item);
  std::shared_ptr<NSMenu> supermenu() const { return supermenu_.lock(); }

  // With it (the default) items are enabled by validation: an item with a
  // submenu is enabled; one without action, or whose action finds no
  // target, is disabled; a target that validates menu items decides;
  // otherwise enabled. Without it items keep their own enabled flag.
  bool autoenablesItems() const { return autoenables_; }
  void setAutoenablesItems(bool flag) { APPKIT_MAIN_THREAD_ONLY(); autoenables_ = flag; }
  // Validates the items (not those of submenus), as before the menu shows.
  void update();

  // The object an item's action goes to: its target when it answers the
  // action, else the first responder from the view the menu was opened for
  // (the key window's without one) that answers it; none when nobody does.
  std::shared_ptr<NSObject> targetForItem(const std::shared_ptr<NSMenuItem>& item) const;
  // Sends the item's action to that target; false when it has none or is
  // disabled.
  bool performActionForItem(const std::shared_ptr<NSMenuItem>& item);
  // The item with the key equivalent, here or in a submenu, enabled after
  // validation; none when no enabled item has it.
  std::shared_ptr<NSMenuItem> itemForKeyEquivalent(const std::string& characters, NSEventModifierFlags modifiers);
  // Runs the action of the enabled item whose key equivalent the event is.
  bool performKeyEquivalent(const NSEvent& event);

  // Shows the menu as a context menu at the event's location in the view
  // (its centre without a location), validated first. Needs the view to be
  // shown; the menu stays open until an item is chosen or it is dismissed.
  static void popUpContextMenu(const std::shared_ptr<NSMenu>& menu, const NSEvent& event,
                               const std::shared_ptr<NSView>& view);
  // Shows the menu attached to the view whose menu it is (a button's), as
  // GTK's menu buttons show theirs: below the view and pointing at it,
  // inside its window where it fits. Validated first, as above.
  static void popUpAttachedToView(const std::shared_ptr<NSMenu>& menu, const std::shared_ptr<NSView>& view);
  // The view the menu was last opened for, while that view lives.
  std::shared_ptr<NSView> contextView() const { return contextView_.lock(); }
  // The GTK popover of the menu while it is open, else null (for tests).
  void* openPopover() const;
  // Closes the menu when it is open.
  void cancelTracking();

  // --- Defined by the user-interface kit (Basalt/UI/AppKit/Extensions/NSMenuExtensions.cpp)
  // The first item, in order, whose action is the message; none otherwise.
  std::shared_ptr<NSMenuItem> itemWithAction(const Selector& action) const;
  // Appends (inserts at index 0) a new separator item and answers it.
  std::shared_ptr<NSMenuItem> addSeparator();
  std::shared_ptr<NSMenuItem> insertSeparatorAtTop();

  // --- For items and peers
  // The menu or one of its items changed: the main menu's GTK model and
  // shortcuts follow.
  void menuChanged();
  // Bumped by every change of the menu or a submenu.
  std::uint64_t generation() const { return generation_; }

 private:
  friend class MenuPresentation;
  friend class NSMenuItem;

  // Validates the menu's tree for the view it opens for; false (with a
  // warn line) when the view is not shown.
  bool prepareToPopUp(const std::shared_ptr<NSView>& view);

  std::string title_;
  std::vector<std::shared_ptr<NSMenuItem>> items_;
  std::weak_ptr<NSMenu> supermenu_;
  std::weak_ptr<NSView> contextView_;
  bool autoenables_ = true;
  std::uint64_t generation_ = 0;
  std::unique_ptr<MenuPresentation> presentation_;
};

}  // namespace appkit
