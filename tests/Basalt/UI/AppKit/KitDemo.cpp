// kit-demo: opens the kit's demo window for a look; quits when it closes.
//
//   kit-demo [--pane NAME]   NAME: one of the panes of KitDemoPanes.h,
//                            shown in place of the main page

#include <algorithm>
#include <cstdio>
#include <string>

#include "Platform/AppKit/NSApplication.h"
#include "tests/Basalt/UI/AppKit/KitDemoPanes.h"
#include "tests/Basalt/UI/AppKit/KitDemoWindow.h"

namespace {

class Delegate : public appkit::NSApplicationDelegate {
 public:
  void applicationDidFinishLaunching(const appkit::NSNotification&) override {
    controller = appkit::make<wendaro::testing::KitDemoWC>(pane);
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
  auto names = wendaro::testing::kitDemoPaneNames();
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "--pane" && i + 1 < argc && std::find(names.begin(), names.end(), argv[i + 1]) != names.end()) {
      delegate->pane = argv[++i];
    } else {
      std::string list;
      for (const auto& name : names) list += (list.empty() ? "" : ", ") + name;
      std::fprintf(stderr, "usage: kit-demo [--pane NAME]; panes: %s\n", list.c_str());
      return 2;
    }
  }
  auto app = appkit::NSApplication::shared();
  app->setDelegate(delegate);
  app->setApplicationIdentifier("org.orvane.wendaro.KitDemo");
  return app->run();
}
