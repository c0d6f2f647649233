// JSON documents stored in columns, read back as values; nothing throws,
// bad data is logged.

#include <gtest/gtest.h>

#include "OvLite/OvLiteJSON.h"
#include "OvLite/OvLiteRecord.h"
#include "tests/OvLite/OvLiteTestSupport.h"

using namespace ovlite;
using namespace ovlite::testing;
using foundation::AnyArray;
using foundation::AnyDictionary;
using foundation::AnyValue;
using foundation::Data;

TEST(JSONColumns, RecordAttributes) {
  // The values differ in storage as well as content: text, blob and integer. The brackets of
  // "deep" are balanced, 600 each way, so its nesting depth is what gets it refused.
  auto record = OvLiteRecord::withPairs({{"object", AnyValue(R"({"a": [1, "x"]})")},
                                         {"blob", AnyValue(Data::fromText("[true, null]"))},
                                         {"emptyText", AnyValue("")},
                                         {"emptyBlob", AnyValue(Data())},
                                         {"bare", AnyValue("42")},
                                         {"number", AnyValue::int64(42)},
                                         {"broken", AnyValue("{\"a\":")},
                                         {"deep", AnyValue(std::string(600, '[') + std::string(600, ']'))}});
  struct Case {
    const char* name;
    std::optional<AnyValue> value;
    std::optional<std::string> logged;  // the error line's message
  };
  // Empty and missing columns count as having no document and stay silent. "bare" is text and
  // reaches the parser, which refuses a top-level number; the integer column gets a different
  // message because it holds neither text nor a blob.
  std::vector<Case> cases = {
      {"object", AnyValue(AnyDictionary{{"a", AnyValue(AnyArray{AnyValue(1), AnyValue("x")})}}), std::nullopt},
      {"blob", AnyValue(AnyArray{AnyValue(true), AnyValue::null()}), std::nullopt},
      {"emptyText", std::nullopt, std::nullopt},
      {"emptyBlob", std::nullopt, std::nullopt},
      {"missing", std::nullopt, std::nullopt},
      {"bare", std::nullopt, "error parsing JSON column:"},
      {"number", std::nullopt, "unexpected value in JSON column:"},
      {"broken", std::nullopt, "error parsing JSON column:"},
      {"deep", std::nullopt, "error parsing JSON column:"},
  };
  for (const auto& c : cases) {
    // A new logger for each case keeps one case's lines out of the next; its destructor puts the
    // previous global logger back, also on the early exits below.
    CapturedGlobalLog global;
    EXPECT_EQ(record->json(c.name), c.value) << c.name;
    auto lines = global.logger->lines();
    if (!c.logged) {
      EXPECT_TRUE(lines.empty()) << c.name;
      continue;
    }
    // ASSERT leaves the test here, which protects the lines[0] accesses that follow.
    ASSERT_EQ(lines.size(), 1u) << c.name;
    EXPECT_EQ(lines[0].level, basalt::LogLevel::error);
    EXPECT_EQ(lines[0].message, *c.logged) << c.name;
    EXPECT_EQ(lines[0].values.at(0), c.name);
  }
}

TEST(JSONColumns, ParseAndDecode) {
  CapturedGlobalLog global;
  EXPECT_EQ(OvLiteJSON::parseData(Data::fromText("nope")), std::nullopt);
  auto line = global.logger->lines().at(0);
  // No column name was passed, so "-" takes its place.
  EXPECT_EQ(line.values.at(0), "-");
  EXPECT_EQ(line.values.at(1), "\n  error:");
  EXPECT_EQ(line.values.at(3), "\n  ");
  // The log gives the size of the bad data, not its content: "nope" is 4 bytes.
  EXPECT_EQ(line.values.at(4), "4 bytes");

  global.logger->clear();
  Data array = Data::fromText("[1, 2]");
  // The document parses, but its top level is an array where a dictionary is asked for. That is
  // logged with the JSON text as the one value; the column name "c" is not among the values.
  EXPECT_EQ(OvLiteJSON::decodeData<AnyDictionary>(array, "c"), std::nullopt);
  ASSERT_EQ(global.logger->lines().size(), 1u);
  EXPECT_EQ(global.logger->lines()[0].message, "unexpected reaction JSON:");
  EXPECT_EQ(global.logger->lines()[0].values, std::vector<std::string>{"[1, 2]"});
  AnyDictionary fallback{{"k", AnyValue(1)}};
  EXPECT_EQ(OvLiteJSON::decodeDataOrDefault<AnyDictionary>(array, "c", fallback), fallback);
  EXPECT_EQ(OvLiteJSON::decodeData<AnyArray>(array), (AnyArray{AnyValue(1), AnyValue(2)}));
  // Here fallback serves as the expected value: the text really decodes to the same dictionary.
  EXPECT_EQ(OvLiteJSON::decodeText<AnyDictionary>(std::string(R"({"k": 1})")), fallback);

  // Drops the line of the type mismatch above, so the final check covers just the empty and absent
  // inputs.
  global.logger->clear();
  EXPECT_EQ(OvLiteJSON::decodeText<AnyArray>(std::string()), std::nullopt);
  EXPECT_EQ(OvLiteJSON::decodeText<AnyArray>(std::nullopt), std::nullopt);
  EXPECT_EQ(OvLiteJSON::parseText(std::nullopt), std::nullopt);
  EXPECT_TRUE(global.logger->lines().empty());
}
