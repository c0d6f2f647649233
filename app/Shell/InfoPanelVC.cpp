/*
 * Builds a white view holding one credits view, tied to all four edges without a gap, so the
 * limits on the credits view's size bound the background too.
 */
#include "app/Shell/InfoPanelVC.h"

#include "Basalt/UI/Common/Views/OvSimpleColorView.h"
#include "app/Shell/WendaroCreditsView.h"

namespace wendaro {

using namespace appkit;

APPKIT_DEFINE_CLASS(InfoPanelVC, basalt::OvViewControllerBase)

std::shared_ptr<NSView> InfoPanelVC::makeView() {
  auto background = basalt::OvSimpleColorView::withFillColor(NSColor::whiteColor(), nullptr);
  background->addSubviewWithConstraints(make<WendaroCreditsView>(),
                                        {.constraints = {"H:|[self(<=580)]|", "V:|[self(<=264)]|"}});
  return background;
}

}  // namespace wendaro
