#pragma once
// Delayed, debounced and throttled execution on dispatch queues.

#include <limits>
#include <memory>
#include <mutex>
#include <optional>

#include "Platform/Dispatch/DispatchQueue.h"

namespace dispatch {
namespace detail {

struct DebounceState {
  std::mutex mutex;
  std::shared_ptr<DispatchWorkItem> pending;
};

struct ThrottleState {
  std::mutex mutex;
  std::shared_ptr<DispatchWorkItem> pending;
  std::optional<DispatchTime> lastRun;  // none: the distant past
};

// Cancels the pending item and schedules `action` after `delay`.
void debounceCall(const std::shared_ptr<DispatchQueue>& queue, DebounceState& state, DispatchTimeInterval delay,
                  std::function<void()> action);
// Drops the call while a run is pending; otherwise schedules `action` at once
// when more than `interval` seconds passed since the last run, else after a
// whole interval.
void throttleCall(const std::shared_ptr<DispatchQueue>& queue, const std::shared_ptr<ThrottleState>& state,
                  double interval, std::function<void()> action);

}  // namespace detail

template <class T>
std::function<void(T)> DispatchQueue::debounce(DispatchTimeInterval delay, std::function<void(T)> action) {
  auto state = std::make_shared<detail::DebounceState>();
  return [queue = shared_from_this(), state, delay, action = std::move(action)](T argument) {
    detail::debounceCall(queue, *state, delay, [action, argument] { action(argument); });
  };
}

template <class T>
std::function<void(T)> DispatchQueue::throttle(double interval, std::function<void(T)> action) {
  auto state = std::make_shared<detail::ThrottleState>();
  return [queue = shared_from_this(), state, interval, action = std::move(action)](T argument) {
    detail::throttleCall(queue, state, interval, [action, argument] { action(argument); });
  };
}

}  // namespace dispatch
