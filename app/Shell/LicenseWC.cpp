#include "app/Shell/LicenseWC.h"

#include "app/Shell/UsedLicensesVC.h"

namespace wendaro {

APPKIT_DEFINE_CLASS(LicenseWC, basalt::OvWindowController)

void LicenseWC::setup() {
  OvWindowController::setup();
  setMainComponent(UsedLicensesVC::staticClass());
  setTitle("About Wendaro License Usage");
  setDefaultWindowContentSize(contentSize);
  setDefaultMinimumSize(defaultWindowContentSize());
}

}  // namespace wendaro
