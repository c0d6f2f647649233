#pragma once
// What an object that handles actions answers to enable or disable the user
// interface items (toolbar items, controls) that send it those actions.

#include <memory>

namespace appkit {

class NSObject;

class NSUserInterfaceValidations {
 public:
  virtual ~NSUserInterfaceValidations() = default;
  // The item is an NSToolbarItem, an NSMenuItem or a control.
  virtual bool validateUserInterfaceItem(const std::shared_ptr<NSObject>& item) = 0;
};

}  // namespace appkit
