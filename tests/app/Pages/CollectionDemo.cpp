// collection-demo [COUNT]: opens the repository collections window (a list
// block with a two-row strip, a screenshot row and a collection page of
// COUNT generated records, 1,000 by default, with icons from a local server)
// for a look; a click on a cell is printed as the navigation it asks for.
// Quits when the window closes.

#include <cstdlib>
#include <iostream>

#include "Platform/AppKit/NSApplication.h"
#include "tests/app/Pages/CollectionDemoWindow.h"

namespace {
class Delegate : public appkit::NSApplicationDelegate {
 public:
  explicit Delegate(int count) : count_(count) {}
  void applicationDidFinishLaunching(const appkit::NSNotification&) override {
    demo = std::make_unique<wendaro::testing::CollectionDemoWindow>(count_);
    demo->window->makeKeyAndOrderFront(nullptr);
  }
  bool applicationShouldTerminateAfterLastWindowClosed(const std::shared_ptr<appkit::NSApplication>&) override {
    if (demo) {
      for (const auto& call : demo->navigator->calls) std::cout << call << "\n";
    }
    return true;
  }
  std::unique_ptr<wendaro::testing::CollectionDemoWindow> demo;

 private:
  int count_;
};
}  // namespace

int main(int argc, char** argv) {
  int count = 1000;
  if (argc > 1) {
    char* end = nullptr;
    long value = std::strtol(argv[1], &end, 10);
    if (!end || *end || value < 0 || value > 1'000'000) {
      std::cerr << "usage: collection-demo [COUNT]\n";
      return 2;
    }
    count = static_cast<int>(value);
  }
  auto app = appkit::NSApplication::shared();
  auto delegate = std::make_shared<Delegate>(count);
  app->setDelegate(delegate);
  app->setApplicationIdentifier("org.orvane.wendaro.CollectionDemo");
  return app->run();
}
