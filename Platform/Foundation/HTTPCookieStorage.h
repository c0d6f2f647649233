#pragma once
// The process-wide cookie store: one in-memory store that every URL session
// with cookies on reads and fills. Safe to call from any thread.

#include <memory>
#include <string_view>
#include <vector>

#include "Platform/Foundation/HTTPCookie.h"
#include "Platform/Foundation/URL.h"

typedef struct _SoupCookieJar SoupCookieJar;

namespace foundation {

class HTTPCookieStorage {
 public:
  static const std::shared_ptr<HTTPCookieStorage>& shared();

  // Every stored cookie, in the store's order.
  std::vector<std::shared_ptr<HTTPCookie>> cookies() const;
  // The cookies a request to the URL would send.
  std::vector<std::shared_ptr<HTTPCookie>> cookiesForURL(const URL& url) const;
  // Stores the cookie, replacing one of the same name, domain and path.
  void setCookie(const std::shared_ptr<HTTPCookie>& cookie);
  // Removes the stored cookie of the same name, domain and path.
  void deleteCookie(const std::shared_ptr<HTTPCookie>& cookie);

  // Defined in Basalt/Foundation/HTTPUtilities.cpp
  // The first stored cookie of exactly that name.
  std::shared_ptr<HTTPCookie> cookie(std::string_view name) const;
  // Deletes every stored cookie of exactly that name; gives them.
  std::vector<std::shared_ptr<HTTPCookie>> deleteCookies(std::string_view name);

  // The libsoup store behind it, for the URL sessions (network thread only).
  SoupCookieJar* soupJar() const { return jar_; }

  HTTPCookieStorage();
  ~HTTPCookieStorage();
  HTTPCookieStorage(const HTTPCookieStorage&) = delete;
  HTTPCookieStorage& operator=(const HTTPCookieStorage&) = delete;

 private:
  SoupCookieJar* jar_;
};

}  // namespace foundation
