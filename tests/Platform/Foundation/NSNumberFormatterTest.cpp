// Number texts in a grouping locale (en_US.UTF-8, which setup generates) and
// in C, for both styles, including the values at the edges of the types.

#include <gtest/gtest.h>
#include <locale.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "Platform/Foundation/NSNumberFormatter.h"

namespace {

using foundation::NSNumberFormatter;
using foundation::NSNumberFormatterStyle;

// newlocale gives a null handle when the C library has no such locale, so this finds out whether
// it is installed without changing the locale of the process or the thread.
bool hasGroupingLocale() {
  locale_t probe = newlocale(LC_NUMERIC_MASK, "en_US.UTF-8", static_cast<locale_t>(0));
  if (probe) freelocale(probe);
  return probe != static_cast<locale_t>(0);
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper
// function it would leave only the helper and the test would run on.
#define SKIP_WITHOUT_GROUPING_LOCALE()                                                              \
  if (!hasGroupingLocale()) GTEST_SKIP() << "the en_US.UTF-8 locale is missing (scripts/setup makes it)"

NSNumberFormatter decimalFormatter(const std::string& locale) {
  NSNumberFormatter formatter(locale);
  formatter.setNumberStyle(NSNumberFormatterStyle::decimal);
  return formatter;
}

TEST(NSNumberFormatterTest, DecimalStyleGroupsIntegersAsTheLocaleSays) {
  SKIP_WITHOUT_GROUPING_LOCALE();
  struct Case {
    std::int64_t number;
    std::string grouped;  // en_US.UTF-8
    std::string plain;    // C
  };
  // 999 is the longest run of digits without a separator. The smallest int64 has no positive
  // counterpart in its type, so code that negated the number before grouping its digits would
  // overflow there.
  const std::vector<Case> cases{
      {0, "0", "0"},
      {999, "999", "999"},
      {1234, "1,234", "1234"},
      {-1234, "-1,234", "-1234"},
      {1234567, "1,234,567", "1234567"},
      {100000, "100,000", "100000"},
      {std::numeric_limits<std::int64_t>::min(), "-9,223,372,036,854,775,808", "-9223372036854775808"},
  };
  auto grouping = decimalFormatter("en_US.UTF-8");
  auto plain = decimalFormatter("C");
  for (const auto& c : cases) {
    EXPECT_EQ(grouping.stringFromNumber(c.number), c.grouped) << c.number;
    EXPECT_EQ(plain.stringFromNumber(c.number), c.plain) << c.number;
  }
}

TEST(NSNumberFormatterTest, FractionsAndStyles) {
  SKIP_WITHOUT_GROUPING_LOCALE();
  struct Case {
    NSNumberFormatterStyle style;
    double number;
    std::string text;
  };
  // Decimal style keeps at most three fraction digits and drops trailing zeros: 1234.5678 becomes
  // 1,234.568 and 2.0 becomes 2. What rounds to zero loses its minus sign. Style none rounds
  // halves to the even neighbour, so 1234.5 goes down to 1234 and 1235.5 up to 1236, and it
  // doesn't group.
  const std::vector<Case> cases{
      {NSNumberFormatterStyle::decimal, 1234.5678, "1,234.568"},
      {NSNumberFormatterStyle::decimal, 1234.5, "1,234.5"},
      {NSNumberFormatterStyle::decimal, 2.0, "2"},
      {NSNumberFormatterStyle::decimal, -0.0001, "0"},
      {NSNumberFormatterStyle::decimal, -1e6, "-1,000,000"},
      {NSNumberFormatterStyle::none, 1234.5, "1234"},
      {NSNumberFormatterStyle::none, 1235.5, "1236"},
      {NSNumberFormatterStyle::none, 1234567.0, "1234567"},
      {NSNumberFormatterStyle::decimal, std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {NSNumberFormatterStyle::decimal, -std::numeric_limits<double>::infinity(), "-∞"},
  };
  for (const auto& c : cases) {
    NSNumberFormatter formatter("en_US.UTF-8");
    formatter.setNumberStyle(c.style);
    EXPECT_EQ(formatter.stringFromNumber(c.number), c.text) << c.number;
  }
}

TEST(NSNumberFormatterTest, TheDefaultFollowsTheEnvironmentsNumericLocale) {
  SKIP_WITHOUT_GROUPING_LOCALE();
  struct Case {
    const char* lcAll;
    std::string text;
  };
  const char* saved = std::getenv("LC_ALL");
  // The text is copied because a later setenv may invalidate what getenv returned; after the loop,
  // the pointer only tells whether the variable was set.
  std::string savedText = saved ? saved : "";
  for (const Case& c : {Case{"en_US.UTF-8", "1,234"}, Case{"C", "1234"}, Case{"xx_NOWHERE.UTF-8", "1234"}}) {
    setenv("LC_ALL", c.lcAll, 1);
    // Built anew in each pass, after setenv, so that it meets the new value. The unknown locale
    // name is expected to give the same plain digits as C.
    NSNumberFormatter formatter;
    formatter.setNumberStyle(NSNumberFormatterStyle::decimal);
    EXPECT_EQ(formatter.stringFromNumber(std::int64_t{1234}), c.text) << c.lcAll;
  }
  if (saved) {
    setenv("LC_ALL", savedText.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
}

}  // namespace
