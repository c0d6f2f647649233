/*
 * Collects children on a suspended queue and lets them go when the group starts. Each added child
 * becomes a dependency of an internal block operation, which asyncMain puts on the same queue;
 * that block's completion calls finish. Cancelling a running group, or finishing one that never
 * ran, takes the queue out of Q_, and a later addOperation then cancels and finishes the group.
 */
#include "Basalt/Operations/OvGroupOperation.h"

namespace basalt {

OvGroupOperation::OvGroupOperation(Init init) {
  auto queue = foundation::OperationQueue::make();
  queue->setSuspended(true);
  if (init.name) queue->setName(*init.name);
  if (init.maxConcurrentOperationCount) queue->setMaxConcurrentOperationCount(*init.maxConcurrentOperationCount);
  Q_ = std::move(queue);
}

std::shared_ptr<foundation::OperationQueue> OvGroupOperation::Q() const {
  std::lock_guard guard(groupLock_);
  return Q_;
}

void OvGroupOperation::setQ(std::shared_ptr<foundation::OperationQueue> queue) {
  std::lock_guard guard(groupLock_);
  Q_ = std::move(queue);
}

std::shared_ptr<foundation::BlockOperation> OvGroupOperation::groupOperation() const {
  std::lock_guard guard(groupLock_);
  return groupOperation_;
}

void OvGroupOperation::setGroupOperation(std::shared_ptr<foundation::BlockOperation> operation) {
  std::lock_guard guard(groupLock_);
  groupOperation_ = std::move(operation);
}

void OvGroupOperation::addOperation(const std::shared_ptr<foundation::Operation>& operation) {
  if (auto queue = Q()) {
    // Linked before queueing, so the group operation already waits for the child when a running
    // queue takes it.
    groupOperation()->addDependency(operation);
    queue->addOperation(operation);
  } else {
    cancel();
    finish();
  }
}

std::shared_ptr<foundation::BlockOperation> OvGroupOperation::addBlock(std::function<void()> block) {
  auto operation = foundation::BlockOperation::make(std::move(block));
  addOperation(operation);
  return operation;
}

void OvGroupOperation::start() {
  // The base start marks a cancelled operation finished through setState, not finish(), so the
  // children have to be released here.
  if (isCancelled()) releaseChildrenWithoutRun();
  OvAsyncOperation::start();
}

void OvGroupOperation::finish() {
  bool ran;
  {
    std::lock_guard guard(groupLock_);
    ran = ran_;
  }
  if (!ran) releaseChildrenWithoutRun();
  OvAsyncOperation::finish();
}

void OvGroupOperation::releaseChildrenWithoutRun() {
  std::shared_ptr<foundation::OperationQueue> queue;
  {
    std::lock_guard guard(groupLock_);
    // Taking the queue out under the lock lets only one caller release it; the calls on the queue
    // then run without the lock.
    queue.swap(Q_);
  }
  if (!queue) return;
  queue->cancelAllOperations();
  queue->setSuspended(false);
}

void OvGroupOperation::asyncMain(std::function<void()>) {
  std::shared_ptr<foundation::OperationQueue> queue;
  std::shared_ptr<foundation::BlockOperation> group;
  {
    std::lock_guard guard(groupLock_);
    queue = Q_;
    group = groupOperation_;
    // Set under the same lock hold as the queue read, so finish() doesn't treat this run's
    // children as never started.
    if (queue) ran_ = true;
  }
  if (!queue) {
    cancel();
    finish();
    return;
  }
  // Weak, because the group owns the block operation that holds this completion.
  std::weak_ptr<foundation::Operation> weakSelf = weak_from_this();
  group->setCompletionBlock([weakSelf] {
    if (auto self = std::dynamic_pointer_cast<OvGroupOperation>(weakSelf.lock())) self->finish();
  });
  queue->addOperation(group);
  queue->setSuspended(false);
}

void OvGroupOperation::cancelHook() {
  std::shared_ptr<foundation::OperationQueue> queue;
  {
    std::lock_guard guard(groupLock_);
    queue.swap(Q_);
  }
  if (queue) queue->cancelAllOperations();
}

}  // namespace basalt
