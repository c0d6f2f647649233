#pragma once
// Fetches the package-index part of repository records: the index is asked
// for the repository's name, and every package of the reply updates its own
// record.

#include <memory>
#include <string>
#include <unordered_map>

#include "app/Data/Operations/QueryBrixAndMottOperation.h"
#include "app/Data/RepoURLStore.h"
#include "app/Data/Utilities/RepositoryURLs.h"

namespace wendaro {

class RepositoryInfoService;

class BrixAndMottAPIInfoStore : public RepoURLStore, public std::enable_shared_from_this<BrixAndMottAPIInfoStore> {
 public:
  // The queries run on the service's `brixQueue`.
  static std::shared_ptr<BrixAndMottAPIInfoStore> make(std::shared_ptr<RepositoryInfoService> service);

  // Main thread only, as are the completions' effects.
  void cancel(const foundation::URL& url) override;
  // Logs "run info query against API:", records the query under the
  // repository key and queues it at once. The query text is the last path
  // component without its extension.
  void fetch(const foundation::URL& url) override;

  const std::unordered_map<RepositoryURLKey, std::shared_ptr<QueryBrixAndMottOperation>>& runningInfoFetches() const {
    return runningInfoFetches_;
  }

 private:
  explicit BrixAndMottAPIInfoStore(const std::shared_ptr<RepositoryInfoService>& service) : service_(service) {}

  // The completion of a query for `url`; runs on the thread that finished it.
  void handleResults(const std::shared_ptr<QueryBrixAndMottOperation>& operation,
                     const std::optional<foundation::Error>& error, const std::optional<brix::QueryOutput>& output,
                     const RepositoryURLKey& key, const foundation::URL& url, const std::string& query);

  // The service that owns the store, held weakly: the service keeps its
  // stores, so a strong reference back would keep both alive for good. A
  // result that arrives after the service is gone is dropped.
  std::weak_ptr<RepositoryInfoService> service_;
  std::unordered_map<RepositoryURLKey, std::shared_ptr<QueryBrixAndMottOperation>> runningInfoFetches_;
};

}  // namespace wendaro
