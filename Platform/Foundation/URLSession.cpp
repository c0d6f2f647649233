/*
 * Creates sessions and their tasks, and carries a session through invalidation. A URLSession is a
 * thin handle over a SessionCore, which its tasks share and which can outlive the handle. The
 * mutex guards the delegate, the task table and the invalidated flag, while the running count and
 * the reported flag belong to the network thread. Invalidation sets its flag at once, but the
 * delegate is told only after the network thread finds no started task left.
 */
#include "Platform/Foundation/URLSession.h"

#include <vector>

#include "Platform/Foundation/NetworkThread.h"
#include "Platform/Foundation/URLSessionCore.h"
#include "Platform/Foundation/URLSessionDataTask.h"
#include "Platform/Foundation/URLSessionDelegate.h"
#include "Platform/Foundation/URLSessionDownloadTask.h"

namespace foundation {
namespace {

std::shared_ptr<URLSession> makeSession(std::shared_ptr<const URLSessionConfiguration> configuration,
                                        std::shared_ptr<URLSessionDelegate> delegate,
                                        std::shared_ptr<OperationQueue> delegateQueue, bool usesCurrentSharedCache) {
  // A limit of one operation makes the queue serial, so callbacks of this session do not overlap.
  // A queue passed in is used with its own settings.
  if (!delegateQueue) {
    delegateQueue = OperationQueue::make();
    delegateQueue->setMaxConcurrentOperationCount(1);
    delegateQueue->setName("URLSession delegate queue");
  }
  auto core = std::make_shared<detail::SessionCore>();
  core->configuration = std::move(configuration);
  core->delegateQueue = std::move(delegateQueue);
  core->usesCurrentSharedCache = usesCurrentSharedCache;
  core->delegate = std::move(delegate);
  auto session = std::make_shared<URLSession>(core);
  // The session owns the core, so the core refers back weakly; a strong reference would form a
  // cycle and neither would be freed.
  core->owner = session;
  return session;
}

}  // namespace

namespace detail {

std::shared_ptr<URLSession> SessionCore::sessionObject(const std::shared_ptr<SessionCore>& self) {
  if (auto session = owner.lock()) return session;
  return std::make_shared<URLSession>(self);
}

std::shared_ptr<URLSessionDelegate> SessionCore::currentDelegate() {
  std::lock_guard lock(mutex);
  return delegate;
}

bool SessionCore::isInvalidated() {
  std::lock_guard lock(mutex);
  return invalidated;
}

// The table holds weak references and does not keep a task alive. The identifier is the key that
// unregisterTask later erases by.
void SessionCore::registerTask(const std::shared_ptr<URLSessionTask>& task) {
  std::lock_guard lock(mutex);
  tasks.emplace(task->taskIdentifier(), task);
}

void SessionCore::unregisterTask(std::uint64_t identifier) {
  std::lock_guard lock(mutex);
  tasks.erase(identifier);
}

void SessionCore::invalidate(const std::shared_ptr<SessionCore>& self, bool cancelTasks) {
  std::vector<std::shared_ptr<URLSessionTask>> toCancel;
  {
    std::lock_guard lock(mutex);
    // The first call decides: after finishTasksAndInvalidate, a later invalidateAndCancel returns
    // here and cancels nothing.
    if (invalidated) return;
    invalidated = true;
    if (cancelTasks) {
      for (const auto& [identifier, weak] : tasks) {
        // Strong references keep the tasks alive after the lock is released. The cancels run
        // outside the lock because the mutex is not recursive, and a cancel that came back to this
        // core would deadlock.
        if (auto task = weak.lock()) toCancel.push_back(std::move(task));
      }
    }
  }
  // The cancels reach the network thread first, so tasks that had not
  // started have ended before the idle check.
  for (const auto& task : toCancel) task->cancel();
  NetworkThread::shared().post([self] { self->reportInvalidIfIdle(self); });
}

void SessionCore::taskEnded(const std::shared_ptr<SessionCore>& self) {
  --running;
  reportInvalidIfIdle(self);
}

// Reached both from the posted check and from each task's end, so whichever comes last with the
// count at zero reports. With two tasks running at invalidation, the posted check and the first
// end return early and the second end reports.
void SessionCore::reportInvalidIfIdle(const std::shared_ptr<SessionCore>& self) {
  if (running > 0 || reported) return;
  std::shared_ptr<URLSessionDelegate> told;
  {
    std::lock_guard lock(mutex);
    if (!invalidated) return;
    // Moving the delegate out makes currentDelegate() give none from here on, and lets the last
    // reference go outside the lock.
    told = std::move(delegate);
  }
  reported = true;
  if (!told) return;
  // The operation holds the delegate and a session object, so both live until the call has been
  // made.
  delegateQueue->addOperation([told, session = sessionObject(self)] {
    told->URLSession_didBecomeInvalidWithError(session, std::nullopt);
  });
}

}  // namespace detail

const std::shared_ptr<URLSession>& URLSession::shared() {
  // The pointer is deliberately never deleted, so the session is not destroyed during static
  // destruction at exit while other threads may still use it.
  static auto* session =
      new std::shared_ptr<URLSession>(makeSession(URLSessionConfiguration::default_(), nullptr, nullptr, true));
  return *session;
}

std::shared_ptr<URLSession> URLSession::withConfiguration(const std::shared_ptr<URLSessionConfiguration>& configuration,
                                                          std::shared_ptr<OperationQueue> delegateQueue) {
  return withConfiguration(configuration, nullptr, std::move(delegateQueue));
}

std::shared_ptr<URLSession> URLSession::withConfiguration(const std::shared_ptr<URLSessionConfiguration>& configuration,
                                                          std::shared_ptr<URLSessionDelegate> delegate,
                                                          std::shared_ptr<OperationQueue> delegateQueue) {
  // A null configuration means the default one. The copy keeps later changes by the caller away
  // from running tasks.
  auto copy = configuration ? configuration->copy() : URLSessionConfiguration::default_();
  return makeSession(std::move(copy), std::move(delegate), std::move(delegateQueue), false);
}

std::shared_ptr<URLSessionConfiguration> URLSession::configuration() const { return core_->configuration->copy(); }

const std::shared_ptr<OperationQueue>& URLSession::delegateQueue() const { return core_->delegateQueue; }

std::shared_ptr<URLSessionDelegate> URLSession::delegate() const { return core_->currentDelegate(); }

std::shared_ptr<URLSessionDataTask> URLSession::dataTask(URLRequest request, DataTaskCompletion completion) {
  // The counter is atomic, so threads making tasks at the same time get different identifiers; the
  // first is 1.
  auto task = std::make_shared<URLSessionDataTask>(core_, std::move(request), std::move(completion),
                                                   core_->nextTaskIdentifier++);
  core_->registerTask(task);
  return task;
}

std::shared_ptr<URLSessionDataTask> URLSession::dataTask(const URL& url, DataTaskCompletion completion) {
  return dataTask(URLRequest::withURL(url), std::move(completion));
}

std::shared_ptr<URLSessionDownloadTask> URLSession::downloadTask(URLRequest request) {
  auto task = std::make_shared<URLSessionDownloadTask>(core_, std::move(request), core_->nextTaskIdentifier++);
  core_->registerTask(task);
  return task;
}

std::shared_ptr<URLSessionDownloadTask> URLSession::downloadTask(const URL& url) {
  return downloadTask(URLRequest::withURL(url));
}

// The shared session lives for the process, as on the platform.
void URLSession::finishTasksAndInvalidate() {
  // Only shared() sets this flag, so it also serves to recognise the shared session, for which the
  // call does nothing.
  if (!core_->usesCurrentSharedCache) core_->invalidate(core_, false);
}

void URLSession::invalidateAndCancel() {
  if (!core_->usesCurrentSharedCache) core_->invalidate(core_, true);
}

}  // namespace foundation
