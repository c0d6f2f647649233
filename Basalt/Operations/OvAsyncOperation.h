#pragma once
// The base of every asynchronous operation: it stays executing after `start`
// returns, until its own code finishes it.

#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

#include "Platform/Foundation/Operation.h"

namespace basalt {

// Operations of the platform and of this layer: the platform operation itself.
using OvOperationType = foundation::Operation;

class OvAsyncOperationType {
 public:
  virtual ~OvAsyncOperationType() = default;
  virtual void finish() = 0;
};

class OvAsyncOperation : public virtual foundation::Operation, public OvAsyncOperationType {
 public:
  // The raw values are the observed key names.
  enum class State { isReady, isExecuting, isFinished };
  static std::optional<State> stateFromRawValue(std::string_view raw);
  static std::string_view rawValue(State state);

  OvAsyncOperation() = default;

  State state() const;
  // Changes the state: when it differs, will-change notices for the old and
  // the new key, the store, then did-change notices in the same order. The
  // comparison and the store happen under one lock hold, so of two threads
  // making the same change only one sends the notices.
  void setState(State state);

  bool isAsynchronous() const override { return true; }
  bool isExecuting() const override { return state() == State::isExecuting; }
  bool isFinished() const override { return state() == State::isFinished; }
  bool isReady() const override;

  // Cancelled: finished without `asyncMain`. Otherwise executing, then
  // `asyncMain` on the calling thread.
  void start() override;
  // Calls `cancelHook` while executing, then marks the operation cancelled.
  void cancel() override;
  void finish() override;
  // The operation's work; `finished` finishes the operation. Subclasses must
  // override it; the base stops the program.
  virtual void asyncMain(std::function<void()> finished);
  // Stops running work; called by `cancel` while the operation executes.
  virtual void cancelHook() {}

 protected:
  mutable std::mutex lock;
  State _state = State::isReady;
};

}  // namespace basalt
