// String(format:) over typed arguments: texts that fit their arguments give
// printf's result; every conversion that cannot be served stays as written
// and the text is logged once.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Platform/Foundation/Description.h"
#include "Platform/Foundation/StringFormat.h"
#include "tests/support/TestSupport.h"

using namespace foundation;

namespace {

// The views point at string literals, which outlive the table. `fits` says whether the text may
// pass without a log line; a false one must be logged exactly once.
struct Case {
  std::string_view format;
  std::vector<FormatArgument> arguments;
  std::string_view expected;
  bool fits;
};

// Built on first use and shared, so the child that formats the cases and the test that counts its
// log lines go through the same list.
const std::vector<Case>& cases() {
  // An argument left over does not count as a misfit, as "unused" shows. For the 32-bit
  // conversions, 5,000,000,000 less 2^32 is 705,032,704, and -2 read as unsigned is 2^32 - 2 =
  // 4,294,967,294.
  static const std::vector<Case> all = {
      // Texts that fit.
      {"", {}, "", true},
      {"no conversions", {"unused"}, "no conversions", true},
      {"Remove the %@ account “%@”?", {"GitHub", "work"}, "Remove the GitHub account “work”?", true},
      {"%2$@ before %1$@", {"a", "b"}, "b before a", true},
      {"%1$@ and %1$@ again", {"x"}, "x and x again", true},
      {"%d scripts running", {3}, "3 scripts running", true},
      {"%d|%i|%ld|%li|%lld|%lli", {-2, -2, -2, -2, -2, -2}, "-2|-2|-2|-2|-2|-2", true},
      // printf reads 32 bits without a length and treats %u as unsigned.
      {"%d %u %lu %llu", {5'000'000'000LL, -2, -2, -2}, "705032704 4294967294 18446744073709551614 18446744073709551614", true},
      {"%ld", {5'000'000'000LL}, "5000000000", true},
      {"100%% of %@", {"Grüße"}, "100% of Grüße", true},
      {"%@%@", {"", "ab"}, "ab", true},
      // Texts that do not fit: the conversion stays as written.
      {"%@ and %@ and %@", {"a", "b"}, "a and b and %@", false},
      {"%@", {}, "%@", false},
      {"%s", {"a"}, "%s", false},
      {"%n%@", {"a", "b"}, "%nb", false},  // an unknown conversion still takes its argument
      {"50%", {}, "50%", false},
      {"50% off", {}, "50% off", false},
      {"%ll", {1}, "%ll", false},
      {"%@ items", {3}, "%@ items", false},
      {"%d items", {"three"}, "%d items", false},
      {"%3$@ %1$@", {"a", "b"}, "%3$@ a", false},
      {"%0$@", {"a"}, "%0$@", false},
      {"%99999999999999999999$@", {"a"}, "%99999999999999999999$@", false},
      {"%5d|%-d|%.2d|%hd|%qd|%zd", {1, 2, 3, 4, 5, 6}, "%5d|%-d|%.2d|%hd|%qd|%zd", false},
      {"%ls", {"a"}, "%ls", false},
      {"%lf", {1}, "%lf", false},
      {"% é", {"a"}, "% é", false},
  };
  return all;
}

TEST(StringFormat, FormatsOnlyWhatTheArgumentsServe) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(stringWithFormat(c.format, c.arguments), c.expected);
  }
}

// Formatting twice gives a repeated warning the chance to appear. A process of its own is needed
// because the test above may already have used up the one warning for each text, and so that the
// error output can be captured.
TEST_CHILD(formatEveryCaseTwice) {
  for (const Case& c : cases()) {
    stringWithFormat(c.format, c.arguments);
    stringWithFormat(c.format, c.arguments);
  }
}

TEST(StringFormat, EachTextThatDoesNotFitIsLoggedOnce) {
  auto child = wendaro::testing::runTestChild("formatEveryCaseTwice");
  ASSERT_EQ(child.exitCode, 0) << child.err;
  std::vector<std::string> lines;
  std::istringstream err(child.err);
  for (std::string line; std::getline(err, line);) lines.push_back(line);
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.format);
    std::string expected =
        "WARN: format text does not fit its arguments, unmatched conversions kept as written: " + foundation::quoted(c.format);
    // Whole lines are compared, so the quoted text must match exactly and a text that is part of
    // another is not counted for it.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), expected), c.fits ? 0 : 1);
  }
  // The total also rules out log lines that belong to no case. It relies on the misfitting texts
  // being distinct: listing one twice would raise this count but not the number of lines.
  std::size_t misfits = std::count_if(cases().begin(), cases().end(), [](const Case& c) { return !c.fits; });
  EXPECT_EQ(lines.size(), misfits) << child.err;
}

}  // namespace
