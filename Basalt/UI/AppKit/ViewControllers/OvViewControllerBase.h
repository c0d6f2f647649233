#pragma once
// OvViewControllerBase: the base of the program's pages and panels. It builds
// its view through the make-view hook, runs a set-up hook after
// initialisation and appear and disappear hooks after the platform's calls,
// and hands its identifier on to its view.
//
// Also here: what NSViewController::embedChild takes.

#include <concepts>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Basalt/UI/Common/Extensions/OvLayoutConstraint.h"
#include "Basalt/UI/Common/Extensions/OvViewLayout.h"
#include "Platform/AppKit/NSViewController.h"

namespace basalt {

class OvViewControllerBase : public appkit::NSViewController {
  APPKIT_CLASS(OvViewControllerBase, appkit::NSViewController)

  OvViewControllerBase() = default;
  // Runs setup; a subclass that overrides this calls it first.
  void awakeFromInit() override;

  virtual void setup() {}
  virtual void willAppear() {}
  virtual void didAppear() {}
  virtual void willDisappear() {}
  virtual void didDisappear() {}
  // The root view: the base answers the shared factory's plain view.
  virtual std::shared_ptr<NSView> makeView();
  // Copies the controller's identifier to a view that has none.
  virtual void didMakeView(const std::shared_ptr<NSView>& view);
  // The represented object really changed (previous value first).
  virtual void representedObjectDidChange(const foundation::AnyValue&, const foundation::AnyValue&) {}

  // Stores a value only when it differs (loosely) from the current one,
  // then tells representedObjectDidChange.
  void setRepresentedObject(const foundation::AnyValue& object) override;
  // Sets the identifier, loads the view and gives it the identifier when it
  // has none.
  void setIdentifier(const std::optional<std::string>& identifier) override;
  void loadView() override;
  void viewWillAppear() override;
  void viewDidAppear() override;
  void viewWillDisappear() override;
  void viewDidDisappear() override;
};

// The child of NSViewController::embedChild: an instance, a class name, a
// class, or something else (which makes no child).
class OvEmbeddedChild {
 public:
  template <class T>
    requires std::derived_from<T, appkit::NSViewController>
  OvEmbeddedChild(std::shared_ptr<T> controller) : value_(std::shared_ptr<appkit::NSViewController>(std::move(controller))) {}
  OvEmbeddedChild(std::string className) : value_(std::move(className)) {}
  OvEmbeddedChild(const char* className) : value_(std::string(className)) {}
  OvEmbeddedChild(const appkit::Class& cls) : value_(&cls) {}
  // Anything else.
  struct Other {};
  OvEmbeddedChild(Other) : value_(Other{}) {}

  const std::shared_ptr<appkit::NSViewController>* instance() const {
    return std::get_if<std::shared_ptr<appkit::NSViewController>>(&value_);
  }
  const std::string* className() const { return std::get_if<std::string>(&value_); }
  const appkit::Class* cls() const {
    auto p = std::get_if<const appkit::Class*>(&value_);
    return p ? *p : nullptr;
  }

 private:
  std::variant<std::shared_ptr<appkit::NSViewController>, std::string, const appkit::Class*, Other> value_;
};

struct OvEmbedArguments {
  bool inScrollView = false;
  // The priorities, square flag and constraints the child's view is added
  // with; embedding gives the view no identifier and no insets.
  OvSubviewArguments layout{};
};

}  // namespace basalt
