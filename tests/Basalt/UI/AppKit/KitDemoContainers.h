#pragma once
// The kit demo's container panes: "split", a three-pane split controller
// (a list of places, the pages, an inspector), and "pages", a page
// controller with Back and Forward buttons over three pages.

#include <memory>
#include <vector>

#include "Basalt/UI/AppKit/ViewControllers/OvPageViewController.h"
#include "Basalt/UI/AppKit/ViewControllers/OvSplitMainVC.h"
#include "Platform/AppKit/NSView.h"

namespace wendaro::testing {

// A pane's root: keeps the controllers whose views it shows alive, their
// view pinned to its edges.
class KitDemoControllerHost : public appkit::NSView {
  APPKIT_CLASS(KitDemoControllerHost, appkit::NSView)
  KitDemoControllerHost() : NSView(appkit::NSMakeRect(0, 0, 128, 128)) {}
  void host(const std::shared_ptr<appkit::NSViewController>& controller);
  const std::vector<std::shared_ptr<appkit::NSViewController>>& controllers() const { return controllers_; }

 private:
  std::vector<std::shared_ptr<appkit::NSViewController>> controllers_;
};

// A page with a title and `lines` labels below it ("page-N" names it).
std::shared_ptr<appkit::NSViewController> makeKitDemoPage(int number, int lines);

// The page controller with its buttons ("pages-back", "pages-forward"); the
// controller's view is "pages".
class KitDemoPagesVC : public basalt::OvViewControllerBase {
  APPKIT_CLASS(KitDemoPagesVC, basalt::OvViewControllerBase)
  std::shared_ptr<appkit::NSView> makeView() override;
  std::shared_ptr<basalt::OvPageViewController> pageController() const { return pages_; }

 private:
  std::shared_ptr<basalt::OvPageViewController> pages_;
};

std::shared_ptr<appkit::NSView> makeSplitPane();
std::shared_ptr<appkit::NSView> makePagesPane();

}  // namespace wendaro::testing
