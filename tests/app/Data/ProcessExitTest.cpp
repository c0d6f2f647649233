// Quitting while worker blocks still run: the exit handlers destroy nothing a
// block can reach, and the worker pool starts no further block.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "app/Data/Utilities/RepositoryURLs.h"
#include "tests/support/TestSupport.h"

using dispatch::DispatchQueue;
using dispatch::DispatchSemaphore;
using dispatch::DispatchTime;
using dispatch::DispatchTimeoutResult;
using wendaro::testing::runTestChild;

namespace {

// Generous: a clean exit takes well under a second, also under the
// sanitizers; a broken one may hang after its report.
constexpr std::chrono::seconds exitBound{30};

// Writes straight to the file descriptor: stdio may be closing meanwhile.
void say(std::string_view text) {
  [[maybe_unused]] auto written = ::write(STDOUT_FILENO, text.data(), text.size());
}

}  // namespace

// Worker blocks use the default notification centre and the static GitHub
// raw-file URL without pause, and go on doing so while the process exits.
TEST_CHILD(exitWhileWorkersUseProcessWideObjects) {
  constexpr int workers = 4;
  DispatchSemaphore started(0);
  for (int i = 0; i < workers; ++i) {
    DispatchQueue::global()->async([&started, i] {
      auto name = "org.orvane.test.exit." + std::to_string(i);
      bool first = true;
      for (;;) {
        auto center = foundation::NotificationCenter::default_();
        auto observer = center->addObserver(name, {}, nullptr, [](const foundation::Notification&) {});
        center->post(name);
        center->removeObserver(observer);
        auto readme = wendaro::gitHubRawFileBaseURL().appendingPathComponent("o").appendingPathComponent("README.md");
        if (readme.absoluteString().empty()) std::abort();
        if (std::exchange(first, false)) started.signal();
      }
    });
  }
  for (int i = 0; i < workers; ++i) {
    if (started.wait(DispatchTime::now() + 30.0) != DispatchTimeoutResult::success) std::_Exit(3);
  }
  std::exit(0);
}

TEST(ProcessExit, QuittingWhileWorkerBlocksUseProcessWideObjectsExitsCleanly) {
  auto child = runTestChild("exitWhileWorkersUseProcessWideObjects", {}, exitBound);
  EXPECT_FALSE(child.timedOut);
  EXPECT_EQ(child.signal, 0);
  EXPECT_EQ(child.exitCode, 0) << child.err;
}

// A block of a serial queue runs into the exit, another waits behind it.
// The first is let go once the exit handlers have begun (this handler runs
// after the pool's own, as it was registered before the pool was made); then
// neither the block behind it nor a block submitted from the handler starts.
namespace {
DispatchSemaphore* release = nullptr;
DispatchSemaphore* finished = nullptr;
}  // namespace

TEST_CHILD(exitStopsThePool) {
  release = new DispatchSemaphore(0);
  finished = new DispatchSemaphore(0);
  std::atexit([] {
    release->signal();
    finished->wait(DispatchTime::now() + 30.0);
    DispatchQueue::global()->async([] {
      say("submitted while exiting ran\n");
      finished->signal();
    });
    // Room for either block to start, if it would.
    finished->wait(DispatchTime::now() + 0.2);
  });
  DispatchSemaphore started(0);
  auto queue = DispatchQueue::withLabel("org.orvane.test.exit.serial");
  queue->async([&started] {
    started.signal();
    release->wait();
    say("first ran\n");
    finished->signal();
  });
  queue->async([] {
    say("queued behind it ran\n");
    finished->signal();
  });
  if (started.wait(DispatchTime::now() + 30.0) != DispatchTimeoutResult::success) std::_Exit(3);
  std::exit(0);
}

TEST(ProcessExit, ThePoolStartsNoBlockOnceTheProcessExits) {
  auto child = runTestChild("exitStopsThePool", {}, exitBound);
  EXPECT_EQ(child.exitCode, 0) << child.err;
  EXPECT_EQ(child.out, "first ran\n");
}
