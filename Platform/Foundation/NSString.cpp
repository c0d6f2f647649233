/*
 * Decodes UTF-8 once into UTF-16 units and builds a table with the byte offset of each unit; range
 * lookups, line searches and substrings then work on these two arrays. Both the string constructor
 * and the character sets decode through nextScalar, so they treat malformed bytes alike. Character
 * sets are sorted, disjoint ranges with an inversion flag, and lookups depend on that order.
 */
#include "Platform/Foundation/NSString.h"

#include <algorithm>

namespace foundation {

// `offset` must be below text.size(), since the lead byte is read unchecked. A sequence that fails
// midway still advances by one byte only: E2 82 41 gives U+FFFD, U+FFFD, "A".
char32_t nextScalar(std::string_view text, std::size_t& offset) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(offset);
  auto invalid = [&] {
    ++offset;
    return U'\uFFFD';
  };
  if (lead < 0x80) {
    ++offset;
    return lead;
  }
  std::size_t count;
  char32_t scalar;
  // The smallest scalar that needs this sequence length; anything below it is an overlong form,
  // such as C0 80 for U+0000, and is rejected.
  char32_t minimum;
  if ((lead & 0xE0) == 0xC0) {
    count = 1;
    scalar = lead & 0x1F;
    minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    count = 2;
    scalar = lead & 0x0F;
    minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    count = 3;
    scalar = lead & 0x07;
    minimum = 0x10000;
  } else {
    return invalid();
  }
  // offset + count is the index of the last continuation byte, so it must lie inside the text
  // before the loop reads it.
  if (offset + count >= text.size()) return invalid();
  for (std::size_t i = 1; i <= count; ++i) {
    unsigned char next = byte(offset + i);
    if ((next & 0xC0) != 0x80) return invalid();
    // Each continuation byte adds six bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    scalar = (scalar << 6) | (next & 0x3F);
  }
  if (scalar < minimum || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) return invalid();
  offset += count + 1;
  return scalar;
}

std::string NSRange::description() const {
  std::string text(1, '{');
  text += std::to_string(location);
  text += ", ";
  text += std::to_string(length);
  text += '}';
  return text;
}

// offsets_ gets one entry per unit plus a final one holding the byte size, so the end position
// converts too. For "a" followed by U+1F600 the units number 3 and the offsets are 0, 1, inPair,
// 5. No scalar yields more units than it has bytes, so the reserved sizes suffice.
NSString::NSString(std::string_view text) : text_(text) {
  units_.reserve(text.size());
  offsets_.reserve(text.size() + 1);
  std::size_t offset = 0;
  while (offset < text.size()) {
    std::size_t start = offset;
    char32_t scalar = nextScalar(text, offset);
    if (scalar >= 0x10000) {
      // U+1F600 leaves 0xF600: the upper ten bits, 0x3D, give D83D and the lower ten, 0x200, give
      // DE00.
      scalar -= 0x10000;
      units_.push_back(static_cast<char16_t>(0xD800 + (scalar >> 10)));
      units_.push_back(static_cast<char16_t>(0xDC00 + (scalar & 0x3FF)));
      offsets_.push_back(static_cast<std::uint32_t>(start));
      offsets_.push_back(inPair);
    } else {
      units_.push_back(static_cast<char16_t>(scalar));
      offsets_.push_back(static_cast<std::uint32_t>(start));
    }
  }
  offsets_.push_back(static_cast<std::uint32_t>(text.size()));
}

std::optional<std::size_t> NSString::utf8Offset(std::size_t utf16Index) const {
  if (utf16Index > units_.size() || offsets_[utf16Index] == inPair) return std::nullopt;
  return offsets_[utf16Index];
}

// Finds the first unit whose offset is not below `utf8Offset`. With offsets 0, 1, inPair, 5, byte
// 1 gives 1 and byte 5 gives 3; a byte inside a character gives the position after that character.
std::size_t NSString::utf16Offset(std::size_t utf8Offset) const {
  // Binary search; the second half of a pair reads as its first half, which
  // keeps the offsets ascending.
  std::size_t low = 0;
  std::size_t high = units_.size();
  while (low < high) {
    std::size_t mid = (low + high) / 2;
    // inPair never stands at index 0, because a first half always precedes it, so mid - 1 is
    // valid.
    std::uint32_t value = offsets_[mid] == inPair ? offsets_[mid - 1] : offsets_[mid];
    if (value < utf8Offset) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low;
}

// The view points into text_ and must not outlive this string.
std::optional<std::string_view> NSString::substringViewWithRange(NSRange range) const {
  if (!contains(range)) return std::nullopt;
  auto begin = utf8Offset(range.location);
  auto end = utf8Offset(range.upperBound());
  if (!begin || !end) return std::nullopt;
  return std::string_view(text_).substr(*begin, *end - *begin);
}

std::optional<std::string> NSString::substringWithRange(NSRange range) const {
  auto view = substringViewWithRange(range);
  if (!view) return std::nullopt;
  return std::string(*view);
}

namespace {
bool isLineTerminator(char16_t unit) {
  return unit == u'\n' || unit == u'\r' || unit == u'\u0085' || unit == u'\u2028' || unit == u'\u2029';
}
}  // namespace

NSRange NSString::lineRangeForRange(NSRange range) const {
  const std::size_t n = units_.size();
  std::size_t start = std::min(range.location, n);
  // A position between "\r" and "\n" lies inside the previous line's break.
  if (start > 0 && start < n && units_[start - 1] == u'\r' && units_[start] == u'\n') --start;
  while (start > 0 && !isLineTerminator(units_[start - 1])) --start;
  std::size_t end = std::min(range.upperBound(), n);
  // A non-empty range is judged by its last unit, so one that ends just after a break does not
  // take in the next line: in "ab\ncd", {0, 3} gives {0, 3}, while the empty {3, 0} gives {3, 2}.
  std::size_t scan = range.length > 0 ? end - 1 : end;
  scan = std::max(scan, std::min(range.location, n));
  while (scan < n && !isLineTerminator(units_[scan])) ++scan;
  if (scan < n) {
    scan += (units_[scan] == u'\r' && scan + 1 < n && units_[scan + 1] == u'\n') ? 2 : 1;
  }
  return NSRange{start, scan - start};
}

NSRange NSString::rangeOfCharacterFromSet(const CharacterSet& set, NSRange range) const {
  std::size_t end = std::min(range.upperBound(), units_.size());
  for (std::size_t i = range.location; i < end; ++i) {
    char16_t unit = units_[i];
    // A whole pair is tested as one scalar and reported with length 2. If `end` cuts the pair, its
    // first half is tested alone as a plain unit.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < end) {
      char32_t scalar = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(units_[i + 1]) - 0xDC00);
      if (set.contains(scalar)) return NSRange{i, 2};
      ++i;
      continue;
    }
    if (set.contains(unit)) return NSRange{i, 1};
  }
  return NSRange{NSRange::notFound, 0};
}

// Character sets. The shared ones are never destroyed: texts are trimmed on
// every thread, also while the process exits.

const CharacterSet& CharacterSet::whitespaces() {
  static const CharacterSet& set = *new CharacterSet([] {
    CharacterSet s;
    // The ranges must stay ascending and disjoint, as contains() searches them by bisection.
    s.ranges_ = {{0x09, 0x09}, {0x20, 0x20},     {0xA0, 0xA0},     {0x1680, 0x1680}, {0x2000, 0x200A},
                 {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000}};
    return s;
  }());
  return set;
}

const CharacterSet& CharacterSet::newlines() {
  static const CharacterSet& set = *new CharacterSet([] {
    CharacterSet s;
    s.ranges_ = {{0x0A, 0x0D}, {0x85, 0x85}, {0x2028, 0x2029}};
    return s;
  }());
  return set;
}

const CharacterSet& CharacterSet::whitespacesAndNewlines() {
  static const CharacterSet& set = *new CharacterSet(whitespaces().unioned(newlines()));
  return set;
}

CharacterSet CharacterSet::withCharactersIn(std::string_view text) {
  CharacterSet set;
  std::vector<char32_t> scalars;
  for (std::size_t offset = 0; offset < text.size();) scalars.push_back(nextScalar(text, offset));
  std::sort(scalars.begin(), scalars.end());
  for (char32_t scalar : scalars) {
    // After sorting, a duplicate or direct neighbour extends the last range: "cab" becomes the
    // single range a to c, while "ac" stays two ranges.
    if (!set.ranges_.empty() && set.ranges_.back().second + 1 >= scalar) {
      set.ranges_.back().second = std::max(set.ranges_.back().second, scalar);
    } else {
      set.ranges_.emplace_back(scalar, scalar);
    }
  }
  return set;
}

bool CharacterSet::contains(char32_t scalar) const {
  // Finds the first range that starts after the scalar; only the range before it can hold the
  // scalar. For U+000E in newlines() that is {0x0A, 0x0D}, which ends too early, so the scalar is
  // outside.
  auto it = std::upper_bound(ranges_.begin(), ranges_.end(), scalar,
                             [](char32_t value, const auto& range) { return value < range.first; });
  bool inside = it != ranges_.begin() && scalar <= std::prev(it)->second;
  return inside != inverted_;
}

CharacterSet CharacterSet::inverted() const {
  CharacterSet set = *this;
  set.inverted_ = !inverted_;
  return set;
}

CharacterSet CharacterSet::unioned(const CharacterSet& other) const {
  // Both plain sets: merge the ranges. Any inverted operand: go through the
  // complement (De Morgan) so the ranges stay plain.
  auto plainRanges = [](const CharacterSet& set) {
    if (!set.inverted_) return set.ranges_;
    std::vector<std::pair<char32_t, char32_t>> complement;
    char32_t next = 0;
    // Collects the gaps between the ranges: the complement of {0x0A, 0x0D} is {0, 0x09} and {0x0E,
    // 0x10FFFF}. If the last range ends at 0x10FFFF, `next` passes the limit and no tail is added.
    for (const auto& [first, last] : set.ranges_) {
      if (first > next) complement.emplace_back(next, first - 1);
      next = last + 1;
    }
    if (next <= 0x10FFFF) complement.emplace_back(next, 0x10FFFF);
    return complement;
  };
  auto all = plainRanges(*this);
  auto more = plainRanges(other);
  all.insert(all.end(), more.begin(), more.end());
  std::sort(all.begin(), all.end());
  CharacterSet set;
  for (const auto& range : all) {
    // Touching ranges join as well as overlapping ones: {0x09, 0x09} and {0x0A, 0x0D} become
    // {0x09, 0x0D}. The result is never flagged as inverted.
    if (!set.ranges_.empty() && set.ranges_.back().second + 1 >= range.first) {
      set.ranges_.back().second = std::max(set.ranges_.back().second, range.second);
    } else {
      set.ranges_.push_back(range);
    }
  }
  return set;
}

}  // namespace foundation
