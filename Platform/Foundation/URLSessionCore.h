#pragma once
// What a URL session's tasks share (internal): the configuration, the
// delegate and its queue, the tasks that have not ended, and the per-host
// connection slots kept by the network thread.

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/URLSessionConfiguration.h"

namespace foundation {

class URLSession;
class URLSessionDelegate;
class URLSessionTask;

namespace detail {

struct SessionCore {
  // Never changed after the session is made.
  std::shared_ptr<const URLSessionConfiguration> configuration;
  std::shared_ptr<OperationQueue> delegateQueue;
  // The shared session takes the shared URL cache of the moment.
  bool usesCurrentSharedCache = false;
  std::atomic<std::uint64_t> nextTaskIdentifier{1};
  // The session object that callers hold, while they hold it.
  std::weak_ptr<URLSession> owner;

  // The session object for a delegate call: the callers' one, or a new one
  // over this core when they have let it go.
  std::shared_ptr<URLSession> sessionObject(const std::shared_ptr<SessionCore>& self);
  // The delegate until the invalidation has been reported.
  std::shared_ptr<URLSessionDelegate> currentDelegate();
  bool isInvalidated();
  // Any thread: no task starts any more; with `cancelTasks` every task that
  // has not ended is cancelled. Once no started task is left, the delegate
  // hears of it (once) and is let go.
  void invalidate(const std::shared_ptr<SessionCore>& self, bool cancelTasks);
  void registerTask(const std::shared_ptr<URLSessionTask>& task);
  void unregisterTask(std::uint64_t identifier);

  // Network thread only.
  void taskStarted() { ++running; }
  void taskEnded(const std::shared_ptr<SessionCore>& self);

  // Network thread only: by "scheme://host:port", the tasks that hold a
  // connection and the tasks waiting for one.
  struct Host {
    int running = 0;
    std::deque<std::shared_ptr<URLSessionTask>> waiting;
  };
  std::map<std::string, Host> hosts;

  // Guarded by the mutex.
  std::mutex mutex;
  std::shared_ptr<URLSessionDelegate> delegate;
  std::unordered_map<std::uint64_t, std::weak_ptr<URLSessionTask>> tasks;
  bool invalidated = false;

 private:
  void reportInvalidIfIdle(const std::shared_ptr<SessionCore>& self);

  // Network thread only.
  int running = 0;
  bool reported = false;
};

}  // namespace detail
}  // namespace foundation
