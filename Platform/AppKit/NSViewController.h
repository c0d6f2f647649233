#pragma once
// NSViewController: owns a view (loaded on first use through loadView),
// child controllers, an identifier and a title. Its appear and disappear
// calls fire whenever its view enters or leaves a visible window (the window
// shown or closed, the view added or removed), for child controllers too.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AppKit/NSResponder.h"
#include "Platform/AppKit/NSView.h"

namespace appkit {

class NSViewController : public NSResponder {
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

  virtual const std::optional<std::string>& identifier() const { return identifier_; }
  virtual void setIdentifier(const std::optional<std::string>& identifier) { identifier_ = identifier; }
  const std::optional<std::string>& title() const { return title_; }
  void setTitle(std::optional<std::string> title) { title_ = std::move(title); }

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

  // The view subtree entered (appearing) or left a visible window: calls the
  // matching hook once per transition.
  void sendAppearanceTransition(bool appearing, bool did);
  bool isAppeared() const { return appeared_; }

  // --- Messages of the cross-platform shim (Duokit/AppKit/UXTableView-AppKit)
  virtual std::shared_ptr<NSViewController> uxViewController();
  virtual std::shared_ptr<NSView> rootView();
  virtual void uxAddChild(const std::shared_ptr<NSViewController>& child);
  virtual void uxRemoveFromParent();
  // A copy of the children at the time of the call.
  virtual std::vector<std::shared_ptr<NSViewController>> uxChildren();
  virtual std::shared_ptr<NSViewController> uxParent();

 protected:
  std::shared_ptr<NSResponder> defaultNextResponder() const override;

 private:
  std::shared_ptr<NSView> view_;
  bool loading_ = false;
  std::optional<std::string> identifier_;
  std::optional<std::string> title_;
  std::vector<std::shared_ptr<NSViewController>> children_;
  std::weak_ptr<NSViewController> parent_;
  bool appeared_ = false;
  bool transitionStarted_ = false;
};

}  // namespace appkit
