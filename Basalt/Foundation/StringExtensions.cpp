/*
 * Scans UTF-8 text one scalar at a time to search, trim and convert it, and cuts strings into
 * lines and regular expression pieces. The scanning loops have no increment of their own because
 * `nextScalar` moves the offset past the scalar it returns. Line and match ranges count UTF-16
 * units, so `pieces` converts them to byte offsets before it slices.
 */
#include "Basalt/Foundation/StringExtensions.h"

#include <vector>

#include "Platform/Foundation/NSRegularExpression.h"

namespace basalt {

using foundation::CharacterSet;
using foundation::NSRange;
using foundation::NSString;
using foundation::nextScalar;

bool containsAny(std::string_view text, const CharacterSet& set) {
  for (std::size_t offset = 0; offset < text.size();) {
    if (set.contains(nextScalar(text, offset))) return true;
  }
  return false;
}

std::string trimmingLeading(std::string_view text, const CharacterSet& set) {
  std::size_t offset = 0;
  while (offset < text.size()) {
    // Saved before `nextScalar` moves on, so the first scalar outside the set is kept.
    std::size_t start = offset;
    if (!set.contains(nextScalar(text, offset))) return std::string(text.substr(start));
  }
  return {};
}

std::string trimmingTrailing(std::string_view text, const CharacterSet& set) {
  // The end of the last scalar that is not in the set.
  std::size_t keep = 0;
  for (std::size_t offset = 0; offset < text.size();) {
    // The offset already lies past the scalar here. Trimming spaces from "a b " sets it to 1, then
    // 3, which keeps the inner space and drops the last.
    if (!set.contains(nextScalar(text, offset))) keep = offset;
  }
  return std::string(text.substr(0, keep));
}

std::optional<foundation::Data> latin1Data(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size());
  for (std::size_t offset = 0; offset < text.size();) {
    // A byte that is no UTF-8 decodes as U+FFFD, which has no Latin 1 code either.
    char32_t scalar = nextScalar(text, offset);
    // Latin 1 codes equal the first 256 scalars: U+00E9 takes two UTF-8 bytes and becomes the
    // single byte E9, while U+20AC fails the whole conversion.
    if (scalar > 0xFF) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(scalar));
  }
  return foundation::Data(std::move(bytes));
}

std::optional<std::string> substringForRange(std::string_view text, NSRange range) {
  return NSString(text).substringWithRange(range);
}

}  // namespace basalt

namespace foundation {

const CharacterSet& CharacterSet::nonWhitespace() {
  static const CharacterSet& set = *new CharacterSet(whitespacesAndNewlines().inverted());  // lives for the process
  return set;
}

std::vector<NSRange> NSString::lineRanges(NSRange range) const {
  std::vector<NSRange> lines;
  if (length() == 0 || !contains(range)) return lines;
  // Widens the range to whole lines, so the result can reach beyond what was asked for.
  NSRange lineRange = lineRangeForRange(range);
  if (lineRange.length == 0) return lines;
  const CharacterSet& newlines = CharacterSet::newlines();
  const std::size_t end = lineRange.upperBound();
  std::size_t start = lineRange.location;
  while (true) {
    std::size_t at = start;
    while (at < end && !newlines.contains(units_[at])) ++at;
    if (at == end) {
      lines.push_back(NSRange{start, end - start});
      break;
    }
    // The terminator is left out and a blank line gives an empty range: "a\r\n\nb" yields {0,1},
    // {3,0} and {4,1}.
    lines.push_back(NSRange{start, at - start});
    // "\r\n" ends one line, not two.
    std::size_t next = at + 1;
    if (units_[at] == u'\r' && next < end && units_[next] == u'\n') ++next;
    // A terminator at the very end opens no further line, so "a\n" yields one range.
    if (next >= end) break;
    start = next;
  }
  return lines;
}

std::optional<NSRange> NSString::lineRangeForLine(int line) const {
  if (line <= 0 || length() == 0) return std::nullopt;
  std::size_t position = 0;
  for (int number = 1; position < length(); ++number) {
    NSRange range = lineRangeForRange(NSRange{position, 0});
    if (number == line) return range;
    position = range.upperBound();
  }
  return std::nullopt;
}

// Returns gaps and matches in text order, as views into `text`, which must outlive them. Splitting
// "a1b" at digits gives "a", "1", "b".
std::vector<std::string_view> NSRegularExpression::pieces(std::string_view text, bool skipEmptyGaps) const {
  std::vector<std::string_view> pieces;
  NSString string(text);
  auto piece = [&](std::size_t from, std::size_t to) -> std::optional<std::string_view> {
    auto begin = string.utf8Offset(from);
    auto end = string.utf8Offset(to);
    if (!begin || !end || *end < *begin) return std::nullopt;
    return text.substr(*begin, *end - *begin);
  };
  auto addGap = [&](std::size_t from, std::size_t to) {
    auto gap = piece(from, to);
    if (gap && !(skipEmptyGaps && gap->empty())) pieces.push_back(*gap);
  };
  std::size_t position = 0;
  for (const auto& match : matches(string)) {
    auto matched = piece(match.range.location, match.range.upperBound());
    // `position` stays put, so the text of a match without usable byte offsets falls into the next
    // gap.
    if (!matched) continue;
    if (position < match.range.location) addGap(position, match.range.location);
    pieces.push_back(*matched);
    position = match.range.upperBound();
  }
  if (position < string.length()) addGap(position, string.length());
  return pieces;
}

}  // namespace foundation
