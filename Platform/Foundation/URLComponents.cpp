/*
 * Takes a URL's text apart into encoded pieces, lets each be read or replaced, and joins them
 * again. Plain getters decode on the way out and plain setters encode on the way in, so the stored
 * pieces can be joined without further escaping. A missing piece and an empty one are kept
 * distinct throughout, because an empty query or fragment still writes its "?" or "#". Joining
 * refuses combinations that would parse back differently.
 */
#include "Platform/Foundation/URLComponents.h"

#include <cstring>

namespace foundation {

namespace {

// Text that cannot be decoded is returned unchanged, so a getter yields a value whenever its
// component is present.
std::string decodedOrAsIs(std::string_view text) {
  auto decoded = url::percentDecoded(text);
  return decoded ? std::move(*decoded) : std::string(text);
}

bool isHostCharacter(unsigned char c) { return url::isUnreserved(c) || url::isSubDelimiter(c); }
bool isQueryItemNameCharacter(unsigned char c) {
  return url::isQueryCharacter(c) && c != '&' && c != '+' && c != '=';
}
// "=" may stay bare in a value because queryItems() splits only at the first one: "x=a=b" reads
// back as name "x" and value "a=b".
bool isQueryItemValueCharacter(unsigned char c) { return url::isQueryCharacter(c) && c != '&' && c != '+'; }
bool isFragmentCharacter(unsigned char c) { return url::isQueryCharacter(c); }

}  // namespace

std::optional<URLComponents> URLComponents::withURL(const URL& url, bool resolvingAgainstBaseURL) {
  return withString(resolvingAgainstBaseURL ? url.absoluteString() : url.relativeString());
}

std::optional<URLComponents> URLComponents::withString(std::string_view text) {
  auto url = URL::withString(text);
  if (!url) return std::nullopt;
  const URL::Parts parts = url->parts();
  std::string_view whole = url->relativeString();
  URLComponents components;
  auto take = [&](const URL::Parts::Span& span) -> std::optional<std::string> {
    if (!span.present()) return std::nullopt;
    return std::string(span.in(whole));
  };
  components.scheme_ = take(parts.scheme);
  components.user_ = take(parts.user);
  components.password_ = take(parts.password);
  if (parts.authority.present()) components.host_ = std::string(parts.host.in(whole));
  components.port_ = url->port();
  components.path_ = std::string(parts.path.in(whole));
  components.query_ = take(parts.query);
  components.fragment_ = take(parts.fragment);
  return components;
}

std::optional<std::string> URLComponents::user() const {
  if (!user_) return std::nullopt;
  return decodedOrAsIs(*user_);
}

std::optional<std::string> URLComponents::password() const {
  if (!password_) return std::nullopt;
  return decodedOrAsIs(*password_);
}

std::optional<std::string> URLComponents::host() const {
  if (!host_) return std::nullopt;
  std::string_view host = *host_;
  if (host.starts_with('[') && host.ends_with(']')) return std::string(host.substr(1, host.size() - 2));
  return decodedOrAsIs(host);
}

void URLComponents::setHost(std::optional<std::string> host) {
  if (!host) {
    // A colon marks an IP literal, which is stored in brackets and not encoded. Pass "::1" rather
    // than "[::1]", or the brackets double; a port belongs in setPort().
    host_.reset();
  } else if (host->find(':') != std::string::npos) {
    host_ = "[" + *host + "]";
  } else {
    host_ = url::percentEncoded(*host, isHostCharacter);
  }
}

std::string URLComponents::path() const { return decodedOrAsIs(path_); }

void URLComponents::setPath(std::string_view path) { path_ = url::percentEncoded(path, url::isPathCharacter); }

std::optional<std::string> URLComponents::query() const {
  if (!query_) return std::nullopt;
  return decodedOrAsIs(*query_);
}

void URLComponents::setQuery(std::optional<std::string> query) {
  if (!query) {
    query_.reset();
  } else {
    query_ = url::percentEncoded(*query, url::isQueryCharacter);
  }
}

std::optional<std::string> URLComponents::fragment() const {
  if (!fragment_) return std::nullopt;
  return decodedOrAsIs(*fragment_);
}

void URLComponents::setFragment(std::optional<std::string> fragment) {
  if (!fragment) {
    fragment_.reset();
  } else {
    fragment_ = url::percentEncoded(*fragment, isFragmentCharacter);
  }
}

std::optional<std::vector<URLQueryItem>> URLComponents::queryItems() const {
  if (!query_) return std::nullopt;
  std::vector<URLQueryItem> items;
  // An empty query gives an empty list, whereas a missing query gives none.
  if (query_->empty()) return items;
  std::string_view rest = *query_;
  // Splitting comes before decoding, so an escaped "&" or "=" stays inside its item. "a=1&b&c=x=y"
  // gives a with "1", b without a value, and c with "x=y"; a trailing "&" adds an item with an
  // empty name.
  while (true) {
    std::size_t amp = rest.find('&');
    std::string_view item = rest.substr(0, amp);
    std::size_t eq = item.find('=');
    if (eq == std::string_view::npos) {
      items.push_back({decodedOrAsIs(item), std::nullopt});
    } else {
      items.push_back({decodedOrAsIs(item.substr(0, eq)), decodedOrAsIs(item.substr(eq + 1))});
    }
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return items;
}

std::string URLComponents::percentEncodedQueryItemPart(std::string_view text, bool isName) {
  return url::percentEncoded(text, isName ? isQueryItemNameCharacter : isQueryItemValueCharacter);
}

void URLComponents::setQueryItems(const std::optional<std::vector<URLQueryItem>>& items) {
  if (!items) {
    query_.reset();
    return;
  }
  std::string query;
  bool first = true;
  for (const auto& item : *items) {
    if (!first) query += '&';
    first = false;
    query += percentEncodedQueryItemPart(item.name, true);
    // An item without a value gets no "=", while an empty value gives "name="; queryItems() tells
    // the two apart again. An empty list leaves an empty query, not a missing one.
    if (item.value) {
      query += '=';
      query += percentEncodedQueryItemPart(*item.value, false);
    }
  }
  query_ = std::move(query);
}

std::optional<std::string> URLComponents::string() const {
  std::string text;
  if (scheme_) {
    text += *scheme_;
    text += ':';
  }
  // Presence counts, not content: an empty host, or a port alone, is enough to write "//".
  bool hasAuthority = host_ || user_ || password_ || port_;
  if (hasAuthority) {
    text += "//";
    if (user_ || password_) {
      if (user_) text += *user_;
      if (password_) {
        text += ':';
        text += *password_;
      }
      text += '@';
    }
    if (host_) text += *host_;
    if (port_) {
      text += ':';
      text += std::to_string(*port_);
    }
    // Host "h" with path "a" would run together as "//ha" and name another host.
    if (!path_.empty() && path_.front() != '/') return std::nullopt;
  } else if (path_.starts_with("//")) {
    // Without an authority, the start of a path such as "//x/y" would be read as host "x".
    return std::nullopt;
  }
  text += path_;
  if (query_) {
    text += '?';
    text += *query_;
  }
  if (fragment_) {
    text += '#';
    text += *fragment_;
  }
  return text;
}

std::optional<URL> URLComponents::url() const {
  auto text = string();
  if (!text) return std::nullopt;
  // Parsing the joined text again means that pieces set unchecked, such as the scheme, still have
  // to pass the URL parser.
  return URL::withString(*text);
}

}  // namespace foundation
