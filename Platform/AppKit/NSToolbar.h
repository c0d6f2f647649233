#pragma once
// NSToolbar and its items. The delegate is asked for the default
// identifiers and their items when the toolbar is attached to a window, and
// for one item on insertItemWithItemIdentifier:atIndex:. On Linux the items
// sit in the window's header bar, one widget each, updated in place; an
// item's image is shown through its paintable (NSImagePaintable.h).
//
// The items the delegate calls selectable are linked toggle buttons, of which
// the selected item's is the one that is active.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AppKit/Layout/Geometry.h"
#include "Platform/AppKit/MainThreadCheck.h"
#include "Platform/AppKit/NSImage.h"
#include "Platform/AppKit/NSObject.h"

namespace appkit {

class NSView;
class NSWindow;
class NSToolbar;

inline const std::string NSToolbarFlexibleSpaceItemIdentifier = "NSToolbarFlexibleSpaceItem";
inline const std::string NSToolbarSpaceItemIdentifier = "NSToolbarSpaceItem";
inline const std::string NSToolbarSeparatorItemIdentifier = "NSToolbarSeparatorItem";

enum class NSToolbarDisplayMode : int { defaultMode = 0, iconAndLabel = 1, iconOnly = 2, labelOnly = 3 };
enum class NSToolbarSizeMode : int { defaultSize = 0, regular = 1, small = 2 };

class NSToolbarItem : public NSObject {
  APPKIT_CLASS(NSToolbarItem, NSObject)

  explicit NSToolbarItem(std::string itemIdentifier) : itemIdentifier_(std::move(itemIdentifier)) {}

  const std::string& itemIdentifier() const { return itemIdentifier_; }
  const std::string& label() const { return label_; }
  void setLabel(std::string label);
  const std::string& paletteLabel() const { return paletteLabel_; }
  void setPaletteLabel(std::string label) { APPKIT_MAIN_THREAD_ONLY(); paletteLabel_ = std::move(label); }
  const std::optional<std::string>& toolTip() const { return toolTip_; }
  void setToolTip(std::optional<std::string> tip);
  std::shared_ptr<NSView> view() const { return view_; }
  void setView(const std::shared_ptr<NSView>& view);
  std::shared_ptr<NSImage> image() const { return image_; }
  void setImage(const std::shared_ptr<NSImage>& image);
  std::shared_ptr<NSObject> target() const { return target_.lock(); }
  void setTarget(const std::shared_ptr<NSObject>& target) { APPKIT_MAIN_THREAD_ONLY(); target_ = target; }
  const std::optional<Selector>& action() const { return action_; }
  void setAction(std::optional<Selector> action) { APPKIT_MAIN_THREAD_ONLY(); action_ = std::move(action); }
  virtual bool isEnabled() const { return enabled_; }
  virtual void setEnabled(bool enabled);
  // Enables the item when its action finds a target (its own, else along
  // the responder chain) that allows it (NSUserInterfaceValidations); an
  // item without action is left alone. Runs on idle after every routed
  // event, action and change of the key or main window or a first
  // responder (NSToolbar::setNeedsValidation).
  virtual void validate();
  NSSize minSize() const { return minSize_; }
  void setMinSize(NSSize size) { APPKIT_MAIN_THREAD_ONLY(); minSize_ = size; }
  NSSize maxSize() const { return maxSize_; }
  void setMaxSize(NSSize size) { APPKIT_MAIN_THREAD_ONLY(); maxSize_ = size; }
  std::shared_ptr<NSToolbar> toolbar() const { return toolbar_.lock(); }

 private:
  friend class NSToolbar;
  void changed();

  std::string itemIdentifier_;
  std::string label_;
  std::string paletteLabel_;
  std::optional<std::string> toolTip_;
  std::shared_ptr<NSView> view_;
  std::shared_ptr<NSImage> image_;
  std::weak_ptr<NSObject> target_;
  std::optional<Selector> action_;
  bool enabled_ = true;
  NSSize minSize_;
  NSSize maxSize_;
  std::weak_ptr<NSToolbar> toolbar_;
};

class NSToolbarDelegate {
 public:
  virtual ~NSToolbarDelegate() = default;
  virtual std::vector<std::string> toolbarDefaultItemIdentifiers(const std::shared_ptr<NSToolbar>&) { return {}; }
  virtual std::vector<std::string> toolbarAllowedItemIdentifiers(const std::shared_ptr<NSToolbar>&) { return {}; }
  virtual std::shared_ptr<NSToolbarItem> toolbar_itemForItemIdentifier_willBeInsertedIntoToolbar(
      const std::shared_ptr<NSToolbar>&, const std::string&, bool) {
    return nullptr;
  }
  virtual std::vector<std::string> toolbarSelectableItemIdentifiers(const std::shared_ptr<NSToolbar>&) { return {}; }
};

class NSToolbar : public NSObject {
  APPKIT_CLASS(NSToolbar, NSObject)

  explicit NSToolbar(std::string identifier) : identifier_(std::move(identifier)) {}

  const std::string& identifier() const { return identifier_; }
  std::shared_ptr<NSToolbarDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<NSToolbarDelegate>& delegate) {
    APPKIT_MAIN_THREAD_ONLY();
    delegate_ = delegate;
  }

  const std::vector<std::shared_ptr<NSToolbarItem>>& items() const { return items_; }
  // The items on screen; none while the toolbar is not shown in a window.
  std::optional<std::vector<std::shared_ptr<NSToolbarItem>>> visibleItems() const;
  void insertItemWithItemIdentifier(const std::string& identifier, std::size_t index);
  void removeItemAtIndex(std::size_t index);

  NSToolbarDisplayMode displayMode() const { return displayMode_; }
  void setDisplayMode(NSToolbarDisplayMode mode);
  NSToolbarSizeMode sizeMode() const { return sizeMode_; }
  void setSizeMode(NSToolbarSizeMode mode) { APPKIT_MAIN_THREAD_ONLY(); sizeMode_ = mode; }
  bool showsBaselineSeparator() const { return showsBaselineSeparator_; }
  void setShowsBaselineSeparator(bool flag) { APPKIT_MAIN_THREAD_ONLY(); showsBaselineSeparator_ = flag; }
  bool allowsUserCustomization() const { return allowsUserCustomization_; }
  void setAllowsUserCustomization(bool flag) { APPKIT_MAIN_THREAD_ONLY(); allowsUserCustomization_ = flag; }
  bool autosavesConfiguration() const { return autosavesConfiguration_; }
  void setAutosavesConfiguration(bool flag) { APPKIT_MAIN_THREAD_ONLY(); autosavesConfiguration_ = flag; }
  bool isVisible() const { return visible_; }
  void setVisible(bool flag);

  // The selected item, one of the delegate's selectable identifiers (none
  // at first). Setting it sends no action; a click on a selectable item
  // selects it before the item sends its action.
  const std::optional<std::string>& selectedItemIdentifier() const { return selectedItemIdentifier_; }
  void setSelectedItemIdentifier(std::optional<std::string> identifier);
  // Whether the delegate lists the identifier as selectable.
  bool isSelectableItemIdentifier(const std::string& identifier) const;

  std::shared_ptr<NSWindow> window() const { return window_.lock(); }

  // Validates the items of every window's toolbar once the main loop is
  // idle; requests until then are one.
  static void setNeedsValidation();
  void validateVisibleItems();

  // --- Defined by the user-interface kit (Basalt/UI/AppKit/WindowControllers/OvWindowController.cpp)
  std::shared_ptr<NSToolbarItem> itemWithIdentifier(const std::string& identifier) const;
  // None also when the toolbar has no visible items list.
  std::shared_ptr<NSToolbarItem> visibleItemWithIdentifier(const std::string& identifier) const;
  // The window took the toolbar (or let it go): the first attachment asks
  // the delegate for the default items.
  void attachToWindow(const std::shared_ptr<NSWindow>& window);

 private:
  friend class NSToolbarItem;
  std::shared_ptr<NSToolbarItem> makeItem(const std::string& identifier);
  // The set of items changed; one item's state changed (its widget is
  // updated in place).
  void changed();
  void itemChanged(const NSToolbarItem& item);

  std::string identifier_;
  std::weak_ptr<NSToolbarDelegate> delegate_;
  std::vector<std::shared_ptr<NSToolbarItem>> items_;
  NSToolbarDisplayMode displayMode_ = NSToolbarDisplayMode::defaultMode;
  NSToolbarSizeMode sizeMode_ = NSToolbarSizeMode::defaultSize;
  bool showsBaselineSeparator_ = true;
  bool allowsUserCustomization_ = false;
  bool autosavesConfiguration_ = false;
  bool visible_ = true;
  bool populated_ = false;
  std::optional<std::string> selectedItemIdentifier_;
  std::weak_ptr<NSWindow> window_;
};

}  // namespace appkit
