#pragma once
// A URL request: the URL, the method, header fields, the cache policy and the
// time-out. A value: copies are independent.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Foundation/HTTPHeaders.h"
#include "Platform/Foundation/URL.h"

namespace foundation {

class HTTPCookie;

class URLRequest {
 public:
  enum class CachePolicy {
    // Stored responses are used as HTTP's caching rules allow.
    useProtocolCachePolicy = 0,
    // The request goes to the server; nothing stored is used.
    reloadIgnoringLocalCacheData = 1,
  };
  static constexpr double defaultTimeoutInterval = 60;

  static URLRequest withURL(URL url, CachePolicy cachePolicy = CachePolicy::useProtocolCachePolicy,
                            double timeoutInterval = defaultTimeoutInterval);

  const std::optional<URL>& url() const { return url_; }
  void setURL(std::optional<URL> url) { url_ = std::move(url); }
  // "GET" unless set.
  const std::string& httpMethod() const { return httpMethod_; }
  void setHTTPMethod(std::string method) { httpMethod_ = std::move(method); }
  CachePolicy cachePolicy() const { return cachePolicy_; }
  void setCachePolicy(CachePolicy policy) { cachePolicy_ = policy; }
  // Seconds the request may wait for further data; the smaller of this and
  // the session's request time-out applies.
  double timeoutInterval() const { return timeoutInterval_; }
  void setTimeoutInterval(double seconds) { timeoutInterval_ = seconds; }

  const HTTPHeaderList& allHTTPHeaderFields() const { return headers_; }
  void setAllHTTPHeaderFields(HTTPHeaderList fields) { headers_ = std::move(fields); }
  // Looked up without regard to the case of the name.
  std::optional<std::string> valueForHTTPHeaderField(std::string_view field) const;
  // Replaces the field; none removes it.
  void setValue(std::optional<std::string> value, std::string_view field);
  // Appends to the field's value after a comma, or adds the field.
  void addValue(std::string_view value, std::string_view field);

  // "GET https://host/path { Accept: */*; Cookie: <redacted> }": credential
  // fields never show their values.
  std::string description() const;

  // Defined in Basalt/Foundation/HTTPUtilities.cpp
  // Sets the fields that send the cookies (one "Cookie" field), replacing a
  // field of the same name; with `removingExisting` the "Cookie" field is
  // removed first.
  void addCookies(const std::vector<std::shared_ptr<HTTPCookie>>& cookies, bool removingExisting);

  friend bool operator==(const URLRequest&, const URLRequest&) = default;

 private:
  explicit URLRequest(URL url) : url_(std::move(url)) {}

  std::optional<URL> url_;
  std::string httpMethod_ = "GET";
  CachePolicy cachePolicy_ = CachePolicy::useProtocolCachePolicy;
  double timeoutInterval_ = defaultTimeoutInterval;
  HTTPHeaderList headers_;
};

}  // namespace foundation
