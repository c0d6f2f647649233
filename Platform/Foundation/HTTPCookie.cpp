/*
 * Builds cookies from checked properties or from response fields, and joins them into one request
 * field. Parsing is libsoup's: each SoupCookie lives just long enough for cookieFromSoup to copy
 * it into an HTTPCookie. A missing name or an unreadable URL gives null or an empty list, not an
 * exception.
 */
#include "Platform/Foundation/HTTPCookie.h"

#include <libsoup/soup.h>

#include "Platform/Foundation/SoupCookies.h"

namespace foundation {

std::shared_ptr<HTTPCookie> HTTPCookie::withProperties(Properties properties) {
  // An empty value is allowed. The public constructor makes none of these checks.
  if (properties.name.empty() || properties.domain.empty()) return nullptr;
  if (properties.path.empty()) properties.path = "/";
  return std::make_shared<HTTPCookie>(std::move(properties));
}

std::vector<std::shared_ptr<HTTPCookie>> HTTPCookie::cookiesWithResponseHeaderFields(const HTTPHeaderList& headerFields,
                                                                                     const URL& url) {
  std::vector<std::shared_ptr<HTTPCookie>> cookies;
  GUri* origin = g_uri_parse(url.absoluteString().c_str(), GUriFlags(SOUP_HTTP_URI_FLAGS), nullptr);
  if (!origin) return cookies;
  for (const auto& [name, value] : headerFields) {
    if (!http::headerNamesEqual(name, "Set-Cookie")) continue;
    // The origin supplies the domain and path that a field leaves out.
    if (SoupCookie* parsed = soup_cookie_parse(value.c_str(), origin)) {
      cookies.push_back(detail::cookieFromSoup(parsed));
      soup_cookie_free(parsed);
    }
  }
  g_uri_unref(origin);
  return cookies;
}

HTTPHeaderList HTTPCookie::requestHeaderFields(const std::vector<std::shared_ptr<HTTPCookie>>& cookies) {
  std::string text;
  for (const auto& cookie : cookies) {
    if (!cookie) continue;
    // Testing the text, not the position, keeps a skipped null from leaving a stray separator:
    // null, a=1, b=2 gives "a=1; b=2".
    if (!text.empty()) text += "; ";
    text += cookie->name() + "=" + cookie->value();
  }
  if (text.empty()) return {};
  return {{"Cookie", text}};
}

std::string HTTPCookie::description() const {
  return "<HTTPCookie " + properties_.name + "=<redacted>; domain=" + properties_.domain + "; path=" +
         properties_.path + (properties_.expiresDate ? "; expires=" + properties_.expiresDate->description() : "") +
         (properties_.isSecure ? "; secure" : "") + (properties_.isHTTPOnly ? "; HttpOnly" : "") + ">";
}

}  // namespace foundation
