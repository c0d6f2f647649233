#pragma once
// The main window: a unified title-and-toolbar window whose content runs
// under a transparent title bar without title. Its toolbar shows the items
// of `activeToolbarItems`; the Find command puts the focus into the
// sidebar's search field.

#include <memory>
#include <string>
#include <vector>

#include "Basalt/UI/AppKit/WindowControllers/OvWindowController.h"
#include "app/Shell/SearchFieldActivator.h"

namespace wendaro {

class MainWC : public basalt::OvWindowController, public SearchFieldActivator {
  APPKIT_CLASS(MainWC, basalt::OvWindowController)

  // The identifiers of the items the toolbar can show.
  struct ToolbarIDs {
    static const std::string& done();
    static const std::string& back();
    static const std::string& share();
    static const std::string& flexibleSpace();
  };

  MainWC() = default;

  const std::vector<std::string>& activeToolbarItems() const { return activeToolbarItems_; }
  // Shows the items in list order; the same list again changes nothing.
  void setActiveToolbarItems(std::vector<std::string> identifiers);

  void setup() override;
  void didLoadWindow() override;
  appkit::NSWindowStyleMask windowStyleMask() const override;
  void makeToolbar(const std::string& identifier) override;
  std::vector<std::string> toolbarDefaultItemIdentifiers(const std::shared_ptr<appkit::NSToolbar>& toolbar) override;
  std::shared_ptr<appkit::NSToolbarItem> toolbar_itemForItemIdentifier_willBeInsertedIntoToolbar(
      const std::shared_ptr<appkit::NSToolbar>& toolbar, const std::string& identifier, bool flag) override;
  // "Back" and "Done" buttons whose action travels the responder chain, the
  // flexible space; no item for anything else.
  std::shared_ptr<appkit::NSToolbarItem> makeToolbarItem(const std::string& identifier);

  // The Find command.
  void performFindPanelAction(const std::shared_ptr<appkit::NSObject>& sender);
  void activateSearchField() override;

 private:
  std::vector<std::string> activeToolbarItems_;
};

}  // namespace wendaro
