/*
 * Keeps cookies in a libsoup jar and converts them to and from HTTPCookie, so callers get copies
 * and never the jar's own objects. Reads and changes of the jar run as blocks on the network
 * thread. Those blocks capture locals by reference, so the methods rely on sync having finished
 * the block before it returns.
 */
#include "Platform/Foundation/HTTPCookieStorage.h"

#include <libsoup/soup.h>

#include "Platform/Foundation/NetworkThread.h"
#include "Platform/Foundation/SoupCookies.h"

namespace foundation {

namespace detail {

// Copies the strings and flags; the SoupCookie stays the caller's to free. Without an expiry the
// date stays none, which makes a session cookie.
std::shared_ptr<HTTPCookie> cookieFromSoup(SoupCookie* cookie) {
  HTTPCookie::Properties properties{
      .name = soup_cookie_get_name(cookie),
      .value = soup_cookie_get_value(cookie),
      .domain = soup_cookie_get_domain(cookie) ? soup_cookie_get_domain(cookie) : "",
      .path = soup_cookie_get_path(cookie) ? soup_cookie_get_path(cookie) : "/",
      .isSecure = soup_cookie_get_secure(cookie) != FALSE,
      .isHTTPOnly = soup_cookie_get_http_only(cookie) != FALSE,
  };
  if (GDateTime* expires = soup_cookie_get_expires(cookie)) {
    properties.expiresDate = Date::withTimeIntervalSince1970(static_cast<double>(g_date_time_to_unix(expires)));
  }
  return std::make_shared<HTTPCookie>(std::move(properties));
}

SoupCookie* soupCookieFrom(const HTTPCookie& cookie) {
  // The -1 makes a session cookie; a real expiry is set below.
  SoupCookie* made = soup_cookie_new(cookie.name().c_str(), cookie.value().c_str(), cookie.domain().c_str(),
                                     cookie.path().c_str(), -1);
  if (cookie.expiresDate()) {
    // The cast drops fractions of a second: 12.9 is stored as 12.
    GDateTime* expires = g_date_time_new_from_unix_utc(static_cast<gint64>(cookie.expiresDate()->timeIntervalSince1970()));
    soup_cookie_set_expires(made, expires);
    g_date_time_unref(expires);
  }
  soup_cookie_set_secure(made, cookie.isSecure());
  soup_cookie_set_http_only(made, cookie.isHTTPOnly());
  return made;
}

}  // namespace detail

namespace {

// Takes over the list and the cookies in it, freeing both once copied. A null list is GLib's empty
// list and gives no cookies.
std::vector<std::shared_ptr<HTTPCookie>> takeCookies(GSList* list) {
  std::vector<std::shared_ptr<HTTPCookie>> cookies;
  for (GSList* item = list; item; item = item->next) {
    cookies.push_back(detail::cookieFromSoup(static_cast<SoupCookie*>(item->data)));
  }
  soup_cookies_free(list);
  return cookies;
}

}  // namespace

const std::shared_ptr<HTTPCookieStorage>& HTTPCookieStorage::shared() {
  // The heap pointer is never deleted, so no destructor run at exit posts work to the network
  // thread on its behalf.
  static auto* storage = new std::shared_ptr<HTTPCookieStorage>(std::make_shared<HTTPCookieStorage>());
  return *storage;
}

HTTPCookieStorage::HTTPCookieStorage() : jar_(soup_cookie_jar_new()) {
  soup_cookie_jar_set_accept_policy(jar_, SOUP_COOKIE_JAR_ACCEPT_ALWAYS);
}

HTTPCookieStorage::~HTTPCookieStorage() {
  // The pointer is copied because the posted block may run after this object is gone; capturing
  // this would dangle.
  SoupCookieJar* jar = jar_;
  detail::NetworkThread::shared().post([jar] { g_object_unref(jar); });
}

std::vector<std::shared_ptr<HTTPCookie>> HTTPCookieStorage::cookies() const {
  std::vector<std::shared_ptr<HTTPCookie>> cookies;
  detail::NetworkThread::shared().sync([&] { cookies = takeCookies(soup_cookie_jar_all_cookies(jar_)); });
  return cookies;
}

std::vector<std::shared_ptr<HTTPCookie>> HTTPCookieStorage::cookiesForURL(const URL& url) const {
  std::vector<std::shared_ptr<HTTPCookie>> cookies;
  GUri* uri = g_uri_parse(url.absoluteString().c_str(), GUriFlags(SOUP_HTTP_URI_FLAGS), nullptr);
  if (!uri) return cookies;
  // TRUE asks for the cookies of an HTTP request, HttpOnly ones included.
  detail::NetworkThread::shared().sync(
      [&] { cookies = takeCookies(soup_cookie_jar_get_cookie_list(jar_, uri, TRUE)); });
  g_uri_unref(uri);
  return cookies;
}

void HTTPCookieStorage::setCookie(const std::shared_ptr<HTTPCookie>& cookie) {
  if (!cookie) return;
  // The jar takes ownership of the new cookie, so it is not freed here, unlike the one
  // deleteCookie only compares with.
  detail::NetworkThread::shared().sync([&] { soup_cookie_jar_add_cookie(jar_, detail::soupCookieFrom(*cookie)); });
}

void HTTPCookieStorage::deleteCookie(const std::shared_ptr<HTTPCookie>& cookie) {
  if (!cookie) return;
  detail::NetworkThread::shared().sync([&] {
    SoupCookie* doomed = detail::soupCookieFrom(*cookie);
    soup_cookie_jar_delete_cookie(jar_, doomed);
    soup_cookie_free(doomed);
  });
}

}  // namespace foundation
