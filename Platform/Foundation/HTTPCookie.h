#pragma once
// HTTP cookies: immutable values made from properties or parsed from
// "Set-Cookie" fields, and the "Cookie" field that sends them.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/HTTPHeaders.h"
#include "Platform/Foundation/URL.h"

namespace foundation {

class HTTPCookie {
 public:
  struct Properties {
    std::string name;
    std::string value;
    // A leading "." lets the cookie apply to every host under the domain.
    std::string domain;
    std::string path = "/";
    // None: the cookie lasts for the session only.
    std::optional<Date> expiresDate = std::nullopt;
    bool isSecure = false;
    bool isHTTPOnly = false;
  };
  // None without a name or a domain.
  static std::shared_ptr<HTTPCookie> withProperties(Properties properties);

  // Every cookie the "Set-Cookie" fields of the list set for the URL; each
  // field holds one cookie. Malformed fields and fields for another domain
  // give none.
  static std::vector<std::shared_ptr<HTTPCookie>> cookiesWithResponseHeaderFields(const HTTPHeaderList& headerFields,
                                                                                  const URL& url);
  // The fields that send the cookies: one "Cookie" field "a=1; b=2"; none
  // for no cookies.
  static HTTPHeaderList requestHeaderFields(const std::vector<std::shared_ptr<HTTPCookie>>& cookies);

  explicit HTTPCookie(Properties properties) : properties_(std::move(properties)) {}

  const std::string& name() const { return properties_.name; }
  const std::string& value() const { return properties_.value; }
  const std::string& domain() const { return properties_.domain; }
  const std::string& path() const { return properties_.path; }
  const std::optional<Date>& expiresDate() const { return properties_.expiresDate; }
  bool isSecure() const { return properties_.isSecure; }
  bool isHTTPOnly() const { return properties_.isHTTPOnly; }
  bool isSessionOnly() const { return !properties_.expiresDate; }
  const Properties& properties() const { return properties_; }

  // "<HTTPCookie name=<redacted>; domain=…; path=…>": the value is a
  // credential and never shown.
  std::string description() const;

 private:
  Properties properties_;
};

}  // namespace foundation
