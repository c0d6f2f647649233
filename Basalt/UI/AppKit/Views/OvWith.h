#pragma once
// OvWith.with: runs the code with the object and answers the object, for
// configuring a view where it is made.

#include <memory>
#include <type_traits>

#include "Platform/AppKit/NSView.h"

namespace basalt {

template <class T, class F>
  requires std::is_base_of_v<appkit::NSView, T>
std::shared_ptr<T> with(const std::shared_ptr<T>& object, F&& code) {
  code(*object);
  return object;
}

}  // namespace basalt
