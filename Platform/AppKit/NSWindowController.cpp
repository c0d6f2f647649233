/*
 * Links a controller, its window and a content view controller that may be set before or after the
 * window; the window's link back is weak.
 */
#include "Platform/AppKit/NSWindowController.h"

#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSViewController.h"
#include "Platform/AppKit/NSWindow.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSWindowController, NSResponder, cls.addAction("showWindow:", &NSWindowController::showWindow);)

std::shared_ptr<NSWindow> NSWindowController::window() {
  // While loading_ is set, a window() call from windowWillLoad or loadWindow returns what is there
  // so far instead of loading again.
  if (!window_ && !loading_) {
    loading_ = true;
    windowWillLoad();
    loadWindow();
    loading_ = false;
    windowDidLoad();
  }
  return window_;
}

void NSWindowController::setWindow(const std::shared_ptr<NSWindow>& window) {
  if (window_ == window) return;
  // Another controller may have taken the old window since; its link must stay.
  if (window_ && window_->windowController().get() == this) window_->setWindowController(nullptr);
  window_ = window;
  if (window_) {
    // shared_from_this needs an existing shared_ptr owner, so this cannot run during construction.
    window_->setWindowController(std::static_pointer_cast<NSWindowController>(shared_from_this()));
    if (contentViewController_ && !window_->contentViewController()) window_->setContentViewController(contentViewController_);
  }
}

std::shared_ptr<NSViewController> NSWindowController::contentViewController() { return contentViewController_; }

void NSWindowController::setContentViewController(const std::shared_ptr<NSViewController>& controller) {
  contentViewController_ = controller;
  if (window_) window_->setContentViewController(controller);
}

void NSWindowController::showWindow(const std::shared_ptr<NSObject>& sender) {
  if (auto w = window()) w->makeKeyAndOrderFront(sender);
}

void NSWindowController::close() {
  // Uses window_ directly, so closing does not load a window.
  if (window_) window_->close();
}

std::shared_ptr<NSResponder> NSWindowController::defaultNextResponder() const { return NSApplication::shared(); }

}  // namespace appkit
