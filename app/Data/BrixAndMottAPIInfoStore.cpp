/*
 * Runs at most one registered index query per repository key and passes the replies to the
 * service. fetch records the operation in runningInfoFetches_ before queueing it, and the
 * completion enters handleResults, which moves all work on the map and the service to the main run
 * loop. cancel takes the entry out first.
 */
#include "app/Data/BrixAndMottAPIInfoStore.h"

#include <vector>

#include "Basalt/console/Logger.h"
#include "Platform/Foundation/RunLoop.h"
#include "app/Data/RepositoryInfoService.h"

namespace wendaro {

using foundation::URL;

std::shared_ptr<BrixAndMottAPIInfoStore> BrixAndMottAPIInfoStore::make(std::shared_ptr<RepositoryInfoService> service) {
  // The constructor is private, so std::make_shared cannot reach it. The store has to be owned by
  // a shared_ptr because fetch calls shared_from_this.
  return std::shared_ptr<BrixAndMottAPIInfoStore>(new BrixAndMottAPIInfoStore(std::move(service)));
}

void BrixAndMottAPIInfoStore::cancel(const URL& url) {
  auto it = runningInfoFetches_.find(url.repositoryKey());
  if (it == runningInfoFetches_.end()) return;
  // The pointer is moved out first so the operation outlives the erased entry and can still be
  // cancelled.
  auto operation = std::move(it->second);
  runningInfoFetches_.erase(it);
  operation->cancel();
}

void BrixAndMottAPIInfoStore::fetch(const URL& url) {
  RepositoryURLKey key = url.repositoryKey();
  auto service = service_.lock();
  // A second fetch of a key that is still running is dropped, not queued behind the first.
  if (!service || runningInfoFetches_.contains(key)) return;
  // A URL ending in "/owner/Repo.git" asks the index for "Repo".
  std::string query = url.deletingPathExtension().lastPathComponent();
  basalt::console::log("run info query against API:", query, url.absoluteString());
  auto operation = std::make_shared<QueryBrixAndMottOperation>(query, service->urlSession());
  // Registered before it is queued, so a quick completion finds its entry.
  runningInfoFetches_.emplace(key, operation);
  auto self = shared_from_this();
  // The captured self keeps the store alive until the completion has run.
  operation->onComplete<QueryBrixAndMottOperation>(
      [self, key, url, query](const std::shared_ptr<QueryBrixAndMottOperation>& finished,
                              const std::optional<foundation::Error>& error,
                              const std::optional<brix::QueryOutput>& output) {
        self->handleResults(finished, error, output, key, url, query);
      });
  service->brixQueue()->addOperation(operation);
}

void BrixAndMottAPIInfoStore::handleResults(const std::shared_ptr<QueryBrixAndMottOperation>& operation,
                                            const std::optional<foundation::Error>& error,
                                            const std::optional<brix::QueryOutput>& output, const RepositoryURLKey& key,
                                            const URL& url, const std::string& query) {
  auto self = shared_from_this();
  if (!output) {
    basalt::console::error("failed to query API:", error);
    foundation::RunLoop::main().perform([self, key] { self->runningInfoFetches_.erase(key); });
    return;
  }
  foundation::RunLoop::main().perform([self, operation, packages = output->parsed, key, url, query] {
    std::vector<RepositoryInfo::PackageInfo> infos;
    if (!packages.empty()) {
      std::vector<std::string> cloneURLs;
      for (const auto& package : packages) {
        if (auto cloneURL = package.gitHubURL()) cloneURLs.push_back(cloneURL->absoluteString());
        if (auto info = RepositoryInfo::PackageInfo::withPackage(package)) infos.push_back(std::move(*info));
      }
      basalt::console::trace("finished info query against API:", query, cloneURLs);
    } else {
      basalt::console::trace("finished info query against API, 404:", query, url.absoluteString());
      // An empty reply still yields one record, made from the URL alone, so the service gets an
      // answer for this repository.
      infos.push_back(RepositoryInfo::PackageInfo::withURL(url));
    }
    // Applying the results ends the fetches of every repository they name.
    if (auto service = self->service_.lock()) service->updatePackageInfos(infos);
    // A reply that named other repositories only: this fetch is done too, so
    // the next refresh of the stale part asks again.
    auto it = self->runningInfoFetches_.find(key);
    // After a cancel and a new fetch the key can belong to a newer operation, whose entry must
    // stay.
    if (it != self->runningInfoFetches_.end() && it->second == operation) self->runningInfoFetches_.erase(it);
  });
}

}  // namespace wendaro
