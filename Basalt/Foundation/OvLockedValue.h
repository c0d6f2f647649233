#pragma once

#include <mutex>
#include <utility>

namespace basalt {

// A mutable value in a box guarded by a lock. `value` itself bypasses the
// lock (single-threaded use); `read`, `get`, `swap` and `update` take it.
// The functions given to `read` and `update` run under the lock and must not
// use the same box again (the lock is not recursive).
template <class T>
class OvLockedValue {
 public:
  explicit OvLockedValue(T value) : value(std::move(value)) {}

  template <class F>
  auto read(F&& body) {
    std::lock_guard guard(lock);
    const T copy = value;
    return body(copy);
  }
  T get() {
    std::lock_guard guard(lock);
    return value;
  }
  // Stores the new value; returns the old one.
  T swap(T newValue) {
    std::lock_guard guard(lock);
    return std::exchange(value, std::move(newValue));
  }
  // Stores what the function makes of the current value; returns the old one.
  template <class F>
  T update(F&& body) {
    std::lock_guard guard(lock);
    T next = body(value);
    return std::exchange(value, std::move(next));
  }

  std::mutex lock;
  T value;
};

// The same box without a lock.
template <class T>
class OvUnlockedValue {
 public:
  explicit OvUnlockedValue(T value) : value(std::move(value)) {}

  T get() const { return value; }
  T swap(T newValue) { return std::exchange(value, std::move(newValue)); }
  template <class F>
  T update(F&& body) {
    T next = body(value);
    return std::exchange(value, std::move(next));
  }

  T value;
};

}  // namespace basalt
