#pragma once

#include <condition_variable>
#include <mutex>

#include "Platform/Dispatch/DispatchTime.h"

namespace dispatch {

enum class DispatchTimeoutResult { success, timedOut };

// A counting semaphore. A wait on a pool worker lets the pool start another
// worker meanwhile.
class DispatchSemaphore {
 public:
  explicit DispatchSemaphore(long value) : value_(value) {}
  DispatchSemaphore(const DispatchSemaphore&) = delete;
  DispatchSemaphore& operator=(const DispatchSemaphore&) = delete;

  // Returns true when a waiting thread was woken.
  bool signal();
  void wait();
  DispatchTimeoutResult wait(DispatchTime timeout);

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  long value_;
  long waiters_ = 0;
};

}  // namespace dispatch
