#pragma once
// The kit demo's controls pane: the accounts add/remove bar, a pop-up with
// a separator, a pop-up for a menu in sections, a slider, a recessed toggle, a colour well, a cancelable spinner, image
// buttons, a tabless tab view, a status view, a bar and an image view, in
// a window whose toolbar Back item follows validation. kit-demo shows the
// pane with `--pane controls`; the ui tests drive the window.

#include <memory>
#include <string>
#include <vector>

#include "Basalt/UI/AppKit/ViewControllers/OvViewControllerBase.h"
#include "Basalt/UI/AppKit/Views/OvViewBase.h"
#include "Basalt/UI/AppKit/WindowControllers/OvWindowController.h"
#include "Platform/AppKit/NSUserInterfaceValidations.h"

namespace wendaro::testing {

// A part of the pane that takes the keyboard; the "history" one answers
// the Back action and allows it while canGoBack holds.
class KitControlsPart : public basalt::OvViewBase, public appkit::NSUserInterfaceValidations {
  APPKIT_CLASS(KitControlsPart, basalt::OvViewBase)
  using OvViewBase::OvViewBase;
  bool acceptsFirstResponder() const override { return true; }
  bool respondsToSelector(std::string_view selector) const override;
  bool validateUserInterfaceItem(const std::shared_ptr<appkit::NSObject>& item) override;
  void goBack(const std::shared_ptr<appkit::NSObject>& sender);
  bool answersBack = false;
  bool canGoBack = true;
  int backCount = 0;
};

// The pane's root: the controls send their actions to it.
class KitControlsPane : public basalt::OvViewBase {
  APPKIT_CLASS(KitControlsPane, basalt::OvViewBase)
  using OvViewBase::OvViewBase;
  void accountsBar(const std::shared_ptr<appkit::NSObject>& sender);
  void imageButtonPressed(const std::shared_ptr<appkit::NSObject>& sender);
  void cancelSpin(const std::shared_ptr<appkit::NSObject>& sender);
  // The recessed toggle's state at each of its actions.
  void toggled(const std::shared_ptr<appkit::NSObject>& sender);
  // The represented object of each chosen version item.
  void versionChosen(const std::shared_ptr<appkit::NSObject>& sender);
  std::vector<long> accountSegments;
  std::vector<bool> toggleStates;
  std::vector<std::string> chosenVersions;
  int imageButtonPresses = 0;
  int cancels = 0;
};

// The pane's view (kit-demo's "controls" pane in KitDemoPanes.h).
std::shared_ptr<appkit::NSView> makeKitControlsPane();

class KitControlsVC : public basalt::OvViewControllerBase {
  APPKIT_CLASS(KitControlsVC, basalt::OvViewControllerBase)
  std::shared_ptr<appkit::NSView> makeView() override { return makeKitControlsPane(); }
};

// The pane in a window whose toolbar Back item follows validation.
class KitControlsWC : public basalt::OvWindowController {
  APPKIT_CLASS(KitControlsWC, basalt::OvWindowController)
  void setup() override;
  std::vector<std::string> toolbarDefaultItemIdentifiers(const std::shared_ptr<appkit::NSToolbar>& toolbar) override;
  std::shared_ptr<appkit::NSToolbarItem> toolbar_itemForItemIdentifier_willBeInsertedIntoToolbar(
      const std::shared_ptr<appkit::NSToolbar>& toolbar, const std::string& identifier, bool flag) override;
};

}  // namespace wendaro::testing
