#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Basalt/Operations/OvAsyncOperation.h"
#include "Platform/Foundation/OperationQueue.h"

namespace basalt {

// Runs child operations on a private queue, suspended until the group runs,
// and finishes when the last child has finished.
class OvGroupOperation : public OvAsyncOperation {
 public:
  struct Init {
    std::optional<std::string> name;
    std::optional<int> maxConcurrentOperationCount;
  };
  explicit OvGroupOperation(Init init);
  static std::shared_ptr<OvGroupOperation> make(Init init) { return std::make_shared<OvGroupOperation>(std::move(init)); }

  // The children's queue; absent once the group was cancelled.
  std::shared_ptr<foundation::OperationQueue> Q() const;
  void setQ(std::shared_ptr<foundation::OperationQueue> queue);
  // Depends on every child; its completion finishes the group.
  std::shared_ptr<foundation::BlockOperation> groupOperation() const;
  void setGroupOperation(std::shared_ptr<foundation::BlockOperation> operation);

  // Adds a child; without a queue (cancelled) the group cancels and finishes.
  void addOperation(const std::shared_ptr<foundation::Operation>& operation);
  std::shared_ptr<foundation::BlockOperation> addBlock(std::function<void()> block);

  void start() override;
  void finish() override;
  void asyncMain(std::function<void()> finished) override;
  void cancelHook() override;

 private:
  // A group that finishes without having run lets its children go: they are
  // cancelled and their queue resumed, so each finishes and completes.
  void releaseChildrenWithoutRun();

  mutable std::mutex groupLock_;
  std::shared_ptr<foundation::OperationQueue> Q_;
  std::shared_ptr<foundation::BlockOperation> groupOperation_ = foundation::BlockOperation::make([] {});
  bool ran_ = false;
};

}  // namespace basalt
