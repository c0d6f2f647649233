#pragma once
// Fetches the GitHub part of repository records: one query per repository
// at a time, queued half a second after it is asked for.

#include <memory>
#include <unordered_map>

#include "Platform/Foundation/OperationQueue.h"
#include "app/Data/Operations/QueryGitHubOperation.h"
#include "app/Data/RepoURLStore.h"
#include "app/Data/Utilities/RepositoryURLs.h"

namespace wendaro {

class RepositoryInfoService;

class GitHubStore : public RepoURLStore, public std::enable_shared_from_this<GitHubStore> {
 public:
  // The queries run on `queue` (the repository hoster's queue).
  static std::shared_ptr<GitHubStore> make(std::shared_ptr<RepositoryInfoService> service,
                                           std::shared_ptr<foundation::OperationQueue> queue);

  // Main thread only, as are the completions' effects.
  void cancel(const foundation::URL& url) override;
  // Logs "fetch GH for:", records the query under the repository key and
  // queues it 500 ms later; the entry stays meanwhile, so a second fetch in
  // that time does nothing. The result goes to `updateGitHubInfo`; the
  // repository's listeners hear the end of the fetch either way (a page
  // shows that the facts are on their way until then).
  void fetch(const foundation::URL& url) override;
  bool isFetching(const foundation::URL& url) const override { return runningFetches_.contains(url.repositoryKey()); }

  const std::unordered_map<RepositoryURLKey, std::shared_ptr<QueryGitHubOperation>>& runningFetches() const {
    return runningFetches_;
  }

 private:
  GitHubStore(const std::shared_ptr<RepositoryInfoService>& service, std::shared_ptr<foundation::OperationQueue> queue)
      : service_(service), queue_(std::move(queue)) {}

  // The service that owns the store, held weakly: the service keeps its
  // stores, so a strong reference back would keep both alive for good. A
  // result that arrives after the service is gone is dropped.
  std::weak_ptr<RepositoryInfoService> service_;
  std::unordered_map<RepositoryURLKey, std::shared_ptr<QueryGitHubOperation>> runningFetches_;
  std::shared_ptr<foundation::OperationQueue> queue_;
};

}  // namespace wendaro
