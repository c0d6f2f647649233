/*
 * Turns a request for a repository's GitHub facts into one delayed query and hands the answer to
 * the service on the main run loop. The map of running fetches is the shared state: fetch enters
 * the operation before it is queued, cancel takes it out, and the completion erases the key after
 * the result has been delivered. The map has no lock, so the completion hops to the main run loop
 * before it touches it.
 */
#include "app/Data/GitHubStore.h"

#include <chrono>

#include "Basalt/console/Logger.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/RunLoop.h"
#include "app/Data/RepositoryInfoService.h"

namespace wendaro {

using foundation::URL;

std::shared_ptr<GitHubStore> GitHubStore::make(std::shared_ptr<RepositoryInfoService> service,
                                               std::shared_ptr<foundation::OperationQueue> queue) {
  // The constructor is private, so std::make_shared could not call it.
  return std::shared_ptr<GitHubStore>(new GitHubStore(std::move(service), std::move(queue)));
}

void GitHubStore::cancel(const URL& url) {
  auto it = runningFetches_.find(url.repositoryKey());
  if (it == runningFetches_.end()) return;
  // Moved out first, since erasing the entry would otherwise drop the map's reference before the
  // cancel below.
  auto operation = std::move(it->second);
  runningFetches_.erase(it);
  operation->cancel();
}

void GitHubStore::fetch(const URL& url) {
  RepositoryURLKey key = url.repositoryKey();
  auto service = service_.lock();
  if (!service || runningFetches_.contains(key)) return;
  basalt::console::log("fetch GH for:", url.absoluteString());
  auto operation = std::make_shared<QueryGitHubOperation>(url.repositoryOwner(), url.repositoryName(), service->urlSession());
  // Entered before the delay starts, so that a cancel within the half second finds the operation.
  runningFetches_.emplace(key, operation);
  auto self = shared_from_this();
  operation->onComplete<QueryGitHubOperation>(
      [self, key, url](const std::shared_ptr<QueryGitHubOperation>&, const std::optional<foundation::Error>& error,
                       const std::optional<github::QueryOutput>& output) {
        foundation::RunLoop::main().perform([self, key, url, error, output] {
          if (output) {
            basalt::console::trace("finished GH fetch");
            if (auto service = self->service_.lock()) service->updateGitHubInfo(url, output->parsed);
          } else {
            basalt::console::error("failed to query GH:", error);
          }
          // Whatever runs under the key goes, also a newer fetch started
          // after a cancel.
          self->runningFetches_.erase(key);
          // The end of the wait, also when nothing changed or it failed.
          if (auto service = self->service_.lock()) service->notifyListeners(url);
        });
      });
  dispatch::DispatchQueue::main()->asyncAfter(std::chrono::milliseconds(500),
                                              [queue = queue_, operation] { queue->addOperation(operation); });
}

}  // namespace wendaro
