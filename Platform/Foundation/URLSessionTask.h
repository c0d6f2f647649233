#pragma once
// A task of a URL session: made suspended, started by `resume`, stopped by
// `cancel`. Both may be called from any thread. A task ends exactly once,
// also when it is cancelled before it was resumed (then with the error -999).
// Data tasks (URLSessionDataTask.h) collect the body in memory, download
// tasks (URLSessionDownloadTask.h) in a file.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/Foundation/URLSession.h"

namespace foundation {

namespace detail {
class Exchange;
}

class URLSessionTask : public std::enable_shared_from_this<URLSessionTask> {
 public:
  enum class State { running = 0, suspended = 1, canceling = 2, completed = 3 };

  virtual ~URLSessionTask();

  std::uint64_t taskIdentifier() const { return identifier_; }
  const URLRequest& originalRequest() const { return request_; }
  State state() const;
  // The response once the task has completed with one.
  std::shared_ptr<URLResponse> response() const;
  // The error once the task has failed.
  std::optional<Error> error() const;

  // Starts a suspended task; does nothing otherwise.
  void resume();
  // Stops the task; it completes with the error -999 unless it has already
  // completed.
  void cancel();
  // Whether `cancel` was called, also after the task had completed: code
  // that hands the result on later asks it before doing so.
  bool wasCancelled() const { return cancelCalled_.load(); }

  // "<URLSessionDataTask 3: https://host/path>", a password of the URL
  // redacted.
  virtual std::string description() const;

 protected:
  URLSessionTask(std::shared_ptr<detail::SessionCore> session, URLRequest request, std::uint64_t identifier);

  // Network thread only, while the body arrives. The length is the server's
  // word, -1 when unknown. An error ends the task with it.
  virtual std::optional<Error> beginBody(std::int64_t expectedLength) = 0;
  virtual std::optional<Error> appendBody(const std::uint8_t* bytes, std::size_t count) = 0;
  // Network thread only, once: hands the outcome on (the body is complete
  // when there is no error). Ends with `markCompleted`, here or later.
  virtual void deliver(std::shared_ptr<URLResponse> response, std::optional<Error> error) = 0;
  // The state becomes completed, with the outcome.
  void markCompleted(std::shared_ptr<URLResponse> response, std::optional<Error> error);

  const std::shared_ptr<detail::SessionCore>& session() const { return session_; }
  // "<kind identifier: URL>"
  std::string describe(const char* kind) const;

 private:
  friend class detail::Exchange;
  friend struct detail::SessionCore;
  // Network thread only.
  void start();
  void stop();
  void startLoading();
  void complete(std::shared_ptr<URLResponse> response, std::optional<Error> error);

  const std::shared_ptr<detail::SessionCore> session_;
  const URLRequest request_;
  const std::uint64_t identifier_;

  std::atomic<bool> cancelCalled_{false};
  mutable std::mutex mutex_;
  State state_ = State::suspended;
  std::shared_ptr<URLResponse> response_;
  std::optional<Error> error_;

  // Network thread only.
  enum class Phase { idle, waitingForConnection, loading, done };
  Phase phase_ = Phase::idle;
  bool counted_ = false;  // among the session's running tasks
  std::string hostKey_;  // set while the task holds one of its host's connections
  detail::Exchange* exchange_ = nullptr;
};

}  // namespace foundation
