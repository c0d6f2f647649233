#include "app/Shell/ApplicationMain.h"

#include <glib.h>

#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSImage.h"
#include "Platform/Foundation/Bundle.h"
#include "app/Shell/AppDelegate.h"
#include "app/Shell/MainMenu.h"

namespace wendaro {

int applicationMain(int argc, char** argv) {
  g_set_application_name("Wendaro");
  auto app = appkit::NSApplication::shared();
  // The application holds its delegate weakly; this one lives for the process.
  static const auto delegate = appkit::make<AppDelegate>();
  app->setDelegate(delegate);
  app->setApplicationIdentifier(applicationIdentifier);
  app->setMainMenu(makeMainMenu());
  // The bundle's icon file becomes NSImage's application icon.
  foundation::Bundle::ApplicationInfo::main().icon();
  return app->run(argc, argv);
}

}  // namespace wendaro
