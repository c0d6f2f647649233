// The real application on the keyring fixture's private session bus (never
// the user's) and a display of its own, run in a test child with every
// request at the fixture server. One launch answers the desktop services
// from another connection, hands a second launch's activation to its main
// window, shows the About and licences windows from the application menu
// and quits only when its last window closes. The child prints what it saw;
// the test compares.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSMenu.h"
#include "Platform/AppKit/NSTextField.h"
#include "Platform/AppKit/NSWindow.h"
#include "app/Pages/Navigator.h"
#include "app/Shell/AppDelegate.h"
#include "app/Shell/InfoPanelWC.h"
#include "app/Shell/MainWC.h"
#include "tests/app/Shell/AppLaunchFixture.h"
#include "tests/support/BackgroundTestChild.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/PrivateKeyringGuard.h"

namespace wendaro::testing {
namespace {

using namespace std::chrono_literals;

const auto* runningAppPrivateBus = ::testing::AddGlobalTestEnvironment(new PrivateKeyringGuard);

void report(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Runs the step from the main loop after the delay: what the step does to
// the application (a window closed, a quit) takes effect between steps.
void runLater(std::chrono::milliseconds delay, std::function<void()> step) {
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(step)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

std::shared_ptr<appkit::NSWindow> runningMainWindow() { return WendaroApp::shared().mainWC()->window(); }

// The licences windows the application has made.
std::vector<std::shared_ptr<appkit::NSWindow>> licenceWindows() {
  std::vector<std::shared_ptr<appkit::NSWindow>> found;
  for (const auto& window : appkit::NSApplication::shared()->windows()) {
    if (window->title() == "About Wendaro License Usage") found.push_back(window);
  }
  return found;
}

bool showsText(const appkit::NSView& view, const std::string& text) {
  if (auto* field = dynamic_cast<const appkit::NSTextField*>(&view); field && field->stringValue() == text) return true;
  return std::any_of(view.subviews().begin(), view.subviews().end(),
                     [&](const auto& subview) { return showsText(*subview, text); });
}

TEST_CHILD(secondLaunchOnTheBus) {
  std::string program = "wendaro";
  char* argv[] = {program.data(), nullptr};
  report("second launch status " + std::to_string(applicationMain(1, argv)));
}

// The last steps: the main window closed while the About and licences
// windows are open, then those; the last one quits.
void closeTheWindowsOneByOne() {
  runningMainWindow()->performClose(nullptr);
  runLater(300ms, [] {
    report("main window closed, still running");
    licenceWindows().front()->performClose(nullptr);
    runLater(300ms, [] {
      report("licences window closed, still running");
      WendaroApp::shared().aboutWC()->window()->performClose(nullptr);
    });
  });
}

void driveTheRunningApplication() {
  auto app = appkit::NSApplication::shared();
  if (!spinMainLoopUntil([] { return WendaroServiceProvider::shared()->isRegistered() && runningMainWindow()->isVisible(); },
                         60s)) {
    report("never launched");
    app->terminate(nullptr);
    return;
  }
  report("launched");
  ServiceBusClient client(ServiceBusClient::sessionAddress());
  report("GetPackageURL log: " + client.callService("GetPackageURL", "log"));

  // The About window in front; a search from the bus fills the main window
  // behind it without bringing it forward.
  auto menu = app->applicationMenu();
  menu->performActionForItem(menu->itemAtIndex(0));
  auto about = WendaroApp::shared().aboutWC()->window();
  report(std::string("About window ") + (about->isVisible() ? "shown" : "hidden") +
         (app->keyWindow() == about ? ", key" : ", not key"));
  auto order = app->orderedWindows();
  report("ShowPackage abc: " + client.callService("ShowPackage", "abc"));
  report(app->orderedWindows() == order && app->keyWindow() == about ? "main window left behind"
                                                                     : "main window brought forward");
  if (std::dynamic_pointer_cast<Navigator>(WendaroApp::shared().mainWC()->contentViewController())) {
    bool shown = spinMainLoopUntil([] { return showsText(*runningMainWindow()->contentView(), "Results for “abc”"); }, 20s);
    report(shown ? "search results shown" : "no search results shown");
  } else {
    report("no navigator in the main window");
  }

  auto licenses = menu->itemWithTitle("Licenses");
  menu->performActionForItem(licenses);
  auto first = licenceWindows();
  menu->performActionForItem(licenses);
  auto second = licenceWindows();
  report("licences windows: " + std::to_string(first.size()) + " then " + std::to_string(second.size()) +
         (first == second && !first.empty() && first.front()->isVisible() ? ", the same, shown" : ""));

  // A second launch on the same bus hands over to this one and ends.
  BackgroundTestChild secondLaunch("secondLaunchOnTheBus");
  secondLaunch.wait(60s);
  report(secondLaunch.output() + "exit " + std::to_string(secondLaunch.exitStatus()));
  report(spinMainLoopUntil([&] { return app->keyWindow() == runningMainWindow(); }, 10s) ? "main window presented"
                                                                                       : "main window not presented");
  closeTheWindowsOneByOne();
}

TEST_CHILD(runningApplicationOnTheBus) {
  // Which window is key follows the display's focus: no other test's
  // window may take it.
  if (!usePrivateDisplay()) {
    report("no display");
    return;
  }
  HttpFixtureServer server;
  prepareQuietLaunch(server);
  runLater(20ms, driveTheRunningApplication);
  std::string program = "wendaro";
  char* argv[] = {program.data(), nullptr};
  report("status " + std::to_string(applicationMain(1, argv)));
}

TEST(RunningApplicationTest, ServicesSecondLaunchMenuAndQuit) {
  auto result = runTestChild("runningApplicationOnTheBus", {}, 180s);
  EXPECT_EQ(result.signal, 0) << result.err;
  EXPECT_EQ(result.out,
            "launched\n"
            "GetPackageURL log: ('https://github.com/apple/swift-log.git',)\n"
            "About window shown, key\n"
            "ShowPackage abc: ()\n"
            "main window left behind\n"
            "search results shown\n"
            "licences windows: 1 then 1, the same, shown\n"
            "second launch status 0\n"
            "exit 0\n"
            "main window presented\n"
            "main window closed, still running\n"
            "licences window closed, still running\n"
            "status 0\n")
      << result.err;
}

}  // namespace
}  // namespace wendaro::testing
