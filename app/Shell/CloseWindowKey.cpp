#include "app/Shell/CloseWindowKey.h"

#include "Platform/AppKit/NSWindow.h"

namespace wendaro {

bool closeWindowForCloseKey(appkit::NSWindowController& controller, const appkit::NSEvent& event) {
  constexpr appkit::NSEventModifierFlags modifiers = appkit::NSEventModifierFlagShift | appkit::NSEventModifierFlagControl |
                                                     appkit::NSEventModifierFlagOption | appkit::NSEventModifierFlagCommand;
  if (event.type != appkit::NSEventType::keyDown || (event.modifierFlags & modifiers) != appkit::NSEventModifierFlagCommand ||
      (event.charactersIgnoringModifiers != "w" && event.charactersIgnoringModifiers != "W")) {
    return false;
  }
  auto window = controller.window();
  if (!window) return false;
  window->performClose(nullptr);
  return true;
}

}  // namespace wendaro
