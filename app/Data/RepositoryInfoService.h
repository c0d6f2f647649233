#pragma once
// The table of repository records, keyed by repository key: it decides which
// parts of a record are stale and has the stores fetch them, applies their
// results, tells each repository's listeners about every change, and has
// every change saved to the repository cache file. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Basalt/Foundation/EventListenerSet.h"
#include "Platform/Dispatch/DispatchTime.h"
#include "Platform/Dispatch/DispatchWorkItem.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/URLSession.h"
#include "Platform/Foundation/URLSessionConfiguration.h"
#include "app/Data/QueryStore.h"
#include "app/Data/RepoURLStore.h"
#include "app/Data/RepositoryInfo.h"
#include "app/Data/RepositoryInfoCache.h"
#include "app/Data/RepositoryInfoDataSource.h"
#include "app/Data/Utilities/RepositoryURLs.h"

namespace wendaro {

class SnapshotStore;

class RepositoryInfoService : public std::enable_shared_from_this<RepositoryInfoService> {
 public:
  // `none` considers the package and README parts; the other two the GitHub
  // part as well (they behave the same).
  enum class RefreshMode { none, reloadIfAvailable, reload };

  using Callback = std::function<void(const RepositoryInfo&)>;
  using StoreMaker = std::function<std::shared_ptr<RepoURLStore>(RepositoryInfoService& service)>;

  // How the three stores are made, each on its first use. A store without a
  // maker stops the program when it is first needed.
  struct StoreMakers {
    StoreMaker infoStore;
    StoreMaker readmeStore;
    StoreMaker gitHubStore;
  };

  // The one instance of the application, made on first use.
  static const std::shared_ptr<RepositoryInfoService>& shared();
  static std::shared_ptr<RepositoryInfoService> make(StoreMakers makers);

  // The record of the URL's repository; a new empty one (see createInfo)
  // when there is none.
  RepositoryInfo info(const foundation::URL& url);
  // Stores an empty record for the URL in place of any record of its
  // repository, tells the repository's listeners, and returns it.
  RepositoryInfo createInfo(const foundation::URL& url);
  // Whether the table holds a record for the URL's repository; creates nothing.
  bool hasInfo(const std::optional<foundation::URL>& url) const;
  // The stored record of the URL's repository as it is now, none when the
  // table has none; creates nothing.
  std::shared_ptr<const RepositoryInfo> storedInfo(const foundation::URL& url) const {
    return storedInfo(url.repositoryKey());
  }
  std::shared_ptr<const RepositoryInfo> storedInfo(const RepositoryURLKey& key) const;
  // The same for the URL whose key is `key`, made as `info` makes it when
  // the table has none.
  std::shared_ptr<const RepositoryInfo> storedInfo(const foundation::URL& url, const RepositoryURLKey& key);
  // Counts the changes of the table: a reader that kept an earlier count
  // knows whether anything may have changed since.
  std::uint64_t changeCount() const { return changeCount_; }
  // Hands the stored record (a copy) to the listeners of its repository.
  void notifyListeners(const foundation::URL& url);

  // Asks the stores for the stale parts of the URL's record (nothing when
  // there is no record, or when its address is no web address: see
  // admitFetch): a part is stale when it is absent or older than its
  // setting.
  void refresh(const foundation::URL& url, RefreshMode mode);
  // Cancels the running package and README fetches, empties the record
  // (listeners are not told) and fetches all parts again.
  void reload(const foundation::URL& url);

  // Apply fetch results: a missing record is made, a changed part tells the
  // repository's listeners, and each call saves (an equal value still moves
  // the part's timestamp). They return the record as stored afterwards.
  RepositoryInfo updatePackageInfo(const foundation::URL& url, RepositoryInfo::PackageInfo value);
  // In order; a running package fetch of each result's repository is
  // cancelled first, as the result makes it unnecessary.
  std::vector<RepositoryInfo> updatePackageInfos(const std::vector<RepositoryInfo::PackageInfo>& values);
  RepositoryInfo updateReadmeInfo(const foundation::URL& url, RepositoryInfo::ReadmeInfo value);
  RepositoryInfo updateGitHubInfo(const foundation::URL& url, RepositoryInfo::GitHubInfo value);

  // Subscribes the callback to the URL's repository, making an empty record
  // when there is none (nobody is told), after a refresh (mode `reload` with
  // `refresh`, else `none`). The callback hears the next change, not the
  // current record (storedInfo has that).
  std::shared_ptr<basalt::ListenerType> addListener(const foundation::URL& url, bool refresh, Callback callback);
  // Ends the handle's subscription, wherever it is; no handle changes nothing.
  void removeListener(const std::shared_ptr<basalt::ListenerType>& handle);

  // A fixed list of the URLs' records (made where missing), in URL order:
  // each read of its arrangedObjects gives the records as the table holds
  // them then. It never calls back.
  std::shared_ptr<RepositoryInfoDataSource> dataSourceForURLs(const std::vector<foundation::URL>& urls);
  // A new live query on the store of the text without white space and line
  // breaks at both ends; the store is made on the first request for that
  // text and kept for the process.
  std::shared_ptr<RepositoryInfoDataSource> dataSourceForQuery(std::string_view query);
  // Makes, registers and primes the store of a trimmed text: its cached
  // results are shown and the query runs when they are stale.
  std::shared_ptr<QueryStore> makeQueryStore(const std::string& query);
  // The store of a trimmed text, when one was made.
  std::shared_ptr<QueryStore> queryStore(const std::string& query) const;

  // The configuration of the sessions of the package-index, GitHub and README
  // requests, new at every call: cookies on with the shared store, no
  // pipelining, at most 5 seconds' wait for further data, at most 4
  // connections per host, and "User-Agent" from the "CatalogUserAgent"
  // setting when that is set (also when empty). May be called on any thread.
  static std::shared_ptr<foundation::URLSessionConfiguration> makeSessionConfiguration();
  // The session of the package-index, README and GitHub requests and the
  // search queries, made on first use.
  const std::shared_ptr<foundation::URLSession>& urlSession();

  // Package-index queries: at most 4 at once.
  const std::shared_ptr<foundation::OperationQueue>& brixQueue() const { return brixQueue_; }
  // "org.orvane.wendaro.cache.write", serial: writes of the cache files.
  const std::shared_ptr<foundation::OperationQueue>& cacheWriteQueue() const { return cacheWriteQueue_; }

  // Whether the GitHub part of the URL's record is being fetched.
  bool isFetchingGitHubInfo(const foundation::URL& url) { return gitHubStore().isFetching(url); }

  RepoURLStore& infoStore();
  RepoURLStore& readmeStore();
  RepoURLStore& gitHubStore();
  // Defined in app/SnapshotStore.cpp (the library with the web views)
  // Pictures of README pages, 640 by 400 points; made on first use.
  SnapshotStore& snapshotStore();

  // Fills the table from the cache file (a later record of a repository
  // replaces an earlier one); saves nothing and tells nobody. Once, at launch.
  void loadCache();
  // Asks for a save two seconds from now, replacing a pending one.
  void scheduleSave();
  // Takes the table's records as they are now and queues their write on the
  // cache-write queue.
  void saveCache();
  // The records of the table, shared (records are never changed in place).
  RepositoryInfoCacheSnapshot snapshot() const;
  // The pending save, if any.
  const std::shared_ptr<dispatch::DispatchWorkItem>& workItem() const { return workItem_; }

  // Tests shorten the save delay with this instead of waiting two seconds.
  void setSaveDelayForTesting(dispatch::DispatchTimeInterval delay) { saveDelay_ = delay; }

 private:
  explicit RepositoryInfoService(StoreMakers makers);

  const RepositoryInfo* find(const RepositoryURLKey& key) const;
  void notifyListeners(const RepositoryURLKey& key);
  // Every change of the table goes through here.
  const RepositoryInfo& store(const RepositoryURLKey& key, RepositoryInfo record);
  RepoURLStore& storeMadeOnFirstUse(std::shared_ptr<RepoURLStore>& slot, const StoreMaker& maker, const char* name);
  template <class V>
  RepositoryInfo updatePart(const foundation::URL& url, V value, bool (RepositoryInfo::*set)(V), const char* traceMessage);

  // While true (during loadCache), changes of the table save nothing.
  bool doNotSave_ = false;
  std::uint64_t changeCount_ = 0;
  std::unordered_map<RepositoryURLKey, std::shared_ptr<const RepositoryInfo>> infos_;
  std::shared_ptr<foundation::URLSession> urlSession_;
  std::shared_ptr<foundation::OperationQueue> brixQueue_;
  std::shared_ptr<foundation::OperationQueue> cacheWriteQueue_;
  std::unordered_map<std::string, std::shared_ptr<QueryStore>> queryStores_;
  StoreMakers storeMakers_;
  std::shared_ptr<RepoURLStore> infoStore_;
  std::shared_ptr<RepoURLStore> readmeStore_;
  std::shared_ptr<RepoURLStore> gitHubStore_;
  std::shared_ptr<SnapshotStore> snapshotStore_;
  // The pending save.
  std::shared_ptr<dispatch::DispatchWorkItem> workItem_;
  dispatch::DispatchTimeInterval saveDelay_ = dispatch::DispatchTimeInterval::seconds(2);
  std::unordered_map<RepositoryURLKey, std::shared_ptr<basalt::EventListenerSet<RepositoryInfo>>> urlToListeners_;
};

}  // namespace wendaro
