#pragma once
// The package-index results of one search text: the records the last reply
// named, in reply order, and when they were obtained. The raw results are
// kept in a file of the caches folder, so a search shows the results of an
// earlier launch at once and asks the index again only when they are old.
// Main thread only, but for the query's completion and the file write.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Basalt/Foundation/OvObjectThatCanBeEmpty.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/URL.h"
#include "app/Data/Operations/QueryBrixAndMottOperation.h"
#include "app/Data/RepositoryInfo.h"
#include "app/Data/RepositoryInfoLiveQuery.h"

namespace wendaro {

class RepositoryInfoService;

class QueryStore : public std::enable_shared_from_this<QueryStore> {
 public:
  using Package = QueryBrixAndMottOperation::Package;

  // Loads nothing: `lastUpdate` is the distant past, the list empty.
  static std::shared_ptr<QueryStore> make(std::shared_ptr<RepositoryInfoService> service, std::string query);

  const std::string& query() const { return query_; }
  foundation::Date lastUpdate() const { return lastUpdate_; }
  const std::vector<RepositoryInfo>& arrangedObjects() const { return arrangedObjects_; }
  // Hands the list to every living live query, in the order they were made,
  // then drops the holders of the dead ones.
  void setArrangedObjects(std::vector<RepositoryInfo> records);
  // Loading while the query runs, failed (with its error) after a failed
  // query until the next one starts, loaded otherwise. Handed to the live
  // queries as the list is.
  const RepositoryInfoDataSource::State& state() const { return state_; }

  // Shows the cached results, if any, with their file's time as
  // `lastUpdate`, then runs the query when they are stale.
  void loadCacheAndRefresh();
  // A new live query holding the current list; the store holds it weakly.
  // After a failed query the next live query tries the query again.
  std::shared_ptr<RepositoryInfoDataSource> makeLiveQuery();

  // "query-" + base64 of the text + ".json" in the caches folder ("/" in
  // the base64 text makes folders), "default-query.json" for the empty
  // text; none for a text that is no UTF-8.
  std::optional<foundation::URL> cacheURL() const;
  // The packages of the cache file and its modification time (the distant
  // past when unknown); none when there is no usable file (logged).
  std::optional<std::pair<std::vector<Package>, foundation::Date>> readCacheFile() const;
  std::optional<std::pair<std::vector<RepositoryInfo::PackageInfo>, foundation::Date>> loadCachedResults() const;
  // Applies the entries to the record table and shows the records.
  void integrate(const std::vector<RepositoryInfo::PackageInfo>& entries);
  // Runs the package-index query when the results are at least
  // "BrixQueryRefreshAgeInSeconds" old. `lastUpdate` never moves here.
  void refreshIfStale();
  // Runs the package-index query now, whatever the results' age, unless it
  // runs already ("Try Again" after a failure).
  void runQuery();
  // The query's completion, on the thread that finished it.
  void handleQueryResult(const std::shared_ptr<QueryBrixAndMottOperation>& operation,
                         const std::optional<foundation::Error>& error, const std::optional<brix::QueryOutput>& output);
  // Replaces the cache file with the "results" array; on the cache-write
  // queue.
  void writeCacheFile(const foundation::AnyValue& results) const;

  // The packages of a cache file's bytes, none after the line "could not
  // parse cached json:" (with `path`, and the value when it parsed).
  static std::optional<std::vector<Package>> packagesOfCacheFile(std::span<const std::uint8_t> bytes,
                                                                 const std::string& path);

 private:
  QueryStore(const std::shared_ptr<RepositoryInfoService>& service, std::string query);
  void setState(RepositoryInfoDataSource::State state);

  std::vector<basalt::OvWeakHolder<RepositoryInfoLiveQuery>> queries_;
  // The service that owns the store, held weakly: the service keeps its
  // stores, so a strong reference back would keep both alive for good. A
  // result that arrives after the service is gone is dropped.
  std::weak_ptr<RepositoryInfoService> service_;
  const std::string query_;
  foundation::Date lastUpdate_;
  std::vector<RepositoryInfo> arrangedObjects_;
  // Set when a query failed: a failed search must not pass for an empty
  // result for the rest of the launch.
  bool retryQuery_ = false;
  RepositoryInfoDataSource::State state_;
};

}  // namespace wendaro
