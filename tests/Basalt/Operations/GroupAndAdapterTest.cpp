// Group operations (children on a private queue) and adapters (a value or a
// failure carried from one operation to the next).

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Basalt/Operations/OvGroupOperation.h"
#include "Basalt/Operations/OvKeyPathAdaptorOperation.h"
#include "Basalt/Operations/OvOperationProtocols.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Foundation/OperationQueue.h"

using namespace basalt;
using dispatch::DispatchSemaphore;
using dispatch::DispatchTime;
using dispatch::DispatchTimeoutResult;
using foundation::BlockOperation;
using foundation::Error;
using foundation::OperationQueue;

namespace {

// Waits with a limit, so a signal that never comes fails the test instead of hanging it.
bool signalled(DispatchSemaphore& semaphore, double seconds = 10.0) {
  return semaphore.wait(DispatchTime::now() + seconds) == DispatchTimeoutResult::success;
}

struct GroupError : foundation::ErrorType {
  std::string description() const override { return "GroupError"; }
};

// Keeps level and message only. The values are left out, which is why the lines expected below end
// at the colon. The mutex is needed because operations log from the threads of their queues.
class LineLogger : public Logger {
 public:
  LogLevel logLevel() const override { return LogLevel::trace; }
  void primaryLog(LogLevel level, LogMessage message, std::span<const LogValue>) override {
    std::lock_guard lock(mutex);
    lines.push_back(std::string(level.description()) + " " + message());
  }
  std::vector<std::string> snapshot() {
    std::lock_guard lock(mutex);
    return lines;
  }
  std::mutex mutex;
  std::vector<std::string> lines;
};

// A source that finishes synchronously with a given result.
template <class T>
class Source : public OvAsyncOutputOperation<T> {
 public:
  // Called before the source finishes, to give it a value or an error. Left empty, the source
  // finishes with neither, which the adapter has to treat as a failure.
  std::function<void(Source&)> body;
  void asyncMain(std::function<void()> finished) override {
    if (body) body(*this);
    // The body may have finished the operation already through finish or fail; this further finish
    // must then change nothing.
    finished();
  }
};

// A target that records the input it ran with.
template <class T>
class Target : public OvAsyncOperation, public OvInOutOperation<T, int> {
 public:
  using OvAsyncOperation::cancel;
  using OvAsyncOperation::finish;
  using OvAsyncOperation::isExecuting;
  using OvAsyncOperation::isFinished;
  using OvAsyncOperation::isReady;
  using OvAsyncOperation::start;
  void asyncMain(std::function<void()> finished) override {
    ran = true;
    seen = this->input();
    finished();
  }
  // Set on a thread of the queue and read by the test, hence atomic.
  std::atomic<bool> ran{false};
  std::optional<T> seen;
};

}  // namespace

TEST(OvGroupOperation, WithoutChildrenFinishesAsSoonAsItRuns) {
  auto group = OvGroupOperation::make({});
  auto queue = OperationQueue::make();
  queue->addOperation(group);
  // Nothing else would end an empty group, so this wait returns only if the group finishes by
  // itself.
  queue->waitUntilAllOperationsAreFinished();
  EXPECT_TRUE(group->isFinished());
  EXPECT_FALSE(group->isCancelled());
}

TEST(OvGroupOperation, FinishesAfterTheLastChildOnItsOwnQueue) {
  auto group = OvGroupOperation::make({.name = "children", .maxConcurrentOperationCount = 2});
  EXPECT_EQ(group->Q()->name(), "children");
  EXPECT_EQ(group->Q()->maxConcurrentOperationCount(), 2);
  // The group's own queue starts suspended and holds the children back until the group runs.
  EXPECT_TRUE(group->Q()->isSuspended());
  std::atomic<int> children{0};
  // -1 tells a completion block that never ran from one that ran and saw no finished child.
  std::atomic<int> seenWhenFinished{-1};
  for (int i = 0; i < 5; ++i) group->addBlock([&] { ++children; });
  EXPECT_EQ(children, 0) << "children wait until the group runs";
  DispatchSemaphore done(0);
  // The count is stored before the signal, so the test reads it only once it is final.
  group->setCompletionBlock([&] {
    seenWhenFinished = children.load();
    done.signal();
  });
  OperationQueue::make()->addOperation(group);
  ASSERT_TRUE(signalled(done));
  EXPECT_EQ(seenWhenFinished, 5);
}

TEST(OvGroupOperation, CancelledWhileRunningDropsQueueAndLaterChildFinishesGroup) {
  // Shared, so blocked children may still wake up after the test returns.
  auto childStarted = std::make_shared<DispatchSemaphore>(0);
  auto release = std::make_shared<DispatchSemaphore>(0);
  auto groupDone = std::make_shared<DispatchSemaphore>(0);
  auto group = OvGroupOperation::make({});
  group->addBlock([childStarted, release] {
    childStarted->signal();
    release->wait();
  });
  group->setCompletionBlock([groupDone] { groupDone->signal(); });
  OperationQueue::make()->addOperation(group);
  // Cancelling before the child has started would test the other case, a group that never ran.
  ASSERT_TRUE(signalled(*childStarted));
  group->cancel();
  EXPECT_EQ(group->Q(), nullptr);
  // The child is still blocked here, as release is signalled only afterwards. The group therefore
  // finishes without waiting for a running child.
  ASSERT_TRUE(signalled(*groupDone)) << "the cancelled groupOperation still finishes the group";
  release->signal();

  auto running = OvGroupOperation::make({});
  auto holding = std::make_shared<DispatchSemaphore>(0);
  auto free = std::make_shared<DispatchSemaphore>(0);
  running->addBlock([holding, free] {
    holding->signal();
    free->wait();
  });
  OperationQueue::make()->addOperation(running);
  ASSERT_TRUE(signalled(*holding));
  running->cancel();
  running->addBlock([] {});  // no queue any more: the group cancels and finishes at once
  // Checked without a wait: the group must be finished by the time addBlock returns.
  EXPECT_TRUE(running->isFinished());
  free->signal();
}

TEST(OvGroupOperation, CancelledBeforeItRunsLetsItsChildrenFinish) {
  auto group = OvGroupOperation::make({});
  std::atomic<int> ran{0};
  DispatchSemaphore childCompleted(0);
  auto child = group->addBlock([&] { ++ran; });
  child->setCompletionBlock([&] { childCompleted.signal(); });
  // The group is cancelled while its queue is still suspended. When it is run after that, it must
  // let go of the children, or they would stay on that queue for good and their completion blocks
  // would not be called.
  group->cancel();
  auto queue = OperationQueue::make();
  queue->addOperation(group);
  queue->waitUntilAllOperationsAreFinished();
  EXPECT_TRUE(group->isFinished());
  ASSERT_TRUE(signalled(childCompleted)) << "a child of a group that never ran must still complete";
  // The child completes as a cancelled operation, so its block is skipped and the counter stays at
  // 0.
  EXPECT_TRUE(child->isCancelled());
  EXPECT_EQ(ran, 0);
}

namespace {
// One row of the table below: what the source does, and what must then be seen at the target.
// expectInput without a value means that the input must stay unset. expectSourceError and
// expectAdapterError exclude each other, since the target keeps one error.
struct AdapterCase {
  std::function<void(Source<int>&)> source;
  // When true, the adapter carries over failures but not the value.
  bool errorOnly;
  bool expectTargetRan;
  std::optional<int> expectInput;
  std::optional<OvAdapterOperationError::Case> expectAdapterError;
  bool expectSourceError;
};
}  // namespace

TEST(OvOutInAdapterOperation, CarriesValueOrFailure) {
  // In order: a value reaches the target; a failure keeps the target from running; with errorOnly
  // the target runs but gets no input, although the source produced 41; and a source without value
  // or error fails the target with the adapter's own error.
  const AdapterCase cases[] = {
      {[](Source<int>& s) { s.finish(41); }, false, true, 41, std::nullopt, false},
      {[](Source<int>& s) { s.fail(Error(GroupError())); }, false, false, std::nullopt, std::nullopt, true},
      {[](Source<int>& s) { s.finish(41); }, true, true, std::nullopt, std::nullopt, false},
      {nullptr, false, false, std::nullopt, OvAdapterOperationError::Case::missingInputValueWithoutError, false},
  };
  // Nothing puts the former logger back, so this one stays in place. Tests that compare log lines
  // install their own first.
  setGlobalLogger(std::make_shared<LineLogger>());
  for (const auto& c : cases) {
    auto source = std::make_shared<Source<int>>();
    source->body = c.source;
    auto target = std::make_shared<Target<int>>();
    auto queue = OperationQueue::make();
    // The adapter is wired up before either operation is enqueued, so the target cannot start
    // without its input. The target is then enqueued before the source, because a failing adapter
    // finishes it and a finished operation is not accepted by a queue.
    auto adapter = OvOutInAdapterOperation<Source<int>, Target<int>>::adapt(source, target, c.errorOnly, queue);
    queue->addOperation(target);
    queue->addOperation(source);
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(target->ran.load(), c.expectTargetRan);
    EXPECT_EQ(target->input(), c.expectInput);
    auto error = target->error();
    if (c.expectSourceError) {
      ASSERT_TRUE(error.has_value());
      // The error arrives unwrapped, so callers can test for the type the source raised.
      EXPECT_TRUE(error->is<GroupError>()) << "the target fails with the source's own error";
    } else if (c.expectAdapterError) {
      ASSERT_TRUE(error.has_value());
      ASSERT_TRUE(error->is<OvAdapterOperationError>());
      EXPECT_EQ(error->as<OvAdapterOperationError>()->kind(), *c.expectAdapterError);
    } else {
      EXPECT_FALSE(error.has_value()) << error->description();
    }
  }
}

TEST(OvKeyPathAdaptorOperation, WrongTypeWithoutMapFailsTargetAndMapConverts) {
  setGlobalLogger(std::make_shared<LineLogger>());
  // The virtual destructor makes the type polymorphic, so the adapter can tell a Cat from a Dog at
  // run time behind a pointer to Animal.
  struct Animal {
    virtual ~Animal() = default;
  };
  struct Cat : Animal {};
  struct Dog : Animal {};
  using AnimalSource = Source<std::shared_ptr<Animal>>;
  using CatTarget = Target<std::shared_ptr<Cat>>;

  // Runs one source, adapter and target with the given value. An empty map leaves the adapter to
  // its own type test.
  auto run = [](std::shared_ptr<Animal> value, typename OvKeyPathAdaptorOperation<AnimalSource, CatTarget, std::shared_ptr<Animal>, std::shared_ptr<Cat>>::MapBlock map) {
    auto source = std::make_shared<AnimalSource>();
    source->body = [value](AnimalSource& s) { s.finish(value); };
    auto target = std::make_shared<CatTarget>();
    auto queue = OperationQueue::make();
    OvKeyPathAdaptorOperation<AnimalSource, CatTarget, std::shared_ptr<Animal>, std::shared_ptr<Cat>>::adapt(
        source, [](const AnimalSource& s) { return s.output(); }, target,
        [](CatTarget& t, std::optional<std::shared_ptr<Cat>> v) { t.setInput(v); }, queue, map);
    // The target first: a failing adapter finishes it, and a finished
    // operation cannot be enqueued.
    queue->addOperations({target, source}, true);
    // The flag passed to addOperations makes it wait, so the target's input and error are final
    // here.
    return target;
  };
  auto cat = std::make_shared<Cat>();
  EXPECT_EQ(run(cat, nullptr)->input(), cat) << "a value of the target class passes the type test";

  auto mismatched = run(std::make_shared<Dog>(), nullptr);
  ASSERT_TRUE(mismatched->error().has_value());
  auto* error = mismatched->error()->as<OvAdapterOperationError>();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->kind(), OvAdapterOperationError::Case::inputTypeDoesNotMatchOutputType);
  // from is the run-time class of the object, Dog, not the declared Animal; to is the declared
  // type of the target's input, pointer included.
  EXPECT_EQ(error->from(), std::type_index(typeid(Dog)));
  EXPECT_EQ(error->to(), std::type_index(typeid(std::shared_ptr<Cat>)));

  // The map runs in place of the type test, so a Dog can lead to a Cat.
  auto mapped = run(std::make_shared<Dog>(), [cat](const std::shared_ptr<Animal>&) { return cat; });
  EXPECT_EQ(mapped->input(), cat);
}

TEST(OvKeyPathAdaptorOperation, LostTargetStopsWithHandleLost) {
  auto recorder = std::make_shared<LineLogger>();
  setGlobalLogger(recorder);
  auto source = std::make_shared<Source<int>>();
  source->body = [](Source<int>& s) { s.finish(1); };
  auto target = std::make_shared<Target<int>>();
  // make only builds the adapter and enqueues nothing, so the test can start each operation by
  // hand on its own thread.
  auto adapter = OvOutInAdapterOperation<Source<int>, Target<int>>::make(source, target, false, recorder);
  // This was the only strong reference outside the adapter. The adapter must hold its target
  // weakly, or the target would live on and the handle would not be lost.
  target.reset();
  // The source finishes before start returns, so the adapter is started with the source already
  // done.
  source->start();
  adapter->start();
  ASSERT_TRUE(adapter->error().has_value());
  EXPECT_EQ(adapter->error()->as<OvAdapterOperationError>()->kind(), OvAdapterOperationError::Case::operationHandleLost);
  EXPECT_TRUE(adapter->isCancelled());
  auto lines = recorder->snapshot();
  ASSERT_GE(lines.size(), 2u);
  // The order matters: first the reason, then the cancelling that follows from it. More lines may
  // come after these two.
  EXPECT_EQ(lines[0], "error stopping adapter operation, handle lost:");
  EXPECT_EQ(lines[1], "log cancelling adapter operation:");
}

TEST(OvKeyPathAdaptorOperation, CancelledAdapterFailsTargetWithAdapterCancelled) {
  auto recorder = std::make_shared<LineLogger>();
  setGlobalLogger(recorder);
  auto source = std::make_shared<Source<int>>();
  source->body = [](Source<int>& s) { s.finish(1); };
  auto target = std::make_shared<Target<int>>();
  auto adapter = OvOutInAdapterOperation<Source<int>, Target<int>>::make(source, target, false, recorder);
  source->start();
  // Cancelled through the base class: the target stays attached, so transfer
  // sees the cancellation and reports its own `cancelled`.
  adapter->foundation::Operation::cancel();
  // main is called directly, so the transfer runs even though the adapter is already cancelled.
  adapter->main();
  ASSERT_TRUE(target->error().has_value());
  EXPECT_TRUE(target->error()->is<OvAdapterOperationError>());
  // Failing the target also cancels it.
  EXPECT_TRUE(target->isCancelled());
  auto lines = recorder->snapshot();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "error adapter catched error:");
}

TEST(AdapterQueue, IsNamed) { EXPECT_EQ(adapterQueue()->name(), "org.orvane.kit.basalt.op.adapt-queue"); }
