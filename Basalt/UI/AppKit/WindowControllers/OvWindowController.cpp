/*
 * Builds a window and its content on demand from values that subclasses set beforehand. The
 * component, sizes, title, toolbar identifier and window class are plain stored state that
 * loadWindow reads once, so changing them later does not alter a window already built. Loading
 * creates the window, registers it, attaches the toolbar, then asks contentViewController for the
 * content, which falls back to makeMainComponent. The frame autosave name is applied afterwards in
 * windowDidLoad. The lookups at the end find toolbar items by identifier and window controllers
 * through the application's windows.
 */
#include "Basalt/UI/AppKit/WindowControllers/OvWindowController.h"

#include <iostream>

#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Basalt/UI/Common/Extensions/OvViewLookup.h"
#include "Basalt/console/Logger.h"
#include "Platform/AppKit/NSApplication.h"

namespace basalt {

using namespace appkit;

APPKIT_DEFINE_CLASS(OvWindowController, appkit::NSWindowController)

std::string OvMainComponent::description() const {
  if (auto c = cls()) return c->name();
  if (auto name = className()) return *name;
  if (auto o = other()) return o->typeName;
  if (auto i = instance()) return (*i)->description();
  return "nil";
}

OvWindowController::OvWindowController() : NSWindowController("FAKE") {}

// Setup waits for this call because a constructor could neither dispatch to a subclass's override
// nor use shared_from_this.
void OvWindowController::awakeFromInit() { setup(); }

// Works only while a shared_ptr owns the controller, so it must not be called from a constructor.
std::shared_ptr<OvWindowController> OvWindowController::self() {
  return std::static_pointer_cast<OvWindowController>(shared_from_this());
}

// An instance or a class is answered by its class name, so the result does not tell which kind of
// component was stored.
std::optional<std::string> OvWindowController::mainComponentName() const {
  const OvMainComponent& component = mainComponent();
  if (component.isNone()) return std::nullopt;
  if (auto name = component.className()) return *name;
  if (auto instance = component.instance()) return (*instance)->className();
  if (auto c = component.cls()) return c->name();
  // The other four kinds have been ruled out above, so other() cannot be null here.
  return component.other()->typeName;
}

// Replaces whatever component was stored, even an instance, with a class name; nullopt clears it.
void OvWindowController::setMainComponentName(const std::optional<std::string>& name) {
  setMainComponent(name ? OvMainComponent(*name) : OvMainComponent());
}

std::string OvWindowController::title() {
  if (!_title) _title = className();
  return *_title;
}

std::shared_ptr<OvViewFactoryAppKitImp> OvWindowController::viewFactory() const { return OvViewFactoryAppKitImp::shared(); }

// With the default content size of 100 by 620 this gives the rectangle (0, 200, 100, 620). The
// origin is provisional, as loadWindow centers the window at the end.
NSRect OvWindowController::initialContentRect() const {
  NSSize size = defaultWindowContentSize();
  return NSMakeRect(0, 200, size.width, size.height);
}

NSWindowStyleMask OvWindowController::windowStyleMask() const {
  NSWindowStyleMask mask = NSWindowStyleMaskTitled | NSWindowStyleMaskClosable | NSWindowStyleMaskMiniaturizable |
                           NSWindowStyleMaskResizable;
  if (hasUnifiedTitleAndToolbar()) mask |= NSWindowStyleMaskUnifiedTitleAndToolbar;
  return mask;
}

// An instance is returned as it is, while a class or a class name is turned into a controller
// here. Null means that no component was set or that none could be made.
std::shared_ptr<NSViewController> OvWindowController::makeMainComponent() {
  const OvMainComponent& component = mainComponent();
  if (component.isNone()) return nullptr;
  if (auto instance = component.instance()) return *instance;
  // A class that is not a view controller, or that has no plain initializer, falls through to the
  // error below, because className() is null for it.
  if (auto c = component.cls(); c && c->isSubclassOfClass(NSViewController::staticClass()) && c->hasPlainInitializer()) {
    return std::dynamic_pointer_cast<NSViewController>(c->makeInstance());
  }
  if (auto name = component.className()) return NSViewController::viewControllerForClassName(*name);
  console::error("cannot created content-view-controller of window:", *this, "unknown type:", component);
  return nullptr;
}

void OvWindowController::makeToolbar(const std::string& identifier) {
  tb_ = appkit::make<NSToolbar>(identifier);
  tb_->setAutosavesConfiguration(false);
  tb_->setAllowsUserCustomization(false);
  tb_->setDelegate(self());
  // Before a window exists the toolbar is only kept in tb_; loadWindow calls this after setWindow,
  // so there it is attached at once.
  if (auto window = windowIfLoaded()) window->setToolbar(tb_);
}

std::shared_ptr<NSButton> OvWindowController::makeToolbarButton(const std::string& title,
                                                                 const std::shared_ptr<NSImage>& image,
                                                                 const Selector& action,
                                                                 const std::optional<std::string>& keyEquivalent) {
  auto button = appkit::make<NSButton>(NSRect{{0, 0}, toolbarButtonSize});
  button->setTitle(title);
  button->setTarget(self());
  button->setAction(action);
  button->setBezelStyle(NSBezelStyle::texturedRounded);
  // The key works together with Command: "r" makes the button answer Command-R.
  if (keyEquivalent) {
    button->setKeyEquivalent(*keyEquivalent);
    button->setKeyEquivalentModifierMask(NSEventModifierFlagCommand);
  }
  // An image button keeps the fixed 39 by 24 frame and shows no title; a text button is resized to
  // fit its title.
  if (image) {
    button->setImagePosition(NSCellImagePosition::imageOnly);
    button->setImage(image);
  } else {
    button->setImagePosition(NSCellImagePosition::noImage);
    button->sizeToFit();
  }
  return button;
}

std::vector<std::string> OvWindowController::toolbarDefaultItemIdentifiers(const std::shared_ptr<NSToolbar>&) { return {}; }

// Follows the default list, so a subclass that overrides only that one allows the same items.
std::vector<std::string> OvWindowController::toolbarAllowedItemIdentifiers(const std::shared_ptr<NSToolbar>& toolbar) {
  return toolbarDefaultItemIdentifiers(toolbar);
}

std::shared_ptr<NSToolbarItem> OvWindowController::toolbar_itemForItemIdentifier_willBeInsertedIntoToolbar(
    const std::shared_ptr<NSToolbar>&, const std::string&, bool) {
  std::cout << "Subclass should override " << "toolbar(_:itemForItemIdentifier:willBeInsertedIntoToolbar:)"
            << " if it has a toolbar!" << std::endl;
  return nullptr;
}

std::vector<std::string> OvWindowController::toolbarSelectableItemIdentifiers(const std::shared_ptr<NSToolbar>&) {
  return {};
}

NSSize OvWindowController::windowWillResize_toSize(const std::shared_ptr<NSWindow>&, NSSize size) { return size; }

void OvWindowController::windowDidBecomeKey(const NSNotification&) { windowDidBecomeKeyHook(); }

void OvWindowController::windowDidResignKey(const NSNotification&) { windowDidResignKeyHook(); }

std::shared_ptr<NSViewController> OvWindowController::contentViewController() {
  if (auto stored = storedContentViewController()) return stored;
  // Calls the base setter directly, so a subclass's override of setContentViewController does not
  // run for a controller made here.
  NSWindowController::setContentViewController(makeMainComponent());
  return storedContentViewController();
}

void OvWindowController::setContentViewController(const std::shared_ptr<NSViewController>& controller) {
  NSWindowController::setContentViewController(controller);
}

void OvWindowController::loadWindow() {
  // Documents do not exist here: steps 1 and 12 have nothing to tell.
  const OvWindowClass& windowClass = ovWindowClass();
  NSRect rect = initialContentRect();
  NSWindowStyleMask mask = windowStyleMask();
  // The factory function is optional; a window class without one gets a plain NSWindow. The last
  // argument defers creating the window device until the window is shown.
  auto window = windowClass.make ? windowClass.make(rect, mask, NSBackingStoreType::buffered, true)
                                 : appkit::make<NSWindow>(rect, mask, NSBackingStoreType::buffered, true);
  window->setTitle(title());
  window->setMinSize(defaultMinimumSize());
  window->setDelegate(self());
  // Must come before makeToolbar, which finds its window through windowIfLoaded.
  setWindow(window);
  if (auto identifier = ovToolbarID()) makeToolbar(*identifier);
  // Tests the window's own mask rather than hasUnifiedTitleAndToolbar, so a mask changed by an
  // override or by the window class counts too.
  if (window->styleMask() & NSWindowStyleMaskUnifiedTitleAndToolbar) {
    window->setTitleVisibility(NSWindowTitleVisibility::hidden);
  }
  if (auto controller = contentViewController()) window->setContentViewController(controller);
  // Setting a content view controller can resize the window to that controller's view, so the
  // wanted size is set after it, and centering comes last because it depends on the final size.
  window->setContentSize(defaultWindowContentSize());
  window->center();
}

void OvWindowController::windowDidLoad() {
  NSWindowController::windowDidLoad();
  auto window = windowIfLoaded();
  if (!window) {
    console::error("missing window in windowDidLoad:", *this);
    return;
  }
  // Naming the frame restores one saved under that name, so it has to follow the sizing and
  // centering in loadWindow to win over them.
  if (auto name = ovFrameAutosaveName(); name && !name->empty()) window->setFrameAutosaveName(*name);
  didLoadWindow();
}

// Answers null without a loaded window and does not cause one to load.
std::shared_ptr<NSView> OvWindowController::subviewWithIdentifier(const std::string& identifier) const {
  auto window = windowIfLoaded();
  auto content = window ? window->contentView() : nullptr;
  return content ? content->subviewWithIdentifier(identifier, OvViewSearchOptions::recursive) : nullptr;
}

}  // namespace basalt

namespace appkit {

std::shared_ptr<NSToolbarItem> NSToolbar::itemWithIdentifier(const std::string& identifier) const {
  for (const auto& item : items()) {
    if (item->itemIdentifier() == identifier) return item;
  }
  return nullptr;
}

std::shared_ptr<NSToolbarItem> NSToolbar::visibleItemWithIdentifier(const std::string& identifier) const {
  auto visible = visibleItems();
  // No list of visible items at all is treated like an empty one.
  if (!visible) return nullptr;
  for (const auto& item : *visible) {
    if (item->itemIdentifier() == identifier) return item;
  }
  return nullptr;
}

// Tries the key window first, then the main window, then the rest in window order, and returns the
// first controller the test accepts. A window can appear in the candidates more than once, so the
// test may see a rejected controller again and should have no side effects.
std::shared_ptr<NSWindowController> NSApplication::windowControllerMatching(
    const std::function<bool(const std::shared_ptr<NSWindowController>&)>& test) const {
  std::vector<std::shared_ptr<NSWindow>> candidates{keyWindow(), mainWindow()};
  for (const auto& w : orderedWindows()) candidates.push_back(w);
  for (const auto& window : candidates) {
    if (!window) continue;
    if (auto controller = window->windowController(); controller && test(controller)) return controller;
  }
  return nullptr;
}

std::shared_ptr<NSWindowController> NSApplication::windowControllerOfClass(const Class& cls) const {
  return windowControllerMatching([&](const auto& c) { return c->isKindOfClass(cls); });
}

// Unlike windowControllerOfClass, this ignores other open windows: if neither the key nor the main
// window has a matching controller, the answer is null.
std::shared_ptr<NSWindowController> NSApplication::keyOrMainWindowControllerOfClass(const Class& cls) const {
  for (const auto& window : {keyWindow(), mainWindow()}) {
    if (!window) continue;
    if (auto controller = window->windowController(); controller && controller->isKindOfClass(cls)) return controller;
  }
  return nullptr;
}

}  // namespace appkit
