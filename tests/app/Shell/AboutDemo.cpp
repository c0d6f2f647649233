// about-demo [--licenses]: opens the About window, or the licences window,
// for a look; quits when the window closes. The links of the About window
// print the URL they would open instead of handing it to the desktop.

#include <cstdio>
#include <cstring>
#include <string>

#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSWorkspace.h"
#include "app/Shell/InfoPanelWC.h"
#include "app/Shell/LicenseWC.h"

namespace {

class AboutDemoDelegate : public appkit::NSApplicationDelegate {
 public:
  explicit AboutDemoDelegate(bool licenses) : licenses_(licenses) {}
  void applicationDidFinishLaunching(const appkit::NSNotification&) override {
    appkit::NSWorkspace::shared()->setOpenURLHookForTesting([](const foundation::URL& url) {
      std::printf("open %s\n", url.absoluteString().c_str());
      std::fflush(stdout);
    });
    if (licenses_) {
      controller = appkit::make<wendaro::LicenseWC>();
    } else {
      controller = appkit::make<wendaro::InfoPanelWC>();
    }
    controller->showWindow(nullptr);
  }
  bool applicationShouldTerminateAfterLastWindowClosed(const std::shared_ptr<appkit::NSApplication>&) override {
    return true;
  }
  std::shared_ptr<basalt::OvWindowController> controller;

 private:
  bool licenses_;
};

}  // namespace

int main(int argc, char** argv) {
  const bool licenses = argc == 2 && std::strcmp(argv[1], "--licenses") == 0;
  if (argc > 2 || (argc == 2 && !licenses)) {
    std::fprintf(stderr, "usage: about-demo [--licenses]\n");
    return 2;
  }
  auto delegate = std::make_shared<AboutDemoDelegate>(licenses);
  auto app = appkit::NSApplication::shared();
  app->setDelegate(delegate);
  app->setApplicationIdentifier("org.orvane.wendaro.AboutDemo");
  return app->run();
}
