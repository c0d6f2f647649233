/*
 * Keeps a table of README fetches by repository key and uses it to turn away repeated requests. A
 * fetch is entered at once, queued later on the shared repository queue, and leaves the table on
 * cancelling or when its completion reaches the main run loop.
 */
#include "app/Data/ReadmeStore.h"

#include "Basalt/console/Logger.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/RunLoop.h"
#include "app/Data/RepoHosterService.h"
#include "app/Data/RepositoryInfoService.h"

namespace wendaro {

using foundation::Error;
using foundation::URL;

std::shared_ptr<ReadmeStore> ReadmeStore::make(std::shared_ptr<RepositoryInfoService> service) {
  return std::shared_ptr<ReadmeStore>(new ReadmeStore(std::move(service)));
}

void ReadmeStore::cancel(const URL& url) {
  auto entry = runningFetches_.find(url.repositoryKey());
  if (entry == runningFetches_.end()) return;
  // Moved out first, because erasing the entry would otherwise drop the table's reference before
  // `cancel` is called.
  auto operation = std::move(entry->second);
  runningFetches_.erase(entry);
  operation->cancel();
}

void ReadmeStore::fetch(const URL& url) {
  RepositoryURLKey key = url.repositoryKey();
  auto service = service_.lock();
  if (!service || runningFetches_.contains(key)) return;
  basalt::console::log("ReadmeStore: fetch readme for:", url.absoluteString());
  auto operation = std::make_shared<FetchReadmeInfoOperation>(url, service->urlSession());
  // Entered before the delay starts: requests at 0 and 300 ms give one operation, queued at 500 ms
  // with the first request's URL.
  runningFetches_.emplace(key, operation);
  operation->onComplete<FetchReadmeInfoOperation>(
      [self = shared_from_this(), key, url](const auto&, const std::optional<Error>& error,
                                            const std::optional<ReadmeInfo>& output) {
        foundation::RunLoop::main().perform([self, key, url, error, output] {
          if (output) {
            basalt::console::trace("ReadmeStore: finished readme fetch");
            if (auto service = self->service_.lock()) service->updateReadmeInfo(url, *output);
          } else {
            basalt::console::log("ReadmeStore: failed to query readme:", error);
          }
          // Whatever runs under the key now goes, also a newer fetch.
          self->runningFetches_.erase(key);
        });
      });
  // The block holds its own reference, so an operation cancelled during the delay is still added
  // to the queue, already cancelled.
  dispatch::DispatchQueue::main()->asyncAfter(queueDelay, [operation] {
    RepoHosterService::shared().repoQueue()->addOperation(operation);
  });
}

}  // namespace wendaro
