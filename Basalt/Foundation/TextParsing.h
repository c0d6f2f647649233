#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace basalt {

// A decimal integer: an optional "+" or "-" and digits, nothing else, within
// the signed 64-bit range.
std::optional<std::int64_t> parseDecimalInteger(std::string_view text);

}  // namespace basalt
