#pragma once
// NSViewController: owns a view (loaded on first use through loadView),
// child controllers, an identifier and a title. Its appear and disappear
// calls fire whenever its view enters or leaves a visible window (the window
// shown or closed, the view added or removed), for child controllers too.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AppKit/NSResponder.h"
#include "Platform/AppKit/NSView.h"
#include "Platform/Foundation/AnyValue.h"
#include "Platform/Foundation/URL.h"

namespace basalt {
class OvEmbeddedChild;
struct OvEmbedArguments;
}  // namespace basalt

namespace appkit {

// How transitionFromViewController:toViewController:options:completionHandler:
// shows the change. Forward slides to the left, backward to the right.
using NSViewControllerTransitionOptions = unsigned;
inline constexpr NSViewControllerTransitionOptions NSViewControllerTransitionNone = 0x0;
inline constexpr NSViewControllerTransitionOptions NSViewControllerTransitionCrossfade = 0x1;
inline constexpr NSViewControllerTransitionOptions NSViewControllerTransitionSlideUp = 0x10;
inline constexpr NSViewControllerTransitionOptions NSViewControllerTransitionSlideDown = 0x20;
inline constexpr NSViewControllerTransitionOptions NSViewControllerTransitionSlideLeft = 0x40;
inline constexpr NSViewControllerTransitionOptions NSViewControllerTransitionSlideRight = 0x80;
inline constexpr NSViewControllerTransitionOptions NSViewControllerTransitionSlideForward = 0x140;
inline constexpr NSViewControllerTransitionOptions NSViewControllerTransitionSlideBackward = 0x180;
inline constexpr NSViewControllerTransitionOptions NSViewControllerTransitionAllowUserInteraction = 0x1000;

class NSViewController : public NSResponder, public duokit::UXViewControllerType {
  APPKIT_CLASS(NSViewController, NSResponder)

  NSViewController() = default;

  // The view, loaded first when needed; none while loading gives none (a
  // later request tries again).
  std::shared_ptr<NSView> view();
  std::shared_ptr<NSView> viewIfLoaded() const { return view_; }
  bool isViewLoaded() const { return view_ != nullptr; }
  virtual void setView(const std::shared_ptr<NSView>& view);
  // Makes the view; the base has no interface file to load it from and
  // leaves the controller without a view.
  virtual void loadView();
  virtual void viewDidLoad() {}

  const std::optional<std::string>& identifier() const override { return identifier_; }
  void setIdentifier(const std::optional<std::string>& identifier) override { identifier_ = identifier; }
  // The object the controller shows; stored as given.
  foundation::AnyValue representedObject() const override { return representedObject_; }
  void setRepresentedObject(const foundation::AnyValue& object) override { representedObject_ = object; }
  const std::optional<std::string>& title() const { return title_; }
  // Subclasses that show the title follow it here.
  virtual void setTitle(std::optional<std::string> title) { title_ = std::move(title); }

  // Children, owned by the parent.
  const std::vector<std::shared_ptr<NSViewController>>& childViewControllers() const { return children_; }
  void addChildViewController(const std::shared_ptr<NSViewController>& child);
  void insertChildViewController(const std::shared_ptr<NSViewController>& child, std::size_t index);
  void removeChildViewControllerAtIndex(std::size_t index);
  void removeFromParentViewController();
  std::shared_ptr<NSViewController> parentViewController() const { return parent_.lock(); }

  virtual void viewWillAppear() {}
  virtual void viewDidAppear() {}
  virtual void viewWillDisappear() {}
  virtual void viewDidDisappear() {}
  virtual void updateViewConstraints() {}

  // Replaces the from-controller's view by the to-controller's in the view
  // that holds it (this controller's view when it is in none), at the same
  // frame; both must be children of this controller. Shown, the frames and
  // alpha values move for 0.25 s on the frame clock (the media clock's
  // time); without a shown window the swap happens on the next main-loop
  // turn. The completion runs once, on the main thread, after the swap.
  static constexpr double transitionDuration = 0.25;
  void transitionFromViewController_toViewController_options_completionHandler(
      const std::shared_ptr<NSViewController>& from, const std::shared_ptr<NSViewController>& to,
      NSViewControllerTransitionOptions options, std::function<void()> completion);

  // The view subtree entered (appearing) or left a visible window: calls the
  // matching hook once per transition.
  void sendAppearanceTransition(bool appearing, bool did);
  bool isAppeared() const { return appeared_; }

  // --- Messages of the cross-platform shim (Duokit/AppKit/UXTableView-AppKit)
  // (They make every view controller a duokit::UXViewControllerType.)
  std::shared_ptr<NSViewController> uxViewController() override;
  std::shared_ptr<NSView> rootView() override;
  void uxAddChild(const std::shared_ptr<NSViewController>& child) override;
  void uxRemoveFromParent() override;
  // A copy of the children at the time of the call.
  std::vector<std::shared_ptr<NSViewController>> uxChildren() override;
  std::shared_ptr<NSViewController> uxParent() override;

  // --- Defined by the user-interface kit (Basalt/UI/AppKit/Views/OvViewBase.cpp)
  // A new controller of the class registered under the name (or under the
  // application's "_TtC" name), or none after a warning.
  static std::shared_ptr<NSViewController> viewControllerForClassName(const std::string& name);
  // Recursive searches among the children: a level before its subtrees.
  std::shared_ptr<NSViewController> childViewControllerOfClass(const Class& cls) const;
  template <class T>
  std::shared_ptr<T> childViewControllerOfClass() const {
    return std::dynamic_pointer_cast<T>(childViewControllerOfClass(T::staticClass()));
  }
  // A miss stops the program.
  template <class T>
  std::shared_ptr<T> requiredChildViewControllerOfClass() const {
    return std::static_pointer_cast<T>(requiredChildViewControllerOfClass(T::staticClass()));
  }
  std::shared_ptr<NSViewController> requiredChildViewControllerOfClass(const Class& cls) const;
  std::shared_ptr<NSViewController> childViewControllerMatching(
      const basalt::OvViewSearchOptions& options,
      const std::function<bool(const std::shared_ptr<NSViewController>&)>& test) const;
  std::shared_ptr<NSViewController> childViewControllerWithIdentifier(const std::string& identifier) const;
  // The controller itself or its nearest ancestor of the class.
  std::shared_ptr<NSViewController> parentViewControllerOfClass(const Class& cls) const;
  template <class T>
  std::shared_ptr<T> parentViewControllerOfClass() const {
    return std::dynamic_pointer_cast<T>(parentViewControllerOfClass(T::staticClass()));
  }
  std::shared_ptr<NSViewController> rootViewController() const;
  void removeAllChildren();

  // --- Defined by the user-interface kit (Basalt/UI/AppKit/ViewControllers/OvViewControllerBase.cpp)
  static std::shared_ptr<basalt::OvViewFactoryAppKitImp> viewFactory();
  // The represented object when it is a URL; setting none clears it.
  std::optional<foundation::URL> representedObjectURL() const;
  void setRepresentedObjectURL(const std::optional<foundation::URL>& url);
  // Adds a child given as instance, class or class name, its view laid out
  // in this controller's view; none when no child could be made.
  std::shared_ptr<NSViewController> embedChild(const basalt::OvEmbeddedChild& child,
                                               const basalt::OvEmbedArguments& arguments);
  std::shared_ptr<NSViewController> embedChild(const basalt::OvEmbeddedChild& child);

  // --- Defined by the accounts user interface (ToveCore/AccountsUI/ToveAccountViewBase.cpp)
  // No controller presents another here: closes the window the view is in
  // (a sheet is ended on its parent, as Cancel); nothing without one.
  void dismissOrClose();
  // Logs the title and message as an error line and shows them as a
  // warning alert sheet on the view's window; without a window the alert
  // is logged instead and the completion runs at once.
  void showAlertSheet(const std::string& title, const std::string& message);
  void showAlertSheet(const std::string& title, const std::string& message, std::function<void()> completion);

 protected:
  std::shared_ptr<NSResponder> defaultNextResponder() const override;

 private:
  std::shared_ptr<NSView> view_;
  bool loading_ = false;
  std::optional<std::string> identifier_;
  std::optional<std::string> title_;
  foundation::AnyValue representedObject_;
  std::vector<std::shared_ptr<NSViewController>> children_;
  std::weak_ptr<NSViewController> parent_;
  bool appeared_ = false;
  bool transitionStarted_ = false;
};

}  // namespace appkit
