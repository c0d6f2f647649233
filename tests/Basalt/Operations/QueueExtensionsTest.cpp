// Queue conveniences: serial operation queues, block operations that see
// themselves, delayed, debounced and throttled work.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <vector>

#include "Basalt/Operations/DispatchQueueExtensions.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/OperationQueue.h"
#include "tests/support/TestSupport.h"

using namespace foundation;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using wendaro::testing::spinMainLoopFor;
using wendaro::testing::spinMainLoopUntil;

// Operation queue tests block until the queue has finished, while the timed tests turn the main
// loop themselves so that blocks due on the main queue get to run. Values written on an operation
// queue are read only after the wait; those written by main-queue blocks are plain variables,
// since the test body shares that thread.
TEST(OperationQueue, SerialFactoryNamesOnlyWithNonEmptyNameAndHasWidthOne) {
  auto unnamed = OperationQueue::serial("");
  auto named = OperationQueue::serial("org.orvane.wendaro.cache.write");
  EXPECT_FALSE(unnamed->name().has_value());
  EXPECT_EQ(named->name(), "org.orvane.wendaro.cache.write");
  EXPECT_EQ(unnamed->maxConcurrentOperationCount(), 1);
  EXPECT_EQ(named->maxConcurrentOperationCount(), 1);
  auto underlying = dispatch::DispatchQueue::withLabel("org.orvane.test.under");
  auto onUnderlying = OperationQueue::withUnderlyingQueue(underlying);
  EXPECT_EQ(onUnderlying->underlyingQueue(), underlying);
  EXPECT_EQ(onUnderlying->maxConcurrentOperationCount(), OperationQueue::defaultMaxConcurrentOperationCount);
  std::atomic<bool> ranOnUnderlying{false};
  onUnderlying->addOperation([&] { ranOnUnderlying = dispatch::DispatchQueue::current() == underlying; });
  // The block holds references to locals, so this wait must come before the flag is read and
  // before the test returns.
  onUnderlying->waitUntilAllOperationsAreFinished();
  EXPECT_TRUE(ranOnUnderlying);
}

TEST(OperationQueue, BlockOperationClosureSeesItsOwnOperation) {
  auto queue = OperationQueue::serial("blocks");
  // Starts true, so the check at the end fails unless the block ran and stored false.
  std::atomic<bool> sawCancelled{true};
  BlockOperation* seen = nullptr;
  auto op = queue->addBlockOperation([&](BlockOperation& self) {
    seen = &self;
    sawCancelled = self.isCancelled();
  });
  queue->waitUntilAllOperationsAreFinished();
  EXPECT_EQ(seen, op.get());
  EXPECT_FALSE(sawCancelled);
}

TEST(DispatchQueueExtensions, AsyncAfterMillisecondsWaitsAtLeastThatLong) {
  auto start = Clock::now();
  Clock::time_point ranAt;
  bool ran = false;
  dispatch::DispatchQueue::main()->asyncAfter(milliseconds(40), [&] {
    ranAt = Clock::now();
    ran = true;
  });
  ASSERT_TRUE(spinMainLoopUntil([&] { return ran; }));
  EXPECT_GE(ranAt - start, milliseconds(40));
}

TEST(DispatchQueueExtensions, DebounceRunsOnlyTheLastCallOneDelayAfterIt) {
  auto main = dispatch::DispatchQueue::main();
  std::vector<int> arguments;
  Clock::time_point ranAt;
  auto debounced = main->debounce<int>(dispatch::DispatchTimeInterval::milliseconds(100), [&](int value) {
    arguments.push_back(value);
    ranAt = Clock::now();
  });
  Clock::time_point lastCall;
  for (int i = 1; i <= 3; ++i) {
    // Taken just before the call and overwritten on each pass, so it ends as the time of call 3,
    // from which the delay is measured.
    lastCall = Clock::now();
    debounced(i);
    // About 10 ms between calls is well inside the 100 ms delay, so calls 2 and 3 each arrive
    // while an earlier one is still waiting.
    spinMainLoopFor(milliseconds(10));
  }
  ASSERT_TRUE(spinMainLoopUntil([&] { return !arguments.empty(); }));
  // Leaves time for a surplus run to show up before the list is compared.
  spinMainLoopFor(milliseconds(150));
  EXPECT_EQ(arguments, std::vector<int>{3});
  EXPECT_GE(ranAt - lastCall, milliseconds(100));

  // A call after the delay has passed schedules a new run.
  int plainRuns = 0;
  auto plain = main->debounce(dispatch::DispatchTimeInterval::milliseconds(20), [&] { ++plainRuns; });
  plain();
  ASSERT_TRUE(spinMainLoopUntil([&] { return plainRuns == 1; }));
  plain();
  ASSERT_TRUE(spinMainLoopUntil([&] { return plainRuns == 2; }));
}

TEST(DispatchQueueExtensions, ThrottleRunsFirstAtOnceDelaysByAWholeIntervalAndDropsWhilePending) {
  auto main = dispatch::DispatchQueue::main();
  std::vector<std::pair<int, Clock::time_point>> runs;
  auto throttled = main->throttle<int>(1.0, [&](int value) { runs.emplace_back(value, Clock::now()); });
  throttled(1);
  ASSERT_TRUE(spinMainLoopUntil([&] { return runs.size() == 1; }));
  // Call 2 then comes about 300 ms into the interval: waiting only for the remainder would run it
  // some 700 ms later, which the 1000 ms bound at the end rejects.
  spinMainLoopFor(milliseconds(300));
  auto secondCall = Clock::now();
  throttled(2);
  spinMainLoopFor(milliseconds(100));
  throttled(3);  // a run is pending: dropped, argument and all
  ASSERT_TRUE(spinMainLoopUntil([&] { return runs.size() == 2; }, std::chrono::seconds(5)));
  // Call 3 came about 100 ms after call 2, so a delayed run of its own would land within these 200
  // ms.
  spinMainLoopFor(milliseconds(200));
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1].first, 2);
  // A whole interval after the call, not the remainder of the interval.
  EXPECT_GE(runs[1].second - secondCall, milliseconds(1000));
}
