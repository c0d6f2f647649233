#pragma once
// The URL cache: HTTP responses kept on disk in a folder, as HTTP's caching
// rules allow (libsoup's single-user cache). The memory capacity is kept as
// a setting only: the store has no memory tier of its own. A cache without a
// disk path keeps nothing; that is the shared cache until one is installed.
//
// A reply is written to the store while it is read, in the background; it
// serves later requests once written (`flush` waits for that). Caches made
// on the same folder share one store, so two never write the folder at once.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace foundation {

namespace detail {
class CacheStore;
}

class URLCache {
 public:
  // The process-wide cache of URL sessions whose configuration does not say
  // otherwise; replaced by `setShared`.
  static std::shared_ptr<URLCache> shared();
  static void setShared(std::shared_ptr<URLCache> cache);

  // A relative disk path lies in the user's caches folder; the folder is
  // made when missing and what it holds is loaded. A folder that cannot be
  // made, or is no folder this process can write, leaves the cache without
  // disk storage (it keeps nothing); `diskProblem`, when given, then
  // receives the folder and the reason.
  static std::shared_ptr<URLCache> withMemoryCapacity(std::int64_t memoryCapacity, std::int64_t diskCapacity,
                                                      std::optional<std::string> diskPath,
                                                      std::string* diskProblem = nullptr);

  std::int64_t memoryCapacity() const;
  void setMemoryCapacity(std::int64_t bytes);
  std::int64_t diskCapacity() const;
  // The store drops older entries beyond it.
  void setDiskCapacity(std::int64_t bytes);
  // The absolute folder, none for a cache without disk storage.
  std::optional<std::string> diskPath() const;

  // Writes pending entries and the index to disk, so that a later cache on
  // the folder finds them; the application calls it when it quits.
  void flush();

  // The store behind the cache (internal to the URL sessions).
  const std::shared_ptr<detail::CacheStore>& store() const { return store_; }

  URLCache(std::int64_t memoryCapacity, std::int64_t diskCapacity, std::shared_ptr<detail::CacheStore> store);

 private:
  std::atomic<std::int64_t> memoryCapacity_;
  std::atomic<std::int64_t> diskCapacity_;
  std::shared_ptr<detail::CacheStore> store_;
};

}  // namespace foundation
