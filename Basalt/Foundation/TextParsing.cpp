/*
 * Parses strict decimal text: the whole input must be consumed, so "12 " and the empty text give
 * none.
 */
#include "Basalt/Foundation/TextParsing.h"

#include <charconv>

namespace basalt {

std::optional<std::int64_t> parseDecimalInteger(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // std::from_chars accepts a minus itself, so "+-5" would otherwise parse as -5.
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  }
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace basalt
