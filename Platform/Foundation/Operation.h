#pragma once
// Operations: units of work with dependencies, cancellation, a completion
// block and observable state ("isReady", "isExecuting", "isFinished",
// "isCancelled"), run directly or by an OperationQueue.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace foundation {

class OperationQueue;

enum class QualityOfService : int { userInteractive = 0x21, userInitiated = 0x19, utility = 0x11, background = 0x09, default_ = -1 };

enum class QueuePriority : int { veryLow = -8, low = -4, normal = 0, high = 4, veryHigh = 8 };

class Operation : public std::enable_shared_from_this<Operation> {
 public:
  // Key-value observation: `prior` is true for the will-change notice and
  // false for the did-change notice of `key`.
  using Observer = std::function<void(Operation& operation, std::string_view key, bool prior)>;
  using ObservationID = std::uint64_t;

  Operation();
  virtual ~Operation();
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;

  std::optional<std::string> name() const;
  void setName(std::optional<std::string> name);
  QualityOfService qualityOfService() const;
  void setQualityOfService(QualityOfService qos);
  QueuePriority queuePriority() const;
  void setQueuePriority(QueuePriority priority);
  // Runs once, on a worker thread (never the main thread), after the
  // operation has finished.
  std::function<void()> completionBlock() const;
  void setCompletionBlock(std::function<void()> block);

  bool isCancelled() const { return cancelled_.load(std::memory_order_acquire); }
  virtual bool isExecuting() const;
  virtual bool isFinished() const;
  virtual bool isAsynchronous() const { return false; }
  // Every dependency has finished, or the operation was cancelled.
  virtual bool isReady() const;

  // A cancelled operation finishes without running `main`; otherwise `main`
  // runs on the calling thread and the operation is finished when it returns.
  virtual void start();
  // Marks the operation cancelled; running work is not interrupted.
  virtual void cancel();
  virtual void main() {}
  void waitUntilFinished();

  std::vector<std::shared_ptr<Operation>> dependencies() const;
  void addDependency(const std::shared_ptr<Operation>& operation);
  void removeDependency(const std::shared_ptr<Operation>& operation);

  // The operation object itself.
  std::shared_ptr<Operation> operation() { return shared_from_this(); }

  // Defined in Basalt/Operations/OvResumable.cpp
  // Resuming an operation starts it.
  void resume();

  ObservationID addObserver(Observer observer);
  void removeObserver(ObservationID id);
  void willChangeValueForKey(std::string_view key);
  void didChangeValueForKey(std::string_view key);

  // "<TypeName: 0x…>", followed by "{name = '…'}" when the operation is named.
  virtual std::string description() const;

 private:
  friend class OperationQueue;

  void notifyObservers(std::string_view key, bool prior);
  void didFinish();
  std::shared_ptr<OperationQueue> enqueuedOn() const;

  mutable std::mutex mutex_;
  std::condition_variable finishedCondition_;
  std::optional<std::string> name_;
  QualityOfService qualityOfService_ = QualityOfService::default_;
  QueuePriority queuePriority_ = QueuePriority::normal;
  std::function<void()> completionBlock_;
  std::vector<std::shared_ptr<Operation>> dependencies_;
  std::vector<std::weak_ptr<Operation>> dependents_;
  std::shared_ptr<const std::vector<std::pair<ObservationID, Observer>>> observers_;
  ObservationID nextObserverID_ = 1;
  bool executing_ = false;
  bool finished_ = false;
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> finishHandled_{false};
  bool finishSignalled_ = false;
  // The queue holding the operation, from its addition until it finished
  // (read under mutex_); a released queue lives on while it holds operations.
  std::shared_ptr<OperationQueue> queue_;
  // The queue's bookkeeping, guarded by the queue's mutex.
  enum class QueueState : std::uint8_t { none, pending, posted, running };
  QueueState queueState_ = QueueState::none;
  std::list<std::shared_ptr<Operation>>::iterator queueEntry_;
  std::list<Operation*>::iterator pendingEntry_;
  int pendingBucket_ = 0;
};

// Runs its execution blocks, one after the other, in `main`.
class BlockOperation : public Operation {
 public:
  BlockOperation() = default;
  explicit BlockOperation(std::function<void()> block) { blocks_.push_back(std::move(block)); }
  static std::shared_ptr<BlockOperation> make(std::function<void()> block = [] {}) {
    return std::make_shared<BlockOperation>(std::move(block));
  }

  void addExecutionBlock(std::function<void()> block);
  std::vector<std::function<void()>> executionBlocks() const;
  void main() override;

 private:
  mutable std::mutex blocksMutex_;
  std::vector<std::function<void()>> blocks_;
};

}  // namespace foundation
