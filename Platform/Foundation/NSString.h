#pragma once
// Texts seen as the platform's strings see them: sequences of UTF-16 code
// units, addressed by UTF-16 ranges. The text itself stays UTF-8; positions
// convert exactly in both directions, surrogate pairs included. Bytes that
// are no UTF-8 count as one replacement character each.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace foundation {

class CharacterSet;

struct NSRange {
  static constexpr std::size_t notFound = static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max());

  std::size_t location = 0;
  std::size_t length = 0;

  std::size_t upperBound() const { return location + length; }
  // "{location, length}"
  std::string description() const;
  friend bool operator==(const NSRange&, const NSRange&) = default;
};

class NSString {
 public:
  explicit NSString(std::string_view text);

  const std::string& string() const { return text_; }
  // In UTF-16 code units.
  std::size_t length() const { return units_.size(); }
  const std::u16string& utf16() const { return units_; }
  char16_t characterAtIndex(std::size_t index) const { return units_.at(index); }

  // Whether the range lies within the text.
  bool contains(NSRange range) const { return range.location <= length() && range.length <= length() - range.location; }
  // The UTF-8 offset of a UTF-16 position (0 to length); none beyond the
  // end and between the halves of a surrogate pair.
  std::optional<std::size_t> utf8Offset(std::size_t utf16Index) const;
  // The UTF-16 position of a UTF-8 offset that starts a character (or is the end).
  std::size_t utf16Offset(std::size_t utf8Offset) const;
  // The UTF-8 text of the range; none when it does not lie within the text
  // or cuts a surrogate pair.
  std::optional<std::string> substringWithRange(NSRange range) const;
  std::optional<std::string_view> substringViewWithRange(NSRange range) const;

  // The range of the whole lines the range touches, final line break
  // included. Lines end at U+000A, U+000D, U+0085, U+2028, U+2029 or a
  // "\r\n" pair. The range must lie within the text.
  NSRange lineRangeForRange(NSRange range) const;
  // The first code unit in `range` (within the text) that is in the set.
  NSRange rangeOfCharacterFromSet(const CharacterSet& set, NSRange range) const;

  // Defined in Basalt/Foundation/StringUtilities.cpp
  // The ranges of the single lines of the lines the range touches, without
  // their line breaks; empty for an empty text or a range outside the text.
  std::vector<NSRange> lineRanges(NSRange range) const;
  // The range of line `line` (counted from 1) with its line break.
  std::optional<NSRange> lineRangeForLine(int line) const;

 private:
  std::string text_;
  std::u16string units_;
  // For each code unit, the UTF-8 offset of the character it belongs to;
  // the second half of a surrogate pair is marked with `inPair`.
  static constexpr std::uint32_t inPair = 0xFFFFFFFF;
  std::vector<std::uint32_t> offsets_;
};

// Sets of Unicode scalars.
class CharacterSet {
 public:
  // Blanks: U+0009 and the space separators (general category Zs).
  static const CharacterSet& whitespaces();
  // U+000A to U+000D, U+0085, U+2028, U+2029.
  static const CharacterSet& newlines();
  static const CharacterSet& whitespacesAndNewlines();
  static CharacterSet withCharactersIn(std::string_view text);

  // Defined in Basalt/Foundation/StringUtilities.cpp
  // Every scalar that is neither white space nor a line break; built once.
  static const CharacterSet& nonWhitespace();

  bool contains(char32_t scalar) const;
  CharacterSet inverted() const;
  CharacterSet unioned(const CharacterSet& other) const;

 private:
  CharacterSet() = default;
  // Sorted, disjoint, inclusive ranges; for an inverted set the scalars
  // outside them.
  std::vector<std::pair<char32_t, char32_t>> ranges_;
  bool inverted_ = false;
};

// Decodes the next scalar of UTF-8 text at `offset` and advances it; a byte
// that starts no valid sequence gives U+FFFD and advances by one.
char32_t nextScalar(std::string_view text, std::size_t& offset);

}  // namespace foundation
