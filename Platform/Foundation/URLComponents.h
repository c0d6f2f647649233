#pragma once
// URL components: a URL taken apart, changed and put together again.
// Components are kept percent-encoded; the plain accessors decode and encode.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Foundation/URL.h"

namespace foundation {

struct URLQueryItem {
  std::string name;
  std::optional<std::string> value;

  // "name=value", or "name" without value.
  std::string description() const { return value ? name + "=" + *value : name; }
  friend bool operator==(const URLQueryItem&, const URLQueryItem&) = default;
};

class URLComponents {
 public:
  URLComponents() = default;
  // The URL's components; of the URL resolved against its base when asked.
  static std::optional<URLComponents> withURL(const URL& url, bool resolvingAgainstBaseURL);
  static std::optional<URLComponents> withString(std::string_view text);

  const std::optional<std::string>& scheme() const { return scheme_; }
  void setScheme(std::optional<std::string> scheme) { scheme_ = std::move(scheme); }
  std::optional<std::string> user() const;
  std::optional<std::string> password() const;
  // Decoded; an IP literal without brackets. Empty (not none) for an
  // authority without host, as in "file:///".
  std::optional<std::string> host() const;
  void setHost(std::optional<std::string> host);
  const std::optional<int>& port() const { return port_; }
  void setPort(std::optional<int> port) { port_ = port; }
  std::string path() const;
  void setPath(std::string_view path);
  const std::string& percentEncodedPath() const { return path_; }
  void setPercentEncodedPath(std::string path) { path_ = std::move(path); }
  std::optional<std::string> query() const;
  void setQuery(std::optional<std::string> query);
  const std::optional<std::string>& percentEncodedQuery() const { return query_; }
  void setPercentEncodedQuery(std::optional<std::string> query) { query_ = std::move(query); }
  std::optional<std::string> fragment() const;
  void setFragment(std::optional<std::string> fragment);

  // The query split at "&" and at each item's first "=", decoded; none
  // without a query.
  std::optional<std::vector<URLQueryItem>> queryItems() const;
  // Encodes every name and value so that it reads back as it was: besides
  // what a query cannot hold, "&", "#" and "+" are escaped (servers read a
  // bare "+" as a blank), and "=" in names. A blank becomes "%20".
  void setQueryItems(const std::optional<std::vector<URLQueryItem>>& items);
  // Encodes one name or value of a query item as `setQueryItems` does.
  static std::string percentEncodedQueryItemPart(std::string_view text, bool isName);

  // The text the components form; none when they form no URL (a path that
  // does not start with "/" after a host, or one that starts with "//"
  // without a host).
  std::optional<std::string> string() const;
  std::optional<URL> url() const;

 private:
  std::optional<std::string> scheme_;
  std::optional<std::string> user_;      // encoded
  std::optional<std::string> password_;  // encoded
  std::optional<std::string> host_;      // encoded, brackets of an IP literal included
  std::optional<int> port_;
  std::string path_;                     // encoded
  std::optional<std::string> query_;     // encoded
  std::optional<std::string> fragment_;  // encoded
};

}  // namespace foundation
