#pragma once
// Ctrl+W, the desktop's key to close a window, for the windows that close
// with it (About and the licences): the main window has no such key, as
// closing it ends the program.

#include "Platform/AppKit/NSEvent.h"
#include "Platform/AppKit/NSWindowController.h"

namespace wendaro {

// Closes the controller's window when the event is that key (Command-W in
// the model's terms); false for any other key, which goes on.
bool closeWindowForCloseKey(appkit::NSWindowController& controller, const appkit::NSEvent& event);

}  // namespace wendaro
