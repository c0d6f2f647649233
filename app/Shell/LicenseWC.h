#pragma once
// The licences window: "About Wendaro License Usage", 800 × 768 and never
// smaller, resizable.

#include "Basalt/UI/AppKit/WindowControllers/OvWindowController.h"

namespace wendaro {

class LicenseWC : public basalt::OvWindowController {
  APPKIT_CLASS(LicenseWC, basalt::OvWindowController)

  // The window's content size, and its smallest.
  static constexpr appkit::NSSize contentSize{800, 768};

  void setup() override;
  // Ctrl+W and Escape close the window.
  void keyDown(const appkit::NSEvent& event) override;
};

}  // namespace wendaro
