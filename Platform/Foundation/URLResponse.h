#pragma once
// Responses of URL loading: URLResponse for any scheme, HTTPURLResponse with
// the status and the header fields of an HTTP reply.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Foundation/AnyValue.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/URL.h"

namespace basalt {
enum class HTTPRedirectType : int;
}

namespace foundation {

class HTTPCookie;

class URLResponse {
 public:
  URLResponse(std::optional<URL> url, std::optional<std::string> mimeType, std::int64_t expectedContentLength,
              std::optional<std::string> textEncodingName);
  static std::shared_ptr<URLResponse> withURL(URL url, std::optional<std::string> mimeType,
                                              std::int64_t expectedContentLength,
                                              std::optional<std::string> textEncodingName);
  virtual ~URLResponse() = default;

  const std::optional<URL>& url() const { return url_; }
  const std::optional<std::string>& mimeType() const { return mimeType_; }
  // -1 when unknown.
  std::int64_t expectedContentLength() const { return expectedContentLength_; }
  const std::optional<std::string>& textEncodingName() const { return textEncodingName_; }

  // "<URLResponse> { URL: … }"
  virtual std::string description() const;

 private:
  std::optional<URL> url_;
  std::optional<std::string> mimeType_;
  std::int64_t expectedContentLength_;
  std::optional<std::string> textEncodingName_;
};

// The header fields of a response in order; a field that arrived several
// times has its values joined by ", ", except "Set-Cookie", whose values are
// kept apart as a list of texts.
using HTTPHeaderFields = std::vector<std::pair<std::string, AnyValue>>;

class HTTPURLResponse : public URLResponse {
 public:
  HTTPURLResponse(URL url, int statusCode, HTTPHeaderFields headerFields);
  // The fields in the order given (texts, or a list of texts for
  // "Set-Cookie"); the MIME type and length come from "Content-Type" and
  // "Content-Length".
  static std::shared_ptr<HTTPURLResponse> withURL(URL url, int statusCode, std::optional<std::string> httpVersion,
                                                  HTTPHeaderFields headerFields);

  int statusCode() const { return statusCode_; }
  const HTTPHeaderFields& allHeaderFields() const { return headerFields_; }
  // The first field of that name, without regard to case, as text (a list
  // joined by ", ").
  std::optional<std::string> valueForHTTPHeaderField(std::string_view field) const;

  // "<HTTPURLResponse> { URL: … } { Status Code: 404, Headers { Content-Type:
  // application/json; Set-Cookie: <redacted> } }": credential fields never
  // show their values.
  std::string description() const override;

  // Defined in Basalt/Foundation/HTTPUtilities.cpp
  // Status 200 to 299.
  bool isSuccess() const;
  // Status 300, 301, 302, 303 or 307.
  bool isRedirect() const;
  std::optional<basalt::HTTPRedirectType> redirectType() const;
  // For status 300 to 303 and 307: the field named exactly "Location" when it
  // is text and a URL on its own (not resolved).
  std::optional<URL> redirectLocation() const;
  // Every value of the fields of that name (case ignored), texts as they
  // are, other values by their description.
  std::vector<std::string> headerValues(std::string_view name) const;
  std::optional<std::string> headerValue(std::string_view name) const;
  // Now plus the seconds of a numeric "Retry-After"; other forms are logged
  // and give none.
  std::optional<Date> retryAfterDate() const;
  // The cookies the "Set-Cookie" field (a text or a list of texts) sets for
  // the URL.
  std::vector<std::shared_ptr<HTTPCookie>> cookies(const URL& url) const;

 private:
  int statusCode_;
  HTTPHeaderFields headerFields_;
};

}  // namespace foundation
