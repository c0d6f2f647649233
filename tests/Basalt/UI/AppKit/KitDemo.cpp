// kit-demo: opens the kit's demo window for a look; quits when it closes.

#include "Platform/AppKit/NSApplication.h"
#include "tests/Basalt/UI/AppKit/KitDemoWindow.h"

namespace {
class Delegate : public appkit::NSApplicationDelegate {
 public:
  void applicationDidFinishLaunching(const appkit::NSNotification&) override {
    controller = appkit::make<wendaro::testing::KitDemoWC>();
    controller->showWindow(nullptr);
  }
  bool applicationShouldTerminateAfterLastWindowClosed(const std::shared_ptr<appkit::NSApplication>&) override {
    return true;
  }
  std::shared_ptr<wendaro::testing::KitDemoWC> controller;
};
}  // namespace

int main() {
  auto app = appkit::NSApplication::shared();
  auto delegate = std::make_shared<Delegate>();
  app->setDelegate(delegate);
  app->setApplicationIdentifier("org.orvane.wendaro.KitDemo");
  return app->run();
}
