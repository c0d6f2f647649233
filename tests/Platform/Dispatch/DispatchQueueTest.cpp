// Dispatch queues: the main FIFO, serial strands, the worker pool, delayed
// work items and semaphores.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Dispatch/MainThread.h"
#include "Platform/Dispatch/WorkerPool.h"
#include "tests/support/TestSupport.h"

using namespace dispatch;
using wendaro::testing::spinMainLoopFor;
using wendaro::testing::spinMainLoopUntil;

namespace {

// Records the order in which blocks ran, from any thread.
class Recorder {
 public:
  void add(int value) {
    std::lock_guard lock(mutex_);
    values_.push_back(value);
  }
  std::vector<int> values() {
    std::lock_guard lock(mutex_);
    return values_;
  }
  std::size_t count() { return values().size(); }

 private:
  std::mutex mutex_;
  std::vector<int> values_;
};

}  // namespace

TEST(MainQueue, PostingNeverRunsInlineAndKeepsOrder) {
  Recorder recorder;
  ASSERT_TRUE(isMainThread());
  for (int i = 0; i < 5; ++i) DispatchQueue::main()->async([&, i] { recorder.add(i); });
  // Posted from the main thread, nothing ran yet: blocks wait for the loop.
  EXPECT_EQ(recorder.count(), 0u);
  ASSERT_TRUE(spinMainLoopUntil([&] { return recorder.count() == 5; }));
  EXPECT_EQ(recorder.values(), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(MainQueue, BlocksFromOtherThreadsRunOnMainThreadInPostOrder) {
  Recorder recorder;
  std::atomic<bool> allOnMain{true};
  std::thread poster([&] {
    for (int i = 0; i < 100; ++i) {
      postToMainThread([&, i] {
        if (!isMainThread()) allOnMain = false;
        recorder.add(i);
      });
    }
  });
  poster.join();
  EXPECT_EQ(recorder.count(), 0u) << "blocks posted before the loop runs must wait for it";
  ASSERT_TRUE(spinMainLoopUntil([&] { return recorder.count() == 100; }));
  auto values = recorder.values();
  for (int i = 0; i < 100; ++i) EXPECT_EQ(values[i], i);
  EXPECT_TRUE(allOnMain);
}

TEST(MainQueue, BlockPostedWhileDrainingRunsAfterTheCurrentBatch) {
  Recorder recorder;
  DispatchQueue::main()->async([&] {
    recorder.add(1);
    DispatchQueue::main()->async([&] { recorder.add(3); });
  });
  DispatchQueue::main()->async([&] { recorder.add(2); });
  ASSERT_TRUE(spinMainLoopUntil([&] { return recorder.count() == 3; }));
  EXPECT_EQ(recorder.values(), (std::vector<int>{1, 2, 3}));
}

TEST(SerialQueue, RunsOneBlockAtATimeInOrder) {
  auto queue = DispatchQueue::withLabel("org.orvane.test.serial");
  Recorder recorder;
  std::atomic<int> running{0};
  std::atomic<int> maxRunning{0};
  for (int i = 0; i < 200; ++i) {
    queue->async([&, i] {
      int now = ++running;
      maxRunning = std::max(maxRunning.load(), now);
      if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      recorder.add(i);
      --running;
    });
  }
  queue->sync([] {});
  EXPECT_EQ(maxRunning.load(), 1);
  auto values = recorder.values();
  ASSERT_EQ(values.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(values[i], i);
}

TEST(SerialQueue, TargetingMainRunsOnMainThreadAndKnowsItsQueue) {
  auto queue = DispatchQueue::withLabel("org.orvane.test.to-main", {.target = DispatchQueue::main()});
  std::atomic<int> ran{0};
  std::atomic<bool> onMain{true};
  std::atomic<bool> currentIsQueue{true};
  for (int i = 0; i < 3; ++i) {
    queue->async([&] {
      if (!isMainThread()) onMain = false;
      if (DispatchQueue::current() != queue) currentIsQueue = false;
      ++ran;
    });
  }
  ASSERT_TRUE(spinMainLoopUntil([&] { return ran == 3; }));
  EXPECT_TRUE(onMain);
  EXPECT_TRUE(currentIsQueue);
}

TEST(GlobalQueue, RunsBlocksConcurrently) {
  // Two blocks that each wait for the other can only finish side by side.
  DispatchSemaphore first(0), second(0), done(0);
  auto global = DispatchQueue::global();
  global->async([&] {
    first.signal();
    second.wait();
    done.signal();
  });
  global->async([&] {
    second.signal();
    first.wait();
    done.signal();
  });
  EXPECT_EQ(done.wait(DispatchTime::now() + 10.0), DispatchTimeoutResult::success);
  EXPECT_EQ(done.wait(DispatchTime::now() + 10.0), DispatchTimeoutResult::success);
}

TEST(GlobalQueue, PoolGrowsWhileEveryWorkerIsBlocked) {
  // More blocked blocks than cores: the one that releases them must still run.
  const int blockers = static_cast<int>(std::thread::hardware_concurrency()) + 4;
  // Shared with the blocks: the last one may still be inside signal() when
  // the test's wait has returned.
  auto gate = std::make_shared<DispatchSemaphore>(0);
  auto finished = std::make_shared<DispatchSemaphore>(0);
  for (int i = 0; i < blockers; ++i) {
    DispatchQueue::global()->async([gate, finished] {
      gate->wait();
      finished->signal();
    });
  }
  DispatchQueue::global()->async([gate, blockers] {
    for (int i = 0; i < blockers; ++i) gate->signal();
  });
  for (int i = 0; i < blockers; ++i) {
    ASSERT_EQ(finished->wait(DispatchTime::now() + 10.0), DispatchTimeoutResult::success) << "block " << i;
  }
}

TEST(WorkItem, CancelledBeforeStartNeverRuns) {
  auto queue = DispatchQueue::withLabel("org.orvane.test.items");
  std::atomic<int> ran{0};
  DispatchSemaphore gate(0);
  queue->async([&] { gate.wait(); });  // holds the queue
  auto item = DispatchWorkItem::make([&] { ++ran; });
  queue->async(item);
  item->cancel();
  gate.signal();
  queue->sync([] {});
  EXPECT_EQ(ran, 0);
  EXPECT_TRUE(item->isCancelled());

  auto later = DispatchWorkItem::make([&] { ++ran; });
  queue->async(later);
  queue->sync([] {});
  later->cancel();  // after it ran: nothing changes but the flag
  EXPECT_EQ(ran, 1);
}

TEST(WorkItem, LetsGoOfItsBlockOnceItRanOrWasCancelled) {
  // An owner keeps its pending item and the item's block keeps the owner, as
  // a service manager's delayed sync does: the cycle ends when the item has
  // run or was cancelled, while the item itself is still held. The owner
  // cancels its item when it goes, from inside perform or cancel.
  struct Owner {
    ~Owner() { pending->cancel(); }
    std::shared_ptr<DispatchWorkItem> pending;
  };
  auto queue = DispatchQueue::withLabel("org.orvane.test.items.release");
  for (bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "performed");
    std::atomic<int> ran{0};
    auto owner = std::make_shared<Owner>();
    std::weak_ptr<Owner> watch = owner;
    owner->pending = DispatchWorkItem::make([owner, &ran] { ++ran; });
    auto item = owner->pending;
    owner.reset();
    EXPECT_FALSE(watch.expired());
    if (cancel) {
      item->cancel();
    } else {
      queue->async(item);
      queue->sync([] {});
    }
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(ran, cancel ? 0 : 1);
    // The block is gone: performing the item again runs nothing.
    item->perform();
    EXPECT_EQ(ran, cancel ? 0 : 1);
  }
}

TEST(DelayedWork, MainQueueItemWaitsForItsDeadlineThenJoinsTheFifo) {
  using Clock = std::chrono::steady_clock;
  auto posted = Clock::now();
  std::atomic<bool> ran{false};
  Clock::time_point ranAt;
  DispatchQueue::main()->asyncAfter(DispatchTime::now() + DispatchTimeInterval::milliseconds(50), [&] {
    ranAt = Clock::now();
    ran = true;
  });
  auto cancelled = DispatchWorkItem::make([&] { ADD_FAILURE() << "a cancelled delayed item ran"; });
  DispatchQueue::main()->asyncAfter(DispatchTime::now() + DispatchTimeInterval::milliseconds(10), cancelled);
  cancelled->cancel();
  ASSERT_TRUE(spinMainLoopUntil([&] { return ran.load(); }));
  EXPECT_GE(ranAt - posted, std::chrono::milliseconds(50));
  spinMainLoopFor(std::chrono::milliseconds(30));
}

TEST(DelayedWork, ACancelledItemLetsGoOfItsTimer) {
  // What the item's block holds lives exactly as long as the item's timer.
  for (auto queue : {DispatchQueue::main(), DispatchQueue::withLabel("org.orvane.test.delayed.cancel")}) {
    auto held = std::make_shared<int>(1);
    std::weak_ptr<int> watch = held;
    std::weak_ptr<DispatchWorkItem> itemWatch;
    {
      auto item = DispatchWorkItem::make([held] { ADD_FAILURE() << "a cancelled delayed item ran"; });
      held.reset();
      itemWatch = item;
      queue->asyncAfter(DispatchTime::now() + 3600.0, item);
      queue->asyncAfter(DispatchTime::now() + 3600.0, item);
      EXPECT_FALSE(watch.expired());
      item->cancel();
      // Scheduling a cancelled item starts no timer.
      queue->asyncAfter(DispatchTime::now() + 3600.0, item);
    }
    EXPECT_TRUE(itemWatch.expired());
    EXPECT_TRUE(watch.expired());
  }
  // An item that ran is cancelled afterwards without harm.
  std::atomic<bool> ran{false};
  auto item = DispatchWorkItem::make([&] { ran = true; });
  DispatchQueue::main()->asyncAfter(DispatchTime::now() + DispatchTimeInterval::milliseconds(5), item);
  ASSERT_TRUE(spinMainLoopUntil([&] { return ran.load(); }));
  item->cancel();
  spinMainLoopFor(std::chrono::milliseconds(10));
}

TEST(DelayedWork, BackgroundQueueItemRunsOnItsQueue) {
  auto queue = DispatchQueue::withLabel("org.orvane.test.delayed");
  DispatchSemaphore done(0);
  std::atomic<bool> onQueue{false};
  auto start = std::chrono::steady_clock::now();
  queue->asyncAfter(DispatchTime::now() + 0.03, [&] {
    onQueue = DispatchQueue::current() == queue;
    done.signal();
  });
  ASSERT_EQ(done.wait(DispatchTime::now() + 10.0), DispatchTimeoutResult::success);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
  EXPECT_TRUE(onQueue);
}

TEST(Semaphore, TimesOutWithoutSignalAndCountsSignals) {
  DispatchSemaphore semaphore(0);
  EXPECT_EQ(semaphore.wait(DispatchTime::now() + DispatchTimeInterval::milliseconds(20)), DispatchTimeoutResult::timedOut);
  semaphore.signal();
  semaphore.signal();
  EXPECT_EQ(semaphore.wait(DispatchTime::now()), DispatchTimeoutResult::success);
  EXPECT_EQ(semaphore.wait(DispatchTime::now()), DispatchTimeoutResult::success);
  EXPECT_EQ(semaphore.wait(DispatchTime::now()), DispatchTimeoutResult::timedOut);
}

TEST(DispatchTimeArithmetic, SaturatesAtDistantFuture) {
  auto now = DispatchTime::now();
  EXPECT_TRUE((now + DispatchTimeInterval::never()).isDistantFuture());
  EXPECT_TRUE((DispatchTime::distantFuture() + 1.0).isDistantFuture());
  EXPECT_EQ((now + DispatchTimeInterval::milliseconds(3)).uptimeNanoseconds - now.uptimeNanoseconds, 3'000'000u);
  EXPECT_EQ((DispatchTime{5} + DispatchTimeInterval::seconds(-1)).uptimeNanoseconds, 0u);
}
