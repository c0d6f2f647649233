#pragma once
// Runs a query operation the way the service lookup does: added to a queue
// while the main thread waits on a semaphore, so a completion that needed
// the main thread would never come.

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Dispatch/MainThread.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/URLSession.h"
#include "app/Data/RepositoryInfoService.h"

namespace wendaro::testing {

template <class Operation>
struct RunResult {
  bool completed = false;
  int calls = 0;
  bool onMainThread = false;
  std::optional<foundation::Error> error;
  std::optional<typename Operation::OutputType> output;
};

// The data session; `requestTimeout` shortens the wait for further data.
inline std::shared_ptr<foundation::URLSession> dataSession(std::optional<double> requestTimeout = std::nullopt) {
  auto configuration = RepositoryInfoService::makeSessionConfiguration();
  if (requestTimeout) configuration->timeoutIntervalForRequest = *requestTimeout;
  return foundation::URLSession::withConfiguration(configuration);
}

template <class Operation>
RunResult<Operation> runBlockingMainThread(const std::shared_ptr<Operation>& operation, double seconds = 20) {
  struct Shared {
    dispatch::DispatchSemaphore done{0};
    std::atomic<int> calls{0};
    std::atomic<bool> onMainThread{false};
    std::optional<foundation::Error> error;
    std::optional<typename Operation::OutputType> output;
  };
  auto shared = std::make_shared<Shared>();
  operation->template onComplete<Operation>(
      [shared](const std::shared_ptr<Operation>&, const std::optional<foundation::Error>& error,
               const std::optional<typename Operation::OutputType>& output) {
        if (dispatch::isMainThread()) shared->onMainThread = true;
        if (shared->calls++ == 0) {
          shared->error = error;
          shared->output = output;
        }
        shared->done.signal();
      });
  auto queue = foundation::OperationQueue::make();
  queue->addOperation(operation);
  RunResult<Operation> result;
  result.completed = shared->done.wait(dispatch::DispatchTime::now() + seconds) == dispatch::DispatchTimeoutResult::success;
  // A second call would come right after the first.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  result.calls = shared->calls;
  result.onMainThread = shared->onMainThread;
  result.error = shared->error;
  result.output = shared->output;
  return result;
}

}  // namespace wendaro::testing
