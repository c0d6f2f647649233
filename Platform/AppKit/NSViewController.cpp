#include "Platform/AppKit/NSViewController.h"

#include <algorithm>

#include "Platform/AppKit/NSWindow.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSViewController, NSResponder)

std::shared_ptr<NSView> NSViewController::view() {
  if (!view_ && !loading_) {
    loading_ = true;
    loadView();
    loading_ = false;
    if (view_) viewDidLoad();
  }
  return view_;
}

void NSViewController::setView(const std::shared_ptr<NSView>& view) {
  if (view_ == view) return;
  if (view_ && view_->viewController_.lock().get() == this) view_->viewController_.reset();
  view_ = view;
  if (view_) view_->viewController_ = std::static_pointer_cast<NSViewController>(shared_from_this());
}

void NSViewController::loadView() {}

void NSViewController::addChildViewController(const std::shared_ptr<NSViewController>& child) {
  insertChildViewController(child, children_.size());
}

void NSViewController::insertChildViewController(const std::shared_ptr<NSViewController>& child, std::size_t index) {
  if (!child || child.get() == this) return;
  child->removeFromParentViewController();
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(std::min(index, children_.size())), child);
  child->parent_ = std::static_pointer_cast<NSViewController>(shared_from_this());
}

void NSViewController::removeChildViewControllerAtIndex(std::size_t index) {
  if (index >= children_.size()) return;
  auto child = children_[index];
  children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(index));
  child->parent_.reset();
}

void NSViewController::removeFromParentViewController() {
  auto parent = parent_.lock();
  if (!parent) return;
  auto it = std::find_if(parent->children_.begin(), parent->children_.end(),
                         [this](const auto& c) { return c.get() == this; });
  if (it != parent->children_.end()) parent->removeChildViewControllerAtIndex(static_cast<std::size_t>(it - parent->children_.begin()));
}

void NSViewController::sendAppearanceTransition(bool appearing, bool did) {
  if (appearing == appeared_) return;
  if (!did) {
    if (transitionStarted_) return;
    transitionStarted_ = true;
    appearing ? viewWillAppear() : viewWillDisappear();
    return;
  }
  transitionStarted_ = false;
  appeared_ = appearing;
  appearing ? viewDidAppear() : viewDidDisappear();
}

std::shared_ptr<NSResponder> NSViewController::defaultNextResponder() const {
  if (!view_) return nullptr;
  if (auto up = view_->superview()) return up;
  return view_->windowOfRoot_.lock();
}

std::shared_ptr<NSViewController> NSViewController::uxViewController() {
  return std::static_pointer_cast<NSViewController>(shared_from_this());
}

std::shared_ptr<NSView> NSViewController::rootView() { return view(); }

void NSViewController::uxAddChild(const std::shared_ptr<NSViewController>& child) { addChildViewController(child); }

void NSViewController::uxRemoveFromParent() { removeFromParentViewController(); }

std::vector<std::shared_ptr<NSViewController>> NSViewController::uxChildren() { return children_; }

std::shared_ptr<NSViewController> NSViewController::uxParent() { return parentViewController(); }

}  // namespace appkit
