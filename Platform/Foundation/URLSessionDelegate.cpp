/*
 * Supplies the behaviour a delegate inherits when it overrides nothing. Both challenge callbacks
 * answer at once with default handling and no credential, and the two notifications do nothing.
 */
#include "Platform/Foundation/URLSessionDelegate.h"

namespace foundation {

void URLSessionDelegate::URLSession_didReceiveChallenge_completionHandler(
    const std::shared_ptr<URLSession>&, const std::shared_ptr<URLAuthenticationChallenge>&,
    ChallengeCompletion completionHandler) {
  // Answering here settles the challenge at once; just returning would leave that to the moment
  // the last copy of the completion is dropped.
  completionHandler(URLSessionAuthChallengeDisposition::performDefaultHandling, nullptr);
}

void URLSessionDelegate::URLSession_task_didReceiveChallenge_completionHandler(
    const std::shared_ptr<URLSession>&, const std::shared_ptr<URLSessionTask>&,
    const std::shared_ptr<URLAuthenticationChallenge>&, ChallengeCompletion completionHandler) {
  completionHandler(URLSessionAuthChallengeDisposition::performDefaultHandling, nullptr);
}

void URLSessionDelegate::URLSession_didBecomeInvalidWithError(const std::shared_ptr<URLSession>&,
                                                              const std::optional<Error>&) {}

void URLSessionDelegate::URLSession_downloadTask_didFinishDownloadingToURL(
    const std::shared_ptr<URLSession>&, const std::shared_ptr<URLSessionDownloadTask>&, const URL&) {}

}  // namespace foundation
