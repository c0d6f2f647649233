/*
 * Feeds live queries with the results of one search text, first from a cache file and then from
 * the package index. Loading reads the file, integrates its entries and runs the query if their
 * age calls for it; a reply also goes through `integrate` and is written back to the file. List
 * and state are pushed to the living live queries as they change, and a new one gets both when it
 * is made. The query's completion therefore hops to the main run loop, while the file is written
 * on the service's cache-write queue.
 */
#include "app/Data/QueryStore.h"

#include <sys/stat.h>

#include <glib.h>

#include "Basalt/console/Logger.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/JSONSerialization.h"
#include "Platform/Foundation/RunLoop.h"
#include "app/Data/Defaults.h"
#include "app/Data/RepositoryInfoService.h"
#include "app/Data/Utilities/FileHelpers.h"

namespace wendaro {

using foundation::AnyValue;
using foundation::Data;
using foundation::Date;
using foundation::URL;

namespace {

// 1 January 0001: older than any result.
constexpr Date distantPast = Date::withTimeIntervalSinceReferenceDate(-63114076800.0);

// The file's modification time; none when the file system does not say.
std::optional<Date> modificationDate(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  // Joins seconds and nanoseconds into one fractional number: 1700000000 s and 500000000 ns give
  // 1700000000.5.
  return Date::withTimeIntervalSince1970(static_cast<double>(info.st_mtim.tv_sec) +
                                         static_cast<double>(info.st_mtim.tv_nsec) / 1e9);
}

}  // namespace

// Uses `new` because std::make_shared cannot reach the private constructor. The store must live in
// a shared_ptr: live queries and completions take weak or shared references from it.
std::shared_ptr<QueryStore> QueryStore::make(std::shared_ptr<RepositoryInfoService> service, std::string query) {
  return std::shared_ptr<QueryStore>(new QueryStore(std::move(service), std::move(query)));
}

QueryStore::QueryStore(const std::shared_ptr<RepositoryInfoService>& service, std::string query)
    : service_(service), query_(std::move(query)), lastUpdate_(distantPast) {}

void QueryStore::setArrangedObjects(std::vector<RepositoryInfo> records) {
  // Stored before any live query is called, so one made by a callback starts with the new records
  // although the copied holders lack it.
  arrangedObjects_ = std::move(records);
  bool foundEmpty = false;
  // A callback may make another live query of this store while it runs.
  auto holders = queries_;
  for (const auto& holder : holders) {
    if (auto query = holder.value()) {
      query->setArrangedObjects(arrangedObjects_);
    } else {
      foundEmpty = true;
    }
  }
  // Prunes `queries_` and not the copy, so holders added during the loop stay.
  if (foundEmpty) basalt::removeEmptyElements(queries_);
}

void QueryStore::setState(RepositoryInfoDataSource::State state) {
  state_ = std::move(state);
  // Copied for the same reason as in `setArrangedObjects`. Dead holders are only skipped here; the
  // next list or the next new live query removes them.
  auto holders = queries_;
  for (const auto& holder : holders) {
    if (auto query = holder.value()) query->setState(state_);
  }
}

void QueryStore::loadCacheAndRefresh() {
  if (auto cached = loadCachedResults()) {
    // Must be set before `refreshIfStale`, which measures the age from it. Without a usable file
    // it stays at the distant past, so the results count as stale under any ordinary limit.
    lastUpdate_ = cached->second;
    integrate(cached->first);
  }
  refreshIfStale();
}

std::shared_ptr<RepositoryInfoDataSource> QueryStore::makeLiveQuery() {
  basalt::removeEmptyElements(queries_);
  auto query = std::make_shared<RepositoryInfoLiveQuery>(weak_from_this());
  query->setArrangedObjects(arrangedObjects_);
  query->setState(state_);
  // Registered before the retry below, so the new live query also receives the loading state that
  // `runQuery` sends out.
  queries_.emplace_back(query);
  if (retryQuery_) {
    retryQuery_ = false;
    refreshIfStale();
  }
  return query;
}

std::optional<URL> QueryStore::cacheURL() const {
  // The length is passed explicitly, so a NUL byte inside the text makes it invalid too.
  if (!g_utf8_validate(query_.data(), static_cast<gssize>(query_.size()), nullptr)) return std::nullopt;
  std::string name = "default-query.json";
  if (!query_.empty()) {
    // The text "git" encodes to "Z2l0" and gives "query-Z2l0.json". GLib allocates the encoded
    // string, so it is copied and then freed with g_free.
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(query_.data()), query_.size());
    name = "query-" + std::string(encoded) + ".json";
    g_free(encoded);
  }
  return foundation::FileManager::default_().cachesFolderURL().appendingPathComponent(name);
}

std::optional<std::vector<QueryStore::Package>> QueryStore::packagesOfCacheFile(std::span<const std::uint8_t> bytes,
                                                                                const std::string& path) {
  AnyValue parsed;
  try {
    parsed = foundation::JSONSerialization::jsonObject(bytes);
  } catch (const foundation::JSONSerializationError&) {
    basalt::console::error("could not parse cached json:", path);
    return std::nullopt;
  }
  // Bytes can be valid JSON and still hold no package list; the caller treats both failures like a
  // missing file.
  auto packages = QueryBrixAndMottOperation::packages(parsed);
  if (!packages) basalt::console::error("could not parse cached json:", path, parsed);
  return packages;
}

std::optional<std::pair<std::vector<QueryStore::Package>, Date>> QueryStore::readCacheFile() const {
  auto url = cacheURL();
  if (!url) {
    basalt::console::log("did not find query in cache:", query_);
    return std::nullopt;
  }
  const std::string path = url->path();
  Data bytes;
  try {
    bytes = readFileContents(path);
  } catch (const FileError&) {
    basalt::console::log("did not find query in cache:", query_);
    return std::nullopt;
  }
  auto packages = packagesOfCacheFile(bytes, path);
  if (!packages) return std::nullopt;
  basalt::console::log("load query from cache #" + std::to_string(packages->size()) + ":", path);
  // A file whose time cannot be read is still shown, but counts as very old, so the query runs as
  // well.
  Date date = distantPast;
  if (auto modified = modificationDate(path)) {
    basalt::console::log("  was last updated:", *modified);
    date = *modified;
  }
  return std::pair{std::move(*packages), date};
}

std::optional<std::pair<std::vector<RepositoryInfo::PackageInfo>, Date>> QueryStore::loadCachedResults() const {
  auto cached = readCacheFile();
  if (!cached) return std::nullopt;
  std::vector<RepositoryInfo::PackageInfo> infos;
  infos.reserve(cached->first.size());
  // Packages that `withPackage` gives nothing for are left out, so the list can be shorter than
  // the file's; the rest keep their order.
  for (const auto& package : cached->first) {
    if (auto info = RepositoryInfo::PackageInfo::withPackage(package)) infos.push_back(std::move(*info));
  }
  return std::pair{std::move(infos), cached->second};
}

void QueryStore::integrate(const std::vector<RepositoryInfo::PackageInfo>& entries) {
  basalt::console::trace("integrate:", entries.size());
  auto service = service_.lock();
  // Without the service there is no record table to update, and the list stays as it was.
  if (!service) return;
  setArrangedObjects(service->updatePackageInfos(entries));
}

void QueryStore::refreshIfStale() {
  double age = Date::now().timeIntervalSince(lastUpdate_);
  // With a limit of 3600 seconds, an age of 3599 does nothing and 3600 runs the query. A file time
  // in the future gives a negative age and counts as fresh.
  if (age < Defaults::brixQueryRefreshAgeInSeconds()) return;
  runQuery();
}

void QueryStore::runQuery() {
  auto service = service_.lock();
  // The loading state is also the guard against a second query: it is set below before the
  // operation is queued, and left only in the main-loop blocks of `handleQueryResult`.
  if (!service || state_.isLoading()) return;
  retryQuery_ = false;
  setState({.phase = RepositoryInfoDataSource::State::Phase::loading});
  basalt::console::log("run query against API:", query_);
  auto operation = std::make_shared<QueryBrixAndMottOperation>(query_, service->urlSession());
  // Set before the operation is queued, so a quick finish is not missed. The callback holds the
  // store strongly and keeps it alive until the reply is handled.
  operation->onComplete<QueryBrixAndMottOperation>(
      [self = shared_from_this()](const std::shared_ptr<QueryBrixAndMottOperation>& finished,
                                  const std::optional<foundation::Error>& error,
                                  const std::optional<brix::QueryOutput>& output) {
        self->handleQueryResult(finished, error, output);
      });
  service->brixQueue()->addOperation(operation);
}

void QueryStore::handleQueryResult(const std::shared_ptr<QueryBrixAndMottOperation>&,
                                   const std::optional<foundation::Error>& error,
                                   const std::optional<brix::QueryOutput>& output) {
  auto self = shared_from_this();
  if (!output) {
    basalt::console::error("failed to query API:", error);
    // Only the state changes; the list is left alone, so earlier results survive a failed refresh.
    foundation::RunLoop::main().perform([self, error] {
      self->retryQuery_ = true;
      self->setState({.phase = RepositoryInfoDataSource::State::Phase::failed, .error = error});
    });
    return;
  }
  foundation::RunLoop::main().perform([self, packages = output->parsed] {
    std::vector<RepositoryInfo::PackageInfo> infos;
    infos.reserve(packages.size());
    for (const auto& package : packages) {
      if (auto info = RepositoryInfo::PackageInfo::withPackage(package)) infos.push_back(std::move(*info));
    }
    // The list goes out before the state, so live queries have the new records when they hear that
    // loading ended.
    self->integrate(infos);
    self->setState({});
  });
  if (auto service = service_.lock()) {
    // Keeps the raw JSON, which `packagesOfCacheFile` parses again on a later load. This write and
    // the main-loop block run independently, so neither can count on the other being done.
    service->cacheWriteQueue()->addOperation([self, results = output->json] { self->writeCacheFile(results); });
  }
}

void QueryStore::writeCacheFile(const AnyValue& results) const {
  auto url = cacheURL();
  if (!url) {
    basalt::console::error("got no cache URL for query:", query_);
    return;
  }
  try {
    // A "/" in the base64 name puts the file into a subfolder, which has to exist before the
    // write.
    foundation::FileManager::default_().createDirectoryAtPath(url->deletingLastPathComponent().path(), true);
    // Serialized in full before the file is touched, so a failure here leaves the earlier cache
    // file in place.
    Data bytes = foundation::JSONSerialization::data(results);
    writeFileAtomically(url->path(), bytes);
  } catch (const foundation::ErrorType& error) {
    basalt::console::error("failed to serialize JSON:", error, results);
  }
}

}  // namespace wendaro
