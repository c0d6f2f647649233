#pragma once
// The application's main menu, built in code. The first item's submenu
// starts with "About Wendaro" (the About fix-up looks for it there). Key
// equivalents act after a focused field declined the key, so a field keeps
// its own Ctrl+C, Delete and Ctrl+F; the other items find their target
// along the responder chain and are enabled only when one answers.

#include <memory>

#include "Platform/AppKit/NSMenu.h"

namespace wendaro {

std::shared_ptr<appkit::NSMenu> makeMainMenu();

}  // namespace wendaro
