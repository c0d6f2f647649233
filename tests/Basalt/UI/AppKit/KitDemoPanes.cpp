#include "tests/Basalt/UI/AppKit/KitDemoPanes.h"

#include "tests/Basalt/UI/AppKit/KitDemoControls.h"

namespace wendaro::testing {

std::shared_ptr<basalt::OvWindowController> makeKitDemoPane(const std::string& name) {
  if (name == "controls") return appkit::make<KitControlsWC>();
  return nullptr;
}

}  // namespace wendaro::testing
