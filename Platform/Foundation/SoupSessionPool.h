#pragma once
// The libsoup sessions behind the URL sessions (internal). A libsoup cache
// serves one libsoup session, so every URL session that uses a cache store
// runs through that store's session; URL sessions without a cache share one
// session of their own. Headers, cookies and time-outs are applied per
// message, so the sessions hold nothing of a URL session's configuration.

#include <libsoup/soup.h>

#include <cstdint>
#include <memory>
#include <string>

namespace foundation::detail {

class CacheStore {
 public:
  // The one store of the folder, made on first use; it lives for the
  // process, so two libsoup caches never share a folder.
  static std::shared_ptr<CacheStore> forFolder(const std::string& folder, std::int64_t maxSize);

  const std::string& folder() const { return folder_; }
  void setMaxSize(std::int64_t bytes);
  // Waits until pending entries and the index are on disk.
  void flush();

  // Network thread only: the libsoup session that uses the store.
  SoupSession* soupSession();

 private:
  explicit CacheStore(std::string folder);

  const std::string folder_;
  // Network thread only.
  SoupCache* cache_ = nullptr;
  SoupSession* session_ = nullptr;
};

// Network thread only: the libsoup session for URL sessions with the store,
// or with no cache when it is null.
SoupSession* soupSessionFor(CacheStore* store);

}  // namespace foundation::detail
