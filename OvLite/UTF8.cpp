/*
 * Replaces bytes that belong to no valid UTF-8 sequence. sequenceLength judges a single position,
 * and repairedUTF8 moves on by its answer, first to find the end of the valid part and then, if
 * needed, to build the repaired text.
 */
#include "OvLite/UTF8.h"

#include <cstdint>

namespace ovlite::detail {
namespace {

// The length of the valid sequence starting at `i`, or 0 when none starts there.
std::size_t sequenceLength(std::string_view s, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  // The bounds test comes before the read, so a sequence cut off by the end of the text counts as
  // invalid.
  auto continuation = [&](std::size_t k) { return k < s.size() && (byte(k) & 0xC0) == 0x80; };
  std::uint8_t b = byte(i);
  if (b < 0x80) return 1;
  // 0xC0 and 0xC1 could only start overlong forms, so they fall through to 0, as does a stray
  // continuation byte.
  if (b >= 0xC2 && b <= 0xDF) return continuation(i + 1) ? 2 : 0;
  if (b >= 0xE0 && b <= 0xEF) {
    if (!continuation(i + 1) || !continuation(i + 2)) return 0;
    std::uint8_t second = byte(i + 1);
    if (b == 0xE0 && second < 0xA0) return 0;   // overlong
    if (b == 0xED && second >= 0xA0) return 0;  // surrogates
    return 3;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    if (!continuation(i + 1) || !continuation(i + 2) || !continuation(i + 3)) return 0;
    std::uint8_t second = byte(i + 1);
    if (b == 0xF0 && second < 0x90) return 0;   // overlong
    if (b == 0xF4 && second >= 0x90) return 0;  // beyond U+10FFFF
    return 4;
  }
  return 0;
}

}  // namespace

std::string repairedUTF8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t length = sequenceLength(bytes, i);
    if (length == 0) break;
    i += length;
  }
  if (i == bytes.size()) return std::string(bytes);
  std::string repaired(bytes.substr(0, i));
  while (i < bytes.size()) {
    std::size_t length = sequenceLength(bytes, i);
    if (length == 0) {
      repaired += "\xEF\xBF\xBD";
      // Only one byte is skipped: E2 82 41 gives two marks and then "A".
      ++i;
    } else {
      repaired.append(bytes.substr(i, length));
      i += length;
    }
  }
  return repaired;
}

}  // namespace ovlite::detail
