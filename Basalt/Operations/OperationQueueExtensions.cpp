#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/OperationQueue.h"

namespace foundation {

std::shared_ptr<OperationQueue> OperationQueue::serial(const std::optional<std::string>& name,
                                                       std::shared_ptr<dispatch::DispatchQueue> underlyingQueue) {
  auto queue = make();
  if (name && !name->empty()) queue->setName(*name);
  if (underlyingQueue) queue->setUnderlyingQueue(std::move(underlyingQueue));
  queue->setMaxConcurrentOperationCount(1);
  return queue;
}

std::shared_ptr<OperationQueue> OperationQueue::withUnderlyingQueue(std::shared_ptr<dispatch::DispatchQueue> queue) {
  auto operationQueue = make();
  operationQueue->setUnderlyingQueue(std::move(queue));
  return operationQueue;
}

std::shared_ptr<BlockOperation> OperationQueue::addBlockOperation(std::function<void(BlockOperation&)> body) {
  auto operation = std::make_shared<BlockOperation>();
  // The block reaches its operation through a holder it empties after the
  // first run. The holder is weak: the queue keeps the operation alive until
  // it has run, and a cancelled operation that never runs is not kept alive
  // by its own block.
  auto holder = std::make_shared<std::weak_ptr<BlockOperation>>(operation);
  operation->addExecutionBlock([holder, body = std::move(body)] {
    auto held = holder->lock();
    if (!held) return;
    body(*held);
    holder->reset();
  });
  addOperation(operation);
  return operation;
}

}  // namespace foundation
