#pragma once
// Conversions between our cookies and libsoup's, for the cookie store and
// the URL session (internal to the URL-loading stand-ins).

#include <libsoup/soup.h>

#include <memory>

#include "Platform/Foundation/HTTPCookie.h"

namespace foundation::detail {

std::shared_ptr<HTTPCookie> cookieFromSoup(SoupCookie* cookie);
// A new SoupCookie the caller owns.
SoupCookie* soupCookieFrom(const HTTPCookie& cookie);

}  // namespace foundation::detail
