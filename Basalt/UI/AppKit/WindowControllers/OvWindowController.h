#pragma once
// OvWindowController: the base of every window controller. It builds its
// window in code the first time the window is needed, makes the content view
// controller from a main component (an instance, a class or a class name),
// can give the window a toolbar whose delegate it is, and offers overridable
// hooks and defaults. Subclasses set their properties in setup.

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Platform/AppKit/NSButton.h"
#include "Platform/AppKit/NSToolbar.h"
#include "Platform/AppKit/NSViewController.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/NSWindowController.h"
#include "Platform/Foundation/TypeName.h"

namespace basalt {

class OvViewFactoryAppKitImp;

using appkit::NSSize;

// What names the main content view controller: nothing, an instance, a class
// (a view-controller class or another), a class name, or a value of another
// kind (kept by its type's name).
class OvMainComponent {
 public:
  struct Other {
    std::string typeName;
  };

  OvMainComponent() = default;
  OvMainComponent(std::nullptr_t) {}
  template <class T>
    requires std::derived_from<T, appkit::NSViewController>
  OvMainComponent(std::shared_ptr<T> controller) : value_(std::shared_ptr<appkit::NSViewController>(std::move(controller))) {}
  OvMainComponent(const appkit::Class& cls) : value_(&cls) {}
  OvMainComponent(std::string className) : value_(std::move(className)) {}
  OvMainComponent(const char* className) : value_(std::string(className)) {}
  OvMainComponent(Other other) : value_(std::move(other)) {}

  bool isNone() const { return std::holds_alternative<std::monostate>(value_); }
  const std::shared_ptr<appkit::NSViewController>* instance() const {
    return std::get_if<std::shared_ptr<appkit::NSViewController>>(&value_);
  }
  const appkit::Class* cls() const {
    auto p = std::get_if<const appkit::Class*>(&value_);
    return p ? *p : nullptr;
  }
  const std::string* className() const { return std::get_if<std::string>(&value_); }
  const Other* other() const { return std::get_if<Other>(&value_); }
  // How a log line shows it.
  std::string description() const;

 private:
  std::variant<std::monostate, std::shared_ptr<appkit::NSViewController>, const appkit::Class*, std::string, Other> value_;
};

// A window class and how to make one with a content rectangle.
struct OvWindowClass {
  const appkit::Class* cls = nullptr;
  std::function<std::shared_ptr<appkit::NSWindow>(appkit::NSRect, appkit::NSWindowStyleMask, appkit::NSBackingStoreType, bool)> make;

  template <class W>
    requires std::derived_from<W, appkit::NSWindow>
  static OvWindowClass of() {
    return OvWindowClass{&W::staticClass(), [](appkit::NSRect r, appkit::NSWindowStyleMask m, appkit::NSBackingStoreType b, bool d) {
                           return std::static_pointer_cast<appkit::NSWindow>(appkit::make<W>(r, m, b, d));
                         }};
  }
};

class OvWindowController : public appkit::NSWindowController,
                           public appkit::NSWindowDelegate,
                           public appkit::NSToolbarDelegate {
  APPKIT_CLASS(OvWindowController, appkit::NSWindowController)

  // init(): the defaults, no window yet ("FAKE" names no interface file);
  // appkit::make then runs setup.
  OvWindowController();
  // initWithWindow: the defaults and the window, without setup.
  template <class T = OvWindowController>
  static std::shared_ptr<T> withWindow(const std::shared_ptr<appkit::NSWindow>& window) {
    auto controller = std::make_shared<T>();
    if (window) controller->setWindow(window);
    return controller;
  }
  void awakeFromInit() override;

  virtual std::optional<std::string> mainComponentName() const;
  virtual void setMainComponentName(const std::optional<std::string>& name);
  virtual const OvMainComponent& mainComponent() const { return mainComponent_; }
  virtual void setMainComponent(OvMainComponent component) { mainComponent_ = std::move(component); }
  virtual NSSize defaultWindowContentSize() const { return defaultWindowContentSize_; }
  virtual void setDefaultWindowContentSize(NSSize size) { defaultWindowContentSize_ = size; }
  virtual NSSize defaultMinimumSize() const { return defaultMinimumSize_; }
  virtual void setDefaultMinimumSize(NSSize size) { defaultMinimumSize_ = size; }
  virtual bool hasUnifiedTitleAndToolbar() const { return hasUnifiedTitleAndToolbar_; }
  virtual void setHasUnifiedTitleAndToolbar(bool flag) { hasUnifiedTitleAndToolbar_ = flag; }
  // The class name until a title is set (and kept from the first read on).
  virtual std::string title();
  // An existing window keeps its title.
  virtual void setTitle(const std::optional<std::string>& title) { _title = title; }
  virtual const std::optional<std::string>& ovFrameAutosaveName() const { return ovFrameAutosaveName_; }
  virtual void setOvFrameAutosaveName(std::optional<std::string> name) { ovFrameAutosaveName_ = std::move(name); }
  virtual const std::optional<std::string>& ovToolbarID() const { return ovToolbarID_; }
  virtual void setOvToolbarID(std::optional<std::string> identifier) { ovToolbarID_ = std::move(identifier); }
  virtual const OvWindowClass& ovWindowClass() const { return ovWindowClass_; }
  virtual void setOvWindowClass(OvWindowClass cls) { ovWindowClass_ = std::move(cls); }
  virtual std::shared_ptr<appkit::NSToolbar> tb() const { return tb_; }
  virtual void setTb(const std::shared_ptr<appkit::NSToolbar>& toolbar) { tb_ = toolbar; }
  std::shared_ptr<OvViewFactoryAppKitImp> viewFactory() const;

  // The frame size of the buttons makeToolbarButton makes.
  const NSSize toolbarButtonSize{39, 24};

  virtual void setup() {}
  virtual void didLoadWindow() {}
  virtual void windowDidBecomeKeyHook() {}
  virtual void windowDidResignKeyHook() {}
  virtual appkit::NSRect initialContentRect() const;
  virtual appkit::NSWindowStyleMask windowStyleMask() const;
  virtual std::shared_ptr<appkit::NSViewController> makeMainComponent();
  virtual void makeToolbar(const std::string& identifier);
  virtual std::shared_ptr<appkit::NSButton> makeToolbarButton(const std::string& title,
                                                              const std::shared_ptr<appkit::NSImage>& image,
                                                              const appkit::Selector& action,
                                                              const std::optional<std::string>& keyEquivalent);

  // Toolbar delegate.
  std::vector<std::string> toolbarDefaultItemIdentifiers(const std::shared_ptr<appkit::NSToolbar>& toolbar) override;
  std::vector<std::string> toolbarAllowedItemIdentifiers(const std::shared_ptr<appkit::NSToolbar>& toolbar) override;
  std::shared_ptr<appkit::NSToolbarItem> toolbar_itemForItemIdentifier_willBeInsertedIntoToolbar(
      const std::shared_ptr<appkit::NSToolbar>& toolbar, const std::string& identifier, bool flag) override;
  std::vector<std::string> toolbarSelectableItemIdentifiers(const std::shared_ptr<appkit::NSToolbar>& toolbar) override;

  // Window delegate.
  NSSize windowWillResize_toSize(const std::shared_ptr<appkit::NSWindow>& window, NSSize size) override;
  void windowDidBecomeKey(const appkit::NSNotification& notification) override;
  void windowDidResignKey(const appkit::NSNotification& notification) override;

  // The platform's content view controller; when it has none, the one made
  // from the main component (tried again on every read while none).
  std::shared_ptr<appkit::NSViewController> contentViewController() override;
  void setContentViewController(const std::shared_ptr<appkit::NSViewController>& controller) override;
  void loadWindow() override;
  void windowDidLoad() override;

  // A view of the window's content found by identifier, recursively.
  std::shared_ptr<appkit::NSView> subviewWithIdentifier(const std::string& identifier) const;

  std::string description() const override { return NSWindowController::description(); }

 private:
  std::shared_ptr<OvWindowController> self();

  OvMainComponent mainComponent_;
  NSSize defaultWindowContentSize_{100, 620};
  NSSize defaultMinimumSize_{720, 340};
  bool hasUnifiedTitleAndToolbar_ = false;
  std::optional<std::string> _title;
  std::optional<std::string> ovFrameAutosaveName_;
  std::optional<std::string> ovToolbarID_;
  OvWindowClass ovWindowClass_ = OvWindowClass::of<appkit::NSWindow>();
  std::shared_ptr<appkit::NSToolbar> tb_;
};

}  // namespace basalt
