/*
 * Turns raw HTTP data into forms the program can act on: status numbers into redirect types,
 * bodies into bounded log text, and header fields into URLs, dates and cookies. Header lookup by
 * name is layered: headerValues collects all matches, headerValue takes the first of them, and
 * retryAfterDate parses that one. The cookie functions at the end write a request's Cookie header
 * and search or prune the cookie store by name. Apart from the constant date pattern, nothing here
 * keeps state between calls.
 */
#include "Basalt/Foundation/HTTPUtilities.h"

#include <glib.h>

#include <cstdio>

#include "Basalt/Foundation/StringExtensions.h"
#include "Basalt/Foundation/TextParsing.h"
#include "Basalt/console/Logger.h"
#include "Platform/Foundation/HTTPCookie.h"
#include "Platform/Foundation/NSString.h"

namespace basalt {

// The cast is valid because each listed number is an enumerator of HTTPRedirectType. A new
// enumerator needs a case here, and redirectLocation repeats the same set of numbers in its own
// test.
std::optional<HTTPRedirectType> httpRedirectTypeFromRawValue(int raw) {
  switch (raw) {
    case 300:
    case 301:
    case 302:
    case 303:
    case 307:
      return static_cast<HTTPRedirectType>(raw);
    default:
      return std::nullopt;
  }
}

// Allocated once and never freed, so the reference stays valid even while other static objects are
// destroyed at exit.
const std::string& httpDateFormat() {
  static const std::string* format = new std::string("%a, %d %b %Y %H:%M:%S GMT");
  return *format;
}

std::string bodyLogText(const foundation::Data& body) {
  constexpr std::size_t limit = 1024;
  std::string_view bytes = body.textView();
  std::size_t end = std::min(bytes.size(), limit);
  // Back up to the start of a character (at most three continuation bytes).
  if (end < bytes.size()) {
    // With 1,500 bytes, end is 1024. If bytes[1024] is the last byte of a three-byte character,
    // back steps to 1023 and then to 1022, the lead byte, and the cut moves there. When no lead
    // byte turns up within three steps the bytes are not UTF-8, so end stays and the loop below
    // escapes them.
    std::size_t back = end;
    while (back > 0 && end - back < 3 && (static_cast<unsigned char>(bytes[back]) & 0xC0) == 0x80) --back;
    if ((static_cast<unsigned char>(bytes[back]) & 0xC0) != 0x80) end = back;
  }
  std::string text;
  text.reserve(end + 8);
  const char* position = bytes.data();
  const char* stop = bytes.data() + end;
  while (position < stop) {
    // Each round handles one valid run: g_utf8_validate leaves valid at the first byte it rejects,
    // or at stop when it rejects none.
    const gchar* valid = nullptr;
    g_utf8_validate(position, stop - position, &valid);
    for (const char* c = position; c < valid; ++c) {
      auto u = static_cast<unsigned char>(*c);
      if (*c == '\n') {
        text += "\\n";
      } else if (*c == '\r') {
        text += "\\r";
      } else if (*c == '\t') {
        text += "\\t";
      } else if (u < 0x20 || u == 0x7F) {
        char escaped[12];
        std::snprintf(escaped, sizeof escaped, "\\u{%x}", u);
        text += escaped;
      } else {
        text += *c;
      }
    }
    if (valid < stop) {
      // A NUL (which ends validation) or a byte that is no UTF-8.
      if (*valid == '\0') {
        text += "\\u{0}";
      } else {
        char escaped[12];
        std::snprintf(escaped, sizeof escaped, "\\x{%02x}", static_cast<unsigned char>(*valid));
        text += escaped;
      }
      // Stepping over the rejected byte guarantees progress, even when the run before it was
      // empty.
      ++valid;
    }
    position = valid;
  }
  if (end < bytes.size()) text += "…";
  return text;
}

}  // namespace basalt

namespace foundation {

bool HTTPURLResponse::isSuccess() const { return statusCode() >= 200 && statusCode() <= 299; }

bool HTTPURLResponse::isRedirect() const { return redirectType().has_value(); }

std::optional<basalt::HTTPRedirectType> HTTPURLResponse::redirectType() const {
  return basalt::httpRedirectTypeFromRawValue(statusCode());
}

std::optional<URL> HTTPURLResponse::redirectLocation() const {
  int status = statusCode();
  if (!((status >= 300 && status <= 303) || status == 307)) return std::nullopt;
  for (const auto& [name, value] : allHeaderFields()) {
    if (name != "Location") continue;
    // The first Location field decides: text is parsed without a base URL, and a value of another
    // type gives none.
    if (const auto* text = value.asString()) return URL::withString(*text);
    return std::nullopt;
  }
  return std::nullopt;
}

std::vector<std::string> HTTPURLResponse::headerValues(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [fieldName, value] : allHeaderFields()) {
    if (!http::headerNamesEqual(fieldName, name)) continue;
    // A value that is not text is represented by its description, so each matching field adds
    // exactly one string.
    values.push_back(value.asString() ? *value.asString() : value.description());
  }
  return values;
}

std::optional<std::string> HTTPURLResponse::headerValue(std::string_view name) const {
  auto values = headerValues(name);
  if (values.empty()) return std::nullopt;
  return values.front();
}

// Accepts a number of seconds: " 120 " is trimmed to "120" and gives the present time plus 120
// seconds. A missing or blank header gives none silently, while text that does not parse as an
// integer is logged first.
std::optional<Date> HTTPURLResponse::retryAfterDate() const {
  auto value = headerValue("Retry-After");
  if (!value) return std::nullopt;
  const auto& blanks = CharacterSet::whitespacesAndNewlines();
  std::string trimmed = basalt::trimmingLeading(basalt::trimmingTrailing(*value, blanks), blanks);
  if (trimmed.empty()) return std::nullopt;
  if (auto seconds = basalt::parseDecimalInteger(trimmed)) {
    return Date::now().addingTimeInterval(static_cast<double>(*seconds));
  }
  basalt::console::warn("could not parse retry-after header:", trimmed);
  return std::nullopt;
}

std::vector<std::shared_ptr<HTTPCookie>> HTTPURLResponse::cookies(const URL& url) const {
  std::vector<std::string> texts;
  for (const auto& [name, value] : allHeaderFields()) {
    if (name != "Set-Cookie") continue;
    if (const auto* text = value.asString()) {
      texts.push_back(*text);
    } else if (const auto* list = value.asArray()) {
      for (const auto& element : *list) {
        if (const auto* text = element.asString()) texts.push_back(*text);
      }
    }
    break;
  }
  std::vector<std::shared_ptr<HTTPCookie>> cookies;
  for (const auto& text : texts) {
    // Each Set-Cookie text is parsed by itself. Joining them with commas would be ambiguous,
    // because an Expires date contains a comma too.
    auto parsed = HTTPCookie::cookiesWithResponseHeaderFields({{"Set-Cookie", text}}, url);
    cookies.insert(cookies.end(), parsed.begin(), parsed.end());
  }
  return cookies;
}

void URLRequest::addCookies(const std::vector<std::shared_ptr<HTTPCookie>>& cookies, bool removingExisting) {
  // The old header has to go before the new fields are set; in the other order this would erase
  // what was just written.
  if (removingExisting) setValue(std::nullopt, "Cookie");
  for (auto& [name, value] : HTTPCookie::requestHeaderFields(cookies)) setValue(std::move(value), name);
}

// Looks at the name alone. Cookies of different domains or paths may share it, and then the first
// one in the store's order is returned.
std::shared_ptr<HTTPCookie> HTTPCookieStorage::cookie(std::string_view name) const {
  for (auto& stored : cookies()) {
    if (stored->name() == name) return stored;
  }
  return nullptr;
}

// Matches are collected first and deleted afterwards, so the store is not changed while its
// cookies are being walked. The result holds every cookie passed to deleteCookie, and is empty
// when no name matched.
std::vector<std::shared_ptr<HTTPCookie>> HTTPCookieStorage::deleteCookies(std::string_view name) {
  std::vector<std::shared_ptr<HTTPCookie>> doomed;
  for (auto& stored : cookies()) {
    if (stored->name() == name) doomed.push_back(stored);
  }
  for (const auto& cookie : doomed) deleteCookie(cookie);
  return doomed;
}

}  // namespace foundation
