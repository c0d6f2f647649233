#pragma once
// Refreshes the README part of repository records: at most one README
// information fetch per repository key, queued half a second after it was
// asked for, its result handed to the repository-information service on the
// main thread.

#include <chrono>
#include <memory>
#include <unordered_map>

#include "app/Data/Operations/FetchReadmeInfoOperation.h"
#include "app/Data/RepoURLStore.h"
#include "app/Data/Utilities/RepositoryURLs.h"

namespace wendaro {

class RepositoryInfoService;

class ReadmeStore : public RepoURLStore, public std::enable_shared_from_this<ReadmeStore> {
 public:
  // How long a fetch waits before it is queued: a second request for the
  // repository meanwhile finds it running and does nothing.
  static constexpr std::chrono::milliseconds queueDelay{500};

  static std::shared_ptr<ReadmeStore> make(std::shared_ptr<RepositoryInfoService> service);

  // Main thread only, as are the results.
  void cancel(const foundation::URL& url) override;
  void fetch(const foundation::URL& url) override;

  const std::unordered_map<RepositoryURLKey, std::shared_ptr<FetchReadmeInfoOperation>>& runningFetches() const {
    return runningFetches_;
  }

 private:
  explicit ReadmeStore(const std::shared_ptr<RepositoryInfoService>& service) : service_(service) {}

  // The service that owns the store, held weakly: the service keeps its
  // stores, so a strong reference back would keep both alive for good. A
  // result that arrives after the service is gone is dropped.
  std::weak_ptr<RepositoryInfoService> service_;
  std::unordered_map<RepositoryURLKey, std::shared_ptr<FetchReadmeInfoOperation>> runningFetches_;
};

}  // namespace wendaro
