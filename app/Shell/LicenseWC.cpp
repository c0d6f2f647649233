/*
 * Sets up a window around UsedLicensesVC whose default content size is also its minimum; a key
 * event reaches the base class only if it did not close the window.
 */
#include "app/Shell/LicenseWC.h"

#include "app/Shell/CloseWindowKey.h"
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

void LicenseWC::keyDown(const appkit::NSEvent& event) {
  if (!closeWindowForCloseKey(*this, event)) OvWindowController::keyDown(event);
}

}  // namespace wendaro
