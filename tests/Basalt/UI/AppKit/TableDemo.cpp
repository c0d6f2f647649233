// table-demo [ROWS]: opens the kit's lists window (a table of ROWS varied
// texts, 10,000 by default, beside a page with a sideways strip) for a look;
// quits when it closes.

#include <cstdlib>
#include <iostream>

#include "Platform/AppKit/NSApplication.h"
#include "tests/Basalt/UI/AppKit/TableDemoWindow.h"

namespace {
class Delegate : public appkit::NSApplicationDelegate {
 public:
  explicit Delegate(std::size_t rows) : rows_(rows) {}
  void applicationDidFinishLaunching(const appkit::NSNotification&) override {
    demo = std::make_unique<wendaro::testing::TableDemoWindow>(rows_);
    demo->window->makeKeyAndOrderFront(nullptr);
  }
  bool applicationShouldTerminateAfterLastWindowClosed(const std::shared_ptr<appkit::NSApplication>&) override {
    return true;
  }
  std::unique_ptr<wendaro::testing::TableDemoWindow> demo;

 private:
  std::size_t rows_;
};
}  // namespace

int main(int argc, char** argv) {
  std::size_t rows = 10000;
  if (argc > 1) {
    char* end = nullptr;
    long value = std::strtol(argv[1], &end, 10);
    if (!end || *end || value < 0 || value > 10'000'000) {
      std::cerr << "usage: table-demo [ROWS]\n";
      return 2;
    }
    rows = static_cast<std::size_t>(value);
  }
  auto app = appkit::NSApplication::shared();
  auto delegate = std::make_shared<Delegate>(rows);
  app->setDelegate(delegate);
  app->setApplicationIdentifier("org.orvane.wendaro.TableDemo");
  return app->run();
}
