// The application as a process on a private session bus: a second launch
// hands its activation to the first, which presents its main window; a
// service start (--gapplication-service) registers first and launches at
// the first activation; without a session bus every launch is its own.
// Each instance is a child process of this test program. The application's
// icon of a program the icon theme does not know is the generic one.

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSImage.h"
#include "Platform/AppKit/NSWindow.h"
#include "tests/support/BackgroundTestChild.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using appkit::NSApplication;
using wendaro::testing::BackgroundTestChild;
using wendaro::testing::runTestChild;
using wendaro::testing::spinMainLoopUntil;

constexpr const char* kUniqueId = "org.orvane.wendaro.test.Unique";

void markLaunchStage(const std::string& stage) {
  if (const char* marker = std::getenv("WENDARO_TEST_MARKER")) std::ofstream(marker) << stage;
}

// The first instance: a window at launch, hidden again so that presenting
// it shows; the reopening that a second launch causes is reported, then the
// application quits.
class FirstInstanceDelegate : public appkit::NSApplicationDelegate {
 public:
  void applicationDidFinishLaunching(const appkit::NSNotification&) override {
    window = appkit::make<appkit::NSWindow>(appkit::NSMakeRect(0, 0, 300, 200), appkit::NSWindowStyleMaskTitled,
                                            appkit::NSBackingStoreType::buffered, false);
    window->setTitle("First");
    window->makeKeyAndOrderFront(nullptr);
    window->orderOut(nullptr);
    std::printf("launched\n");
    std::fflush(stdout);
    markLaunchStage("launched");
  }
  bool applicationShouldHandleReopen(const std::shared_ptr<NSApplication>&, bool hasVisibleWindows) override {
    std::printf("reopen, visible windows: %s\n", hasVisibleWindows ? "yes" : "no");
    // The application presents its window after this answer.
    g_idle_add(
        [](gpointer data) -> gboolean {
          auto* self = static_cast<FirstInstanceDelegate*>(data);
          std::printf("window %s: %s\n", self->window->title().c_str(), self->window->isVisible() ? "shown" : "hidden");
          NSApplication::shared()->terminate(nullptr);
          return G_SOURCE_REMOVE;
        },
        this);
    return true;
  }
  std::shared_ptr<appkit::NSWindow> window;
};

// A later instance only reports whether it launched and quits.
class ReportingDelegate : public appkit::NSApplicationDelegate {
 public:
  void applicationDidFinishLaunching(const appkit::NSNotification&) override {
    std::printf("launched\n");
    std::fflush(stdout);
    markLaunchStage("launched");
    g_idle_add(
        [](gpointer) -> gboolean {
          NSApplication::shared()->terminate(nullptr);
          return G_SOURCE_REMOVE;
        },
        nullptr);
  }
};

int runApplication(const std::shared_ptr<appkit::NSApplicationDelegate>& delegate, bool asService = false) {
  auto app = NSApplication::shared();
  app->setDelegate(delegate);
  app->setApplicationIdentifier(kUniqueId);
  std::string program = "app";
  std::string service = "--gapplication-service";
  char* argv[] = {program.data(), asService ? service.data() : nullptr, nullptr};
  return app->run(asService ? 2 : 1, argv);
}

TEST_CHILD(uniqueFirstInstance) {
  int status = runApplication(std::make_shared<FirstInstanceDelegate>());
  std::printf("run returned %d\n", status);
}

TEST_CHILD(uniqueLaterInstance) {
  int status = runApplication(std::make_shared<ReportingDelegate>());
  std::printf("run returned %d\n", status);
}

TEST_CHILD(uniqueServiceInstance) {
  NSApplication::shared()->setDBusRegistrationHandler([](GDBusConnection* connection, const char* path, GError**) {
    std::printf("registered %s at %s\n", path, g_dbus_connection_get_unique_name(connection) ? "a bus name" : "?");
    std::fflush(stdout);
    markLaunchStage("registered");
    return true;
  });
  int status = runApplication(std::make_shared<ReportingDelegate>(), true);
  std::printf("run returned %d\n", status);
}

class ApplicationLaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Starting the bus names it in DBUS_SESSION_BUS_ADDRESS and unsets
    // DISPLAY, which the instances need.
    const char* display = std::getenv("DISPLAY");
    std::string kept = display ? display : "";
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
    if (display) setenv("DISPLAY", kept.c_str(), 1);
    // The test main of a child keeps a bus that is marked as the tests' own.
    setenv("WENDARO_TEST_PRIVATE_BUS", "1", 1);
    marker_ = wendaro::testing::testHome() / "launch-marker";
    std::filesystem::remove(marker_);
  }
  void TearDown() override {
    unsetenv("WENDARO_TEST_PRIVATE_BUS");
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }
  bool waitForMarker(const std::string& stage) {
    return spinMainLoopUntil([&] { return wendaro::testing::readFile(marker_) == stage; }, 20s);
  }

  GTestDBus* bus_ = nullptr;
  std::filesystem::path marker_;
};

TEST_F(ApplicationLaunchTest, SecondLaunchPresentsTheFirstInstancesWindowAndEnds) {
  BackgroundTestChild first("uniqueFirstInstance", {{"WENDARO_TEST_MARKER", marker_.string()}});
  ASSERT_TRUE(first.started());
  ASSERT_TRUE(waitForMarker("launched"));

  auto second = runTestChild("uniqueLaterInstance", {{"WENDARO_TEST_MARKER", std::nullopt}}, 20s);
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(second.out, "run returned 0\n") << "the second launch must not launch again";

  ASSERT_TRUE(first.wait());
  EXPECT_EQ(first.exitStatus(), 0);
  EXPECT_EQ(first.output(),
            "launched\n"
            "reopen, visible windows: no\n"
            "window First: shown\n"
            "run returned 0\n");
}

TEST_F(ApplicationLaunchTest, ServiceStartRegistersAndLaunchesAtTheFirstActivation) {
  BackgroundTestChild service("uniqueServiceInstance", {{"WENDARO_TEST_MARKER", marker_.string()}});
  ASSERT_TRUE(service.started());
  ASSERT_TRUE(waitForMarker("registered"));

  auto activator = runTestChild("uniqueLaterInstance", {{"WENDARO_TEST_MARKER", std::nullopt}}, 20s);
  EXPECT_EQ(activator.exitCode, 0) << activator.err;
  EXPECT_EQ(activator.out, "run returned 0\n");

  ASSERT_TRUE(service.wait());
  EXPECT_EQ(service.exitStatus(), 0);
  EXPECT_EQ(service.output(),
            "registered /org/orvane/wendaro/test/Unique at a bus name\n"
            "launched\n"
            "run returned 0\n");
}

TEST_F(ApplicationLaunchTest, WithoutASessionBusEachLaunchIsItsOwnInstance) {
  for (int launch = 0; launch < 2; ++launch) {
    auto alone = runTestChild("uniqueLaterInstance",
                              {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/wendaro-test-bus"},
                               {"WENDARO_TEST_MARKER", std::nullopt}},
                              20s);
    EXPECT_EQ(alone.exitCode, 0) << alone.err;
    EXPECT_EQ(alone.out, "launched\nrun returned 0\n") << "launch " << launch;
  }
}

// Quits when its last window closes.
class LastWindowDelegate : public appkit::NSApplicationDelegate {
 public:
  bool applicationShouldTerminateAfterLastWindowClosed(const std::shared_ptr<NSApplication>&) override { return true; }
  void applicationWillTerminate(const appkit::NSNotification&) override {
    std::printf("terminating\n");
    std::fflush(stdout);
  }
};

TEST_CHILD(lastWindowOrderedOutThenClosed) {
  auto delegate = std::make_shared<LastWindowDelegate>();
  NSApplication::shared()->setDelegate(delegate);
  auto window = appkit::make<appkit::NSWindow>(appkit::NSMakeRect(0, 0, 300, 200), appkit::NSWindowStyleMaskTitled,
                                               appkit::NSBackingStoreType::buffered, false);
  window->makeKeyAndOrderFront(nullptr);
  window->orderOut(nullptr);
  std::printf("hidden\n");
  std::fflush(stdout);
  window->makeKeyAndOrderFront(nullptr);
  window->close();
  std::printf("still running after the close\n");
}

TEST(ApplicationLastWindow, HidingTheLastWindowKeepsTheApplicationClosingItEndsIt) {
  auto child = runTestChild("lastWindowOrderedOutThenClosed", {}, 20s);
  EXPECT_EQ(child.exitCode, 0) << child.err;
  EXPECT_EQ(child.out, "hidden\nterminating\n") << child.err;
}

}  // namespace

// A program without an icon in the theme (the demos, a program run from its
// build folder) shows the generic application icon where its own would go,
// never the theme's missing-image picture.
TEST(ApplicationIcon, AProgramTheThemeDoesNotKnowGetsTheGenericIcon) {
  ASSERT_TRUE(gtk_init_check());
  g_set_prgname("wendaro-test-program-without-an-icon");
  auto icon = appkit::NSImage::applicationIcon();
  ASSERT_NE(icon, nullptr);
  ASSERT_TRUE(icon->iconName());
  EXPECT_EQ(*icon->iconName(), "application-x-executable");
  EXPECT_EQ(icon->name(), appkit::NSImageNameApplicationIcon);
}

