#pragma once
// OvSwitchViewController: shows one child controller at a time, chosen for
// its represented object, the child's view filling its own. The choice asks
// the construct action first, gives a web URL (http, https) a web view
// controller, and otherwise makes an instance of the class for nil or the
// fallback class. Each change of the represented object and each appearance
// replaces the child with a fresh one (unless the construct action answers
// the visible child); a choice that makes nothing keeps the child shown.
//
// The default object is applied once the view is made. A change made before
// that is only stored, and is applied in its place when the view is made.
// A new child's view is loaded before the child gets the represented object,
// so a web view controller is given its URL with its web view in place.
// Main thread only.

#include <functional>
#include <memory>

#include "Basalt/UI/AppKit/ViewControllers/OvViewControllerBase.h"

namespace basalt {

class OvSwitchViewController : public OvViewControllerBase {
  APPKIT_CLASS(OvSwitchViewController, OvViewControllerBase)

  using Construct = std::function<std::shared_ptr<NSViewController>(const foundation::AnyValue&)>;

  OvSwitchViewController() = default;

  // The child shown now.
  std::shared_ptr<NSViewController> visibleViewController;
  // View-controller classes with a plain initialiser: made for an object
  // nothing else handles, and for nil (each stands in for the other).
  const appkit::Class* fallbackViewControllerClass = nullptr;
  const appkit::Class* nilViewControllerClass = nullptr;
  // The represented object applied when the view is made.
  foundation::AnyValue defaultObject;
  // Asked first for every object; may answer none.
  Construct construct;

  void setConstruct(Construct action) { construct = std::move(action); }
  // A controller for the object, by the rules above; none when no rule makes one.
  virtual std::shared_ptr<NSViewController> viewControllerForObject(const foundation::AnyValue& object);
  // A new web view controller for an "http" or "https" URL (the scheme as
  // written); none after a warning for any other.
  virtual std::shared_ptr<NSViewController> viewControllerForURL(const foundation::URL& url);

  void didMakeView(const std::shared_ptr<NSView>& view) override;
  void willAppear() override;
  // Chooses the child again for the current represented object.
  void representedObjectDidChange(const foundation::AnyValue& previous, const foundation::AnyValue& object) override;
  // An object loosely equal to the current one changes nothing while a
  // child is shown.
  void setRepresentedObject(const foundation::AnyValue& object) override;

 private:
  // A change came before the view existed: it is applied when the view is made.
  bool changeBeforeView_ = false;
};

}  // namespace basalt
