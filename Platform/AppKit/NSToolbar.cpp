/*
 * Holds the toolbar's items and keeps the window's header bar in step with them. A setter stores
 * its value and then tells the window's peer: itemChanged for a single item, changed for the set
 * of items or a toolbar setting. Without a window or a peer only the model changes. Items come
 * from the delegate, at the first attachment or on an insertion, and point back to their toolbar
 * weakly. Validation runs apart from this: setNeedsValidation queues one idle callback, which
 * enables or disables the items of the windows' toolbars by asking their action targets.
 */
#include "Platform/AppKit/NSToolbar.h"

#include <algorithm>

#include "Platform/AppKit/MainThreadCheck.h"
#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSUserInterfaceValidations.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/WindowPeer.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSToolbarItem, NSObject)
APPKIT_DEFINE_CLASS(NSToolbar, NSObject)

void NSToolbarItem::changed() {
  if (auto toolbar = toolbar_.lock()) toolbar->itemChanged(*this);
}
void NSToolbarItem::setLabel(std::string label) {
  APPKIT_MAIN_THREAD_ONLY();
  label_ = std::move(label);
  changed();
}
void NSToolbarItem::setToolTip(std::optional<std::string> tip) {
  APPKIT_MAIN_THREAD_ONLY();
  toolTip_ = std::move(tip);
  changed();
}
void NSToolbarItem::setView(const std::shared_ptr<NSView>& view) {
  APPKIT_MAIN_THREAD_ONLY();
  view_ = view;
  changed();
}
void NSToolbarItem::setImage(const std::shared_ptr<NSImage>& image) {
  APPKIT_MAIN_THREAD_ONLY();
  image_ = image;
  changed();
}
void NSToolbarItem::setEnabled(bool enabled) {
  APPKIT_MAIN_THREAD_ONLY();
  enabled_ = enabled;
  changed();
}

std::optional<std::vector<std::shared_ptr<NSToolbarItem>>> NSToolbar::visibleItems() const {
  auto window = window_.lock();
  // An empty list means a toolbar shown without items; nullopt means that it is not on screen.
  if (!window || !window->isVisible() || !visible_) return std::nullopt;
  return items_;
}

std::shared_ptr<NSToolbarItem> NSToolbar::makeItem(const std::string& identifier) {
  // Spaces and separators are made here, so they need no delegate.
  if (identifier == NSToolbarFlexibleSpaceItemIdentifier || identifier == NSToolbarSpaceItemIdentifier ||
      identifier == NSToolbarSeparatorItemIdentifier) {
    return make<NSToolbarItem>(identifier);
  }
  auto delegate = delegate_.lock();
  if (!delegate) return nullptr;
  return delegate->toolbar_itemForItemIdentifier_willBeInsertedIntoToolbar(
      std::static_pointer_cast<NSToolbar>(shared_from_this()), identifier, true);
}

void NSToolbar::insertItemWithItemIdentifier(const std::string& identifier, std::size_t index) {
  APPKIT_MAIN_THREAD_ONLY();
  auto item = makeItem(identifier);
  if (!item) return;
  item->toolbar_ = std::static_pointer_cast<NSToolbar>(shared_from_this());
  // An index past the end appends: with 3 items, index 10 becomes 3.
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(std::min(index, items_.size())), item);
  changed();
}

void NSToolbar::removeItemAtIndex(std::size_t index) {
  APPKIT_MAIN_THREAD_ONLY();
  if (index >= items_.size()) return;
  // The item may live on with another owner; without the link its later changes no longer reach
  // this toolbar's window.
  items_[index]->toolbar_.reset();
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
  changed();
}

void NSToolbar::setDisplayMode(NSToolbarDisplayMode mode) {
  APPKIT_MAIN_THREAD_ONLY();
  displayMode_ = mode;
  changed();
}

void NSToolbar::setVisible(bool flag) {
  APPKIT_MAIN_THREAD_ONLY();
  visible_ = flag;
  changed();
}

void NSToolbar::setSelectedItemIdentifier(std::optional<std::string> identifier) {
  APPKIT_MAIN_THREAD_ONLY();
  // The buttons follow even when the value stays: a click may have turned
  // the selected item's button off.
  selectedItemIdentifier_ = std::move(identifier);
  if (auto window = window_.lock(); window && window->peer()) window->peer()->toolbarSelectionChanged();
}

bool NSToolbar::isSelectableItemIdentifier(const std::string& identifier) const {
  auto delegate = delegate_.lock();
  if (!delegate) return false;
  auto self = std::static_pointer_cast<NSToolbar>(std::const_pointer_cast<NSObject>(shared_from_this()));
  auto selectable = delegate->toolbarSelectableItemIdentifiers(self);
  return std::find(selectable.begin(), selectable.end(), identifier) != selectable.end();
}

void NSToolbar::attachToWindow(const std::shared_ptr<NSWindow>& window) {
  window_ = window;
  // The defaults are asked for once, so a toolbar moved to another window keeps its present items.
  // The mark is set before the delegate is looked up: the delegate must be in place at the first
  // attachment.
  if (!window || populated_) return;
  populated_ = true;
  auto delegate = delegate_.lock();
  if (!delegate) return;
  auto self = std::static_pointer_cast<NSToolbar>(shared_from_this());
  for (const std::string& identifier : delegate->toolbarDefaultItemIdentifiers(self)) {
    insertItemWithItemIdentifier(identifier, items_.size());
  }
}

void NSToolbarItem::validate() {
  if (!action_) return;
  auto target = target_.lock();
  // The item's own target counts only if it responds to the action; otherwise the application
  // looks for one.
  if (!target || !target->respondsToSelector(*action_)) target = NSApplication::shared()->targetForAction(*action_);
  bool enabled = target != nullptr;
  // A target without the validation interface leaves the item enabled; with no target the cast
  // gives null and the item is disabled.
  if (auto validator = std::dynamic_pointer_cast<NSUserInterfaceValidations>(target)) {
    enabled = validator->validateUserInterfaceItem(shared_from_this());
  }
  setEnabled(enabled);
}

namespace {
// The id of the queued idle source, 0 when none is queued.
guint validationIdle = 0;
}  // namespace

void NSToolbar::setNeedsValidation() {
  if (validationIdle || !NSApplication::hasDisplay()) return;
  // Ahead of GTK's redraw: a window that animates (a spinner, a moving bar)
  // on a slow machine has a frame to draw at every turn of the loop, and a
  // plain idle would wait behind all of them.
  validationIdle = g_idle_add_full(
      G_PRIORITY_HIGH_IDLE + 15,
      +[](gpointer) -> gboolean {
        // Cleared before the items are asked, so a request made during validation queues a new
        // run.
        validationIdle = 0;
        auto app = NSApplication::shared();
        auto windows = app->orderedWindows();
        // The key or main window can be missing from the ordered list; it is added once, even when
        // it is both.
        for (const auto& window : {app->keyWindow(), app->mainWindow()}) {
          if (window && std::find(windows.begin(), windows.end(), window) == windows.end()) windows.push_back(window);
        }
        for (const auto& window : windows) {
          if (auto toolbar = window->toolbar()) toolbar->validateVisibleItems();
        }
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
}

void NSToolbar::validateVisibleItems() {
  // A copy: validation may change the items.
  auto items = items_;
  for (const auto& item : items) item->validate();
}

void NSToolbar::changed() {
  if (auto window = window_.lock(); window && window->peer()) window->peer()->toolbarChanged();
}

void NSToolbar::itemChanged(const NSToolbarItem& item) {
  if (auto window = window_.lock(); window && window->peer()) window->peer()->toolbarItemChanged(item);
}

}  // namespace appkit
