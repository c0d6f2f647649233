/*
 * Drives an operation through ready, executing and finished, and notifies observers of each
 * change. start either finishes at once or hands asyncMain a closure that calls finish. These
 * steps go through setState, which does nothing when the state is already the requested one.
 */
#include "Basalt/Operations/OvAsyncOperation.h"

#include "Platform/Foundation/FatalError.h"

namespace basalt {

std::optional<OvAsyncOperation::State> OvAsyncOperation::stateFromRawValue(std::string_view raw) {
  if (raw == "isReady") return State::isReady;
  if (raw == "isExecuting") return State::isExecuting;
  if (raw == "isFinished") return State::isFinished;
  return std::nullopt;
}

std::string_view OvAsyncOperation::rawValue(State state) {
  switch (state) {
    case State::isReady: return "isReady";
    case State::isExecuting: return "isExecuting";
    case State::isFinished: return "isFinished";
  }
  return "isReady";
}

OvAsyncOperation::State OvAsyncOperation::state() const {
  std::lock_guard guard(lock);
  return _state;
}

void OvAsyncOperation::setState(State newState) {
  State oldState;
  {
    std::lock_guard guard(lock);
    if (_state == newState) return;
    oldState = _state;
    _state = newState;
  }
  auto keep = weak_from_this().lock();  // a queue may drop its reference while we notify
  // The lock is released by now: an observer that reads state() takes the same non-recursive mutex
  // and would deadlock.
  willChangeValueForKey(rawValue(oldState));
  willChangeValueForKey(rawValue(newState));
  didChangeValueForKey(rawValue(oldState));
  didChangeValueForKey(rawValue(newState));
}

bool OvAsyncOperation::isReady() const { return foundation::Operation::isReady() && state() == State::isReady; }

void OvAsyncOperation::start() {
  if (isCancelled()) {
    setState(State::isFinished);
    return;
  }
  setState(State::isExecuting);
  // The closure holds a shared operation strongly, so it stays alive until asyncMain's work drops
  // the callback.
  auto self = weak_from_this().lock();
  asyncMain([this, self] { finish(); });
}

void OvAsyncOperation::cancel() {
  // The hook runs before this call marks the operation cancelled, so isCancelled() can still be
  // false inside it.
  if (isExecuting()) cancelHook();
  foundation::Operation::cancel();
}

void OvAsyncOperation::finish() { setState(State::isFinished); }

void OvAsyncOperation::asyncMain(std::function<void()>) {
  foundation::fatalError("subclass must override: asyncMain(finished:) in operation: " + description());
}

}  // namespace basalt
