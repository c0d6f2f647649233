/*
 * Turns reply header fields into a response object. The HTTP constructor derives the MIME type,
 * charset and expected length once from "Content-Type" and "Content-Length" and hands them to the
 * base class, while the fields themselves are kept as given. Later lookups and the description
 * read those kept fields, converting values to text through the same helper the constructor used.
 */
#include "Platform/Foundation/URLResponse.h"

#include <charconv>

#include "Platform/Foundation/HTTPHeaders.h"

namespace foundation {
namespace {

// A text is returned as it is and a list is joined, so ["a", "b"] gives "a, b". Anything else
// falls back to its description, so a caller gets text for every kind of value.
std::string fieldText(const AnyValue& value) {
  if (const auto* text = value.asString()) return *text;
  if (const auto* list = value.asArray()) {
    std::string joined;
    for (const auto& element : *list) {
      if (!joined.empty()) joined += ", ";
      joined += element.asString() ? *element.asString() : element.description();
    }
    return joined;
  }
  return value.description();
}

// The scan stops at the first match, so a later field of the same name is not seen. None means the
// field is absent, which differs from a field with empty text.
std::optional<std::string> fieldValue(const HTTPHeaderFields& fields, std::string_view name) {
  for (const auto& [fieldName, value] : fields) {
    if (http::headerNamesEqual(fieldName, name)) return fieldText(value);
  }
  return std::nullopt;
}

// "text/html; charset=utf-8" gives "text/html" and "utf-8".
std::pair<std::optional<std::string>, std::optional<std::string>> splitContentType(const std::optional<std::string>& value) {
  if (!value) return {};
  auto trim = [](std::string_view text) {
    auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return std::string();
    auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
  };
  std::string_view text(*value);
  auto semicolon = text.find(';');
  // Without a semicolon the position is npos, and substr then takes the whole text as the type.
  std::string type = trim(text.substr(0, semicolon));
  std::optional<std::string> charset;
  // Each pass cuts off what was already read and looks for the next semicolon; the last parameter
  // is handled before npos ends the loop. When charset is given twice, the later one wins.
  while (semicolon != std::string_view::npos) {
    text = text.substr(semicolon + 1);
    semicolon = text.find(';');
    std::string parameter = trim(text.substr(0, semicolon));
    // "charset=" has 8 characters, so the size test demands at least one character of value; a
    // bare "charset=" leaves the charset unset.
    if (parameter.size() > 8 && http::headerNamesEqual(std::string_view(parameter).substr(0, 8), "charset=")) {
      std::string name = parameter.substr(8);
      // The size test keeps a lone quote from counting as both the opening and the closing one.
      if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
      charset = name;
    }
  }
  // Lowers ASCII letters only, independent of the locale. The charset keeps the case it came in.
  for (auto& c : type) c = static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
  return {type.empty() ? std::nullopt : std::optional<std::string>(type), charset};
}

// The whole text must be one non-negative number: "120" gives 120, while "120, 120", " 120", "-5"
// and a value too large for 64 bits all give -1, the mark for unknown length.
std::int64_t contentLength(const std::optional<std::string>& value) {
  if (!value) return -1;
  std::int64_t length = -1;
  auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), length);
  if (error != std::errc() || end != value->data() + value->size() || length < 0) return -1;
  return length;
}

}  // namespace

URLResponse::URLResponse(std::optional<URL> url, std::optional<std::string> mimeType, std::int64_t expectedContentLength,
                         std::optional<std::string> textEncodingName)
    : url_(std::move(url)),
      mimeType_(std::move(mimeType)),
      expectedContentLength_(expectedContentLength),
      textEncodingName_(std::move(textEncodingName)) {}

std::shared_ptr<URLResponse> URLResponse::withURL(URL url, std::optional<std::string> mimeType,
                                                  std::int64_t expectedContentLength,
                                                  std::optional<std::string> textEncodingName) {
  return std::make_shared<URLResponse>(std::move(url), std::move(mimeType), expectedContentLength,
                                       std::move(textEncodingName));
}

std::string URLResponse::description() const {
  return "<URLResponse> { URL: " + (url_ ? url_->absoluteString() : std::string("<nil>")) + " }";
}

// The base class is initialised before the members, so the three lookups read headerFields before
// it is moved into headerFields_.
HTTPURLResponse::HTTPURLResponse(URL url, int statusCode, HTTPHeaderFields headerFields)
    : URLResponse(std::move(url), splitContentType(fieldValue(headerFields, "Content-Type")).first,
                  contentLength(fieldValue(headerFields, "Content-Length")),
                  splitContentType(fieldValue(headerFields, "Content-Type")).second),
      statusCode_(statusCode),
      headerFields_(std::move(headerFields)) {}

std::shared_ptr<HTTPURLResponse> HTTPURLResponse::withURL(URL url, int statusCode, std::optional<std::string>,
                                                          HTTPHeaderFields headerFields) {
  return std::make_shared<HTTPURLResponse>(std::move(url), statusCode, std::move(headerFields));
}

std::optional<std::string> HTTPURLResponse::valueForHTTPHeaderField(std::string_view field) const {
  return fieldValue(headerFields_, field);
}

std::string HTTPURLResponse::description() const {
  std::string text = "<HTTPURLResponse> { URL: " + (url() ? url()->absoluteString() : std::string("<nil>")) +
                     " } { Status Code: " + std::to_string(statusCode_) + ", Headers {";
  bool first = true;
  for (const auto& [name, value] : headerFields_) {
    // The first field gets a space and the later ones "; ". With no fields the flag stays true and
    // the text ends in "Headers {} }".
    text += first ? " " : "; ";
    first = false;
    text += http::describeHeaderField(name, fieldText(value));
  }
  return text + (first ? "} }" : " } }");
}

}  // namespace foundation
