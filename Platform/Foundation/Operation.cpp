/*
 * Keeps the state of one unit of work and announces each change as a key notice, and those notices
 * drive the rest. `didChangeValueForKey` passes "isReady" on to the owning queue, which then looks
 * for work to start, and turns the first "isFinished" notice of a finished operation into
 * `didFinish`. That wakes waiting threads, tells dependents and the queue, then submits the
 * completion block. Plain state is guarded by `mutex_`, while cancellation and the finish-once
 * flag are atomic. Notices go out with `mutex_` released, because observers and the queue call
 * back into getters that lock it.
 */
#include "Platform/Foundation/Operation.h"

#include <algorithm>
#include <cstdio>

#include "Platform/Dispatch/WorkerPool.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/TypeName.h"

namespace foundation {

Operation::Operation() = default;
Operation::~Operation() = default;

std::optional<std::string> Operation::name() const {
  std::lock_guard lock(mutex_);
  return name_;
}

void Operation::setName(std::optional<std::string> name) {
  std::lock_guard lock(mutex_);
  name_ = std::move(name);
}

QualityOfService Operation::qualityOfService() const {
  std::lock_guard lock(mutex_);
  return qualityOfService_;
}

void Operation::setQualityOfService(QualityOfService qos) {
  std::lock_guard lock(mutex_);
  qualityOfService_ = qos;
}

QueuePriority Operation::queuePriority() const {
  std::lock_guard lock(mutex_);
  return queuePriority_;
}

void Operation::setQueuePriority(QueuePriority priority) {
  std::lock_guard lock(mutex_);
  queuePriority_ = priority;
}

std::function<void()> Operation::completionBlock() const {
  std::lock_guard lock(mutex_);
  return completionBlock_;
}

void Operation::setCompletionBlock(std::function<void()> block) {
  std::function<void()> old;
  std::lock_guard lock(mutex_);
  old.swap(completionBlock_);  // released after the lock, it may hold this operation
  completionBlock_ = std::move(block);
}

bool Operation::isExecuting() const {
  std::lock_guard lock(mutex_);
  return executing_;
}

bool Operation::isFinished() const {
  std::lock_guard lock(mutex_);
  return finished_;
}

// Copies the list and asks the dependencies after unlocking, so this operation's mutex is not held
// while theirs are taken. The queue calls this with its own mutex held, so the lock order is queue
// first, then operation.
bool Operation::isReady() const {
  if (isCancelled()) return true;
  std::vector<std::shared_ptr<Operation>> dependencies;
  {
    std::lock_guard lock(mutex_);
    if (dependencies_.empty()) return true;
    dependencies = dependencies_;
  }
  return std::all_of(dependencies.begin(), dependencies.end(), [](const auto& d) { return d->isFinished(); });
}

void Operation::start() {
  {
    std::lock_guard lock(mutex_);
    // A repeated start, for example directly and then by a queue, does nothing.
    if (executing_ || finished_) return;
  }
  // Cancellation is looked at once, here. A cancel that arrives later leaves `main` to run to its
  // end unless `main` checks `isCancelled` itself.
  if (isCancelled()) {
    willChangeValueForKey("isFinished");
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    didChangeValueForKey("isFinished");
    return;
  }
  willChangeValueForKey("isExecuting");
  {
    std::lock_guard lock(mutex_);
    executing_ = true;
  }
  didChangeValueForKey("isExecuting");
  main();
  willChangeValueForKey("isExecuting");
  willChangeValueForKey("isFinished");
  {
    // Both flags change under one lock, so no reader finds the operation neither executing nor
    // finished in between.
    std::lock_guard lock(mutex_);
    executing_ = false;
    finished_ = true;
  }
  didChangeValueForKey("isExecuting");
  didChangeValueForKey("isFinished");
}

void Operation::cancel() {
  // Only the call that flips the flag sends the notices; repeated or concurrent cancels return
  // here.
  if (cancelled_.exchange(true, std::memory_order_acq_rel)) return;
  willChangeValueForKey("isCancelled");
  didChangeValueForKey("isCancelled");
  // A cancelled operation is ready, whatever its dependencies.
  willChangeValueForKey("isReady");
  didChangeValueForKey("isReady");
}

void Operation::waitUntilFinished() {
  std::unique_lock lock(mutex_);
  // Waits for `finishSignalled_`, not `finished_`: `didFinish` sets it under this mutex, which
  // also covers subclasses that keep their own finished state. They must send the "isFinished"
  // notice, or waiters stay blocked.
  if (finishSignalled_) return;
  dispatch::WorkerPool::BlockingScope blocking;
  finishedCondition_.wait(lock, [this] { return finishSignalled_; });
}

std::vector<std::shared_ptr<Operation>> Operation::dependencies() const {
  std::lock_guard lock(mutex_);
  return dependencies_;
}

void Operation::addDependency(const std::shared_ptr<Operation>& operation) {
  if (!operation || operation.get() == this) return;
  {
    std::lock_guard lock(mutex_);
    // A duplicate is dropped before the other side is touched, so one dependency has one entry in
    // `dependents_`.
    if (std::find(dependencies_.begin(), dependencies_.end(), operation) != dependencies_.end()) return;
    dependencies_.push_back(operation);
  }
  {
    // Taken only after this operation's own mutex was released. Holding both could deadlock when
    // two threads link the same two operations in opposite directions.
    std::lock_guard lock(operation->mutex_);
    operation->dependents_.push_back(weak_from_this());
  }
  willChangeValueForKey("isReady");
  didChangeValueForKey("isReady");
}

void Operation::removeDependency(const std::shared_ptr<Operation>& operation) {
  if (!operation) return;
  {
    std::lock_guard lock(mutex_);
    auto it = std::find(dependencies_.begin(), dependencies_.end(), operation);
    if (it == dependencies_.end()) return;
    dependencies_.erase(it);
  }
  {
    std::lock_guard lock(operation->mutex_);
    auto& list = operation->dependents_;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [this](const std::weak_ptr<Operation>& w) {
                                auto d = w.lock();
                                // Clears entries of destroyed dependents along the way.
                                return !d || d.get() == this;
                              }),
               list.end());
  }
  // Losing its last unfinished dependency can make the operation ready, and this notice is what
  // makes its queue look again.
  willChangeValueForKey("isReady");
  didChangeValueForKey("isReady");
}

Operation::ObservationID Operation::addObserver(Observer observer) {
  std::lock_guard lock(mutex_);
  // The observer list is copied, changed and swapped in, never edited in place, so a notification
  // running on another thread keeps iterating over its own snapshot.
  auto next = observers_ ? std::make_shared<std::vector<std::pair<ObservationID, Observer>>>(*observers_)
                         : std::make_shared<std::vector<std::pair<ObservationID, Observer>>>();
  auto id = nextObserverID_++;
  next->emplace_back(id, std::move(observer));
  observers_ = std::move(next);
  return id;
}

void Operation::removeObserver(ObservationID id) {
  std::lock_guard lock(mutex_);
  if (!observers_) return;
  auto next = std::make_shared<std::vector<std::pair<ObservationID, Observer>>>(*observers_);
  next->erase(std::remove_if(next->begin(), next->end(), [id](const auto& entry) { return entry.first == id; }),
              next->end());
  observers_ = next->empty() ? nullptr : std::move(next);
}

void Operation::notifyObservers(std::string_view key, bool prior) {
  std::shared_ptr<const std::vector<std::pair<ObservationID, Observer>>> observers;
  {
    std::lock_guard lock(mutex_);
    // Observers are called from this snapshot without the lock and may add or remove observers.
    // One removed during the loop can still receive this notice.
    observers = observers_;
  }
  if (!observers) return;
  for (const auto& entry : *observers) entry.second(*this, key, prior);
}

void Operation::willChangeValueForKey(std::string_view key) { notifyObservers(key, true); }

void Operation::didChangeValueForKey(std::string_view key) {
  notifyObservers(key, false);
  if (key == "isFinished") {
    // `isFinished` is tested first, so a notice sent too early does not use up the one-time flag.
    // The exchange then lets a single thread through to `didFinish`, however many notices follow.
    if (isFinished() && !finishHandled_.exchange(true, std::memory_order_acq_rel)) didFinish();
  } else if (key == "isReady") {
    if (auto queue = enqueuedOn()) queue->operationReadinessChanged();
  }
}

std::shared_ptr<OperationQueue> Operation::enqueuedOn() const {
  std::lock_guard lock(mutex_);
  return queue_;
}

// Runs once per operation, on the thread that finished it.
void Operation::didFinish() {
  auto self = weak_from_this().lock();  // the queue may hold the last reference
  std::vector<std::weak_ptr<Operation>> dependents;
  std::function<void()> completion;
  {
    std::lock_guard lock(mutex_);
    finishSignalled_ = true;
    dependents = dependents_;
    completion = completionBlock_;
  }
  // Waiters wake before the queue has dropped the operation, so it may still appear in the queue's
  // `operations()` for a moment.
  finishedCondition_.notify_all();
  for (const auto& weak : dependents) {
    if (auto dependent = weak.lock()) {
      // The dependent works out its readiness afresh; with two dependencies and one finished,
      // `isReady` stays false and its queue leaves it pending.
      dependent->willChangeValueForKey("isReady");
      dependent->didChangeValueForKey("isReady");
    }
  }
  if (auto queue = enqueuedOn()) queue->operationFinished(*this);
  if (completion) {
    // Capturing `self` keeps the operation alive until its completion block has run, even after
    // the queue let go of it.
    dispatch::WorkerPool::shared().submit([self, completion = std::move(completion)] { completion(); });
  }
}

std::string Operation::description() const {
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
  std::string text = "<";
  text.append(dynamicTypeName(*this)).append(": ").append(address).append(">");
  if (auto n = name()) text.append("{name = '").append(*n).append("'}");
  return text;
}

void BlockOperation::addExecutionBlock(std::function<void()> block) {
  std::lock_guard lock(blocksMutex_);
  blocks_.push_back(std::move(block));
}

std::vector<std::function<void()>> BlockOperation::executionBlocks() const {
  std::lock_guard lock(blocksMutex_);
  return blocks_;
}

void BlockOperation::main() {
  // Iterates over a copy, so a block may call `addExecutionBlock` without deadlock, but what it
  // adds is not part of this run.
  for (const auto& block : executionBlocks()) block();
}

}  // namespace foundation
