#pragma once
// Header fields of HTTP requests and responses. Names compare without regard
// to ASCII case, as HTTP wants; lists keep their order.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace foundation {

using HTTPHeaderList = std::vector<std::pair<std::string, std::string>>;

namespace http {

bool headerNamesEqual(std::string_view a, std::string_view b);

// The value of the first field of that name.
std::optional<std::string> headerValue(const HTTPHeaderList& fields, std::string_view name);
// Replaces the first field of that name (keeping its place and the name as
// written there) and removes the others; appends when there is none. A value
// of none removes every field of that name.
void setHeaderValue(HTTPHeaderList& fields, std::string_view name, std::optional<std::string> value);

// Fields whose values are credentials: descriptions and logs show
// "<redacted>" in their place.
bool isCredentialHeader(std::string_view name);
// "Name: value; Name: <redacted>" for descriptions.
std::string describeHeaderField(std::string_view name, std::string_view value);

// A name HTTP accepts (a token) and a value without CR, LF or NUL: anything
// else would let the text add lines of its own to the request.
bool isValidHeaderName(std::string_view name);
bool isValidHeaderValue(std::string_view value);

}  // namespace http
}  // namespace foundation
