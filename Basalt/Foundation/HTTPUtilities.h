#pragma once
// HTTP helpers: the redirect statuses, the HTTP date pattern, and the form
// a reply's body takes in a log line. The operations on responses, requests
// and the cookie store are declared with those types (URLResponse.h,
// URLRequest.h, HTTPCookieStorage.h) and defined in HTTPUtilities.cpp.

#include <optional>
#include <string>

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/HTTPCookieStorage.h"
#include "Platform/Foundation/URLRequest.h"
#include "Platform/Foundation/URLResponse.h"

namespace basalt {

enum class HTTPRedirectType : int {
  multipleChoices = 300,
  movedPermanently = 301,
  found = 302,
  seeOther = 303,
  temporary = 307,
};
// None for every other number (304, 305 and 306 among them).
std::optional<HTTPRedirectType> httpRedirectTypeFromRawValue(int raw);

// "%a, %d %b %Y %H:%M:%S GMT": HTTP dates in strftime's notation.
const std::string& httpDateFormat();

// A reply's body as a log line shows it: at most its first 1,024 bytes, cut
// where a UTF-8 character starts, control characters and bytes that are no
// UTF-8 escaped, "…" when cut. Bodies come from outside: neither their size
// nor their bytes may shape the log.
std::string bodyLogText(const foundation::Data& body);

}  // namespace basalt
