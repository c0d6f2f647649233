#pragma once
// The window that shows the kit at work: a window controller with a toolbar
// button and content laid out with visual formats. kit-demo opens it for a
// look; the ui tests check its peers against the model.

#include "Basalt/UI/AppKit/ViewControllers/OvViewControllerBase.h"
#include "Basalt/UI/AppKit/WindowControllers/OvWindowController.h"

namespace wendaro::testing {

class KitDemoVC : public basalt::OvViewControllerBase {
  APPKIT_CLASS(KitDemoVC, basalt::OvViewControllerBase)
  std::shared_ptr<appkit::NSView> makeView() override;
  void goBack(const std::shared_ptr<appkit::NSObject>& sender);
  int backCount = 0;
};

class KitDemoWC : public basalt::OvWindowController {
  APPKIT_CLASS(KitDemoWC, basalt::OvWindowController)
  void setup() override;
  std::vector<std::string> toolbarDefaultItemIdentifiers(const std::shared_ptr<appkit::NSToolbar>& toolbar) override;
  std::shared_ptr<appkit::NSToolbarItem> toolbar_itemForItemIdentifier_willBeInsertedIntoToolbar(
      const std::shared_ptr<appkit::NSToolbar>& toolbar, const std::string& identifier, bool flag) override;
};

}  // namespace wendaro::testing
