#pragma once
// The main window's two panes: the sidebar on the left and the content
// navigator on the right, each made from its class name. The divider stays
// at least 230 points from the left edge; resizing the window resizes only
// the content pane.

#include <string>

#include "Basalt/UI/AppKit/ViewControllers/OvSplitMainVC.h"

namespace wendaro {

class MainSplitVC : public basalt::OvSplitMainVC {
  APPKIT_CLASS(MainSplitVC, basalt::OvSplitMainVC)

  MainSplitVC() = default;

  void addChildControllers() override;
  // A plain draggable split view: a drag on its background moves the window.
  std::shared_ptr<appkit::NSSplitView> makeSplitView() override;
  // Always 230; what is written is ignored.
  appkit::CGFloat sourceListMinimumWidth() const override { return 230; }
  void setSourceListMinimumWidth(appkit::CGFloat) override {}
};

}  // namespace wendaro
