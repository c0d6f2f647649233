// views-demo: opens the window of the pages' shared views for a look and
// prints what they report (folders dropped, links clicked, the share
// button's actions); quits when the window closes. Nothing is handed to
// the desktop: the URLs the share menu would open are printed instead.

#include <gtk/gtk.h>

#include <cstdio>
#include <string>

#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSPasteboard.h"
#include "Platform/AppKit/NSWorkspace.h"
#include "tests/app/Pages/PageViewsDemo.h"

namespace {

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

class Delegate : public appkit::NSApplicationDelegate {
 public:
  void applicationDidFinishLaunching(const appkit::NSNotification&) override {
    appkit::NSWorkspace::shared()->setOpenURLHookForTesting(
        [](const foundation::URL& url) { say("open " + url.absoluteString()); });
    // Copy URL: what the clipboard holds once it changes.
    g_signal_connect(gdk_display_get_clipboard(gdk_display_get_default()), "changed", G_CALLBACK(+[](GdkClipboard*, gpointer) {
                       if (auto url = appkit::NSPasteboard::generalPasteboard()->stringForType(appkit::NSPasteboardTypeURL)) {
                         say("copied " + *url);
                       }
                     }),
                     nullptr);
    controller = appkit::make<wendaro::testing::PageViewsDemoWC>();
    controller->reportLine = say;
    controller->showWindow(nullptr);
  }
  bool applicationShouldTerminateAfterLastWindowClosed(const std::shared_ptr<appkit::NSApplication>&) override {
    return true;
  }
  std::shared_ptr<wendaro::testing::PageViewsDemoWC> controller;
};

}  // namespace

int main(int argc, char**) {
  if (argc > 1) {
    std::fprintf(stderr, "usage: views-demo\n");
    return 2;
  }
  auto delegate = std::make_shared<Delegate>();
  auto app = appkit::NSApplication::shared();
  app->setDelegate(delegate);
  app->setApplicationIdentifier("org.orvane.wendaro.ViewsDemo");
  return app->run();
}
