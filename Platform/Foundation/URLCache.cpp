/*
 * Pairs two capacity settings with an optional disk store and keeps the process-wide cache in a
 * slot guarded by a mutex. The factory settles the folder first and asks for a store only once the
 * folder proves usable. Without a store the object still works: capacities are just remembered,
 * the disk path is none and flushing does nothing.
 */
#include "Platform/Foundation/URLCache.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "Platform/Foundation/ProcessInfo.h"
#include "Platform/Foundation/SoupSessionPool.h"

namespace foundation {

namespace {

struct SharedSlot {
  std::mutex mutex;
  std::shared_ptr<URLCache> cache = URLCache::withMemoryCapacity(512 * 1024, 10 * 1024 * 1024, std::nullopt);
};

SharedSlot& sharedSlot() {
  // Never deleted, so code that runs while the process exits can still lock the mutex.
  static auto* slot = new SharedSlot();
  return *slot;
}

// Why the folder cannot hold a cache (made when missing), or none.
std::optional<std::string> folderProblem(const std::string& folder) {
  // An existing folder counts as success and keeps its mode; 0700 applies only to folders made
  // here.
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) return std::string(g_strerror(errno));
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return std::string(g_strerror(errno));
  if (!S_ISDIR(info.st_mode)) return std::string("not a folder");
  // Adding entries to a folder takes both write and search permission.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return std::string(g_strerror(errno));
  return std::nullopt;
}

}  // namespace

std::shared_ptr<URLCache> URLCache::shared() {
  auto& slot = sharedSlot();
  std::lock_guard lock(slot.mutex);
  // The copy made under the lock keeps the cache alive for the caller even if setShared replaces
  // it right after.
  return slot.cache;
}

void URLCache::setShared(std::shared_ptr<URLCache> cache) {
  auto& slot = sharedSlot();
  std::lock_guard lock(slot.mutex);
  slot.cache = std::move(cache);
}

std::shared_ptr<URLCache> URLCache::withMemoryCapacity(std::int64_t memoryCapacity, std::int64_t diskCapacity,
                                                       std::optional<std::string> diskPath, std::string* diskProblem) {
  std::shared_ptr<detail::CacheStore> store;
  if (diskPath && !diskPath->empty()) {
    std::string folder = *diskPath;
    // With the path "web" the folder becomes "web" inside a folder named after the process, under
    // the user's cache folder.
    if (!g_path_is_absolute(folder.c_str())) {
      gchar* joined = g_build_filename(g_get_user_cache_dir(), ProcessInfo::processInfo().processName().c_str(),
                                       folder.c_str(), nullptr);
      folder = joined;
      g_free(joined);
    }
    if (auto problem = folderProblem(folder)) {
      if (diskProblem) *diskProblem = folder + ": " + *problem;
    } else {
      store = detail::CacheStore::forFolder(folder, diskCapacity);
    }
  }
  return std::make_shared<URLCache>(memoryCapacity, diskCapacity, std::move(store));
}

URLCache::URLCache(std::int64_t memoryCapacity, std::int64_t diskCapacity, std::shared_ptr<detail::CacheStore> store)
    : memoryCapacity_(memoryCapacity), diskCapacity_(diskCapacity), store_(std::move(store)) {}

std::int64_t URLCache::memoryCapacity() const { return memoryCapacity_; }
void URLCache::setMemoryCapacity(std::int64_t bytes) { memoryCapacity_ = bytes; }
std::int64_t URLCache::diskCapacity() const { return diskCapacity_; }

void URLCache::setDiskCapacity(std::int64_t bytes) {
  diskCapacity_ = bytes;
  // Other caches on the same folder share this store, so the limit reaches them too, while their
  // own diskCapacity() keeps its old number.
  if (store_) store_->setMaxSize(bytes);
}

std::optional<std::string> URLCache::diskPath() const {
  if (!store_) return std::nullopt;
  return store_->folder();
}

void URLCache::flush() {
  if (store_) store_->flush();
}

}  // namespace foundation
