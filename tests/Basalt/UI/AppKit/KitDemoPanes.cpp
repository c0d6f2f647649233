/*
 * Maps pane names to the functions that build them, so a new pane needs one entry in the table.
 * The name list and the lookup both read that table and cannot disagree. A view is built only when
 * its pane is asked for.
 */
#include "tests/Basalt/UI/AppKit/KitDemoPanes.h"

#include <map>

#include "Basalt/UI/Common/Extensions/OvLayoutConstraint.h"
#include "tests/Basalt/UI/AppKit/KitDemoContainers.h"
#include "tests/Basalt/UI/AppKit/KitDemoControls.h"
#include "tests/Basalt/UI/AppKit/KitDemoStrip.h"
#include "tests/Basalt/UI/AppKit/KitDemoSwitch.h"

namespace wendaro::testing {

APPKIT_DEFINE_CLASS(KitDemoPaneVC, basalt::OvViewControllerBase)

namespace {
const std::map<std::string, KitDemoPaneMaker>& panes() {
  static const std::map<std::string, KitDemoPaneMaker> all{
      {"controls", makeKitControlsPane},
      {"layout", makeControlsPane},
      {"switch", makeSwitchPane},
      {"split", makeSplitPane},
      {"pages", makePagesPane},
      {"strip", makeStripPane},
  };
  return all;
}
}  // namespace

std::vector<std::string> kitDemoPaneNames() {
  std::vector<std::string> names;
  // The map is sorted, so names come out alphabetically and not in the order written above.
  for (const auto& [name, maker] : panes()) names.push_back(name);
  return names;
}

std::shared_ptr<appkit::NSView> makeKitDemoPane(const std::string& name) {
  auto it = panes().find(name);
  return it == panes().end() ? nullptr : it->second();
}

std::shared_ptr<appkit::NSView> KitDemoPaneVC::makeView() {
  auto pane = makeKitDemoPane(pane_);
  // An unknown or unset name gives null, and an empty view stands in so the controller still has
  // one.
  return pane ? pane : appkit::make<appkit::NSView>(basalt::defaultViewFrame());
}

}  // namespace wendaro::testing
