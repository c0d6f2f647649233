/*
 * Runs actions late, once per burst, or at a limited rate. debounce and throttle return a closure
 * that owns the queue and a state object; copies of that closure share the state. The state's
 * mutex guards the bookkeeping only and isn't held while the action runs.
 */
#include "Basalt/Operations/DispatchQueueExtensions.h"

namespace dispatch {
namespace detail {

void debounceCall(const std::shared_ptr<DispatchQueue>& queue, DebounceState& state, DispatchTimeInterval delay,
                  std::function<void()> action) {
  auto item = DispatchWorkItem::make(std::move(action));
  {
    std::lock_guard guard(state.mutex);
    // With a 200 ms delay, calls at 0, 100 and 150 ms cancel the first two items and run once, at
    // about 350 ms.
    if (state.pending) state.pending->cancel();
    state.pending = item;
  }
  queue->asyncAfter(DispatchTime::now() + delay, item);
}

void throttleCall(const std::shared_ptr<DispatchQueue>& queue, const std::shared_ptr<ThrottleState>& state,
                  double interval, std::function<void()> action) {
  std::shared_ptr<DispatchWorkItem> item;
  double elapsed;
  {
    std::lock_guard guard(state->mutex);
    if (state->pending) return;
    // The state holds the item, so a strong capture here would form a cycle for as long as the
    // item is pending.
    std::weak_ptr<ThrottleState> weakState = state;
    item = DispatchWorkItem::make([weakState, action = std::move(action)] {
      action();
      if (auto s = weakState.lock()) {
        std::lock_guard inner(s->mutex);
        // Stamped after the action, so the interval counts from its end, and calls made while it
        // runs are dropped.
        s->lastRun = DispatchTime::now();
        s->pending = nullptr;
      }
    });
    state->pending = item;
    elapsed = state->lastRun
                  ? static_cast<double>(DispatchTime::now().uptimeNanoseconds - state->lastRun->uptimeNanoseconds) / 1e9
                  : std::numeric_limits<double>::infinity();
  }
  // With an interval of 2 and a last run 1.5 s ago, the item waits 2 s more, not 0.5. A first call
  // has infinite elapsed time and goes at once.
  if (elapsed > interval) {
    queue->async(item);
  } else {
    queue->asyncAfter(DispatchTime::now() + interval, item);
  }
}

}  // namespace detail

void DispatchQueue::asyncAfter(std::chrono::milliseconds delay, std::function<void()> block) {
  asyncAfter(DispatchTime::now() + DispatchTimeInterval::milliseconds(delay.count()), std::move(block));
}

std::function<void()> DispatchQueue::debounce(DispatchTimeInterval delay, std::function<void()> action) {
  auto state = std::make_shared<detail::DebounceState>();
  return [queue = shared_from_this(), state, delay, action = std::move(action)] {
    detail::debounceCall(queue, *state, delay, action);
  };
}

std::function<void()> DispatchQueue::throttle(double interval, std::function<void()> action) {
  auto state = std::make_shared<detail::ThrottleState>();
  return [queue = shared_from_this(), state, interval, action = std::move(action)] {
    detail::throttleCall(queue, state, interval, action);
  };
}

}  // namespace dispatch
