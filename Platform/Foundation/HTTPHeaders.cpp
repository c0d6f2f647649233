/*
 * Compares, finds, replaces, checks and describes header fields. Lookups, replacement and the
 * credential test all go through headerNamesEqual, so they agree on which names are the same. The
 * validity checks stand apart: setHeaderValue does not call them, so its caller must.
 */
#include "Platform/Foundation/HTTPHeaders.h"

#include <algorithm>
#include <cstring>

namespace foundation::http {
namespace {

// ASCII only and independent of the locale; other bytes pass unchanged.
char lowered(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool headerNamesEqual(std::string_view a, std::string_view b) {
  // The size test must come first, since std::equal is given no end for b.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowered(x) == lowered(y); });
}

std::optional<std::string> headerValue(const HTTPHeaderList& fields, std::string_view name) {
  for (const auto& [fieldName, value] : fields) {
    if (headerNamesEqual(fieldName, name)) return value;
  }
  return std::nullopt;
}

void setHeaderValue(HTTPHeaderList& fields, std::string_view name, std::optional<std::string> value) {
  // Setting "accept" to x in Accept: a, Host: h, ACCEPT: b leaves Accept: x, Host: h. The flag is
  // needed because value still counts as present after its text is moved out.
  bool placed = false;
  for (auto it = fields.begin(); it != fields.end();) {
    if (!headerNamesEqual(it->first, name)) {
      ++it;
    } else if (value && !placed) {
      it->second = std::move(*value);
      placed = true;
      ++it;
    } else {
      it = fields.erase(it);
    }
  }
  if (value && !placed) fields.emplace_back(std::string(name), std::move(*value));
}

bool isCredentialHeader(std::string_view name) {
  for (std::string_view secret : {"Cookie", "Set-Cookie", "Authorization", "Proxy-Authorization"}) {
    if (headerNamesEqual(name, secret)) return true;
  }
  return false;
}

std::string describeHeaderField(std::string_view name, std::string_view value) {
  std::string text(name);
  text += ": ";
  text += isCredentialHeader(name) ? std::string_view("<redacted>") : value;
  return text;
}

bool isValidHeaderName(std::string_view name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    // Refuses controls, space, DEL and non-ASCII bytes. NUL must go here, as strchr would match it
    // to the terminator.
    if (u <= 0x20 || u >= 0x7F) return false;
    return std::strchr("()<>@,;:\\\"/[]?={}", c) == nullptr;
  });
}

bool isValidHeaderValue(std::string_view value) {
  // The explicit length 3 keeps the NUL in the set; an empty value passes.
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

}  // namespace foundation::http
