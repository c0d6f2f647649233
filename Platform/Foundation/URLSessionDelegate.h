#pragma once
// What a URL session tells its delegate, on the session's delegate queue. A
// session keeps its delegate until it has been invalidated and has said so.
// Every operation has a default, so a delegate implements only what it needs.

#include <functional>
#include <memory>
#include <optional>

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/URLAuthenticationChallenge.h"
#include "Platform/Foundation/URLCredential.h"

namespace foundation {

class URLSession;
class URLSessionDownloadTask;
class URLSessionTask;

// How a challenge is answered.
enum class URLSessionAuthChallengeDisposition {
  // With the credential given (none: go on without credentials).
  useCredential = 0,
  // As the session would without a delegate: a refused server certificate
  // stays refused, a 401 or 407 reply is delivered as it is.
  performDefaultHandling = 1,
  // The task ends with the error -999.
  cancelAuthenticationChallenge = 2,
  // Here the same as default handling: there is no other protection space
  // to try.
  rejectProtectionSpace = 3,
};

class URLSessionDelegate {
 public:
  // May be called from any thread; only its first call counts. A completion
  // that is dropped without having been called counts as default handling,
  // so a forgetful delegate cannot leave a task waiting for ever.
  using ChallengeCompletion =
      std::function<void(URLSessionAuthChallengeDisposition disposition, std::shared_ptr<URLCredential> credential)>;

  virtual ~URLSessionDelegate() = default;

  // Challenges of the connection, whatever the task: a server certificate
  // that failed validation. A server certificate can only be refused here:
  // a credential given for it counts as default handling. The default
  // answers default handling.
  virtual void URLSession_didReceiveChallenge_completionHandler(
      const std::shared_ptr<URLSession>& session, const std::shared_ptr<URLAuthenticationChallenge>& challenge,
      ChallengeCompletion completionHandler);
  // Challenges of one task: a 401 or 407 reply, held until the answer. The
  // default answers default handling.
  virtual void URLSession_task_didReceiveChallenge_completionHandler(
      const std::shared_ptr<URLSession>& session, const std::shared_ptr<URLSessionTask>& task,
      const std::shared_ptr<URLAuthenticationChallenge>& challenge, ChallengeCompletion completionHandler);
  // Once, after `finishTasksAndInvalidate` or `invalidateAndCancel`, when
  // the session's last task has ended; the session then lets go of the
  // delegate.
  virtual void URLSession_didBecomeInvalidWithError(const std::shared_ptr<URLSession>& session,
                                                    const std::optional<Error>& error);
  // A download task's body is in the file at `location`, which is removed
  // when this returns: move it away to keep it.
  virtual void URLSession_downloadTask_didFinishDownloadingToURL(const std::shared_ptr<URLSession>& session,
                                                                 const std::shared_ptr<URLSessionDownloadTask>& downloadTask,
                                                                 const URL& location);
};

}  // namespace foundation
