// Asynchronous operations: state changes and their notices, cancellation,
// the first-error-wins rules and the completion helpers.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Basalt/Operations/OvOperationProtocols.h"
#include "Basalt/Operations/OvResumable.h"
#include "Basalt/console/Logger.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Dispatch/MainThread.h"
#include "Platform/Foundation/OperationQueue.h"
#include "tests/support/TestSupport.h"

using namespace basalt;
using dispatch::DispatchSemaphore;
using dispatch::DispatchTime;
using dispatch::DispatchTimeoutResult;
using foundation::Error;
using wendaro::testing::runTestChild;
using wendaro::testing::spinMainLoopUntil;

namespace {

// The code tells several errors apart, so a test can see which of them was kept.
struct TestError : foundation::ErrorType {
  explicit TestError(int code) : code(code) {}
  std::string description() const override { return "TestError(" + std::to_string(code) + ")"; }
  int code;
};

// Waits for the test to finish it; counts its hooks. The finished callback
// it keeps holds the operation, so it lets go of it however it finishes.
class PendingOperation : public OvAsyncOutputOperation<std::string> {
 public:
  using OvAsyncOutputOperation<std::string>::finish;
  // Counted once the callback is kept: a test that waits for the count can
  // finish the operation without racing the keeping (the callback holds the
  // operation, so one kept after the finish would never be let go).
  void asyncMain(std::function<void()> finished) override {
    {
      std::lock_guard lock(callbackMutex_);
      finishedCallback_ = std::move(finished);
    }
    ++mainCalls;
  }
  void cancelHook() override { ++cancelHookCalls; }
  void finish() override {
    // The callback taken here is destroyed at the end of the statement. Left in place, it and the
    // operation would hold each other, and neither would be freed. When callFinished has already
    // taken it, this gets an empty function and does no harm.
    takeFinishedCallback();
    OvAsyncOutputOperation<std::string>::finish();
  }
  // Finishes the operation through the callback asyncMain got.
  void callFinished() { takeFinishedCallback()(); }
  std::atomic<int> mainCalls{0};
  std::atomic<int> cancelHookCalls{0};

 private:
  // Emptying the member under the lock gives the callback to one caller at most, even when two
  // threads finish together. callFinished therefore needs asyncMain to have run, and works once:
  // calling an empty std::function throws.
  std::function<void()> takeFinishedCallback() {
    std::lock_guard lock(callbackMutex_);
    return std::exchange(finishedCallback_, nullptr);
  }
  std::mutex callbackMutex_;
  std::function<void()> finishedCallback_;
};

// Records every log line instead of printing it.
class RecordingLogger : public Logger {
 public:
  LogLevel logLevel() const override { return LogLevel::trace; }
  // Writes level and message, then each value after " | ", for example "warn text | a | b". The
  // tests compare whole lines in this form.
  void primaryLog(LogLevel level, LogMessage message, std::span<const LogValue> values) override {
    std::lock_guard lock(mutex);
    std::string line = std::string(level.description()) + " " + message();
    for (const auto& v : values) line += " | " + v.text();
    lines.push_back(line);
  }
  std::mutex mutex;
  std::vector<std::string> lines;
};

// Appends "will key" before and "did key" after each change. The observer stays on the operation
// and refers to the mutex and the vector, so both must outlive its last state change.
std::vector<std::string> recordNotices(foundation::Operation& op, std::mutex& mutex, std::vector<std::string>& notices) {
  op.addObserver([&](foundation::Operation&, std::string_view key, bool prior) {
    std::lock_guard lock(mutex);
    notices.push_back(std::string(prior ? "will " : "did ") + std::string(key));
  });
  return {};
}

// Returns false when the time runs out. A test can thus also use a short wait to show that
// something did not happen.
bool waitFor(DispatchSemaphore& semaphore, double seconds = 10.0) {
  return semaphore.wait(DispatchTime::now() + seconds) == DispatchTimeoutResult::success;
}

}  // namespace

TEST(OvAsyncOperation, StateRawValues) {
  EXPECT_EQ(OvAsyncOperation::stateFromRawValue("isExecuting"), OvAsyncOperation::State::isExecuting);
  // The raw value is the whole key name, so the form without "is" is refused.
  EXPECT_FALSE(OvAsyncOperation::stateFromRawValue("executing").has_value());
  EXPECT_EQ(OvAsyncOperation::rawValue(OvAsyncOperation::State::isFinished), "isFinished");
}

TEST(OvAsyncOperation, StateChangeNoticesWillForBothKeysThenDidOldKeyFirst) {
  auto op = std::make_shared<PendingOperation>();
  std::mutex mutex;
  std::vector<std::string> notices;
  recordNotices(*op, mutex, notices);
  op->setState(OvAsyncOperation::State::isReady);  // unchanged: no notices
  EXPECT_TRUE(notices.empty());
  op->start();
  EXPECT_EQ(notices, (std::vector<std::string>{"will isReady", "will isExecuting", "did isReady", "did isExecuting"}));
  EXPECT_TRUE(op->isExecuting());
  EXPECT_FALSE(op->isReady());
  notices.clear();
  op->callFinished();
  // callFinished has already finished the operation, so the four notices compared below must come
  // from that one change.
  op->finish();  // a second finish changes nothing
  EXPECT_EQ(notices, (std::vector<std::string>{"will isExecuting", "will isFinished", "did isExecuting", "did isFinished"}));
}

TEST(OvAsyncOperation, CancelledBeforeStartFinishesWithoutMainAndReportsMissingValue) {
  auto op = std::make_shared<PendingOperation>();
  DispatchSemaphore completed(0);
  std::optional<Error> reported;
  // The callback gets the operation, its error and its output, in this order.
  op->onComplete<PendingOperation>([&](auto&, auto& error, auto&) {
    reported = error;
    completed.signal();
  });
  op->cancel();
  // start on a cancelled operation goes straight to finished. The hook is not called either, since
  // the operation was not executing when cancel came.
  op->start();
  EXPECT_EQ(op->mainCalls, 0);
  EXPECT_EQ(op->cancelHookCalls, 0);
  EXPECT_TRUE(op->isFinished());
  // The callback may run on another thread; reported is set before the signal and may be read
  // after the wait.
  ASSERT_TRUE(waitFor(completed));
  ASSERT_TRUE(reported.has_value());
  auto* adapterError = reported->as<OvAdapterOperationError>();
  ASSERT_NE(adapterError, nullptr);
  // The operation has neither output nor error, and onComplete reports that as an error of its
  // own.
  EXPECT_EQ(adapterError->kind(), OvAdapterOperationError::Case::missingInputValueWithoutError);
}

TEST(OvAsyncOperation, CancelWhileExecutingCallsHookOncePerCancelAndKeepsExecuting) {
  auto op = std::make_shared<PendingOperation>();
  op->start();
  op->cancel();
  EXPECT_EQ(op->cancelHookCalls, 1);
  // Cancelling only asks. The operation keeps executing until it finishes itself, here through
  // callFinished.
  EXPECT_TRUE(op->isExecuting());
  EXPECT_TRUE(op->isCancelled());
  op->cancel();
  // The hook runs again for each cancel, so an override has to cope with repeated calls.
  EXPECT_EQ(op->cancelHookCalls, 2);
  op->callFinished();
  EXPECT_TRUE(op->isFinished());
}

TEST(OvOutputOperation, FirstResultWins) {
  auto finishedTwice = std::make_shared<PendingOperation>();
  finishedTwice->start();
  finishedTwice->finish(std::string("first"));
  finishedTwice->finish(std::string("second"));
  EXPECT_EQ(finishedTwice->output(), "first");
  EXPECT_TRUE(finishedTwice->isFinished());

  auto failedThenFinished = std::make_shared<PendingOperation>();
  failedThenFinished->start();
  // fail records the error, cancels and finishes in one step, which is why the late value below is
  // dropped.
  failedThenFinished->fail(Error(TestError(1)));
  failedThenFinished->finish(std::string("late"));
  EXPECT_FALSE(failedThenFinished->output().has_value());
  EXPECT_EQ(failedThenFinished->error()->as<TestError>()->code, 1);
  EXPECT_TRUE(failedThenFinished->isCancelled());
}

TEST(OvOutputOperation, SecondFailureWarnsKeepsFirstErrorAndFinishesOnce) {
  auto recorder = std::make_shared<RecordingLogger>();
  setGlobalLogger(recorder);
  auto op = std::make_shared<PendingOperation>();
  std::mutex mutex;
  std::vector<std::string> notices;
  op->start();
  // Observed only after the start, so the list holds the notices of the failures alone.
  recordNotices(*op, mutex, notices);
  op->fail(Error(TestError(1)));
  op->fail(Error(TestError(2)));
  EXPECT_EQ(op->error()->as<TestError>()->code, 1);
  ASSERT_EQ(recorder->lines.size(), 1u);
  // The warning names the error that was kept, number 1, and not the one turned away.
  EXPECT_EQ(recorder->lines[0], "warn fail but error already set? | " + op->description() + " | TestError(1)");
  int finishedNotices = 0;
  for (const auto& n : notices) finishedNotices += n == "did isFinished";
  EXPECT_EQ(finishedNotices, 1);
}

TEST(OvFailableOperation, PlainFailableKeepsFirstErrorWithoutWarning) {
  struct Failable : OvAsyncOperation, OvFailableOperation {
    // Does nothing, so the operation stays executing until fail finishes it.
    void asyncMain(std::function<void()>) override {}
    using OvAsyncOperation::cancel;
  };
  auto recorder = std::make_shared<RecordingLogger>();
  setGlobalLogger(recorder);
  auto op = std::make_shared<Failable>();
  op->start();
  op->fail(Error(TestError(1)));
  op->fail(Error(TestError(2)));
  EXPECT_EQ(op->error()->as<TestError>()->code, 1);
  EXPECT_TRUE(op->isFinished());
  EXPECT_TRUE(recorder->lines.empty());
}

TEST(OvOutputOperation, OnCompleteRunsFormerBlockFirstThenCallbackOnceOffMainThread) {
  auto op = std::make_shared<PendingOperation>();
  std::mutex mutex;
  std::vector<std::string> events;
  DispatchSemaphore completed(0);
  // Starts as true, so the check for false at the end also shows that the callback ran.
  std::atomic<bool> onMain{true};
  // Set before onComplete, which has to keep this block and run it first instead of replacing it.
  op->setCompletionBlock([&] {
    std::lock_guard lock(mutex);
    events.push_back("former");
  });
  auto returned = op->onComplete<PendingOperation>([&](const std::shared_ptr<PendingOperation>& self, auto& error,
                                                       auto& output) {
    std::lock_guard lock(mutex);
    onMain = dispatch::isMainThread();
    events.push_back("callback " + output.value_or("none") + (error ? " error" : "") + (self == op ? " self" : ""));
    completed.signal();
  });
  EXPECT_EQ(returned, op);
  op->start();
  op->finish(std::string("out"));
  ASSERT_TRUE(waitFor(completed));
  // Expected to time out: a second signal would mean that the callback ran twice.
  EXPECT_FALSE(waitFor(completed, 0.05));
  std::lock_guard lock(mutex);
  EXPECT_EQ(events, (std::vector<std::string>{"former", "callback out self"}));
  EXPECT_FALSE(onMain);
  EXPECT_FALSE(op->completionBlock()) << "the block removes itself after running";
}

TEST(OvOutputOperation, OnCompleteOnQueueDeliversOnThatQueue) {
  auto op = std::make_shared<PendingOperation>();
  std::atomic<bool> delivered{false};
  // Starts as false here, the opposite of the test above, because the callback is expected on the
  // main thread.
  std::atomic<bool> onMain{false};
  op->onCompleteOnQueue<PendingOperation>(dispatch::DispatchQueue::main(), [&](auto&, auto& error, auto&) {
    onMain = dispatch::isMainThread();
    // Written last, so onMain is already set when the waiting loop sees this. It also stays false,
    // and the test fails, if the callback comes without an error.
    delivered = error.has_value();
  });
  op->start();
  op->fail(Error(TestError(7)));
  // The callback is delivered on the main queue, so the test has to run the main loop itself;
  // blocking on a semaphore here would hold up the very thread that must deliver it.
  ASSERT_TRUE(spinMainLoopUntil([&] { return delivered.load(); }));
  EXPECT_TRUE(onMain);
}

TEST(OvAsyncOperation, TwoThreadsFinishingOneOperationAnnounceOnce) {
  for (int round = 0; round < 200; ++round) {
    auto queue = foundation::OperationQueue::make();
    // With a single slot, the next operation can run only once this one has given its slot back.
    queue->setMaxConcurrentOperationCount(1);
    auto op = std::make_shared<PendingOperation>();
    std::atomic<int> finishedNotices{0};
    std::atomic<int> completions{0};
    op->addObserver([&](foundation::Operation&, std::string_view key, bool prior) {
      if (!prior && key == "isFinished") ++finishedNotices;
      // Widens the window between the state test and the notices.
      if (prior && key == "isFinished") std::this_thread::sleep_for(std::chrono::microseconds(500));
    });
    op->setCompletionBlock([&] { ++completions; });
    queue->addOperation(op);
    // Waits until asyncMain has kept its callback. Finishing earlier would leave a callback behind
    // that nobody takes.
    ASSERT_TRUE(spinMainLoopUntil([&] { return op->mainCalls.load() == 1; }));
    // Both threads spin on this flag, so they finish the operation as nearly at once as possible.
    // Either may win, so the checks look at counts and not at the error.
    std::atomic<bool> go{false};
    std::thread a([&] {
      while (!go) {
      }
      op->finish();
    });
    std::thread b([&] {
      while (!go) {
      }
      op->fail(Error(TestError(round)));
    });
    go = true;
    a.join();
    b.join();
    auto next = queue->addOperation([] {});
    next->waitUntilFinished();  // the queue freed its one slot exactly once
    queue->waitUntilAllOperationsAreFinished();
    // The completion block may still be running after the queue is empty. The loop therefore waits
    // for the first call, and the check below makes sure that there was no second.
    ASSERT_TRUE(spinMainLoopUntil([&] { return completions.load() >= 1; }));
    EXPECT_EQ(finishedNotices, 1);
    EXPECT_EQ(queue->operationCount(), 0u);
    ASSERT_EQ(completions, 1) << "round " << round;
  }
}

// Runs in a child process that the next test starts by this name, because start is expected to end
// the program.
TEST_CHILD(baseAsyncMainStops) {
  auto op = std::make_shared<OvAsyncOperation>();
  op->setName("lonely");
  op->start();
}

TEST(OvAsyncOperation, BaseAsyncMainStopsTheProgramWithMessage) {
  auto result = runTestChild("baseAsyncMainStops");
  // The child must die from a signal; an ordinary exit leaves this at 0.
  EXPECT_NE(result.signal, 0);
  // The text is matched only up to "0x", since the address after it differs from run to run.
  EXPECT_NE(result.err.find("subclass must override: asyncMain(finished:) in operation: <basalt::OvAsyncOperation: 0x"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("{name = 'lonely'}"), std::string::npos);
}

TEST(OvOperationError, AddTurnsValuesIntoCompounds) {
  Error inner(TestError(1)), follow(TestError(2)), more(TestError(3));
  auto other = OvOperationError::other(inner);
  // The value becomes a compound in place. Its first part is the former value as a whole, still
  // wrapped as other, and the added error is the first follow-up.
  other.add(follow);
  ASSERT_EQ(other.kind(), OvOperationError::Case::compound);
  auto* first = other.first()->as<OvOperationError>();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->kind(), OvOperationError::Case::other);
  EXPECT_EQ(*first->first(), inner);
  EXPECT_EQ(other.followUp(), std::vector<Error>{follow});
  // A compound is not nested in another: the error joins the end of the list and the first part
  // stays.
  other.add(more);
  EXPECT_EQ(other.followUp(), (std::vector<Error>{follow, more}));
  EXPECT_EQ(other.description(), "compound(first: other(TestError(1)), followUp: [TestError(2), TestError(3)])");

  auto cancelled = OvOperationError::cancelled();
  EXPECT_EQ(cancelled.asError().as<OvOperationError>()->kind(), OvOperationError::Case::cancelled);
  cancelled.add(follow);
  EXPECT_EQ(cancelled.asError().as<OvOperationError>()->kind(), OvOperationError::Case::cancelled)
      << "a compound's error is its first";
}

TEST(OvOutputOperation, OutputOrThrow) {
  // These operations are not put on a queue; outputOrThrow runs them itself. The three cover a
  // value, an error set without fail, and neither.
  struct Sync : OvOutputOperation<int> {
    void main() override { finish(5); }
  };
  struct Failing : OvOutputOperation<int> {
    void main() override { setError(Error(TestError(9))); }
  };
  struct Empty : OvOutputOperation<int> {};
  EXPECT_EQ(std::make_shared<Sync>()->outputOrThrow(), 5);
  // The error is thrown as its own type, so a caller can catch TestError directly.
  EXPECT_THROW(std::make_shared<Failing>()->outputOrThrow(), TestError);
  EXPECT_THROW(std::make_shared<Empty>()->outputOrThrow(), OvAdapterOperationError);
}

TEST(OvResumable, ResumingStartsAnOperationAndEmptyDoesNothing) {
  auto op = std::make_shared<PendingOperation>();
  OvResumable resumable(op);
  resumable.resume();
  // Read right after resume, so resuming must start the operation on the calling thread.
  EXPECT_EQ(op->mainCalls, 1);
  op->callFinished();
  OvResumable empty = EmptyResumable{};
  empty.resume();
  EXPECT_TRUE(empty.isEmpty());
}

TEST(ChainDependencies, QueueRunsChainInOrder) {
  std::vector<std::shared_ptr<foundation::BlockOperation>> chain;
  std::vector<int> order;
  // order has no lock. The dependencies let one block run at a time, each after the one before it.
  for (int i = 0; i < 5; ++i) chain.push_back(foundation::BlockOperation::make([&order, i] { order.push_back(i); }));
  chainDependencies(chain);
  auto queue = foundation::OperationQueue::make();
  // Enqueued from last to first, so the order 0 to 4 can come only from the dependencies.
  for (int i = 4; i >= 0; --i) queue->addOperation(chain[i]);
  queue->waitUntilAllOperationsAreFinished();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}
