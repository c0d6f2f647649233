#pragma once
// The window that shows the kit at work: a window controller with a toolbar
// and a page laid out with visual formats (labels, a text entry, buttons, a
// drawn badge). kit-demo opens it for a look; the ui tests drive it with
// real input and check its peers against the model.

#include <functional>
#include <string>
#include <vector>

#include "Basalt/UI/AppKit/ViewControllers/OvViewControllerBase.h"
#include "Basalt/UI/AppKit/Views/OvViewBase.h"
#include "Basalt/UI/AppKit/WindowControllers/OvWindowController.h"

namespace wendaro::testing {

// The page's root: it takes the keyboard, so toolbar actions and keys reach
// the page. It notes the keys that reach it; a key it is told to take stops
// there, any other goes on along the chain.
class KitDemoPage : public basalt::OvViewBase {
  APPKIT_CLASS(KitDemoPage, basalt::OvViewBase)
  using OvViewBase::OvViewBase;
  bool acceptsFirstResponder() const override { return true; }
  void keyDown(const appkit::NSEvent& event) override;
  std::vector<appkit::NSEvent> keysSeen;
  std::function<bool(const appkit::NSEvent&)> takesKey;
};

// A drawn badge that notes the wheel turns over it.
class KitDemoBadge : public basalt::OvViewBase {
  APPKIT_CLASS(KitDemoBadge, basalt::OvViewBase)
  appkit::NSSize intrinsicContentSize() const override { return {48, 48}; }
  void drawRect(appkit::NSRect dirtyRect) override;
  void scrollWheel(const appkit::NSEvent& event) override;
  std::vector<appkit::NSPoint> wheelDeltas;
};

// A one-line text entry (a GtkEntry): the demo's GTK editable.
class KitDemoEntry : public appkit::NSView {
  APPKIT_CLASS(KitDemoEntry, appkit::NSView)
  bool acceptsFirstResponder() const override { return true; }
  appkit::NSSize intrinsicContentSize() const override;
  appkit::CGFloat firstBaselineOffsetFromTop() const override;
  std::unique_ptr<appkit::ViewPeer> makePeer() override;
  // The entry's text while it is shown.
  std::string text() const;
};

class KitDemoVC : public basalt::OvViewControllerBase {
  APPKIT_CLASS(KitDemoVC, basalt::OvViewControllerBase)
  std::shared_ptr<appkit::NSView> makeView() override;
  void goBack(const std::shared_ptr<appkit::NSObject>& sender);
  void share(const std::shared_ptr<appkit::NSObject>& sender);
  void refresh(const std::shared_ptr<appkit::NSObject>& sender);
  int backCount = 0;
  int shareCount = 0;
  int refreshCount = 0;
};

class KitDemoWC : public basalt::OvWindowController {
  APPKIT_CLASS(KitDemoWC, basalt::OvWindowController)
  KitDemoWC() = default;
  // Shows the named pane (KitDemoPanes.h) in place of the main page.
  explicit KitDemoWC(std::string pane) : pane_(std::move(pane)) {}
  void setup() override;
  std::vector<std::string> toolbarDefaultItemIdentifiers(const std::shared_ptr<appkit::NSToolbar>& toolbar) override;
  std::shared_ptr<appkit::NSToolbarItem> toolbar_itemForItemIdentifier_willBeInsertedIntoToolbar(
      const std::shared_ptr<appkit::NSToolbar>& toolbar, const std::string& identifier, bool flag) override;

 private:
  std::string pane_;
};

}  // namespace wendaro::testing
