/*
 * Keeps a tree of menus and items, decides which items are enabled and where their actions go, and
 * matches typed keys to items. Edits to menus, and most edits to items, end in menuChanged(),
 * which climbs to the top menu and reports there if that is the main menu. Menus own their items
 * and items own their submenus, while the links back up are weak. Target lookup is shared by
 * validation and by sending the action. A pop-up records its view first, then validates the whole
 * tree, and only then builds the presentation.
 */
#include "Platform/AppKit/NSMenu.h"

#include <glib.h>

#include <algorithm>

#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSUserInterfaceValidations.h"
#include "Platform/AppKit/NSView.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/MenuPeer.h"
#include "Platform/Foundation/Description.h"
#include "Platform/Foundation/NSLog.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSMenuItem, NSObject)
APPKIT_DEFINE_CLASS(NSMenu, NSObject)

// --- Items

std::shared_ptr<NSMenuItem> NSMenuItem::separatorItem() {
  auto item = make<NSMenuItem>();
  item->separator_ = true;
  // update() skips separators, so this flag stays false even in a menu that enables its items
  // automatically.
  item->enabled_ = false;
  return item;
}

void NSMenuItem::changed() {
  // An item outside any menu, or whose menu is gone, has nobody to tell.
  if (auto owner = menu_.lock()) owner->menuChanged();
}

void NSMenuItem::setTitle(const std::string& title) {
  APPKIT_MAIN_THREAD_ONLY();
  title_ = title;
  changed();
}
void NSMenuItem::setAction(std::optional<Selector> action) {
  APPKIT_MAIN_THREAD_ONLY();
  action_ = std::move(action);
  changed();
}
void NSMenuItem::setTarget(const std::shared_ptr<NSObject>& target) {
  APPKIT_MAIN_THREAD_ONLY();
  // Held weakly and not reported as a change: targetForItem() reads the target afresh each time it
  // is needed.
  target_ = target;
}
void NSMenuItem::setKeyEquivalent(const std::string& key) {
  APPKIT_MAIN_THREAD_ONLY();
  keyEquivalent_ = key;
  changed();
}
void NSMenuItem::setKeyEquivalentModifierMask(NSEventModifierFlags mask) {
  APPKIT_MAIN_THREAD_ONLY();
  keyEquivalentModifiers_ = mask;
  changed();
}
void NSMenuItem::setImage(const std::shared_ptr<NSImage>& image) {
  APPKIT_MAIN_THREAD_ONLY();
  image_ = image;
  changed();
}
void NSMenuItem::setState(NSControlStateValue state) {
  APPKIT_MAIN_THREAD_ONLY();
  if (state == state_) return;
  state_ = state;
  changed();
}
void NSMenuItem::setEnabled(bool flag) {
  APPKIT_MAIN_THREAD_ONLY();
  // update() calls this for its items on each validation. Without the early return, validating
  // would bump the generation and report a main menu change even when nothing differs.
  if (flag == enabled_) return;
  enabled_ = flag;
  changed();
}
void NSMenuItem::setHidden(bool flag) {
  APPKIT_MAIN_THREAD_ONLY();
  hidden_ = flag;
  changed();
}
void NSMenuItem::setSubmenu(const std::shared_ptr<NSMenu>& submenu) {
  APPKIT_MAIN_THREAD_ONLY();
  // The replaced submenu must lose its link up, or its later changes would still climb into this
  // menu.
  if (submenu_ && submenu_ != submenu) submenu_->supermenu_.reset();
  submenu_ = submenu;
  if (submenu) {
    // An item not yet in a menu has no owner to link to; insertItem() makes the link later.
    if (auto owner = menu_.lock()) submenu->supermenu_ = owner;
  }
  changed();
}

// --- Menus

NSMenu::NSMenu() = default;
NSMenu::NSMenu(std::string title) : title_(std::move(title)) {}
// Defined here rather than in the header, where MenuPresentation is only declared: the unique_ptr
// needs the complete type to delete it.
NSMenu::~NSMenu() = default;

void NSMenu::setTitle(const std::string& title) {
  APPKIT_MAIN_THREAD_ONLY();
  title_ = title;
  menuChanged();
}

std::shared_ptr<NSMenuItem> NSMenu::itemAtIndex(long index) const {
  // Index -1 gives null too, which makes removeItem() do nothing for an item that is not in this
  // menu.
  if (index < 0 || index >= numberOfItems()) return nullptr;
  return items_[static_cast<std::size_t>(index)];
}

long NSMenu::indexOfItem(const std::shared_ptr<NSMenuItem>& item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<long>(it - items_.begin());
}

std::shared_ptr<NSMenuItem> NSMenu::itemWithTitle(const std::string& title) const {
  for (const auto& item : items_) {
    if (item->title() == title) return item;
  }
  return nullptr;
}

std::shared_ptr<NSMenuItem> NSMenu::itemWithTag(long tag) const {
  for (const auto& item : items_) {
    if (item->tag() == tag) return item;
  }
  return nullptr;
}

void NSMenu::addItem(const std::shared_ptr<NSMenuItem>& item) { insertItem(item, numberOfItems()); }

void NSMenu::insertItem(const std::shared_ptr<NSMenuItem>& item, long index) {
  APPKIT_MAIN_THREAD_ONLY();
  if (!item) return;
  // An index equal to the item count is allowed and appends, which is how addItem() works.
  if (index < 0 || index > numberOfItems()) {
    foundation::NSLog("WARN: menu item index " + std::to_string(index) + " is outside the menu " +
                      foundation::quoted(title_) + "; the item is not inserted");
    return;
  }
  // An item belongs to one menu at a time.
  if (auto old = item->menu()) old->removeItem(item);
  auto self = sharedAs<NSMenu>();
  items_.insert(items_.begin() + index, item);
  item->setMenu(self);
  if (auto submenu = item->submenu()) submenu->supermenu_ = self;
  menuChanged();
}

std::shared_ptr<NSMenuItem> NSMenu::addItemWithTitle(const std::string& title, std::optional<Selector> action,
                                                     const std::string& keyEquivalent) {
  auto item = make<NSMenuItem>(title, std::move(action), keyEquivalent);
  addItem(item);
  return item;
}

void NSMenu::removeItem(const std::shared_ptr<NSMenuItem>& item) { removeItemAtIndex(indexOfItem(item)); }

void NSMenu::removeItemAtIndex(long index) {
  APPKIT_MAIN_THREAD_ONLY();
  // This local pointer keeps the item alive after the erase, as the list may have held the last
  // reference.
  auto item = itemAtIndex(index);
  if (!item) return;
  items_.erase(items_.begin() + index);
  item->setMenu(nullptr);
  if (auto submenu = item->submenu()) submenu->supermenu_.reset();
  menuChanged();
}

void NSMenu::removeAllItems() {
  APPKIT_MAIN_THREAD_ONLY();
  for (auto& item : items_) {
    item->setMenu(nullptr);
    if (auto submenu = item->submenu()) submenu->supermenu_.reset();
  }
  items_.clear();
  // One report covers the whole list, after the items have been unlinked.
  menuChanged();
}

void NSMenu::setSubmenu(const std::shared_ptr<NSMenu>& submenu, const std::shared_ptr<NSMenuItem>& item) {
  if (item) item->setSubmenu(submenu);
}

void NSMenu::menuChanged() {
  // Each level counts the change before passing it up: an edit in a submenu two levels down bumps
  // three counters. Only the top menu is compared with the main menu.
  ++generation_;
  if (auto up = supermenu()) {
    up->menuChanged();
    return;
  }
  if (NSApplication::shared()->mainMenu().get() == this) mainMenuChanged();
}

// --- Validation and actions

std::shared_ptr<NSObject> NSMenu::targetForItem(const std::shared_ptr<NSMenuItem>& item) const {
  if (!item || !item->action()) return nullptr;
  const Selector& action = *item->action();
  // A living target that does not answer the action ends the search with null. The responders are
  // asked only when no target was set or it no longer exists.
  if (auto target = item->target()) return target->respondsToSelector(action) ? target : nullptr;
  // A context menu asks the chain of the view it was opened for first.
  const NSMenu* root = this;
  while (auto up = root->supermenu()) root = up.get();
  // prepareToPopUp() records the view on the menu that was opened, not on its submenus, hence the
  // climb to the root first.
  if (auto view = root->contextView()) {
    for (std::shared_ptr<NSResponder> r = view; r; r = r->nextResponder()) {
      if (r->respondsToSelector(action)) return r;
    }
  }
  return NSApplication::shared()->targetForAction(action);
}

void NSMenu::update() {
  APPKIT_MAIN_THREAD_ONLY();
  if (!autoenables_) return;
  // Iterates over a copy because validators run foreign code that may add or remove items.
  for (const auto& item : std::vector(items_)) {
    if (item->isSeparatorItem()) continue;
    // Stays false when the item has no action or no target is found.
    bool enabled = false;
    if (item->hasSubmenu()) {
      enabled = true;
    } else if (auto target = targetForItem(item)) {
      // A target without its own menu validation may validate any item.
      if (auto* validator = dynamic_cast<NSMenuItemValidation*>(target.get())) {
        enabled = validator->validateMenuItem(item);
      } else if (auto* validations = dynamic_cast<NSUserInterfaceValidations*>(target.get())) {
        enabled = validations->validateUserInterfaceItem(item);
      } else {
        enabled = true;
      }
    }
    item->setEnabled(enabled);
  }
}

bool NSMenu::performActionForItem(const std::shared_ptr<NSMenuItem>& item) {
  APPKIT_MAIN_THREAD_ONLY();
  // Relies on the enabled flag as last set and does not validate again; the key equivalent path
  // has just done so through update().
  if (!item || !item->isEnabled() || !item->action()) return false;
  auto target = targetForItem(item);
  return target && target->performAction(*item->action(), item);
}

std::shared_ptr<NSMenuItem> NSMenu::itemForKeyEquivalent(const std::string& characters, NSEventModifierFlags modifiers) {
  if (characters.empty()) return nullptr;
  constexpr NSEventModifierFlags relevant =
      NSEventModifierFlagCommand | NSEventModifierFlagShift | NSEventModifierFlagOption | NSEventModifierFlagControl;
  // Covers this level only; each submenu validates itself when the search enters it.
  update();
  for (const auto& item : std::vector(items_)) {
    if (auto submenu = item->submenu()) {
      // The first match in depth-first order wins. An item with a submenu is never matched by its
      // own key equivalent.
      if (auto found = submenu->itemForKeyEquivalent(characters, modifiers)) return found;
      continue;
    }
    if (item->isSeparatorItem() || item->isHidden() || item->keyEquivalent().empty()) continue;
    // An upper-case key equivalent asks for Shift.
    std::string key = item->keyEquivalent();
    // Modifier bits outside these four are ignored on both sides of the comparison.
    NSEventModifierFlags wanted = item->keyEquivalentModifierMask() & relevant;
    gunichar c = g_utf8_get_char(key.c_str());
    if (g_unichar_isupper(c)) {
      wanted |= NSEventModifierFlagShift;
      // g_unichar_to_utf8 writes no terminator, so the zeroed buffer supplies it.
      char lower[8] = {};
      g_unichar_to_utf8(g_unichar_tolower(c), lower);
      key = lower;
    }
    std::string typed = characters;
    gunichar t = g_utf8_get_char(typed.c_str());
    // Only the letter is folded here; Shift must come from the event's modifiers. A key equivalent
    // "S" with Command becomes "s" with Command and Shift, so "S" typed with both matches, while
    // "s" with Command alone does not.
    if (g_unichar_isupper(t)) {
      char lower[8] = {};
      g_unichar_to_utf8(g_unichar_tolower(t), lower);
      typed = lower;
    }
    // A disabled match does not end the search, so a later enabled item with the same key can
    // still be found.
    if (key == typed && wanted == (modifiers & relevant) && item->isEnabled()) return item;
  }
  return nullptr;
}

bool NSMenu::performKeyEquivalent(const NSEvent& event) {
  auto item = itemForKeyEquivalent(event.charactersIgnoringModifiers, event.modifierFlags);
  if (!item) return false;
  // The item may sit in a submenu, so the menu that holds it performs the action.
  auto owner = item->menu();
  return owner && owner->performActionForItem(item);
}

// --- Showing

bool NSMenu::prepareToPopUp(const std::shared_ptr<NSView>& view) {
  // Must be set before the validation below, because targetForItem() starts its search from this
  // view.
  contextView_ = view;
  // Submenus open inside the popover without a notice of their own, so
  // the whole tree is validated now.
  std::vector<NSMenu*> pending{this};
  while (!pending.empty()) {
    NSMenu* m = pending.back();
    pending.pop_back();
    // update() does not descend, so submenus are put on the stack and validated in turn.
    m->update();
    for (const auto& item : m->items_) {
      if (auto submenu = item->submenu()) pending.push_back(submenu.get());
    }
  }
  if (!view->peer()) {
    foundation::NSLog("WARN: a menu was asked for a view that is not shown: " + view->description());
    return false;
  }
  return true;
}

void NSMenu::popUpContextMenu(const std::shared_ptr<NSMenu>& menu, const NSEvent& event, const std::shared_ptr<NSView>& view) {
  APPKIT_MAIN_THREAD_ONLY();
  if (!menu || !view || !menu->prepareToPopUp(view)) return;
  NSPoint local = view->convertPointFromView(event.locationInWindow, nullptr);
  // Without a living event window and a window for the view, the converted point means nothing and
  // the middle of the bounds is used.
  bool hasPoint = !event.window.expired() && view->window();
  if (!hasPoint) local = NSPoint{view->bounds().midX(), view->bounds().midY()};
  // Storing the new presentation destroys the one left from an earlier opening of this menu.
  menu->presentation_ = std::make_unique<MenuPresentation>(*menu, *view, local);
}

void NSMenu::popUpAttachedToView(const std::shared_ptr<NSMenu>& menu, const std::shared_ptr<NSView>& view) {
  APPKIT_MAIN_THREAD_ONLY();
  if (!menu || !view || !menu->prepareToPopUp(view)) return;
  menu->presentation_ = std::make_unique<MenuPresentation>(*menu, *view);
}

void* NSMenu::openPopover() const { return presentation_ ? presentation_->popover() : nullptr; }

void NSMenu::cancelTracking() {
  // The presentation is asked to close but is not released here.
  if (presentation_) presentation_->close();
}

}  // namespace appkit
