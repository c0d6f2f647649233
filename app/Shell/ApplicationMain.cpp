#include "app/Shell/ApplicationMain.h"

#include <glib.h>

#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSImage.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/WebKit/WKWebViewConfiguration.h"
#include "app/Shell/AppDelegate.h"
#include "app/Shell/MainMenu.h"
#include "app/Shell/PrivateFolders.h"
#include "app/Shell/ShaderDiskCache.h"
#include "app/Shell/WendaroServiceProvider.h"
#include "app/Updates/PackageUpdateRecord.h"

namespace wendaro {

int applicationMain(int argc, char** argv) {
  // Before GTK, whose first frame starts the GL driver, before the web
  // engine, which binds folders of the caches folder into its sandboxes and
  // keeps its D-Bus proxies' sockets in the runtime folder, and before any
  // thread, which the environment must not change under. A private caches
  // folder goes when the program ends: the web pages' data then stays in
  // memory, or the web engine's network process, which outlives the
  // program a moment, would make it again.
  if (usePrivateCachesFolderWhenUnusable()) {
    webkit::WKWebsiteDataStore::keepDefaultStoreInMemory();
    // No Update then: the previous Package.resolved it keeps would go with
    // the run, and a crash's next start would not find it.
    PackageUpdateRecord::setCachesFolderPrivate();
  }
  usePrivateRuntimeFolderWhenUnusable();
  turnShaderCacheOffOnUnusableCaches();
  g_set_application_name("Wendaro");
  auto app = appkit::NSApplication::shared();
  // The application holds its delegate weakly; this one lives for the process.
  static const auto delegate = appkit::make<AppDelegate>();
  app->setDelegate(delegate);
  app->setApplicationIdentifier(applicationIdentifier);
  app->setMainMenu(makeMainMenu());
  // The desktop services: exported on the session bus before the name is
  // owned; a call that comes before the launch (the bus started the program
  // for it) runs the launch first. A search never brings the window forward.
  const auto& provider = WendaroServiceProvider::shared();
  app->setServicesProvider(provider);
  app->setDBusRegistrationHandler([](GDBusConnection* connection, const char* objectPath, GError** error) {
    return WendaroServiceProvider::shared()->registerOn(connection, objectPath, error);
  });
  app->setDBusUnregistrationHandler([](GDBusConnection* connection, const char* objectPath) {
    WendaroServiceProvider::shared()->unregisterFrom(connection, objectPath);
  });
  provider->setShowSearch([](const std::string& query) { WendaroApp::shared().showSearch(query); });
  provider->setLaunchFirst([] { appkit::NSApplication::shared()->finishLaunching(); });
  // The bundle's icon file becomes NSImage's application icon.
  foundation::Bundle::ApplicationInfo::main().icon();
  return app->run(argc, argv);
}

}  // namespace wendaro
