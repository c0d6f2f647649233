#pragma once
// The desktop's keys to close a window, for the windows that close with
// them (About and the licences): Ctrl+W, and Escape, which closes a dialog.
// The main window has no such key, as closing it ends the program.

#include "Platform/AppKit/NSEvent.h"
#include "Platform/AppKit/NSWindowController.h"

namespace wendaro {

// Closes the controller's window when the event is one of those keys
// (Command-W in the model's terms, or Escape without modifiers); false for
// any other key, which goes on.
bool closeWindowForCloseKey(appkit::NSWindowController& controller, const appkit::NSEvent& event);

}  // namespace wendaro
