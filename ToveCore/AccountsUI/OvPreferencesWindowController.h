#pragma once
// OvPreferencesWindowController: a preferences window whose toolbar shows
// one selectable item per pane (linked toggle buttons, one active) above the
// selected pane's view. The panes are set before the window loads: the tab
// view and the toolbar read them then. A click on an item switches the pane
// and the window title; selectPane switches the pane and keeps the title.
// Switching never resizes the window.
//
// The window cannot be miniaturised: its header bar has no minimise button
// (the window manager's own shortcut can still minimise it). Its frame is
// saved as "PreferencesWC". Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Basalt/UI/AppKit/ViewControllers/OvViewControllerBase.h"
#include "Basalt/UI/AppKit/WindowControllers/OvWindowController.h"
#include "Platform/AppKit/Containers/NSTabView.h"
#include "Platform/AppKit/NSImage.h"

namespace tove {

class OvPreferencesViewController;

class OvPreferencesWindowController : public basalt::OvWindowController {
  APPKIT_CLASS(OvPreferencesWindowController, basalt::OvWindowController)

  struct Pane {
    // Without an identifier, the class's plain name.
    Pane(const appkit::Class& viewControllerClass, std::optional<std::string> id = std::nullopt,
         std::optional<std::string> label = std::nullopt, std::optional<std::string> imageName = std::nullopt,
         std::shared_ptr<appkit::NSImage> image = nullptr, bool leading = true);

    std::string id;
    const appkit::Class* viewControllerClass;
    std::optional<std::string> label;
    std::optional<std::string> imageName;
    bool leading;
    std::shared_ptr<appkit::NSImage> _image;

    // The explicit image, else the one named imageName (looked up on every
    // read), else none.
    std::shared_ptr<appkit::NSImage> image() const;
    void setImage(std::shared_ptr<appkit::NSImage> image) { _image = std::move(image); }
  };

  OvPreferencesWindowController();

  // Setting them also sets the tab controller's.
  virtual const std::vector<Pane>& prefPanes() const { return prefPanes_; }
  virtual void setPrefPanes(std::vector<Pane> panes);
  const std::shared_ptr<OvPreferencesViewController> tabVC;

  // Selects the pane's toolbar item and tab; the title stays.
  virtual void selectPane(const std::string& identifier);
  // A toolbar item's action: its pane's tab, and its label as title.
  virtual void switchTabs(const std::shared_ptr<appkit::NSObject>& sender);

  // The panes' ids; those not leading after a flexible space.
  std::vector<std::string> toolbarItemIdentifiers() const;

  void setup() override;
  appkit::NSWindowStyleMask windowStyleMask() const override;
  void makeToolbar(const std::string& identifier) override;
  std::vector<std::string> toolbarDefaultItemIdentifiers(const std::shared_ptr<appkit::NSToolbar>& toolbar) override;
  std::vector<std::string> toolbarSelectableItemIdentifiers(const std::shared_ptr<appkit::NSToolbar>& toolbar) override;
  std::shared_ptr<appkit::NSToolbarItem> toolbar_itemForItemIdentifier_willBeInsertedIntoToolbar(
      const std::shared_ptr<appkit::NSToolbar>& toolbar, const std::string& identifier, bool flag) override;

 private:
  std::vector<Pane> prefPanes_;
};

// The tab view of the panes, without tabs or border ("PreferencesTabView"),
// one tab per pane with the pane's id as identifier; the first shows.
class OvPreferencesViewController : public basalt::OvViewControllerBase, public appkit::NSTabViewDelegate {
  APPKIT_CLASS(OvPreferencesViewController, basalt::OvViewControllerBase)

  std::vector<OvPreferencesWindowController::Pane> prefPanes;
  // The view as a tab view, once loaded.
  virtual std::shared_ptr<appkit::NSTabView> tabView() const;
  std::shared_ptr<appkit::NSView> makeView() override;
};

}  // namespace tove
