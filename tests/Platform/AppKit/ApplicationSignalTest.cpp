// The termination signals take the quit path: the delegate hears
// applicationWillTerminate, the main loop ends, run returns and the process
// exits with status 0. Each signal in a child process of its own, on a
// display of its own (GTK needs one) and without a session bus.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Platform/AppKit/NSApplication.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using appkit::NSApplication;

class QuitReportingDelegate : public appkit::NSApplicationDelegate {
 public:
  explicit QuitReportingDelegate(int signal) : signal_(signal) {}
  void applicationDidFinishLaunching(const appkit::NSNotification&) override {
    std::printf("launched\n");
    // Raised from the loop, as a signal from outside arrives.
    g_idle_add(
        [](gpointer data) -> gboolean {
          std::raise(*static_cast<int*>(data));
          return G_SOURCE_REMOVE;
        },
        &signal_);
  }
  void applicationWillTerminate(const appkit::NSNotification&) override { std::printf("will terminate\n"); }

 private:
  int signal_;
};

void runUntilSignal(int signal) {
  if (!wendaro::testing::usePrivateDisplay()) {
    std::printf("no display\n");
    return;
  }
  auto delegate = std::make_shared<QuitReportingDelegate>(signal);
  auto app = NSApplication::shared();
  app->setDelegate(delegate);
  app->setApplicationIdentifier("org.orvane.wendaro.test.Signals");
  std::printf("run returned %d\n", app->run());
}

TEST_CHILD(quitOnSIGTERM) { runUntilSignal(SIGTERM); }
TEST_CHILD(quitOnSIGINT) { runUntilSignal(SIGINT); }
TEST_CHILD(quitOnSIGHUP) { runUntilSignal(SIGHUP); }

TEST(ApplicationSignalTest, TerminationSignalsTakeTheQuitPath) {
  for (const char* child : {"quitOnSIGTERM", "quitOnSIGINT", "quitOnSIGHUP"}) {
    auto result = wendaro::testing::runTestChild(
        child, {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/wendaro-test-bus"}}, 30s);
    EXPECT_EQ(result.signal, 0) << child << " was ended by the signal itself";
    EXPECT_EQ(result.exitCode, 0) << child << ": " << result.err;
    EXPECT_EQ(result.out, "launched\nwill terminate\nrun returned 0\n") << child;
  }
}

}  // namespace
