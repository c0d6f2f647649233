#pragma once
// Runs URL-session data tasks to completion for tests.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URLSession.h"
#include "Platform/Foundation/URLSessionDataTask.h"

namespace wendaro::testing {

struct TaskOutcome {
  std::optional<foundation::Data> data;
  std::shared_ptr<foundation::URLResponse> response;
  std::optional<foundation::Error> error;
  std::thread::id thread;
  std::shared_ptr<foundation::OperationQueue> queue;  // the operation queue it ran on

  std::string body() const { return data ? std::string(data->textView()) : std::string(); }
  std::shared_ptr<foundation::HTTPURLResponse> httpResponse() const {
    return std::dynamic_pointer_cast<foundation::HTTPURLResponse>(response);
  }
  // The NSError code, 0 without an error.
  int errorCode() const {
    if (!error) return 0;
    const auto* platformError = error->as<foundation::NSError>();
    return platformError ? platformError->code() : 1;
  }
};

// Collects the outcome of one task and counts how often its completion ran.
// The completion keeps what it fills alive, so a waiter that gave up stays
// safe.
class TaskWaiter {
 public:
  foundation::URLSession::DataTaskCompletion completion() {
    return [shared = shared_](std::optional<foundation::Data> data, std::shared_ptr<foundation::URLResponse> response,
                              std::optional<foundation::Error> error) {
      std::lock_guard lock(shared->mutex);
      shared->outcome = TaskOutcome{std::move(data), std::move(response), std::move(error), std::this_thread::get_id(),
                                    foundation::OperationQueue::current()};
      ++shared->calls;
      shared->done.notify_all();
    };
  }
  // None when the completion has not run in time.
  std::optional<TaskOutcome> wait(std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    std::unique_lock lock(shared_->mutex);
    if (!shared_->done.wait_for(lock, timeout, [&] { return shared_->calls > 0; })) return std::nullopt;
    return shared_->outcome;
  }
  int calls() {
    std::lock_guard lock(shared_->mutex);
    return shared_->calls;
  }

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    TaskOutcome outcome;
    int calls = 0;
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

// Resumes a task for the request and waits for its completion.
inline TaskOutcome load(const std::shared_ptr<foundation::URLSession>& session, const foundation::URLRequest& request) {
  TaskWaiter waiter;
  auto task = session->dataTask(request, waiter.completion());
  task->resume();
  auto outcome = waiter.wait();
  if (!outcome) throw std::runtime_error("task did not complete: " + task->description());
  return *outcome;
}

inline TaskOutcome load(const std::shared_ptr<foundation::URLSession>& session, const std::string& url,
                        double timeoutInterval = foundation::URLRequest::defaultTimeoutInterval) {
  return load(session, foundation::URLRequest::withURL(*foundation::URL::withString(url),
                                                       foundation::URLRequest::CachePolicy::useProtocolCachePolicy,
                                                       timeoutInterval));
}

}  // namespace wendaro::testing
