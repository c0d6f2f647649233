/*
 * Tables of value pairs pin down how loosely typed values are compared and converted to bool,
 * integer and text. Two kinds of equality are covered: anyValuesEqual, where the left operand's
 * type decides which right operands it accepts, and the stricter UObject::isEqual. Small local
 * types stand in for objects with and without rules of their own. Where a comparison should warn,
 * a LogCapture made for that single case checks the exact line, and elsewhere it checks that
 * nothing was logged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Basalt/Foundation/LooseComparison.h"
#include "tests/Basalt/Foundation/LogCapture.h"
#include "tests/Platform/Foundation/AnyValuePrinting.h"

namespace basalt {
namespace {

using foundation::AnyArray;
using foundation::AnyValue;

struct Case {
  AnyValue a;
  AnyValue b;
  bool equal;
  std::string warning;  // the line the comparison logs, if any
};

TEST(AnyValuesEqual, FollowsTheReceivingValuesRule) {
  const std::string intWarning = "WARN:  compare Int w/ unexpected type:";
  // Integers are compared by value, not by bits. 300 cut down to eight bits is 44, yet 300 and
  // int8(44) differ; so do -1 and uint32 4294967295, and uint8(200) and -56. Which widths are
  // accepted depends on the left side: Int takes Int32, UInt8 and Int64 but warns about UInt. An
  // optional on the left is unwrapped first, whereas one on the right is an unexpected type for
  // Int. Two empty arrays are unequal, as arrays have no rule here.
  const Case cases[] = {
      {AnyValue(), AnyValue(), true, ""},
      {AnyValue(), AnyValue(0), false, ""},
      {AnyValue(0), AnyValue(), false, ""},
      {AnyValue(5), AnyValue::int32(5), true, ""},
      {AnyValue(5), AnyValue::uint8(5), true, ""},
      {AnyValue(5), AnyValue::int64(5), true, ""},
      {AnyValue(-1), AnyValue::uint32(4294967295u), false, ""},
      {AnyValue(300), AnyValue::int8(44), false, ""},
      {AnyValue::int8(44), AnyValue(44), true, ""},
      {AnyValue::int8(44), AnyValue(300), false, ""},
      {AnyValue(1), AnyValue(1.0), false, intWarning + " 1.0 Double"},
      {AnyValue(1.0), AnyValue(1), false, ""},
      {AnyValue(1), AnyValue(true), false, intWarning + " true Bool"},
      {AnyValue(1), AnyValue("1"), false, intWarning + " 1 String"},
      {AnyValue(5), AnyValue(5u), false, intWarning + " 5 UInt"},
      {AnyValue(5u), AnyValue(5), false, ""},
      {AnyValue::uint8(200), AnyValue(-56), false, ""},
      {AnyValue::uint8(200), AnyValue(200u), true, ""},
      {AnyValue::uint8(1), AnyValue("1"), false, "WARN:  compare UInt8 w/ unexpected type: 1 String"},
      {AnyValue::int8(1), AnyValue::int16(1), false, "WARN:  compare Int8 w/ unexpected type: 1 Int16"},
      {AnyValue::int32(7), AnyValue::uint16(7), true, ""},
      {AnyValue::int32(7), AnyValue(7000000000LL), false, ""},
      {AnyValue::int32(7), AnyValue(7.0), false, "WARN:  compare Int32 w/ unexpected type: 7.0 Double"},
      {AnyValue::int64(7), AnyValue::uint64(7), true, ""},
      {AnyValue::int64(-1), AnyValue::uint64(18446744073709551615ull), false, ""},
      {AnyValue::int64(7), AnyValue(7u), false, "WARN:  compare Int64 w/ unexpected type: 7 UInt"},
      {AnyValue::int16(3), AnyValue(3), true, ""},  // Int16 does not conform: Int's rule decides
      {AnyValue::uint64(3), AnyValue::uint32(3), false, ""},
      {AnyValue(0.0f), AnyValue(-0.0f), true, ""},
      {AnyValue(0.5f), AnyValue(0.5), false, ""},
      {AnyValue(std::nan("")), AnyValue(std::nan("")), false, ""},
      {AnyValue(true), AnyValue(true), true, ""},
      {AnyValue(true), AnyValue(1), false, ""},
      {AnyValue("\xC3\xA9"), AnyValue("e\xCC\x81"), true, ""},  // é precomposed and decomposed
      {AnyValue("a"), AnyValue("A"), false, ""},
      {AnyValue::optional(AnyValue(5)), AnyValue::int32(5), true, ""},
      {AnyValue(5), AnyValue::optional(AnyValue(5)), false, intWarning + " Optional(5) Optional<Int>"},
      {AnyValue::optional(AnyValue()), AnyValue(5), false, ""},
      {AnyValue::null(), AnyValue::null(), true, ""},
      {AnyValue(AnyArray{}), AnyValue(AnyArray{}), false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a.typeName() + " " + c.a.description() + " vs " + c.b.typeName() + " " + c.b.description());
    // A new capture for each case keeps one case's warning from being counted in the next.
    testing::LogCapture log;
    EXPECT_EQ(anyValuesEqual(c.a, c.b), c.equal);
    if (c.warning.empty()) {
      EXPECT_TRUE(log.lines().empty());
    } else {
      EXPECT_EQ(log.lines(), std::vector<std::string>{c.warning});
    }
  }
}

// Has no equality rule, so two instances are equal only if they are the same object.
struct Plain {};
struct Service : EquatableType {
  std::string id;
  explicit Service(std::string id) : id(std::move(id)) {}
  // object<Service>() gives null for a value that holds something else, which makes the two
  // unequal.
  bool isEqual(const AnyValue& other) const override {
    auto service = other.object<Service>();
    return service && service->id == id;
  }
};

TEST(AnyValuesEqual, ObjectsByIdentityOrTheirOwnRule) {
  auto object = std::make_shared<Plain>();
  EXPECT_TRUE(anyValuesEqual(AnyValue(object), AnyValue(object)));
  EXPECT_FALSE(anyValuesEqual(AnyValue(object), AnyValue(std::make_shared<Plain>())));
  auto first = std::make_shared<Service>("x");
  auto second = std::make_shared<Service>("x");
  EXPECT_TRUE(anyValuesEqual(AnyValue(first), AnyValue(second)));
  EXPECT_TRUE(conformsToEquatableType(AnyValue(first)));
  EXPECT_FALSE(conformsToEquatableType(AnyValue(object)));
  // An existing object is not equal to nil, and its own isEqual would not have to handle that.
  EXPECT_FALSE(first->isEqualOptional(AnyValue()));
}

// An optional that holds nil equals nil, but not 1. One that holds 1 is unwrapped and then
// compared by Int's rule, so int8(1) matches.
TEST(EquatableType, IsEqualOptional) {
  EXPECT_FALSE(equatableIsEqualOptional(AnyValue(5), AnyValue()));
  EXPECT_TRUE(equatableIsEqualOptional(AnyValue(5), AnyValue(5)));
  EXPECT_TRUE(equatableIsEqualOptional(AnyValue::optional(AnyValue()), AnyValue()));
  EXPECT_FALSE(equatableIsEqualOptional(AnyValue::optional(AnyValue(1)), AnyValue()));
  EXPECT_FALSE(equatableIsEqualOptional(AnyValue::optional(AnyValue()), AnyValue(1)));
  EXPECT_TRUE(equatableIsEqualOptional(AnyValue::optional(AnyValue(1)), AnyValue::int8(1)));
}

// An object without this interface counts as true, as Plain does below, so only an answer of false
// proves that boolValue() was asked.
struct Truthy : UObjectBoolValue {
  bool boolValue() const override { return false; }
};

TEST(UObject, BoolValues) {
  // Text is false only on an exact match with one of a few words: "NO", "false" and a single space
  // are false, while "No", "False" and two spaces are true. "0.0" is true because it is not read
  // as a number. The zero test covers Int but not Int64, so int64(0) is true.
  const std::pair<AnyValue, bool> cases[] = {
      {AnyValue(), false},
      {AnyValue(true), true},
      {AnyValue(0), false},
      {AnyValue(-1), true},
      {AnyValue("NO"), false},
      {AnyValue("No"), true},
      {AnyValue(""), false},
      {AnyValue("0"), false},
      {AnyValue(" "), false},
      {AnyValue("  "), true},
      {AnyValue("false"), false},
      {AnyValue("False"), true},
      {AnyValue("undefined"), false},
      {AnyValue("0.0"), true},
      {AnyValue(AnyArray{}), false},
      {AnyValue::set({AnyValue(1)}), true},
      {AnyValue::optional(AnyValue("0")), false},
      {AnyValue::optional(AnyValue()), false},
      {AnyValue::null(), true},
      {AnyValue::int64(0), true},
      {AnyValue(std::make_shared<Truthy>()), false},
      {AnyValue(std::make_shared<Plain>()), true},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(UObject::boolValue(value), expected) << value.typeName() << " " << value.description();
  }
  EXPECT_FALSE(UObject::boolValueOfText(std::nullopt));
  EXPECT_TRUE(UObject::boolValueOfText("yes"));
}

TEST(UObject, IntAndStringValues) {
  // The whole text must be a number: a leading space, a trailing letter or a value too large for
  // 64 bits gives 0, though a sign is accepted. A double gives 0 instead of being truncated, so
  // 3.5 does not become 3.
  const std::pair<AnyValue, std::int64_t> ints[] = {
      {AnyValue(), 0},          {AnyValue(7), 7},          {AnyValue(true), 1},
      {AnyValue("42"), 42},     {AnyValue(" 42"), 0},      {AnyValue("-5"), -5},
      {AnyValue("+5"), 5},      {AnyValue("4a"), 0},       {AnyValue("99999999999999999999"), 0},
      {AnyValue::null(), 0},    {AnyValue::int8(7), 7},    {AnyValue(3.5), 0},
  };
  for (const auto& [value, expected] : ints) {
    EXPECT_EQ(UObject::intValue(value), expected) << value.typeName() << " " << value.description();
  }
  // Unlike intValue, this reports unreadable text as nullopt, so a caller can tell it from a real
  // 0.
  EXPECT_EQ(UObject::intValueOfText("12"), 12);
  EXPECT_EQ(UObject::intValueOfText("1 2"), std::nullopt);
  EXPECT_EQ(UObject::intValueOfText(std::nullopt), std::nullopt);

  EXPECT_EQ(UObject::stringValue(AnyValue()), "<nil>");
  EXPECT_EQ(UObject::stringValue(AnyValue::null()), "<nil>");
  EXPECT_EQ(UObject::stringValue(AnyValue("x")), "x");
  EXPECT_EQ(UObject::stringValue(AnyValue(false)), "false");
  EXPECT_EQ(UObject::stringValue(AnyValue(2.5)), "2.5");
}

// Here the types must match: 1 and int64(1) differ, although anyValuesEqual accepts them. In
// return, arrays are compared by their contents.
TEST(UObject, IsEqual) {
  EXPECT_TRUE(UObject::isEqual(AnyValue(), AnyValue()));
  EXPECT_FALSE(UObject::isEqual(AnyValue(), AnyValue(1)));
  EXPECT_TRUE(UObject::isEqual(AnyValue(1), AnyValue(1)));
  EXPECT_FALSE(UObject::isEqual(AnyValue(1), AnyValue::int64(1)));
  EXPECT_TRUE(UObject::isEqual(AnyValue("\xC3\xA9"), AnyValue("e\xCC\x81")));
  EXPECT_TRUE(UObject::isEqual(AnyValue(2.5), AnyValue(2.5)));
  EXPECT_TRUE(UObject::isEqual(AnyValue::int64(3), AnyValue::int64(3)));
  EXPECT_FALSE(UObject::isEqual(AnyValue(2.5), AnyValue(2.5f)));
  EXPECT_TRUE(UObject::isEqual(AnyValue(AnyArray{AnyValue(1)}), AnyValue(AnyArray{AnyValue(1)})));
}

}  // namespace
}  // namespace basalt
