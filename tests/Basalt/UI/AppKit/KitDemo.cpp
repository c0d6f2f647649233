// kit-demo: opens the kit's demo window for a look, or with `--pane NAME`
// one of its panes (KitDemoPanes.h); quits when it closes.

#include <cstring>
#include <iostream>
#include <string>

#include "Platform/AppKit/NSApplication.h"
#include "tests/Basalt/UI/AppKit/KitDemoPanes.h"
#include "tests/Basalt/UI/AppKit/KitDemoWindow.h"

namespace {
class Delegate : public appkit::NSApplicationDelegate {
 public:
  void applicationDidFinishLaunching(const appkit::NSNotification&) override {
    if (pane.empty()) {
      controller = appkit::make<wendaro::testing::KitDemoWC>();
    } else {
      controller = wendaro::testing::makeKitDemoPane(pane);
    }
    controller->showWindow(nullptr);
  }
  bool applicationShouldTerminateAfterLastWindowClosed(const std::shared_ptr<appkit::NSApplication>&) override {
    return true;
  }
  std::string pane;
  std::shared_ptr<basalt::OvWindowController> controller;
};
}  // namespace

int main(int argc, char** argv) {
  auto delegate = std::make_shared<Delegate>();
  if (argc == 3 && std::strcmp(argv[1], "--pane") == 0) {
    delegate->pane = argv[2];
    if (!wendaro::testing::makeKitDemoPane(delegate->pane)) {
      std::cerr << "kit-demo: no pane " << delegate->pane << " (panes: " << wendaro::testing::kitDemoPaneNames << ")\n";
      return 2;
    }
  } else if (argc != 1) {
    std::cerr << "usage: kit-demo [--pane " << wendaro::testing::kitDemoPaneNames << "]\n";
    return 2;
  }
  auto app = appkit::NSApplication::shared();
  app->setDelegate(delegate);
  app->setApplicationIdentifier("org.orvane.wendaro.KitDemo");
  return app->run();
}
