#pragma once
// Operations that report a failure (`OvFailableOperation`), a result
// (`OvOutputOperation`) or take an input (`OvInputOperation`), with their
// shared finish, fail and completion behaviour.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "Basalt/Operations/OvAsyncOperation.h"
#include "Basalt/Operations/OvOperationErrors.h"
#include "Basalt/console/Logger.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Operation.h"
#include "Platform/Foundation/TypeName.h"

namespace basalt {

class OvFailableOperation : public virtual foundation::Operation {
 public:
  std::optional<foundation::Error> error() const {
    std::lock_guard guard(resultLock_);
    return error_;
  }
  void setError(std::optional<foundation::Error> error) {
    std::lock_guard guard(resultLock_);
    error_ = std::move(error);
  }

  // Fails with the error: `finishWithError`.
  void fail(const foundation::Error& error) { finishWithError(error); }
  // Stores the error unless one is stored (the first error wins), cancels the
  // operation and finishes it.
  virtual void finishWithError(const foundation::Error& error);
  // Finishes an unfinished asynchronous operation; others are left alone.
  void finishIfNeeded();

 protected:
  // Guards the stored error and output: several threads may fail one
  // operation at once (a cancel hook and a network callback).
  mutable std::mutex resultLock_;
  std::optional<foundation::Error> error_;
};

template <class Output>
class OvOutputOperation : public OvFailableOperation {
 public:
  using OutputType = Output;
  template <class Self>
  using Callback = std::function<void(const std::shared_ptr<Self>& operation, const std::optional<foundation::Error>& error,
                                      const std::optional<Output>& output)>;

  std::optional<Output> output() const {
    std::lock_guard guard(resultLock_);
    return output_;
  }
  void setOutput(std::optional<Output> output) {
    std::lock_guard guard(resultLock_);
    output_ = std::move(output);
  }

  // Stores the output when neither an output nor an error is stored, then
  // finishes: a result is never replaced, a failed operation keeps none.
  void finish(Output value) {
    {
      std::lock_guard guard(resultLock_);
      if (!output_ && !error_) output_ = std::move(value);
    }
    finishIfNeeded();
  }

  // Warns when an error is already stored, clears the output, keeps the first
  // error, cancels and finishes.
  void finishWithError(const foundation::Error& error) override {
    std::optional<foundation::Error> stored = this->error();
    if (stored) globalLogger()->warn("fail but error already set?", *this, *stored);
    {
      std::lock_guard guard(resultLock_);
      output_.reset();
      if (!error_) error_ = error;
    }
    if (!isCancelled()) cancel();
    finishIfNeeded();
  }

  // Installs a completion block that runs the former block, then the callback
  // with (operation, error, none), (operation, none, output) or (operation,
  // missingInputValueWithoutError, none), then removes itself. The callback
  // runs on a worker thread. Returns the operation.
  template <class Self = OvOutputOperation>
  std::shared_ptr<Self> onComplete(Callback<Self> callback) {
    auto self = std::dynamic_pointer_cast<Self>(shared_from_this());
    auto kept = std::make_shared<std::function<void()>>(completionBlock());
    setCompletionBlock([self, kept, callback = std::move(callback)] {
      if (*kept) {
        (*kept)();
        *kept = nullptr;
      }
      deliver(self, callback);
      self->setCompletionBlock(nullptr);
    });
    return self;
  }

  // As `onComplete`, but the callback runs asynchronously on `queue`.
  template <class Self = OvOutputOperation>
  std::shared_ptr<Self> onCompleteOnQueue(std::shared_ptr<dispatch::DispatchQueue> queue, Callback<Self> callback) {
    auto self = std::dynamic_pointer_cast<Self>(shared_from_this());
    auto kept = std::make_shared<std::function<void()>>(completionBlock());
    setCompletionBlock([self, kept, queue = std::move(queue), callback = std::move(callback)] {
      if (*kept) {
        (*kept)();
        *kept = nullptr;
      }
      queue->async([self, callback] { deliver(self, callback); });
      self->setCompletionBlock(nullptr);
    });
    return self;
  }

  // Runs `main` on the calling thread and returns the output; throws the
  // stored error, or missingInputValueWithoutError without either.
  Output outputOrThrow() {
    main();
    if (auto stored = error()) stored->raise();
    if (auto value = output()) return std::move(*value);
    throw OvAdapterOperationError::missingInputValueWithoutError();
  }

 private:
  template <class Self>
  static void deliver(const std::shared_ptr<Self>& self, const Callback<Self>& callback) {
    if (auto stored = self->error()) {
      callback(self, stored, std::nullopt);
    } else if (auto value = self->output()) {
      callback(self, std::nullopt, value);
    } else {
      callback(self, foundation::Error(OvAdapterOperationError::missingInputValueWithoutError()), std::nullopt);
    }
  }

  std::optional<Output> output_;
};

template <class Input>
class OvInputOperation : public virtual foundation::Operation {
 public:
  using InputType = Input;
  std::optional<Input> input() const {
    std::lock_guard guard(inputLock_);
    return input_;
  }
  void setInput(std::optional<Input> input) {
    std::lock_guard guard(inputLock_);
    input_ = std::move(input);
  }

 private:
  mutable std::mutex inputLock_;
  std::optional<Input> input_;
};

template <class Input, class Output>
class OvInOutOperation : public OvInputOperation<Input>, public OvOutputOperation<Output> {};

// An asynchronous operation with an output: what the application's fetch
// operations derive from. Both `finish` forms are available.
template <class Output>
class OvAsyncOutputOperation : public OvAsyncOperation, public OvOutputOperation<Output> {
 public:
  using OvAsyncOperation::finish;
  using OvOutputOperation<Output>::finish;
  using OvAsyncOperation::cancel;
  using OvAsyncOperation::isExecuting;
  using OvAsyncOperation::isFinished;
  using OvAsyncOperation::isReady;
  using OvAsyncOperation::start;
};

using foundation::dynamicTypeName;

// Makes each operation from the second on depend on the one before it.
template <class Range>
void chainDependencies(const Range& operations) {
  std::shared_ptr<foundation::Operation> previous;
  for (const auto& operation : operations) {
    if (previous) operation->addDependency(previous);
    previous = operation;
  }
}

}  // namespace basalt
