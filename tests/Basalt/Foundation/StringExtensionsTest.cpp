/*
 * Checks character-set tests, trimming, Latin-1 conversion, substrings, line splitting and
 * regular-expression pieces on UTF-8 text. Ranges are {location, length} in UTF-16 units, while
 * the strings themselves hold UTF-8 bytes, so many cases use characters whose two counts differ
 * and a result in the wrong unit fails. Impossible requests are expected to give nullopt or an
 * empty list, and only a malformed pattern throws.
 */
#include <gtest/gtest.h>

#include "Basalt/Foundation/StringExtensions.h"
#include "Platform/Foundation/NSRegularExpression.h"
#include "Platform/Foundation/NSString.h"

namespace basalt {
namespace {

using foundation::CharacterSet;
using foundation::NSRange;
using foundation::NSRegularExpression;
using foundation::NSString;
using Ranges = std::vector<NSRange>;

const char* const smile = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units

TEST(StringExtensions, CharacterSetTestsAndTrimming) {
  const auto& blanks = CharacterSet::whitespacesAndNewlines();
  // An empty string has no character to find, so the answer is false for a set and for its
  // opposite alike.
  EXPECT_FALSE(containsAny("", blanks));
  EXPECT_FALSE(containsAny("", CharacterSet::nonWhitespace()));
  EXPECT_TRUE(containsAny("a\xE2\x80\xA8", CharacterSet::newlines()));  // U+2028
  EXPECT_TRUE(containsAny("\xC2\xA0", CharacterSet::whitespaces()));  // no-break space
  EXPECT_FALSE(containsAny(" \t\r\n", CharacterSet::nonWhitespace()));
  EXPECT_TRUE(containsAny(std::string(" ") + smile, CharacterSet::nonWhitespace()));

  EXPECT_EQ(trimmingTrailing("   ", CharacterSet::whitespaces()), "");
  EXPECT_EQ(trimmingLeading("", CharacterSet::whitespaces()), "");
  EXPECT_EQ(trimmingLeading(" \t a b ", CharacterSet::whitespaces()), "a b ");
  EXPECT_EQ(trimmingTrailing(" a b \n\xE3\x80\x80", blanks), " a b");  // ideographic space
  auto digits = CharacterSet::withCharactersIn("0123456789");
  // Trimming stops at the first character outside the set, counted from the end: "2" and "4" go,
  // and the four bytes of the emoji stay whole.
  EXPECT_EQ(trimmingTrailing(std::string("x") + smile + "42", digits), std::string("x") + smile);
  EXPECT_EQ(trimmingLeading("42", digits), "");
  EXPECT_FALSE(CharacterSet::withCharactersIn(smile).inverted().contains(U'\U0001F600'));
}

TEST(StringExtensions, Latin1Data) {
  auto bytes = latin1Data("caf\xC3\xA9\xC3\xBF");
  ASSERT_TRUE(bytes);
  // Seven UTF-8 bytes become five: the two-byte é and ÿ shrink to one byte each, and 0xFF is the
  // highest value Latin-1 can hold.
  EXPECT_EQ(bytes->bytes(), (std::vector<std::uint8_t>{'c', 'a', 'f', 0xE9, 0xFF}));
  EXPECT_EQ(latin1Data("\xE2\x82\xAC"), std::nullopt);  // €
  EXPECT_EQ(latin1Data("\xFF"), std::nullopt);          // no UTF-8
  EXPECT_EQ(latin1Data("")->size(), 0u);
}

TEST(StringExtensions, SubstringsOfUTF16Ranges) {
  std::string text = std::string("a") + smile + "b\xC3\xA9";  // a, 😀 (2 units), b, é
  EXPECT_EQ(NSString(text).length(), 5u);
  EXPECT_EQ(substringForRange(text, {1, 2}), smile);
  EXPECT_EQ(substringForRange(text, {3, 2}), "b\xC3\xA9");
  // The text has 5 units, so an empty range at 5 is still inside it.
  EXPECT_EQ(substringForRange(text, {5, 0}), "");
  EXPECT_EQ(substringForRange(text, {2, 1}), std::nullopt);  // half a pair
  EXPECT_EQ(substringForRange(text, {4, 2}), std::nullopt);  // beyond the end
  EXPECT_EQ(substringForRange(text, {NSRange::notFound, 1}), std::nullopt);
  EXPECT_EQ(substringForRange(std::string_view(text).substr(1), {0, 2}), smile);  // a slice counts from its start
  NSString string(text);
  // This goes from a byte offset to UTF-16 units: "a" takes 1 byte and the emoji 4, so byte 5 is
  // "b", which stands at unit 1 + 2 = 3.
  EXPECT_EQ(string.utf16Offset(5), 3u);
  EXPECT_EQ(string.utf16Offset(1), 1u);
}

TEST(NSString, LineRanges) {
  NSString three("one\ntwo\nthree\n");
  EXPECT_EQ(three.lineRanges({5, 1}), (Ranges{{4, 3}}));
  // The ranges leave out the newlines, and the last newline does not open an empty fourth line.
  EXPECT_EQ(three.lineRanges({0, three.length()}), (Ranges{{0, 3}, {4, 3}, {8, 5}}));
  EXPECT_EQ(three.lineRanges({2, 4}), (Ranges{{0, 3}, {4, 3}}));
  EXPECT_EQ(NSString("").lineRanges({0, 0}), Ranges{});
  // An empty range at the very end still touches the last line.
  EXPECT_EQ(NSString("last").lineRanges({4, 0}), (Ranges{{0, 4}}));
  // The text has 14 units and the range would end at 20; it is refused as a whole, not cut to fit.
  EXPECT_EQ(three.lineRanges({10, 10}), Ranges{});  // outside the text
  EXPECT_EQ(NSString("a\n\nb").lineRanges({0, 4}), (Ranges{{0, 1}, {2, 0}, {3, 1}}));
}

TEST(NSString, CarriageReturnLineFeedEndsOneLine) {
  NSString crlf("one\r\ntwo\r\n\r\nend");
  EXPECT_EQ(crlf.lineRanges({0, crlf.length()}), (Ranges{{0, 3}, {5, 3}, {10, 0}, {12, 3}}));
  // Offset 4 lies between "\r" and "\n". Unlike lineRanges, this range includes the terminator: 3
  // letters and 2 units make 5.
  EXPECT_EQ(crlf.lineRangeForRange({4, 0}), (NSRange{0, 5}));
  EXPECT_EQ(crlf.lineRanges({6, 0}), (Ranges{{5, 3}}));
  EXPECT_EQ(NSString("a\rb").lineRanges({0, 3}), (Ranges{{0, 1}, {2, 1}}));
}

TEST(NSString, LineRangeForLine) {
  // Lines count from 1 and the range includes the newline, hence length 3 for "ab\n".
  EXPECT_EQ(NSString("ab\n").lineRangeForLine(1), (NSRange{0, 3}));
  EXPECT_EQ(NSString("ab\n").lineRangeForLine(2), std::nullopt);
  EXPECT_EQ(NSString("single").lineRangeForLine(2), std::nullopt);
  EXPECT_EQ(NSString("a\r\nb").lineRangeForLine(2), (NSRange{3, 1}));
  EXPECT_EQ(NSString("a\nb").lineRangeForLine(0), std::nullopt);
  EXPECT_EQ(NSString("").lineRangeForLine(1), std::nullopt);
}

TEST(NSRegularExpression, PiecesAlternateGapsAndMatches) {
  auto digit = NSRegularExpression::withPattern("[0-9]");
  using Pieces = std::vector<std::string_view>;
  EXPECT_EQ(digit->pieces("a1b2", false), (Pieces{"a", "1", "b", "2"}));
  EXPECT_EQ(digit->pieces("12", false), (Pieces{"1", "2"}));
  EXPECT_EQ(digit->pieces("ab", false), (Pieces{"ab"}));
  EXPECT_EQ(digit->pieces("", true), Pieces{});
  std::string text = std::string(smile) + "7\xC3\xA9";
  EXPECT_EQ(digit->pieces(text, true), (Pieces{smile, "7", "\xC3\xA9"}));
  auto optional = NSRegularExpression::withPattern("x*");
  // "x*" matches the empty string at 0, 1 and 2. Empty matches are kept as pieces, but empty gaps
  // are not, so there is no extra "" before the first match.
  EXPECT_EQ(optional->pieces("ab", false), (Pieces{"", "a", "", "b", ""}));
  auto matches = NSRegularExpression::withPattern("(b)|(z)")->matches(NSString(text + "b"));
  ASSERT_EQ(matches.size(), 1u);
  // The emoji takes 2 units, "7" and "é" one each, so "b" is at 4, although its byte offset is 7.
  EXPECT_EQ(matches[0].range, (NSRange{4, 1}));
  // The groups start with the first capture, not the whole match, and a group that took no part
  // keeps its place with notFound.
  EXPECT_EQ(matches[0].groups, (Ranges{{4, 1}, {NSRange::notFound, 0}}));
  EXPECT_THROW(NSRegularExpression::withPattern("("), foundation::NSRegularExpressionError);
  EXPECT_TRUE(digit->matches(NSString("1\xFF")).empty());
}

}  // namespace
}  // namespace basalt
