/*
 * Counts permits under one mutex. A wait takes a permit at once or sleeps until a signal adds one,
 * and the waiter itself decrements the count after waking.
 */
#include "Platform/Dispatch/DispatchSemaphore.h"

#include <chrono>
#include <cstdint>

#include "Platform/Dispatch/WorkerPool.h"

namespace dispatch {

bool DispatchSemaphore::signal() {
  std::lock_guard lock(mutex_);
  ++value_;
  if (waiters_ > 0) {
    cv_.notify_one();
    return true;
  }
  return false;
}

void DispatchSemaphore::wait() { wait(DispatchTime::distantFuture()); }

DispatchTimeoutResult DispatchSemaphore::wait(DispatchTime timeout) {
  std::unique_lock lock(mutex_);
  if (value_ > 0) {
    --value_;
    return DispatchTimeoutResult::success;
  }
  // Made only when the wait must sleep, so a wait that finds a permit never touches the pool.
  WorkerPool::BlockingScope blocking;
  ++waiters_;
  bool acquired;
  // Nanoseconds in std::chrono are signed, so a larger value would turn negative and time out at
  // once.
  if (timeout.uptimeNanoseconds > static_cast<std::uint64_t>(INT64_MAX)) {
    cv_.wait(lock, [this] { return value_ > 0; });
    acquired = true;
  } else {
    // steady_clock is CLOCK_MONOTONIC on Linux, the clock of DispatchTime.
    auto deadline = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(timeout.uptimeNanoseconds));
    acquired = cv_.wait_until(lock, deadline, [this] { return value_ > 0; });
  }
  --waiters_;
  if (!acquired) return DispatchTimeoutResult::timedOut;
  --value_;
  return DispatchTimeoutResult::success;
}

}  // namespace dispatch
