#pragma once
// The layered views of the kit demo's controls pane: a rotating image, a
// bordered, rounded layer over a gradient, collection item frames (plain,
// selected, drop target) and an area that drags the window. Identifiers name
// the parts the ui tests look at.

#include <memory>

#include "Platform/AppKit/NSView.h"

namespace wendaro::testing {

// A 320 x 120 group, laid out by frames.
std::shared_ptr<appkit::NSView> makeLayersGroup();

}  // namespace wendaro::testing
