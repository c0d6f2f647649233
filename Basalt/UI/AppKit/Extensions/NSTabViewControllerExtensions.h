#pragma once
// Tabs for view controllers given as instance, class or class name, on tab
// view controllers and on plain tab views.

#include <memory>
#include <string>
#include <variant>

#include "Basalt/UI/AppKit/ViewControllers/OvViewControllerBase.h"
#include "Platform/AppKit/Containers/NSTabView.h"
#include "Platform/AppKit/Containers/NSTabViewController.h"
#include "Platform/AppKit/NSImage.h"

namespace basalt {

// A tab's image: an image, an image name, nothing, or a value of another
// kind (ignored).
struct OvTabImage {
  struct Other {};
  OvTabImage() = default;
  OvTabImage(std::nullptr_t) {}
  OvTabImage(std::shared_ptr<appkit::NSImage> image) : value(std::move(image)) {}
  OvTabImage(std::string name) : value(std::move(name)) {}
  OvTabImage(const char* name) : value(std::string(name)) {}
  OvTabImage(Other) : value(Other{}) {}
  std::variant<std::monostate, std::shared_ptr<appkit::NSImage>, std::string, Other> value;
};

}  // namespace basalt
