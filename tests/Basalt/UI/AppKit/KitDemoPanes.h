#pragma once
// kit-demo's panes by name ("--pane NAME"): the window controller that
// shows the pane, or null for a name that is not a pane.

#include <memory>
#include <string>

#include "Basalt/UI/AppKit/WindowControllers/OvWindowController.h"

namespace wendaro::testing {

// The names kit-demo knows, for its usage line.
inline constexpr const char* kitDemoPaneNames = "controls";
std::shared_ptr<basalt::OvWindowController> makeKitDemoPane(const std::string& name);

}  // namespace wendaro::testing
