/*
 * Matches a key event against the closing keys, closes the controller's window on a match, and
 * tells the caller whether the event was used.
 */
#include "app/Shell/CloseWindowKey.h"

#include "Platform/AppKit/NSWindow.h"

namespace wendaro {

bool closeWindowForCloseKey(appkit::NSWindowController& controller, const appkit::NSEvent& event) {
  constexpr appkit::NSEventModifierFlags modifiers = appkit::NSEventModifierFlagShift | appkit::NSEventModifierFlagControl |
                                                     appkit::NSEventModifierFlagOption | appkit::NSEventModifierFlagCommand;
  const appkit::NSEventModifierFlags held = event.modifierFlags & modifiers;
  const std::string& key = event.charactersIgnoringModifiers;
  // Caps Lock is masked out of held, so Command with "W" still matches; Command-Shift-W leaves two
  // flags in held and doesn't.
  const bool closeKey = held == appkit::NSEventModifierFlagCommand && (key == "w" || key == "W");
  const bool escape = held == 0 && key == "\x1b";
  if (event.type != appkit::NSEventType::keyDown || (!closeKey && !escape)) return false;
  auto window = controller.window();
  if (!window) return false;
  // Acts like a click on the close button, so the window's delegate may refuse; the key counts as
  // used either way.
  window->performClose(nullptr);
  return true;
}

}  // namespace wendaro
