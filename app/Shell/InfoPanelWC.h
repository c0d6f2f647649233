#pragma once
// The About window: 540 × 240, neither resizable nor miniaturisable, its
// title hidden over a transparent title bar, moved by dragging its
// background or the icon.

#include "Basalt/UI/AppKit/WindowControllers/OvWindowController.h"

namespace wendaro {

class InfoPanelWC : public basalt::OvWindowController {
  APPKIT_CLASS(InfoPanelWC, basalt::OvWindowController)

  void setup() override;
  void didLoadWindow() override;
  // Titled, closable and full-size content only.
  appkit::NSWindowStyleMask windowStyleMask() const override;
  // The window opens with the keyboard at its first link, unless a view of
  // it has the keyboard already.
  void showWindow(const std::shared_ptr<appkit::NSObject>& sender) override;
  // Ctrl+W and Escape close the window.
  void keyDown(const appkit::NSEvent& event) override;
};

}  // namespace wendaro
