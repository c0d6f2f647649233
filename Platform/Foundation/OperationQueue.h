#pragma once
// Operation queues: start ready operations, highest priority first and in the
// order they were added, while fewer than `maxConcurrentOperationCount` run.
// An asynchronous operation holds its slot until it has finished.

#include <chrono>
#include <condition_variable>
#include <array>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Operation.h"

namespace dispatch {
class DispatchQueue;
}

namespace foundation {

class OperationQueue : public std::enable_shared_from_this<OperationQueue> {
 public:
  // The default width: up to `systemMaxConcurrentOperations` at once.
  static constexpr int defaultMaxConcurrentOperationCount = -1;
  static constexpr int systemMaxConcurrentOperations = 64;

  OperationQueue() = default;
  static std::shared_ptr<OperationQueue> make() { return std::make_shared<OperationQueue>(); }
  // Width 1; runs its operations on the main thread's FIFO.
  static const std::shared_ptr<OperationQueue>& main();
  // The queue whose operation the calling thread is starting, if any.
  static std::shared_ptr<OperationQueue> current();

  std::optional<std::string> name() const;
  void setName(std::optional<std::string> name);
  int maxConcurrentOperationCount() const;
  void setMaxConcurrentOperationCount(int count);
  bool isSuspended() const;
  void setSuspended(bool suspended);
  // The dispatch queue that runs `start` of the operations; the global
  // default queue when none is set.
  std::shared_ptr<dispatch::DispatchQueue> underlyingQueue() const;
  void setUnderlyingQueue(std::shared_ptr<dispatch::DispatchQueue> queue);
  QualityOfService qualityOfService() const;
  void setQualityOfService(QualityOfService qos);

  void addOperation(const std::shared_ptr<Operation>& operation);
  void addOperations(const std::vector<std::shared_ptr<Operation>>& operations, bool waitUntilFinished);
  std::shared_ptr<BlockOperation> addOperation(std::function<void()> block);
  void cancelAllOperations();
  void waitUntilAllOperationsAreFinished();
  std::vector<std::shared_ptr<Operation>> operations() const;
  std::size_t operationCount() const;

  // Defined in Basalt/Operations/OperationQueueExtensions.cpp
  static std::shared_ptr<OperationQueue> serial(const std::optional<std::string>& name = std::nullopt,
                                                std::shared_ptr<dispatch::DispatchQueue> underlyingQueue = nullptr);
  static std::shared_ptr<OperationQueue> withUnderlyingQueue(std::shared_ptr<dispatch::DispatchQueue> queue);
  std::shared_ptr<BlockOperation> addBlockOperation(std::function<void(BlockOperation&)> body);

 private:
  friend class Operation;
  static constexpr int bucketCount = 5;

  void schedule();
  void operationReadinessChanged();
  void operationFinished(Operation& operation);
  void startOperation(std::shared_ptr<Operation> operation);
  void startPostedOnMainThread(const std::shared_ptr<Operation>& operation);
  int effectiveWidth() const;

  mutable std::mutex mutex_;
  std::condition_variable emptied_;
  std::optional<std::string> name_;
  int maxConcurrentOperationCount_ = defaultMaxConcurrentOperationCount;
  bool suspended_ = false;
  bool isMainQueue_ = false;
  QualityOfService qualityOfService_ = QualityOfService::default_;
  std::shared_ptr<dispatch::DispatchQueue> underlyingQueue_;
  // Every operation not yet finished, in the order added.
  std::list<std::shared_ptr<Operation>> operations_;
  // Operations not yet started, one list per priority (very high first).
  std::array<std::list<Operation*>, bucketCount> pending_;
  int running_ = 0;
};

}  // namespace foundation
