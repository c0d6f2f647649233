// Operations and operation queues: readiness, width, dependencies,
// suspension, completion blocks and the main-thread feeds.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Dispatch/MainThread.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/RunLoop.h"
#include "tests/support/TestSupport.h"

using namespace foundation;
using dispatch::DispatchSemaphore;
using dispatch::DispatchTime;
using dispatch::DispatchTimeoutResult;
using wendaro::testing::spinMainLoopUntil;

namespace {

// An operation that stays executing after `start` until `complete` is called,
// the way a network operation waits for its reply.
class ManualOperation : public Operation {
 public:
  // The operation is still executing when start returns; only complete ends it.
  bool isAsynchronous() const override { return true; }
  bool isExecuting() const override {
    std::lock_guard lock(mutex_);
    return executing_;
  }
  bool isFinished() const override {
    std::lock_guard lock(mutex_);
    return finished_;
  }
  // Each of the two getters takes the mutex for itself. It is not recursive, so this method must
  // not hold it while calling them.
  bool isReady() const override { return Operation::isReady() && !isExecuting() && !isFinished(); }
  // The change notices go out with the mutex released, since an observer that asks isExecuting
  // would otherwise deadlock. The semaphore is signalled last, so whoever waits for it finds the
  // operation executing.
  void start() override {
    willChangeValueForKey("isExecuting");
    {
      std::lock_guard lock(mutex_);
      executing_ = true;
    }
    didChangeValueForKey("isExecuting");
    started.signal();
  }
  // Both flags change under one lock, between the paired notices, so a thread that sees the end of
  // executing also finds the operation finished. It doesn't require an earlier start: an operation
  // still waiting in a queue goes straight to finished.
  void complete() {
    willChangeValueForKey("isExecuting");
    willChangeValueForKey("isFinished");
    {
      std::lock_guard lock(mutex_);
      executing_ = false;
      finished_ = true;
    }
    didChangeValueForKey("isExecuting");
    didChangeValueForKey("isFinished");
  }
  // Starts at zero and gets one signal for each start, so a successful wait uses that start up and
  // a second wait would time out.
  DispatchSemaphore started{0};

 private:
  mutable std::mutex mutex_;
  bool executing_ = false;
  bool finished_ = false;
};

// False means that the time ran out. Tests pass a short time to check that something does not
// happen, and keep the long default for what must happen.
bool waitFor(DispatchSemaphore& semaphore, double seconds = 10.0) {
  return semaphore.wait(DispatchTime::now() + seconds) == DispatchTimeoutResult::success;
}

}  // namespace

TEST(OperationQueue, AsynchronousOperationsHoldTheirSlotUntilFinished) {
  auto queue = OperationQueue::make();
  queue->setMaxConcurrentOperationCount(2);
  std::vector<std::shared_ptr<ManualOperation>> operations;
  for (int i = 0; i < 5; ++i) operations.push_back(std::make_shared<ManualOperation>());
  for (auto& op : operations) queue->addOperation(op);

  ASSERT_TRUE(waitFor(operations[0]->started));
  ASSERT_TRUE(waitFor(operations[1]->started));
  EXPECT_FALSE(waitFor(operations[2]->started, 0.1)) << "a third operation started while two were executing";

  // Frees one of the two slots. Operation 2 takes it, and operation 3 stays out because 1 and 2
  // now fill the width.
  operations[0]->complete();
  ASSERT_TRUE(waitFor(operations[2]->started));
  EXPECT_FALSE(waitFor(operations[3]->started, 0.1));
  for (int i = 1; i < 5; ++i) {
    // The starts of 1 and 2 were already waited for above and their signals are used up.
    // Completing 1 lets 3 start and completing 2 lets 4 start, so only those two are waited for
    // here.
    if (i >= 3) {
      ASSERT_TRUE(waitFor(operations[i]->started));
    }
    operations[i]->complete();
  }
  queue->waitUntilAllOperationsAreFinished();
  EXPECT_EQ(queue->operationCount(), 0u);
}

TEST(OperationQueue, DependentRunsAfterItsDependencyEvenACancelledOne) {
  auto queue = OperationQueue::make();
  std::vector<std::string> order;
  std::mutex mutex;
  auto record = [&](std::string what) {
    std::lock_guard lock(mutex);
    order.push_back(std::move(what));
  };
  auto first = BlockOperation::make([&] { record("first"); });
  auto second = BlockOperation::make([&] { record("second"); });
  auto third = BlockOperation::make([&] { record("third"); });
  second->addDependency(first);
  third->addDependency(second);
  // Suspended so that nothing can run before second is cancelled. The operations are added in
  // reverse, so the order of adding can't stand in for the dependencies.
  queue->setSuspended(true);
  // This call must not wait for the operations: the queue is suspended, and the same thread
  // resumes it further down.
  queue->addOperations({third, second, first}, false);
  second->cancel();  // finishes without running; third still waits for it
  queue->setSuspended(false);
  queue->waitUntilAllOperationsAreFinished();
  // The cancelled operation is ready at once, whatever its own dependency,
  // so first and third may run in either order.
  std::sort(order.begin(), order.end());
  EXPECT_EQ(order, (std::vector<std::string>{"first", "third"}));
  EXPECT_TRUE(second->isFinished());
}

TEST(OperationQueue, SuspendedQueueStartsNothingUntilResumed) {
  auto queue = OperationQueue::make();
  queue->setSuspended(true);
  std::atomic<int> ran{0};
  for (int i = 0; i < 3; ++i) queue->addOperation([&] { ++ran; });
  // Gives a wrongly started operation time to show itself. Operations that wait still count in
  // operationCount.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(queue->operationCount(), 3u);
  queue->setSuspended(false);
  queue->waitUntilAllOperationsAreFinished();
  EXPECT_EQ(ran, 3);
}

TEST(OperationQueue, HigherPriorityStartsFirst) {
  auto queue = OperationQueue::make();
  // With a width of 1 the blocks run one after another, so order needs no lock. Adding all four
  // while suspended lets the queue choose among them by priority instead of starting the first to
  // arrive.
  queue->setMaxConcurrentOperationCount(1);
  queue->setSuspended(true);
  std::vector<int> order;
  auto make = [&](int tag, QueuePriority priority) {
    auto op = BlockOperation::make([&order, tag] { order.push_back(tag); });
    op->setQueuePriority(priority);
    return op;
  };
  queue->addOperations({make(1, QueuePriority::low), make(2, QueuePriority::normal), make(3, QueuePriority::veryHigh),
                        make(4, QueuePriority::normal)},
                       false);
  queue->setSuspended(false);
  queue->waitUntilAllOperationsAreFinished();
  // Very high comes first and low last; 2 and 4 share a priority and keep the order in which they
  // were added.
  EXPECT_EQ(order, (std::vector<int>{3, 2, 4, 1}));
}

TEST(Operation, CompletionBlockRunsOnceOffTheMainThreadAlsoForMainQueueOperations) {
  std::atomic<int> completions{0};
  std::atomic<bool> onMain{false};
  std::atomic<bool> mainRanOnMain{false};
  auto op = BlockOperation::make([&] { mainRanOnMain = dispatch::isMainThread(); });
  // onMain is stored before the count goes up, so once the test sees a count of 1, the flag is
  // settled.
  op->setCompletionBlock([&] {
    onMain = dispatch::isMainThread();
    ++completions;
  });
  OperationQueue::main()->addOperation(op);
  ASSERT_TRUE(spinMainLoopUntil([&] { return completions == 1; }));
  // Leaves time for a second, unwanted run of the completion block before the count is checked
  // again.
  wendaro::testing::spinMainLoopFor(std::chrono::milliseconds(20));
  EXPECT_EQ(completions, 1);
  EXPECT_TRUE(mainRanOnMain);
  EXPECT_FALSE(onMain);
}

// Calls start by hand, without a queue, so the notices arrive in a fixed order. Cancelling
// announces isCancelled and then isReady; the start that follows announces only isFinished, never
// isExecuting.
TEST(Operation, StartOfCancelledOperationFinishesWithoutMainAndNotifies) {
  std::vector<std::string> notices;
  bool ranMain = false;
  auto op = BlockOperation::make([&] { ranMain = true; });
  op->addObserver([&](Operation&, std::string_view key, bool prior) {
    notices.push_back(std::string(prior ? "will " : "did ") + std::string(key));
  });
  op->cancel();
  op->start();
  EXPECT_FALSE(ranMain);
  EXPECT_TRUE(op->isFinished());
  EXPECT_EQ(notices, (std::vector<std::string>{"will isCancelled", "did isCancelled", "will isReady", "did isReady",
                                               "will isFinished", "did isFinished"}));
}

TEST(Operation, PlainStartAnnouncesExecutingThenFinished) {
  std::vector<std::string> notices;
  auto op = BlockOperation::make([] {});
  op->addObserver([&](Operation&, std::string_view key, bool prior) {
    notices.push_back(std::string(prior ? "will " : "did ") + std::string(key));
  });
  op->start();
  // At the end both "will" notices come before both "did" notices, the nesting that
  // ManualOperation::complete uses too.
  EXPECT_EQ(notices, (std::vector<std::string>{"will isExecuting", "did isExecuting", "will isExecuting", "will isFinished",
                                               "did isExecuting", "did isFinished"}));
}

TEST(OperationQueue, OperationFinishedBeforeItStartedLeavesTheQueueAndCompletesOnce) {
  auto queue = OperationQueue::make();
  queue->setSuspended(true);
  auto op = std::make_shared<ManualOperation>();
  std::atomic<int> completions{0};
  DispatchSemaphore completed(0);
  op->setCompletionBlock([&] {
    ++completions;
    completed.signal();
  });
  queue->addOperation(op);
  op->complete();  // finished while waiting in the suspended queue
  // The finished operation has left the queue by the time complete returns, although the queue is
  // still suspended.
  EXPECT_EQ(queue->operationCount(), 0u);
  ASSERT_TRUE(waitFor(completed));
  queue->setSuspended(false);
  queue->waitUntilAllOperationsAreFinished();
  // The wait above used up the only expected signal, so this one could succeed only if the
  // completion block ran again, for instance on resuming.
  EXPECT_FALSE(waitFor(completed, 0.05));
  EXPECT_EQ(completions, 1);
}

TEST(OperationQueue, ReleasedQueueStillRunsWhatItHolds) {
  std::atomic<int> ran{0};
  DispatchSemaphore done(0);
  {
    // The only named reference to the queue ends with this block, possibly while operations are
    // still waiting. ran and done live outside it because the operations refer to them.
    auto queue = OperationQueue::make();
    queue->setMaxConcurrentOperationCount(1);
    for (int i = 0; i < 10; ++i) {
      queue->addOperation([&] {
        // The increment and the comparison use one atomic result, so only the tenth operation
        // signals, whatever the others do meanwhile.
        if (++ran == 10) done.signal();
      });
    }
  }
  ASSERT_TRUE(waitFor(done));
  EXPECT_EQ(ran, 10);
}

TEST(OperationQueue, CancelAllFinishesWaitingOperationsWithoutRunningThem) {
  auto queue = OperationQueue::make();
  queue->setSuspended(true);
  std::atomic<int> ran{0};
  auto a = queue->addOperation([&] { ++ran; });
  auto b = queue->addOperation([&] { ++ran; });
  queue->cancelAllOperations();
  queue->setSuspended(false);
  // Returns only because cancelled operations also finish and leave the queue; neither block runs.
  queue->waitUntilAllOperationsAreFinished();
  EXPECT_EQ(ran, 0);
  EXPECT_TRUE(a->isCancelled() && a->isFinished() && b->isFinished());
}

TEST(MainThreadFeeds, DispatchOperationQueueAndRunLoopShareOneFifo) {
  std::vector<int> order;
  // i takes the values 0, 3 and 6, and each pass hands i, i + 1 and i + 2 to the three feeds in
  // turn. Running them in the order of submission therefore gives 0 to 8 without a gap.
  for (int i = 0; i < 9; i += 3) {
    dispatch::DispatchQueue::main()->async([&order, i] { order.push_back(i); });
    OperationQueue::main()->addOperation([&order, i] { order.push_back(i + 1); });
    RunLoop::main().perform([&order, i] { order.push_back(i + 2); });
  }
  // Submitting from the main thread only enqueues; nothing runs until the loop is spun.
  EXPECT_TRUE(order.empty());
  ASSERT_TRUE(spinMainLoopUntil([&] { return order.size() == 9; }));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(MainThreadFeeds, MainQueueAsynchronousOperationHoldsTheOnlySlot) {
  auto slow = std::make_shared<ManualOperation>();
  std::atomic<bool> secondRan{false};
  OperationQueue::main()->addOperation(slow);
  OperationQueue::main()->addOperation([&] { secondRan = true; });
  // Polls while spinning the loop instead of blocking on started: the operation is started on this
  // thread, so a blocking wait would keep it from starting.
  ASSERT_TRUE(spinMainLoopUntil([&] { return slow->isExecuting(); }));
  wendaro::testing::spinMainLoopFor(std::chrono::milliseconds(30));
  EXPECT_FALSE(secondRan) << "the main queue has width 1";
  // Also needed for what comes later: the main queue is shared by the whole process, and an
  // unfinished operation would keep its only slot.
  slow->complete();
  EXPECT_TRUE(spinMainLoopUntil([&] { return secondRan.load(); }));
}
