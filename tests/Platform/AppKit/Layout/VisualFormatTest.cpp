// The visual format parser: what valid formats give, and where malformed
// ones stop.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "Platform/AppKit/Layout/VisualFormat.h"

using namespace appkit;

namespace {

// Function-local statics outlive the calls, so the returned reference stays valid and the lambdas
// can use both tables without capturing them. The malformed cases rely on what is left out: x is
// no view, nope is no metric, and b is a view but not a metric.
const VisualFormatLookup& lookup() {
  static const std::set<std::string, std::less<>> views{"a", "b", "c", "self", "super"};
  static const std::map<std::string, double, std::less<>> metrics{{"pad", 12}, {"high", 750}};
  static const VisualFormatLookup l{
      [](std::string_view n) { return views.contains(n); },
      [](std::string_view n) -> std::optional<double> {
        // std::less<> lets the map be searched with the string_view itself. A missing name answers
        // nullopt, which is how the parser learns that the metric is unknown.
        auto it = metrics.find(n);
        return it == metrics.end() ? std::nullopt : std::optional(it->second);
      }};
  return l;
}

// The superview prints as the format's own sign, so it can't be mistaken for the views named
// "self" and "super".
std::string item(const VisualFormatItem& i) { return i.isSuperview ? "|" : i.name; }

// "a.leading == |.leading + 20 @1000", one line per constraint.
std::string render(const std::vector<VisualFormatConstraint>& list) {
  std::string out;
  for (const auto& c : list) {
    const char* rel = c.relation == NSLayoutRelation::equal ? "==" : c.relation == NSLayoutRelation::lessThanOrEqual ? "<=" : ">=";
    out += item(c.first) + "." + attributeName(c.firstAttribute) + " " + rel + " ";
    // A size set against a number has no second item, so just the constant follows the relation,
    // as in "a.width >= 50 @1000".
    if (c.second) out += item(*c.second) + "." + attributeName(c.secondAttribute) + " + ";
    char number[64];
    // %g drops trailing zeros and turns to exponents for small values: 8.0 prints as 8, 8.5 stays
    // 8.5 and 0.00001 becomes 1e-05. The expected texts depend on that.
    std::snprintf(number, sizeof number, "%g @%g", c.constant, static_cast<double>(c.priority));
    out += std::string(number) + "\n";
  }
  return out;
}

}  // namespace

TEST(VisualFormat, ValidFormats) {
  struct Case {
    const char* format;
    NSLayoutFormatOptions options;
    const char* expected;
  };
  // The item further along comes first, which keeps gaps positive: the right end of "|-[a]-[b]-|"
  // is |.trailing == b.trailing + 20. A bare "-" stands for 20 next to the superview and 8 between
  // siblings. Lines must come in the order the parser emits them.
  const Case cases[] = {
      {"|[a]|", 0, "a.leading == |.leading + 0 @1000\n|.trailing == a.trailing + 0 @1000\n"},
      {"H:|-[a]-[b]-|", 0,
       "a.leading == |.leading + 20 @1000\nb.leading == a.trailing + 8 @1000\n|.trailing == b.trailing + 20 @1000\n"},
      {"V:|-10-[a]", 0, "a.top == |.top + 10 @1000\n"},
      {"V:[a]-(>=8)-[b]", 0, "b.top >= a.bottom + 8 @1000\n"},
      {"[a(>=50,<=100@750)]", 0, "a.width >= 50 @1000\na.width <= 100 @750\n"},
      {"H:[a(==b)]", 0, "a.width == b.width + 0 @1000\n"},
      {"[a]-pad-[b]", 0, "b.leading == a.trailing + 12 @1000\n"},
      {"[a]-(-5@high)-[b]", 0, "b.leading == a.trailing + -5 @750\n"},
      {"[a][b]", NSLayoutFormatAlignAllTop, "b.leading == a.trailing + 0 @1000\nb.top == a.top + 0 @1000\n"},
      {"H:[a]-[b]", NSLayoutFormatDirectionLeftToRight, "b.left == a.right + 8 @1000\n"},
      {"H:[a]-[b]", NSLayoutFormatDirectionRightToLeft, "a.left == b.right + 8 @1000\n"},
      {" V: | - [ self ] ", 0, "self.top == |.top + 20 @1000\n"},
      {"[a]", 0, ""},
      {"[a]-(2e1)-[b]", 0, "b.leading == a.trailing + 20 @1000\n"},
      // Insets written as floating-point numbers are (content views' formats).
      {"|-8.0-[self]-8.0-|", 0, "self.leading == |.leading + 8 @1000\n|.trailing == self.trailing + 8 @1000\n"},
      {"V:|-8.5-[self]-1e-05-|", 0, "self.top == |.top + 8.5 @1000\n|.bottom == self.bottom + 1e-05 @1000\n"},
  };
  for (const Case& c : cases) {
    // Caught per case, so one rejected format is reported by name and the rest still run.
    try {
      EXPECT_EQ(render(parseVisualFormat(c.format, c.options, lookup())), c.expected) << c.format;
    } catch (const VisualFormatError& e) {
      ADD_FAILURE() << c.format << ": " << e.description();
    }
  }
}

TEST(VisualFormat, MalformedFormatsNameTheColumn) {
  struct Case {
    const char* format;
    NSLayoutFormatOptions options;
    std::size_t column;
    const char* reasonStart;
  };
  // Columns count from 0. In "[a]-10[b]" the digits sit at 4 and 5, so the missing '-' is noticed
  // at 6; input that ends too early reports its length, as "[a" does with 2. Alignment options
  // that don't fit the axis belong to no character and report 0.
  const Case cases[] = {
      {"", 0, 0, "Expected a view"},
      {"H:", 0, 2, "Expected a view"},
      {"|", 0, 1, "Expected a view"},
      {"[a", 0, 2, "Expected ']'"},
      {"[x]", 0, 1, "x is not a key in the views dictionary."},
      {"[a]-nope-[b]", 0, 4, "nope is not a key in the metrics dictionary."},
      {"[a]-(==b)-[b]", 0, 7, "b is not a key in the metrics dictionary."},
      {"[a]-10[b]", 0, 6, "Expected '-'"},
      {"[a]|[b]", 0, 4, "Expected the end of the format"},
      {"[a(>=5@1001)]", 0, 7, "A priority must be between 1 and 1000"},
      {"[a(>=5,)]", 0, 7, "Expected a name"},
      {"[a]-(1e999)-[b]", 0, 5, "Expected a number"},
      {"H:[a][b]", NSLayoutFormatAlignAllLeft, 0, "Options mask required views to be aligned on a horizontal edge"},
      {"V:[a][b]", NSLayoutFormatAlignAllTop, 0, "Options mask required views to be aligned on a vertical edge"},
      {"X:[a]", 0, 0, "Expected '['"},
  };
  for (const Case& c : cases) {
    try {
      parseVisualFormat(c.format, c.options, lookup());
      // Reached only when the parser didn't throw.
      ADD_FAILURE() << c.format << " was accepted";
    } catch (const VisualFormatError& e) {
      EXPECT_EQ(e.column, c.column) << c.format << ": " << e.description();
      // Only the start of the reason is compared, so the rest of its wording may change freely.
      EXPECT_TRUE(e.reason.starts_with(c.reasonStart)) << c.format << ": " << e.reason;
      EXPECT_EQ(e.format, c.format);
    }
  }
}
