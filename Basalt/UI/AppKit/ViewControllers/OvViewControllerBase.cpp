/*
 * Turns the platform's view-controller callbacks into hooks for subclasses and adds helpers to
 * NSViewController itself. loadView runs makeView, setView and didMakeView in that order, and the
 * appearance callbacks each call the platform's version before their hook. setRepresentedObject
 * calls representedObjectDidChange only for a value that differs from the current one. embedChild
 * finds or makes a child controller, adds it, then places its view.
 */
#include "Basalt/UI/AppKit/ViewControllers/OvViewControllerBase.h"

#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Basalt/UI/Common/Extensions/OvLayoutConstraint.h"
#include "Basalt/UI/Common/Extensions/OvViewLayout.h"
#include "Basalt/Foundation/LooseComparison.h"
#include "Basalt/console/Logger.h"
#include "Platform/Foundation/FatalError.h"

namespace basalt {

APPKIT_DEFINE_CLASS(OvViewControllerBase, appkit::NSViewController)

void OvViewControllerBase::awakeFromInit() { setup(); }

std::shared_ptr<NSView> OvViewControllerBase::makeView() { return OvViewFactoryAppKitImp::shared()->makeView(); }

void OvViewControllerBase::didMakeView(const std::shared_ptr<NSView>& view) {
  // A name the view already has is kept.
  if (identifier() && !view->identifier()) view->setIdentifier(identifier());
}

void OvViewControllerBase::setIdentifier(const std::optional<std::string>& identifier) {
  // Stored first, because asking for the view below may load it, and didMakeView then already
  // finds the new identifier.
  NSViewController::setIdentifier(identifier);
  // A make-view hook that answers none leaves nothing to name.
  auto view = this->view();
  if (view && !view->identifier()) view->setIdentifier(identifier);
}

void OvViewControllerBase::setRepresentedObject(const foundation::AnyValue& object) {
  // Read before the store below overwrites it.
  foundation::AnyValue previous = NSViewController::representedObject();
  foundation::AnyValue current = representedObject();
  if (anyValuesEqual(object, current)) return;
  // Stored before the hook runs, so a hook that reads representedObject sees the new value, as
  // OvSwitchViewController does.
  NSViewController::setRepresentedObject(object);
  representedObjectDidChange(previous, object);
}

void OvViewControllerBase::loadView() {
  if (auto view = makeView()) {
    // The view is set before the hook, so didMakeView can already reach it through viewIfLoaded.
    // When makeView answers none, neither step runs.
    setView(view);
    didMakeView(view);
  }
}

void OvViewControllerBase::viewWillAppear() {
  NSViewController::viewWillAppear();
  willAppear();
}

void OvViewControllerBase::viewDidAppear() {
  NSViewController::viewDidAppear();
  didAppear();
}

void OvViewControllerBase::viewWillDisappear() {
  NSViewController::viewWillDisappear();
  willDisappear();
}

void OvViewControllerBase::viewDidDisappear() {
  NSViewController::viewDidDisappear();
  didDisappear();
}

}  // namespace basalt

namespace appkit {

std::shared_ptr<basalt::OvViewFactoryAppKitImp> NSViewController::viewFactory() {
  return basalt::OvViewFactoryAppKitImp::shared();
}

std::optional<foundation::URL> NSViewController::representedObjectURL() const {
  if (auto url = representedObject().object<foundation::URL>()) return *url;
  return std::nullopt;
}

void NSViewController::setRepresentedObjectURL(const std::optional<foundation::URL>& url) {
  // Wrapped in a shared pointer because representedObjectURL looks for a URL object. No URL stores
  // an empty value, and either way the usual equality check applies.
  setRepresentedObject(url ? foundation::AnyValue(std::make_shared<foundation::URL>(*url)) : foundation::AnyValue());
}

std::shared_ptr<NSViewController> NSViewController::embedChild(const basalt::OvEmbeddedChild& child) {
  return embedChild(child, basalt::OvEmbedArguments{});
}

// The child may come as an instance, a class name or a class. The result is null only when no
// controller came of it; a controller without a view is still added and returned.
std::shared_ptr<NSViewController> NSViewController::embedChild(const basalt::OvEmbeddedChild& child,
                                                               const basalt::OvEmbedArguments& a) {
  std::shared_ptr<NSViewController> controller;
  if (auto instance = child.instance()) {
    controller = *instance;
  } else if (auto name = child.className()) {
    controller = viewControllerForClassName(*name);
  } else if (auto cls = child.cls()) {
    if (!cls->isSubclassOfClass(NSViewController::staticClass()) || !cls->hasPlainInitializer()) foundation::fatalError("");
    controller = std::dynamic_pointer_cast<NSViewController>(cls->makeInstance());
  }
  if (!controller) return nullptr;

  // Added before its view is asked for, so the child already has its parent if the view loads now.
  uxAddChild(controller);
  auto childView = controller->view();
  auto parentView = view();
  if (!childView || !parentView) {
    // A make-view hook answered none: the child stays, without a view.
    basalt::console::error("cannot embed the view of child controller:", *controller);
    return controller;
  }
  // A child whose view is itself a scroll view isn't wrapped again and takes the ordinary path
  // below.
  if (a.inScrollView && !std::dynamic_pointer_cast<NSScrollView>(childView)) {
    // The child's view scrolls inside a new scroll view, as wide as it.
    auto scroll = viewFactory()->makeScrollView(childView);
    scroll->setTranslatesAutoresizingMaskIntoConstraints(false);
    NSRect frame = scroll->frame();
    // Only the width changes; origin and height stay as the factory made them.
    scroll->setFrame(NSMakeRect(frame.origin.x, frame.origin.y, 259, frame.size.height));
    parentView->addSubview(scroll);
    basalt::OvLayoutConstraintArguments width;
    width.item = childView;
    width.attribute = NSLayoutAttribute::width;
    width.secondItem = std::static_pointer_cast<NSView>(scroll);
    width.secondAttribute = NSLayoutAttribute::width;
    // Tying the content's width to the scroll view's leaves only vertical scrolling. The
    // constraint goes on the scroll view because it contains both views. The layout arguments
    // aren't used on this path.
    scroll->addConstraint(NSLayoutConstraint::make(width));
    return controller;
  }
  // Works on a copy, so the caller's arguments stay as they were. The identifier and all insets
  // are dropped; the remaining layout settings apply.
  basalt::OvSubviewArguments placement = a.layout;
  placement.identifier.reset();
  placement.inset.reset();
  placement.horizontalInset.reset();
  placement.verticalInset.reset();
  placement.edgeInsets.reset();
  parentView->addSubviewWithConstraints(childView, placement);
  return controller;
}

}  // namespace appkit
