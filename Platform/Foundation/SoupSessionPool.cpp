#include "Platform/Foundation/SoupSessionPool.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "Platform/Foundation/HTTPCookieStorage.h"
#include "Platform/Foundation/NetworkThread.h"

namespace foundation::detail {
namespace {

SoupSession* makeSoupSession() {
  // Our URL sessions keep their own per-host limits; these only have to stay
  // out of their way. The time-outs are our own timers per task.
  SoupSession* session = soup_session_new_with_options("max-conns", 256, "max-conns-per-host", 64, nullptr);
  soup_session_set_timeout(session, 0);
  soup_session_add_feature(session, SOUP_SESSION_FEATURE(HTTPCookieStorage::shared()->soupJar()));
  return session;
}

struct Registry {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<CacheStore>> stores;
};

Registry& registry() {
  static auto* r = new Registry();
  return *r;
}

}  // namespace

std::shared_ptr<CacheStore> CacheStore::forFolder(const std::string& folder, std::int64_t maxSize) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  auto& store = r.stores[folder];
  if (!store) store = std::shared_ptr<CacheStore>(new CacheStore(folder));
  store->setMaxSize(maxSize);
  return store;
}

CacheStore::CacheStore(std::string folder) : folder_(std::move(folder)) {
  // Everything posted for the store later runs after this.
  NetworkThread::shared().post([this] {
    g_mkdir_with_parents(folder_.c_str(), 0700);
    cache_ = soup_cache_new(folder_.c_str(), SOUP_CACHE_SINGLE_USER);
    // libsoup's load lists the folder without looking whether it could.
    if (g_file_test(folder_.c_str(), G_FILE_TEST_IS_DIR)) soup_cache_load(cache_);
  });
}

void CacheStore::setMaxSize(std::int64_t bytes) {
  auto size = static_cast<guint>(std::clamp<std::int64_t>(bytes, 0, G_MAXUINT));
  NetworkThread::shared().post([this, size] { soup_cache_set_max_size(cache_, size); });
}

void CacheStore::flush() {
  NetworkThread::shared().sync([this] {
    // Only a cache that a session uses has entries being written.
    if (session_) soup_cache_flush(cache_);
    soup_cache_dump(cache_);
  });
}

SoupSession* CacheStore::soupSession() {
  if (!session_) {
    session_ = makeSoupSession();
    soup_session_add_feature(session_, SOUP_SESSION_FEATURE(cache_));
  }
  return session_;
}

SoupSession* soupSessionFor(CacheStore* store) {
  if (store) return store->soupSession();
  static SoupSession* plain = makeSoupSession();
  return plain;
}

}  // namespace foundation::detail
