#pragma once
// The About window's content: the credits view on white, at most 580 × 264.

#include "Basalt/UI/AppKit/ViewControllers/OvViewControllerBase.h"

namespace wendaro {

class InfoPanelVC : public basalt::OvViewControllerBase {
  APPKIT_CLASS(InfoPanelVC, basalt::OvViewControllerBase)

  std::shared_ptr<appkit::NSView> makeView() override;
};

}  // namespace wendaro
