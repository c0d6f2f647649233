#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace dispatch {

// A block that can be cancelled before it starts; a cancelled item that was
// not yet started never runs. Cancelling a running or finished item changes
// nothing but the flag. The item runs its block at most once and lets go of
// it (and of all it captured) as soon as it has run or was cancelled, so a
// block that holds the owner of its item makes no lasting cycle.
class DispatchWorkItem {
 public:
  explicit DispatchWorkItem(std::function<void()> block) : block_(std::move(block)) {}
  static std::shared_ptr<DispatchWorkItem> make(std::function<void()> block) {
    return std::make_shared<DispatchWorkItem>(std::move(block));
  }

  void perform() {
    std::function<void()> block;
    {
      std::lock_guard lock(mutex_);
      if (isCancelled()) return;
      block.swap(block_);
    }
    if (block) block();
  }
  void cancel() {
    std::function<void()> block;
    std::vector<std::function<void()>> hooks;
    {
      std::lock_guard lock(mutex_);
      cancelled_.store(true, std::memory_order_release);
      block.swap(block_);
      hooks.swap(cancelHooks_);
    }
    // Outside the lock: releasing the block may release the item's owner.
    block = nullptr;
    for (auto& hook : hooks) hook();
  }
  bool isCancelled() const { return cancelled_.load(std::memory_order_acquire); }

  // Runs `hook` once when the item is cancelled, or at once when it already
  // is. A queue holding a timer for the item lets the timer go this way, so
  // items replaced again and again leave no timers behind.
  void onCancel(std::function<void()> hook) {
    {
      std::lock_guard lock(mutex_);
      if (!isCancelled()) {
        cancelHooks_.push_back(std::move(hook));
        return;
      }
    }
    hook();
  }

 private:
  std::function<void()> block_;
  std::atomic<bool> cancelled_{false};
  std::mutex mutex_;
  std::vector<std::function<void()>> cancelHooks_;
};

}  // namespace dispatch
