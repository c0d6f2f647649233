// The termination signals take the quit path: the delegate hears
// applicationWillTerminate, the main loop ends, run returns and the process
// exits with status 0. A main thread that cannot take the quit path (busy,
// or stuck) does not keep the process: its children are ended and it exits
// with 128 + the signal's number. Each case in a child process of its own,
// on a display of its own (GTK needs one) and without a session bus.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "Platform/AppKit/NSApplication.h"
#include "Platform/Foundation/Process.h"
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

// A child process runs (started from a thread that waits for it); then the
// signal comes while the main thread is stuck for a minute.
class StuckDelegate : public appkit::NSApplicationDelegate {
 public:
  void applicationDidFinishLaunching(const appkit::NSNotification&) override {
    auto child = foundation::Process::make();
    child->setExecutablePath("/bin/sleep");
    child->setArguments({"600"});
    std::thread([child] {
      child->launch();
      child->waitUntilExit();
    }).detach();
    while (child->processIdentifier() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::printf("child %d\n", child->processIdentifier());
    std::fflush(stdout);
    std::raise(SIGTERM);
    std::this_thread::sleep_for(std::chrono::minutes(1));
    std::printf("the main thread went on\n");
  }
  void applicationWillTerminate(const appkit::NSNotification&) override { std::printf("will terminate\n"); }
};

TEST_CHILD(quitWhileTheMainThreadIsStuck) {
  if (!wendaro::testing::usePrivateDisplay()) {
    std::printf("no display\n");
    return;
  }
  static auto delegate = std::make_shared<StuckDelegate>();
  auto app = NSApplication::shared();
  app->setDelegate(delegate);
  app->setApplicationIdentifier("org.orvane.wendaro.test.StuckSignal");
  app->run();
  std::printf("run returned\n");
}

TEST(ApplicationSignalTest, ASignalEndsTheProcessWhateverTheMainThreadDoes) {
  auto result = wendaro::testing::runTestChild(
      "quitWhileTheMainThreadIsStuck", {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/wendaro-test-bus"}}, 30s);
  ASSERT_FALSE(result.timedOut) << "the signal was not honoured";
  EXPECT_EQ(result.exitCode, 128 + SIGTERM) << result.err;
  ASSERT_TRUE(result.out.starts_with("child ")) << result.out;
  EXPECT_EQ(result.out.find('\n'), result.out.size() - 1) << "nothing else ran: " << result.out;
  EXPECT_NE(result.err.find("WARN:  quitting on signal 15 without the main thread"), std::string::npos) << result.err;
  const std::string stat = "/proc/" + result.out.substr(6, result.out.size() - 7) + "/stat";
  auto gone = [&] {
    std::string text = wendaro::testing::readFile(stat);
    return text.empty() || text.find(") Z") != std::string::npos;
  };
  for (int i = 0; i < 200 && !gone(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(gone()) << "the child outlived the program";
}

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
