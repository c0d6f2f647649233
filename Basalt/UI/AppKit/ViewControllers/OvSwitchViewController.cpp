/*
 * Keeps one child controller matched to the represented object. A new object passes through
 * setRepresentedObject to the base, which stores it and calls representedObjectDidChange;
 * willAppear calls that method directly. It asks viewControllerForObject for a child, gives it the
 * object and swaps it for the visible one. Until the view exists only changeBeforeView_ records a
 * change, and didMakeView then replays it.
 */
#include "Basalt/UI/AppKit/ViewControllers/OvSwitchViewController.h"

#include "Basalt/Foundation/LooseComparison.h"
#include "Basalt/UI/AppKit/ViewControllers/OvWebViewController.h"
#include "Basalt/console/Logger.h"
#include "Platform/Foundation/FatalError.h"

namespace basalt {

APPKIT_DEFINE_CLASS(OvSwitchViewController, OvViewControllerBase)

void OvSwitchViewController::didMakeView(const std::shared_ptr<NSView>& view) {
  OvViewControllerBase::didMakeView(view);
  // Applied once the view is in place, so the first child has a view to
  // fill; a change made before the view existed takes the default's place.
  if (changeBeforeView_) {
    changeBeforeView_ = false;
    // Called directly because the object is already stored: setting it again would stop at the
    // base's equality check.
    representedObjectDidChange(nullptr, representedObject());
  } else {
    // A default equal to the object already stored also stops at that check; the first child is
    // then chosen in willAppear.
    setRepresentedObject(defaultObject);
  }
}

void OvSwitchViewController::setRepresentedObject(const foundation::AnyValue& object) {
  if (visibleViewController && anyValuesEqual(object, representedObject())) return;
  OvViewControllerBase::setRepresentedObject(object);
}

void OvSwitchViewController::willAppear() { representedObjectDidChange(nullptr, representedObject()); }

void OvSwitchViewController::representedObjectDidChange(const foundation::AnyValue&, const foundation::AnyValue&) {
  // viewIfLoaded, not view, so that a change of object doesn't force the view to load.
  auto container = viewIfLoaded();
  if (!container) {
    changeBeforeView_ = true;
    return;
  }
  auto object = representedObject();
  auto next = viewControllerForObject(object);
  if (!next) return;
  // The view first: a web view controller loads its object only into an
  // existing web view.
  auto childView = next->view();
  // Done before the same-child test, so a construct action that answers the visible child still
  // passes it the new object.
  next->setRepresentedObject(object);
  if (next == visibleViewController) return;
  if (!childView) {
    console::error("cannot embed the view of child controller:", *next);
    return;
  }
  uxAddChild(next);
  if (visibleViewController) {
    if (auto shown = visibleViewController->viewIfLoaded()) shown->removeFromSuperview();
    visibleViewController->uxRemoveFromParent();
  }
  visibleViewController = next;
  // Otherwise constraints made from the autoresizing mask could conflict with the four edge pins
  // below.
  childView->setTranslatesAutoresizingMaskIntoConstraints(false);
  childView->addSubviewWithConstraintList(container, OvSubviewArguments{.constraints = {"V:|[self]|", "H:|[self]|"}});
}

std::shared_ptr<appkit::NSViewController> OvSwitchViewController::viewControllerForObject(const foundation::AnyValue& object) {
  if (construct) {
    if (auto made = construct(object)) return made;
  }
  if (auto url = object.object<foundation::URL>()) {
    if (auto made = viewControllerForURL(*url)) return made;
  }
  const appkit::Class* cls = object.isNil() ? (nilViewControllerClass ? nilViewControllerClass : fallbackViewControllerClass)
                                            : (fallbackViewControllerClass ? fallbackViewControllerClass : nilViewControllerClass);
  if (!cls) return nullptr;
  if (!cls->isSubclassOfClass(appkit::NSViewController::staticClass()) || !cls->hasPlainInitializer()) {
    foundation::fatalError("not a view-controller class: " + cls->name());
  }
  return std::dynamic_pointer_cast<appkit::NSViewController>(cls->makeInstance());
}

std::shared_ptr<appkit::NSViewController> OvSwitchViewController::viewControllerForURL(const foundation::URL& url) {
  auto scheme = url.scheme();
  // The URL isn't handed over here; representedObjectDidChange gives it to the new controller as
  // its represented object.
  if (scheme == "http" || scheme == "https") return appkit::make<OvWebViewController>();
  globalLogger()->warn("cannot show URL:", url);
  return nullptr;
}

}  // namespace basalt
