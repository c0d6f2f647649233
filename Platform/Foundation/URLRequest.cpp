/*
 * Builds request values, edits their header fields and renders them as text. Name matching and the
 * hiding of credential values are left to the helpers in the http namespace, so every read, write
 * and description here follows the same rules.
 */
#include "Platform/Foundation/URLRequest.h"

namespace foundation {

URLRequest URLRequest::withURL(URL url, CachePolicy cachePolicy, double timeoutInterval) {
  URLRequest request(std::move(url));
  request.cachePolicy_ = cachePolicy;
  request.timeoutInterval_ = timeoutInterval;
  return request;
}

std::optional<std::string> URLRequest::valueForHTTPHeaderField(std::string_view field) const {
  return http::headerValue(headers_, field);
}

void URLRequest::setValue(std::optional<std::string> value, std::string_view field) {
  http::setHeaderValue(headers_, field, std::move(value));
}

void URLRequest::addValue(std::string_view value, std::string_view field) {
  // Joins with a bare comma: "a" stored and "b" added gives "a,b". setHeaderValue replaces, so the
  // old value must be read first.
  auto existing = http::headerValue(headers_, field);
  http::setHeaderValue(headers_, field, existing ? *existing + "," + std::string(value) : std::string(value));
}

std::string URLRequest::description() const {
  std::string text = httpMethod_ + " " + (url_ ? url_->absoluteString() : std::string("<no URL>"));
  if (!headers_.empty()) {
    text += " { ";
    bool first = true;
    for (const auto& [name, value] : headers_) {
      if (!first) text += "; ";
      first = false;
      text += http::describeHeaderField(name, value);
    }
    text += " }";
  }
  return text;
}

}  // namespace foundation
