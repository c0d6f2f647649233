#pragma once
// NSWindowController: owns a window that is loaded on first use
// (windowWillLoad, loadWindow, windowDidLoad) and shows it.

#include <memory>
#include <optional>
#include <string>

#include "Platform/AppKit/NSResponder.h"

namespace appkit {

class NSWindow;
class NSViewController;

class NSWindowController : public NSResponder {
  APPKIT_CLASS(NSWindowController, NSResponder)

  NSWindowController() = default;
  // initWithWindowNibName: (the name is only kept: no interface files here).
  explicit NSWindowController(std::string windowNibName) : windowNibName_(std::move(windowNibName)) {}

  // Loads the window on first use.
  std::shared_ptr<NSWindow> window();
  std::shared_ptr<NSWindow> windowIfLoaded() const { return window_; }
  bool isWindowLoaded() const { return window_ != nullptr; }
  virtual void setWindow(const std::shared_ptr<NSWindow>& window);
  virtual void windowWillLoad() {}
  // The base has no interface file to load a window from.
  virtual void loadWindow() {}
  virtual void windowDidLoad() {}
  const std::optional<std::string>& windowNibName() const { return windowNibName_; }
  // Documents do not exist here; always none.
  std::shared_ptr<NSObject> document() const { return nullptr; }

  virtual std::shared_ptr<NSViewController> contentViewController();
  virtual void setContentViewController(const std::shared_ptr<NSViewController>& controller);

  // Loads the window and brings it to the front as key window.
  virtual void showWindow(const std::shared_ptr<NSObject>& sender);
  void close();

  // --- Defined by the accounts user interface (ToveCore/AccountsUI/ToveAccountViewBase.cpp)
  // A loaded window that is a sheet is ended on its parent; any other
  // loaded window is closed.
  void dismissOrClose();

 protected:
  std::shared_ptr<NSResponder> defaultNextResponder() const override;
  // The stored content view controller, without the hooks of subclasses.
  std::shared_ptr<NSViewController> storedContentViewController() const { return contentViewController_; }

 private:
  std::optional<std::string> windowNibName_;
  std::shared_ptr<NSWindow> window_;
  std::shared_ptr<NSViewController> contentViewController_;
  bool loading_ = false;
};

}  // namespace appkit
