/*
 * Holds operations from their addition until they finish and hands ready ones to a thread as slots
 * allow. Each moves from pending to running, on the main queue through posted in between, and back
 * to none in `operationFinished`. `schedule` is the one place that picks work, so every change
 * that could free a slot or make an operation ready ends in a call to it. `mutex_` guards the
 * lists, the slot count and each operation's queue fields; it may be held while an operation's
 * mutex is taken, not the other way round.
 */
#include "Platform/Foundation/OperationQueue.h"

#include <limits>

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/WorkerPool.h"
#include "Platform/Foundation/FatalError.h"

namespace foundation {
namespace {

// Set only around a call to `start`, by the block that also holds a strong reference to the queue,
// so the raw pointer cannot dangle.
thread_local OperationQueue* currentOperationQueue = nullptr;

int bucketFor(QueuePriority priority) {
  switch (priority) {
    case QueuePriority::veryHigh: return 0;
    case QueuePriority::high: return 1;
    case QueuePriority::normal: return 2;
    case QueuePriority::low: return 3;
    case QueuePriority::veryLow: return 4;
  }
  // Values between the named ones fall to a neighbouring bucket: 6 gives 0, 3 gives 1, -2 gives 3
  // and -5 gives 4.
  int raw = static_cast<int>(priority);
  return raw > 4 ? 0 : raw > 0 ? 1 : raw == 0 ? 2 : raw >= -4 ? 3 : 4;
}

}  // namespace

const std::shared_ptr<OperationQueue>& OperationQueue::main() {
  // The pointer is never deleted, so the main queue stays usable while static destructors run.
  static const auto* queue = new std::shared_ptr<OperationQueue>([] {
    auto q = std::make_shared<OperationQueue>();
    q->isMainQueue_ = true;
    q->maxConcurrentOperationCount_ = 1;
    q->name_ = "main";
    q->underlyingQueue_ = dispatch::DispatchQueue::main();
    return q;
  }());
  return *queue;
}

std::shared_ptr<OperationQueue> OperationQueue::current() {
  return currentOperationQueue ? currentOperationQueue->shared_from_this() : nullptr;
}

std::optional<std::string> OperationQueue::name() const {
  std::lock_guard lock(mutex_);
  return name_;
}

void OperationQueue::setName(std::optional<std::string> name) {
  std::lock_guard lock(mutex_);
  name_ = std::move(name);
}

int OperationQueue::maxConcurrentOperationCount() const {
  std::lock_guard lock(mutex_);
  return maxConcurrentOperationCount_;
}

void OperationQueue::setMaxConcurrentOperationCount(int count) {
  {
    std::lock_guard lock(mutex_);
    if (isMainQueue_) return;
    maxConcurrentOperationCount_ = count;
  }
  // A larger width may have opened slots. A smaller one stops nothing already running; new starts
  // wait until `running_` has dropped below it.
  schedule();
}

// Call with `mutex_` held. Any negative count means the system maximum, and 0 lets nothing start.
int OperationQueue::effectiveWidth() const {
  return maxConcurrentOperationCount_ < 0 ? systemMaxConcurrentOperations : maxConcurrentOperationCount_;
}

bool OperationQueue::isSuspended() const {
  std::lock_guard lock(mutex_);
  return suspended_;
}

void OperationQueue::setSuspended(bool suspended) {
  {
    std::lock_guard lock(mutex_);
    suspended_ = suspended;
  }
  // While suspended, `schedule` picks nothing, so work that became ready in the meantime is
  // collected here.
  if (!suspended) schedule();
}

std::shared_ptr<dispatch::DispatchQueue> OperationQueue::underlyingQueue() const {
  std::lock_guard lock(mutex_);
  return underlyingQueue_;
}

void OperationQueue::setUnderlyingQueue(std::shared_ptr<dispatch::DispatchQueue> queue) {
  std::lock_guard lock(mutex_);
  if (isMainQueue_) return;
  underlyingQueue_ = std::move(queue);
}

QualityOfService OperationQueue::qualityOfService() const {
  std::lock_guard lock(mutex_);
  return qualityOfService_;
}

void OperationQueue::setQualityOfService(QualityOfService qos) {
  std::lock_guard lock(mutex_);
  qualityOfService_ = qos;
}

void OperationQueue::addOperation(const std::shared_ptr<Operation>& operation) {
  if (!operation) return;
  if (operation->isExecuting() || operation->isFinished()) {
    fatalError("OperationQueue.addOperation: operation is executing or finished and cannot be enqueued");
  }
  auto self = shared_from_this();
  {
    std::lock_guard lock(operation->mutex_);
    if (operation->queue_) fatalError("OperationQueue.addOperation: operation is already enqueued on a queue");
    // Queue and operation now own each other, which keeps both alive until `operationFinished`
    // breaks the cycle.
    operation->queue_ = self;
  }
  {
    std::lock_guard lock(mutex_);
    operations_.push_back(operation);
    operation->queueEntry_ = std::prev(operations_.end());
    // The priority is read once, here; changing it later does not move the operation to another
    // bucket.
    int bucket = bucketFor(operation->queuePriority());
    pending_[bucket].push_back(operation.get());
    operation->pendingEntry_ = std::prev(pending_[bucket].end());
    operation->pendingBucket_ = bucket;
    operation->queueState_ = Operation::QueueState::pending;
  }
  // It may have finished before it was in the lists (its notice found none).
  if (operation->isFinished()) operationFinished(*operation);
  schedule();
}

void OperationQueue::addOperations(const std::vector<std::shared_ptr<Operation>>& operations, bool waitUntilFinished) {
  for (const auto& operation : operations) addOperation(operation);
  if (waitUntilFinished) {
    for (const auto& operation : operations) operation->waitUntilFinished();
  }
}

std::shared_ptr<BlockOperation> OperationQueue::addOperation(std::function<void()> block) {
  auto operation = BlockOperation::make(std::move(block));
  addOperation(operation);
  return operation;
}

void OperationQueue::cancelAllOperations() {
  // Walks a copy, because `cancel` leads back into `schedule`, which locks `mutex_`. Pending
  // operations leave by being started and finishing without `main`, so on a suspended queue they
  // stay until it resumes.
  for (const auto& operation : operations()) operation->cancel();
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
  std::unique_lock lock(mutex_);
  if (operations_.empty()) return;
  dispatch::WorkerPool::BlockingScope blocking;
  // Operations added during the wait prolong it. Completion blocks are submitted after an
  // operation has left the list, so they may still be running when this returns.
  emptied_.wait(lock, [this] { return operations_.empty(); });
}

std::vector<std::shared_ptr<Operation>> OperationQueue::operations() const {
  std::lock_guard lock(mutex_);
  return {operations_.begin(), operations_.end()};
}

std::size_t OperationQueue::operationCount() const {
  std::lock_guard lock(mutex_);
  return operations_.size();
}

void OperationQueue::schedule() {
  std::vector<std::shared_ptr<Operation>> toStart;
  {
    std::lock_guard lock(mutex_);
    int width = effectiveWidth();
    // The main queue posts every ready operation to the main thread's FIFO at
    // once, so its operations keep their place among the other main-thread
    // blocks; the slot is taken when the posted block runs.
    if (isMainQueue_) width = std::numeric_limits<int>::max();
    // Each round scans again from the highest priority and skips operations that are not ready.
    // With width 2, one running, A (normal, not ready), B (normal, ready) and C (low, ready), B is
    // taken, `running_` becomes 2 and the loop ends, leaving C pending.
    while (!suspended_ && running_ < width) {
      Operation* next = nullptr;
      for (auto& bucket : pending_) {
        for (Operation* candidate : bucket) {
          // Runs under the queue's mutex, so an `isReady` override must not call into this queue
          // or send an "isReady" notice.
          if (candidate->isReady()) {
            next = candidate;
            break;
          }
        }
        if (next) break;
      }
      if (!next) break;
      pending_[next->pendingBucket_].erase(next->pendingEntry_);
      if (isMainQueue_) {
        next->queueState_ = Operation::QueueState::posted;
      } else {
        next->queueState_ = Operation::QueueState::running;
        // The slot is counted at the moment of picking, so concurrent `schedule` calls cannot
        // exceed the width together.
        ++running_;
      }
      toStart.push_back(*next->queueEntry_);
    }
  }
  // Starting happens after unlocking, since `startOperation` locks `mutex_` again to read the
  // underlying queue.
  for (auto& operation : toStart) startOperation(std::move(operation));
}

void OperationQueue::startPostedOnMainThread(const std::shared_ptr<Operation>& operation) {
  {
    std::lock_guard lock(mutex_);
    if (operation->queueState_ != Operation::QueueState::posted) return;  // finished meanwhile
    if (suspended_ || running_ >= effectiveWidth()) {
      // The slot is taken (an asynchronous operation still runs): wait in
      // front of the others until it is free.
      auto& bucket = pending_[operation->pendingBucket_];
      bucket.push_front(operation.get());
      operation->pendingEntry_ = bucket.begin();
      operation->queueState_ = Operation::QueueState::pending;
      return;
    }
    operation->queueState_ = Operation::QueueState::running;
    ++running_;
  }
  // The previous value is put back instead of null, in case this start happens inside another
  // operation's start on the same thread.
  OperationQueue* outer = currentOperationQueue;
  currentOperationQueue = this;
  operation->start();
  currentOperationQueue = outer;
}

void OperationQueue::startOperation(std::shared_ptr<Operation> operation) {
  if (isMainQueue_) {
    dispatch::DispatchQueue::main()->async(
        [self = shared_from_this(), operation = std::move(operation)] { self->startPostedOnMainThread(operation); });
    return;
  }
  auto run = [self = shared_from_this(), operation = std::move(operation)] {
    OperationQueue* outer = currentOperationQueue;
    currentOperationQueue = self.get();
    operation->start();
    currentOperationQueue = outer;
  };
  auto underlying = underlyingQueue();
  if (underlying) {
    underlying->async(std::move(run));
  } else {
    dispatch::WorkerPool::shared().submit(std::move(run));
  }
}

void OperationQueue::operationReadinessChanged() { schedule(); }

void OperationQueue::operationFinished(Operation& operation) {
  // Resetting `queue_` below may drop the last outside reference to this queue, which still has to
  // run `schedule`.
  auto self = shared_from_this();
  std::shared_ptr<Operation> released;
  {
    std::lock_guard lock(mutex_);
    switch (operation.queueState_) {
      case Operation::QueueState::none:
        return;  // already counted
      case Operation::QueueState::pending:
        pending_[operation.pendingBucket_].erase(operation.pendingEntry_);
        break;
      case Operation::QueueState::posted:
        // A posted operation has not taken a slot, so `running_` stays as it is. Its block on the
        // main thread will find the state changed and return.
        break;
      case Operation::QueueState::running:
        --running_;
        break;
    }
    operation.queueState_ = Operation::QueueState::none;
    // Moved out so that erasing the entry cannot destroy the operation under the queue's mutex, or
    // before its own mutex is locked below.
    released = std::move(*operation.queueEntry_);
    operations_.erase(operation.queueEntry_);
    if (operations_.empty()) emptied_.notify_all();
  }
  {
    std::lock_guard lock(operation.mutex_);
    operation.queue_.reset();
  }
  // The freed slot can go to the next ready operation.
  schedule();
}

}  // namespace foundation
