#pragma once
// A data task of a URL session: made suspended, started by `resume`, stopped
// by `cancel`. Both may be called from any thread. The completion runs
// exactly once, also for a task cancelled before it was resumed (then with
// the error -999).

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

class URLSessionDataTask : public std::enable_shared_from_this<URLSessionDataTask> {
 public:
  enum class State { running = 0, suspended = 1, canceling = 2, completed = 3 };

  URLSessionDataTask(std::shared_ptr<detail::SessionCore> session, URLRequest request,
                     URLSession::DataTaskCompletion completion, std::uint64_t identifier);
  ~URLSessionDataTask();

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

  // "<URLSessionDataTask 3: https://host/path>"
  std::string description() const;

 private:
  friend class detail::Exchange;
  // Network thread only.
  void start();
  void stop();
  void startLoading();
  void complete(std::optional<Data> data, std::shared_ptr<URLResponse> response, std::optional<Error> error);

  const std::shared_ptr<detail::SessionCore> session_;
  const URLRequest request_;
  const std::uint64_t identifier_;

  mutable std::mutex mutex_;
  State state_ = State::suspended;
  std::shared_ptr<URLResponse> response_;
  std::optional<Error> error_;
  URLSession::DataTaskCompletion completion_;

  // Network thread only.
  enum class Phase { idle, waitingForConnection, loading, done };
  Phase phase_ = Phase::idle;
  std::string hostKey_;  // set while the task holds one of its host's connections
  detail::Exchange* exchange_ = nullptr;
};

}  // namespace foundation
