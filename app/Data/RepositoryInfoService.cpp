/*
 * Keeps the table of repository records by key and ties together the fetch stores, the listeners,
 * the searches and the cache file. A request for a repository makes sure a record exists and
 * starts fetches for parts that are absent or too old. Answers come back through the update
 * methods, which replace the record, schedule a save and notify listeners when the value changed.
 * Records are replaced whole and not edited in place, so snapshots and data sources can share
 * them. Saves are gathered by a delay on the main queue, then written on a queue of their own.
 */
#include "app/Data/RepositoryInfoService.h"

#include "Basalt/Foundation/StringExtensions.h"
#include "Basalt/console/Logger.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/FatalError.h"
#include "Platform/Foundation/NSString.h"
#include "app/Data/BrixAndMottAPIInfoStore.h"
#include "app/Data/Defaults.h"
#include "app/Data/GitHubStore.h"
#include "app/Data/ReadmeStore.h"
#include "app/Data/RepoHosterService.h"

namespace wendaro {

using foundation::URL;

// The makers only describe how to build the stores; they run at first use. They call
// shared_from_this(), which works only once a shared pointer owns the service, so they can't run
// in its constructor.
const std::shared_ptr<RepositoryInfoService>& RepositoryInfoService::shared() {
  // Never destroyed: blocks on other threads may still use it while the process exits.
  static const auto& service = *new std::shared_ptr<RepositoryInfoService>(make(StoreMakers{
      .infoStore = [](RepositoryInfoService& owner) { return BrixAndMottAPIInfoStore::make(owner.shared_from_this()); },
      .readmeStore = [](RepositoryInfoService& owner) { return ReadmeStore::make(owner.shared_from_this()); },
      .gitHubStore =
          [](RepositoryInfoService& owner) {
            // Only an open package page asks for GitHub's record.
            return GitHubStore::make(owner.shared_from_this(), RepoHosterService::shared().pageQueue());
          },
  }));
  return service;
}

std::shared_ptr<RepositoryInfoService> RepositoryInfoService::make(StoreMakers makers) {
  return std::shared_ptr<RepositoryInfoService>(new RepositoryInfoService(std::move(makers)));
}

RepositoryInfoService::RepositoryInfoService(StoreMakers makers)
    : brixQueue_(foundation::OperationQueue::make()),
      cacheWriteQueue_(foundation::OperationQueue::serial("org.orvane.wendaro.cache.write")),
      storeMakers_(std::move(makers)) {
  brixQueue_->setMaxConcurrentOperationCount(4);
}

std::shared_ptr<foundation::URLSessionConfiguration> RepositoryInfoService::makeSessionConfiguration() {
  auto configuration = foundation::URLSessionConfiguration::default_();
  configuration->httpShouldSetCookies = true;
  configuration->httpCookieStorage = foundation::HTTPCookieStorage::shared();
  configuration->httpShouldUsePipelining = false;
  configuration->timeoutIntervalForRequest = 5;
  configuration->httpMaximumConnectionsPerHost = 4;
  if (const auto& userAgent = Defaults::catalogUserAgent()) {
    configuration->httpAdditionalHeaders = foundation::HTTPHeaderList{{"User-Agent", *userAgent}};
  }
  return configuration;
}

const std::shared_ptr<foundation::URLSession>& RepositoryInfoService::urlSession() {
  // The configuration, user agent included, is read once, when the session is first needed; a
  // later change of that setting does not reach a session already made.
  if (!urlSession_) urlSession_ = foundation::URLSession::withConfiguration(makeSessionConfiguration());
  return urlSession_;
}

// The pointer is borrowed from the table and holds only until the entry is replaced. Callers that
// go on to store or notify copy the record first.
const RepositoryInfo* RepositoryInfoService::find(const RepositoryURLKey& key) const {
  auto it = infos_.find(key);
  return it == infos_.end() ? nullptr : it->second.get();
}

// Puts a new object in the slot and leaves the old one to whoever still shares it. The change
// count rises even when the new record equals the old, and listeners are not told; that is up to
// the caller. The returned reference lasts until the next store under this key.
const RepositoryInfo& RepositoryInfoService::store(const RepositoryURLKey& key, RepositoryInfo record) {
  auto& slot = infos_[key];
  slot = std::make_shared<const RepositoryInfo>(std::move(record));
  ++changeCount_;
  if (!doNotSave_) scheduleSave();
  return *slot;
}

RepositoryInfo RepositoryInfoService::info(const URL& url) {
  if (const RepositoryInfo* record = find(url.repositoryKey())) return *record;
  return createInfo(url);
}

RepositoryInfo RepositoryInfoService::createInfo(const URL& url) {
  // The copy is taken before the listeners run, so the caller gets the fresh, empty record even if
  // a listener replaces it.
  RepositoryInfo record = store(url.repositoryKey(), RepositoryInfo::withURL(url));
  notifyListeners(url);
  return record;
}

bool RepositoryInfoService::hasInfo(const std::optional<URL>& url) const {
  return url && find(url->repositoryKey()) != nullptr;
}

std::shared_ptr<const RepositoryInfo> RepositoryInfoService::storedInfo(const RepositoryURLKey& key) const {
  auto it = infos_.find(key);
  return it == infos_.end() ? nullptr : it->second;
}

// Like info(), but gives the shared record itself, so that a caller can later see by its address
// whether the table has replaced it. The caller passes the key along to save working it out again.
std::shared_ptr<const RepositoryInfo> RepositoryInfoService::storedInfo(const URL& url, const RepositoryURLKey& key) {
  if (auto it = infos_.find(key); it != infos_.end()) return it->second;
  store(key, RepositoryInfo::withURL(url));
  notifyListeners(key);
  // The listeners may have replaced it meanwhile.
  return storedInfo(key);
}

void RepositoryInfoService::notifyListeners(const URL& url) { notifyListeners(url.repositoryKey()); }

void RepositoryInfoService::notifyListeners(const RepositoryURLKey& key) {
  auto listeners = urlToListeners_.find(key);
  if (listeners == urlToListeners_.end()) return;
  const RepositoryInfo* record = find(key);
  // Without a record there is nothing to hand out, so the listeners are not called.
  if (!record) return;
  // Listeners may change the table and the listener map while they run.
  RepositoryInfo copy = *record;
  // Holding the set keeps it alive during the calls, even if a listener alters the map.
  std::shared_ptr<basalt::EventListenerSet<RepositoryInfo>> set = listeners->second;
  set->emit(copy);
}

// Needs a stored record and does nothing without one. RefreshMode::none leaves out only the GitHub
// part; the package and README parts are still checked. A part is due when its age is greater than
// the setting: with a limit of 3600 seconds, 3600 is still current and 3601 is fetched. The GitHub
// part is measured against the README setting, so changing that setting affects both.
void RepositoryInfoService::refresh(const URL& url, RefreshMode mode) {
  const RepositoryInfo* stored = find(url.repositoryKey());
  if (!stored || !admitFetch(url)) return;
  // The stores may call back into the table; keep the record as it is now.
  RepositoryInfo record = *stored;
  std::string title = record.title();
  // An absent part is always fetched: its nominal age would let a refresh
  // age setting of 356 days or more keep it absent for good.
  if (!record.packageInfo || record.packageInfoAge() > Defaults::brixInfoRefreshAgeInSeconds()) {
    basalt::console::log("fetching package info:", title);
    infoStore().fetch(url);
  } else {
    basalt::console::trace("package info is still current:", title);
  }
  if (!record.readmeInfo || record.readmeInfoAge() > Defaults::readmeInfoRefreshAgeInSeconds()) {
    basalt::console::log("RIS: fetching package readme things:", title);
    readmeStore().fetch(url);
  } else {
    basalt::console::trace("RIS: readme info is still current:", title);
  }
  if (mode == RefreshMode::none) return;
  if (!record.gitHubInfo || record.gitHubInfoAge() > Defaults::readmeInfoRefreshAgeInSeconds()) {
    basalt::console::log("RIS: fetching package GH things:", title);
    gitHubStore().fetch(url);
  } else {
    basalt::console::trace("RIS: GH info is still current:", title);
  }
}

void RepositoryInfoService::reload(const URL& url) {
  // A store ignores a fetch for a key that already has one running, so the running ones must be
  // cancelled before the refresh below can start new ones.
  infoStore().cancel(url);
  readmeStore().cancel(url);
  // The empty record makes each part absent and therefore due, whatever its age was. Listeners are
  // not notified of this step; they hear of the parts as they arrive.
  store(url.repositoryKey(), RepositoryInfo::withURL(url));
  refresh(url, RefreshMode::reloadIfAvailable);
}

RepositoryInfo RepositoryInfoService::updatePackageInfo(const URL& url, RepositoryInfo::PackageInfo value) {
  RepositoryURLKey key = url.repositoryKey();
  const RepositoryInfo* stored = find(key);
  if (!stored) {
    basalt::console::trace("create repo for:", url.absoluteString());
    RepositoryInfo record = store(key, RepositoryInfo::withURL(url, std::move(value)));
    notifyListeners(url);
    return record;
  }
  // Works on a copy, because store() replaces the record `stored` points to.
  RepositoryInfo record = *stored;
  bool changed = record.setPackageInfo(std::move(value));
  // Stored even when the value is equal: the part's new timestamp must reach the table and the
  // cache file, or the next refresh would find the part old again.
  store(key, record);
  basalt::console::trace("update repo for:", url.absoluteString(), changed);
  if (changed) notifyListeners(url);
  return record;
}

std::vector<RepositoryInfo> RepositoryInfoService::updatePackageInfos(const std::vector<RepositoryInfo::PackageInfo>& values) {
  std::vector<RepositoryInfo> records;
  records.reserve(values.size());
  for (const auto& value : values) {
    // The value at hand makes a running index fetch for the same repository needless, and its
    // later answer would otherwise be applied over this one.
    infoStore().cancel(value.url);
    records.push_back(updatePackageInfo(value.url, value));
  }
  return records;
}

// The shared path for README and GitHub answers; `set` names the setter of the part. A missing
// record is created with that part alone, and its listeners are always notified, while an existing
// one keeps its other parts and notifies only on a change.
template <class V>
RepositoryInfo RepositoryInfoService::updatePart(const URL& url, V value, bool (RepositoryInfo::*set)(V),
                                                 const char* traceMessage) {
  RepositoryURLKey key = url.repositoryKey();
  const RepositoryInfo* stored = find(key);
  if (!stored) {
    RepositoryInfo record = RepositoryInfo::withURL(url);
    (record.*set)(std::move(value));
    store(key, record);
    notifyListeners(url);
    return record;
  }
  RepositoryInfo record = *stored;
  bool changed = (record.*set)(std::move(value));
  store(key, record);
  basalt::console::trace(traceMessage, url.absoluteString(), changed);
  if (changed) notifyListeners(url);
  return record;
}

RepositoryInfo RepositoryInfoService::updateReadmeInfo(const URL& url, RepositoryInfo::ReadmeInfo value) {
  return updatePart(url, std::move(value), &RepositoryInfo::setReadmeInfo, "update repo readme for:");
}

RepositoryInfo RepositoryInfoService::updateGitHubInfo(const URL& url, RepositoryInfo::GitHubInfo value) {
  return updatePart(url, std::move(value), &RepositoryInfo::setGitHubInfo, "update repo GHinfo for:");
}

std::shared_ptr<basalt::ListenerType> RepositoryInfoService::addListener(const URL& url, bool refresh, Callback callback) {
  RepositoryURLKey key = url.repositoryKey();
  // The record must be there before the refresh, which does nothing for an unknown key.
  if (!find(key)) store(key, RepositoryInfo::withURL(url));
  // The parameter hides the method of the same name, hence `this`. Passing false still lets old
  // package and README parts be fetched; it only leaves GitHub out.
  this->refresh(url, refresh ? RefreshMode::reload : RefreshMode::none);
  auto& set = urlToListeners_[key];
  if (!set) set = std::make_shared<basalt::EventListenerSet<RepositoryInfo>>();
  // Registering doesn't call the callback with the present record; it hears the next notification
  // for this key.
  return set->on(std::move(callback));
}

void RepositoryInfoService::removeListener(const std::shared_ptr<basalt::ListenerType>& handle) {
  if (!handle) return;
  // A handle doesn't tell its repository, so it is offered to each set. A set left without
  // listeners stays in the map for later use.
  for (auto& [key, set] : urlToListeners_) set->remove(handle);
}

namespace {

// A fixed list whose records are those of the table at each read: a page
// or cell made after an answer arrived shows that answer. Only the
// entries whose record the table has replaced since the last read are
// copied again.
class TableRepositoryInfoDataSource final : public StaticRepositoryInfoDataSource {
 public:
  TableRepositoryInfoDataSource(const std::shared_ptr<RepositoryInfoService>& service, const std::vector<URL>& urls)
      : StaticRepositoryInfoDataSource({}), service_(service) {
    records_.reserve(urls.size());
    entries_.reserve(urls.size());
    for (const auto& url : urls) {
      RepositoryURLKey key = url.repositoryKey();
      // Creates and announces a record for an address the table doesn't know yet, so `stored` can
      // be copied from right after.
      auto stored = service->storedInfo(url, key);
      records_.push_back(*stored);
      entries_.push_back(Entry{std::move(key), std::move(stored)});
    }
    // Read after the loop, because storing records for unknown addresses raises the count as well.
    seenChanges_ = service->changeCount();
  }

  // Refreshes the list in place, so the reference from an earlier call shows the new records too.
  // An unchanged count ends the read without looking at the entries, and after the service is gone
  // the last records remain.
  const std::vector<RepositoryInfo>& arrangedObjects() const override {
    auto service = service_.lock();
    if (!service || service->changeCount() == seenChanges_) return records_;
    seenChanges_ = service->changeCount();
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      auto stored = service->storedInfo(entries_[i].key);
      // Comparing addresses is enough, as a stored record is never edited. `shown` keeps the old
      // object alive, so a new record can't turn up at the same address. With three entries and
      // one replaced, one record is copied.
      if (!stored || stored == entries_[i].shown) continue;
      records_[i] = *stored;
      entries_[i].shown = std::move(stored);
    }
    return records_;
  }

 private:
  struct Entry {
    RepositoryURLKey key;
    std::shared_ptr<const RepositoryInfo> shown;
  };
  std::weak_ptr<RepositoryInfoService> service_;
  mutable std::vector<Entry> entries_;
  mutable std::uint64_t seenChanges_ = 0;
};

}  // namespace

std::shared_ptr<RepositoryInfoDataSource> RepositoryInfoService::dataSourceForURLs(const std::vector<URL>& urls) {
  return std::make_shared<TableRepositoryInfoDataSource>(shared_from_this(), urls);
}

std::shared_ptr<RepositoryInfoDataSource> RepositoryInfoService::dataSourceForQuery(std::string_view query) {
  const foundation::CharacterSet& blanks = foundation::CharacterSet::whitespacesAndNewlines();
  // " json " and "json" both become "json" and so share one query store.
  std::string trimmed = basalt::trimmingLeading(basalt::trimmingTrailing(query, blanks), blanks);
  auto store = queryStore(trimmed);
  if (!store) store = makeQueryStore(trimmed);
  return store->makeLiveQuery();
}

std::shared_ptr<QueryStore> RepositoryInfoService::makeQueryStore(const std::string& query) {
  auto store = QueryStore::make(shared_from_this(), query);
  // Entered in the map before loading starts, so a lookup made during the load finds this store
  // and doesn't make a second one.
  queryStores_[query] = store;
  store->loadCacheAndRefresh();
  return store;
}

std::shared_ptr<QueryStore> RepositoryInfoService::queryStore(const std::string& query) const {
  auto it = queryStores_.find(query);
  return it == queryStores_.end() ? nullptr : it->second;
}

// Fills the slot on the first call and reuses it afterwards. A missing maker, or one that gives no
// store, ends the program with the store's name, since callers rely on getting a valid reference.
RepoURLStore& RepositoryInfoService::storeMadeOnFirstUse(std::shared_ptr<RepoURLStore>& slot, const StoreMaker& maker,
                                                         const char* name) {
  if (!slot) {
    if (!maker) foundation::fatalError(std::string("no repository store for: ") + name);
    slot = maker(*this);
    if (!slot) foundation::fatalError(std::string("no repository store for: ") + name);
  }
  return *slot;
}

RepoURLStore& RepositoryInfoService::infoStore() { return storeMadeOnFirstUse(infoStore_, storeMakers_.infoStore, "package index"); }
RepoURLStore& RepositoryInfoService::readmeStore() { return storeMadeOnFirstUse(readmeStore_, storeMakers_.readmeStore, "README"); }
RepoURLStore& RepositoryInfoService::gitHubStore() { return storeMadeOnFirstUse(gitHubStore_, storeMakers_.gitHubStore, "GitHub"); }

void RepositoryInfoService::loadCache() {
  // Keeps store() from scheduling a save for each record just read from the file.
  doNotSave_ = true;
  for (auto& record : readRepositoryInfoCache()) {
    // The file holds no keys, so they are worked out from the URLs; of two records with the same
    // key, the later one stays.
    RepositoryURLKey key = record.url.repositoryKey();
    store(key, std::move(record));
  }
  doNotSave_ = false;
}

// Each change drops the waiting save and starts the delay afresh, so a burst ends in one write.
// Were the delay 10 seconds, changes at 0 and 6 would give a single save at 16.
void RepositoryInfoService::scheduleSave() {
  if (workItem_) {
    workItem_->cancel();
    workItem_.reset();
  }
  // A weak reference, so a waiting save doesn't keep the service alive; if the service is gone by
  // then, nothing is written.
  std::weak_ptr<RepositoryInfoService> weak = weak_from_this();
  workItem_ = dispatch::DispatchWorkItem::make([weak] {
    auto self = weak.lock();
    if (!self) return;
    self->saveCache();
    self->workItem_.reset();
  });
  dispatch::DispatchQueue::main()->asyncAfter(dispatch::DispatchTime::now() + saveDelay_, workItem_);
}

void RepositoryInfoService::saveCache() {
  // The snapshot and the file's place are taken here, before the block is queued, so the writing
  // thread never touches the table. Later changes replace records in the table and leave those in
  // the snapshot as they were.
  cacheWriteQueue_->addOperation([records = snapshot(), file = repositoryInfoCacheURL()] {
    writeRepositoryInfoCache(records, file);
  });
}

RepositoryInfoCacheSnapshot RepositoryInfoService::snapshot() const {
  RepositoryInfoCacheSnapshot records;
  records.reserve(infos_.size());
  // Copies only pointers, so a snapshot stays cheap even for a large table.
  for (const auto& [key, record] : infos_) records.push_back(record);
  return records;
}

}  // namespace wendaro
