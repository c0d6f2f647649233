// package-page-demo [URL]: the package page in a window. Without a URL it
// shows the fixture repository from a local server (README with pictures,
// GitHub reply, per-repository catalog document); with one it shows that
// repository live (the catalog's details need the "RepoInfoURL" setting).
// Quits when the window closes.

#include <iostream>
#include <memory>

#include "Platform/AppKit/NSApplication.h"
#include "tests/app/Pages/PackagePageDemoWindow.h"

namespace {

class Delegate : public appkit::NSApplicationDelegate {
 public:
  explicit Delegate(std::optional<foundation::URL> url) : url_(std::move(url)) {}
  void applicationDidFinishLaunching(const appkit::NSNotification&) override {
    if (!url_) {
      server = std::make_unique<wendaro::testing::PackagePageServer>();
      server->serveFixtureRepository();
    }
    demo = std::make_unique<wendaro::testing::PackagePageDemoWindow>();
    demo->window->makeKeyAndOrderFront(nullptr);
    demo->page->setObject(url_ ? *url_ : wendaro::testing::fixtureRepository());
  }
  bool applicationShouldTerminateAfterLastWindowClosed(const std::shared_ptr<appkit::NSApplication>&) override {
    return true;
  }
  std::unique_ptr<wendaro::testing::PackagePageServer> server;
  std::unique_ptr<wendaro::testing::PackagePageDemoWindow> demo;

 private:
  std::optional<foundation::URL> url_;
};

}  // namespace

int main(int argc, char** argv) {
  std::optional<foundation::URL> url;
  if (argc > 2 || (argc == 2 && !(url = foundation::URL::withString(argv[1])))) {
    std::cerr << "usage: package-page-demo [URL]\n";
    return 2;
  }
  // Before anything asks the catalog service.
  if (!url) wendaro::testing::useFixtureRepoInfoURL();
  auto app = appkit::NSApplication::shared();
  auto delegate = std::make_shared<Delegate>(url);
  app->setDelegate(delegate);
  app->setApplicationIdentifier("org.orvane.wendaro.PackagePageDemo");
  return app->run();
}
