#pragma once
// The kit demo's panes: pages of controls that kit-demo shows in place of
// its main page when started with --pane NAME, and that the ui tests open
// the same way. Each pane is a view made by a function registered here.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Basalt/UI/AppKit/ViewControllers/OvViewControllerBase.h"
#include "Platform/AppKit/NSView.h"

namespace wendaro::testing {

using KitDemoPaneMaker = std::function<std::shared_ptr<appkit::NSView>()>;

// The names of the panes, sorted.
std::vector<std::string> kitDemoPaneNames();
// The pane's view, or null for an unknown name.
std::shared_ptr<appkit::NSView> makeKitDemoPane(const std::string& name);

// The layout pane: stack rows like the package panel's, colour views, a
// divider view and layered views (identifiers name the parts the ui tests look at).
std::shared_ptr<appkit::NSView> makeControlsPane();

// Shows one pane as its page.
class KitDemoPaneVC : public basalt::OvViewControllerBase {
  APPKIT_CLASS(KitDemoPaneVC, basalt::OvViewControllerBase)
  KitDemoPaneVC() = default;
  explicit KitDemoPaneVC(std::string pane) : pane_(std::move(pane)) {}
  std::shared_ptr<appkit::NSView> makeView() override;

 private:
  std::string pane_;
};

}  // namespace wendaro::testing
