/*
 * Checks how query items are looked up, appended and escaped, and how JSON values become text or
 * errors. The URL cases go through two small helpers, so that each compares plain strings and a
 * call that yields no URL reads as "none". The JSON failure cases capture the log as well, because
 * a failure must both write one line and throw.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Basalt/Foundation/URLQueryExtensions.h"
#include "Platform/Foundation/JSONSerialization.h"
#include "tests/Basalt/Foundation/LogCapture.h"

namespace basalt {
namespace {

using foundation::AnyArray;
using foundation::AnyDictionary;
using foundation::AnyValue;
using foundation::JSONSerialization;
using foundation::URL;
using foundation::URLQueryItem;

// The text must parse, since the result is dereferenced without a test.
URL url(std::string_view text) { return *URL::withString(text); }

std::string text(const std::optional<URL>& made) { return made ? made->absoluteString() : "none"; }

TEST(QueryItems, ValueOfTheFirstItemOfAName) {
  std::vector<URLQueryItem> items{{"w", std::nullopt}, {"w", "3"}, {"W", "4"}, {"x", "5"}};
  // The lookup stops at the first "w" although it has no value; it does not go on to the "3".
  // Names are compared with case.
  EXPECT_EQ(queryItemValue(items, "w"), std::nullopt);
  EXPECT_EQ(queryItemValue(items, "W"), "4");
  EXPECT_EQ(queryItemValue(items, "x"), "5");
  EXPECT_EQ(queryItemValue(items, "y"), std::nullopt);
}

TEST(QueryItems, AddedAfterTheExistingOnes) {
  std::vector<URLQueryItem> a{{"a", "1"}};
  EXPECT_EQ(text(url("https://h/p?x=2").addingQueryItems(a)), "https://h/p?x=2&a=1");
  EXPECT_EQ(text(url("https://h/p").addingQueryItems(a)), "https://h/p?a=1");
  // An empty query counts as no items, so no "&" comes before the first one.
  EXPECT_EQ(text(url("https://h/p?").addingQueryItems(a)), "https://h/p?a=1");
  EXPECT_EQ(text(url("https://h/p#f").addingQueryItems(a)), "https://h/p?a=1#f");
  EXPECT_EQ(text(url("https://h/p?x=2").addingQueryItems({})), "https://h/p?x=2");
  // The result is resolved against the base, and the existing "x" keeps its form without "=".
  EXPECT_EQ(text(URL::withString("p?x", url("https://h/d/"))->addingQueryItems(a)), "https://h/d/p?x&a=1");
}

TEST(QueryItems, PlusAmpersandHashAndBlankAreEscaped) {
  // A bare "+" reads as a blank on the server: "c++" must arrive as "c++".
  EXPECT_EQ(text(url("https://index.example/search").addingQueryParameters(false, {"query", "c++"})),
            "https://index.example/search?query=c%2B%2B");
  // Names and values are both escaped. "=" is escaped in neither the value here nor the separator,
  // because only the first "=" divides a pair; "/?:@" may stand in a query as they are.
  EXPECT_EQ(text(url("https://h/").addingQueryParameters(false, {"a b", "x&y=z#w", "c+", "/?:@"})),
            "https://h/?a%20b=x%26y=z%23w&c%2B=/?:@");
  auto made = url("https://h/").addingQueryParameters(false, {"q", "c++ & c#"});
  // Reading the items back undoes the escaping, so the value must equal the one put in.
  auto items = foundation::URLComponents::withURL(*made, true)->queryItems();
  EXPECT_EQ(queryItemValue(*items, "q"), "c++ & c#");
}

TEST(QueryItems, ParametersComeInPairs) {
  URL base = url("https://h/p");
  EXPECT_EQ(text(base.addingQueryParameters(false, {"query", "json"})), "https://h/p?query=json");
  EXPECT_EQ(text(base.addingQueryParameters(false, {"a", std::nullopt})), "https://h/p?a");
  // With true, a pair without a value is left out; with false, as above, its bare name is written.
  EXPECT_EQ(text(base.addingQueryParameters(true, {"a", std::nullopt})), "https://h/p");
  // A missing name drops its whole pair, value included, and the following pair still lines up.
  EXPECT_EQ(text(base.addingQueryParameters(false, {std::nullopt, "v", "b", "2"})), "https://h/p?b=2");
  // Three arguments leave "b" without a partner, so no URL is made at all.
  EXPECT_EQ(text(base.addingQueryParameters(false, {"a", "1", "b"})), "none");
}

TEST(JSONString, WritesWithTheGivenOptions) {
  AnyValue value(AnyDictionary{{"url", AnyValue("https://h/x")}, {"n", AnyValue(AnyArray{AnyValue(1)})}});
  // Slashes are escaped unless the option says otherwise.
  EXPECT_EQ(JSONSerialization::jsonString(value), R"({"n":[1],"url":"https:\/\/h\/x"})");
  EXPECT_EQ(JSONSerialization::jsonString(value, {.withoutEscapingSlashes = true}), R"({"n":[1],"url":"https://h/x"})");
  EXPECT_EQ(JSONSerialization::jsonString(value, {.prettyPrinted = true, .sortedKeys = true}),
            "{\n  \"n\" : [\n    1\n  ],\n  \"url\" : \"https:\\/\\/h\\/x\"\n}");
  // A bare string is no array or object at the top level, so it needs this option; the next test
  // shows it refused without.
  EXPECT_EQ(JSONSerialization::jsonString(AnyValue("x"), {.fragmentsAllowed = true}), "\"x\"");
}

TEST(JSONString, ValuesTheWriterCannotTakeAreLoggedAndThrown) {
  const AnyValue refused[] = {
      AnyValue(AnyArray{AnyValue(std::nan(""))}),
      AnyValue(AnyArray{AnyValue(-INFINITY)}),
      AnyValue(AnyArray{AnyValue(foundation::Date())}),
      AnyValue("fragment"),
  };
  for (const auto& value : refused) {
    // A fresh capture for each value, so the one line expected belongs to this value alone.
    testing::LogCapture log;
    EXPECT_THROW(JSONSerialization::jsonString(value), foundation::JSONSerializationError);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].rfind("ERROR: could not serialize JSON: ", 0), 0u) << log.lines()[0];
  }
}

TEST(JSONString, OutputThatIsNoUTF8Throws) {
  testing::LogCapture log;
  try {
    JSONSerialization::jsonString(AnyValue(AnyArray{AnyValue("\xFF")}));
    FAIL() << "no error";
  } catch (const JSONSerialization::OvJSONError& error) {
    EXPECT_EQ(error, JSONSerialization::OvJSONError::couldNotCreateStringFromData());
    EXPECT_EQ(error.description(), "couldNotCreateStringFromData");
  }
  // The five bytes are two brackets, two quotes and the 0xFF, which was written unchanged and only
  // failed when the data was turned into a string.
  EXPECT_EQ(log.lines(), std::vector<std::string>{"ERROR: could not create string from serialized JSON data: 5 bytes"});
}

}  // namespace
}  // namespace basalt
