/*
 * Checks a type-erased value's kinds, equality, hashes, descriptions, number conversions and
 * copy-on-change collections, and then how a date becomes text. Several tests walk a local table
 * of cases, most of them naming the row at hand with SCOPED_TRACE so that a failure inside the
 * loop can be placed. Equality is strict about the kind, so an expected AnyValue has to be built
 * with the same kind as the one under test. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Platform/Foundation/AnyValue.h"
#include "Platform/Foundation/Date.h"
#include "tests/Platform/Foundation/AnyValuePrinting.h"

namespace foundation {
namespace {

using Kind = AnyValue::Kind;

TEST(AnyValue, KeepsEveryIntegerWidthAndNumberKindApart) {
  struct Case {
    AnyValue value;
    Kind kind;
    const char* typeName;
  };
  const Case cases[] = {
      {AnyValue(5), Kind::int_, "Int"},
      {AnyValue::int64(5), Kind::int64, "Int64"},
      {AnyValue::int32(5), Kind::int32, "Int32"},
      {AnyValue::int16(5), Kind::int16, "Int16"},
      {AnyValue::int8(5), Kind::int8, "Int8"},
      {AnyValue(5u), Kind::uint, "UInt"},
      {AnyValue::uint64(5), Kind::uint64, "UInt64"},
      {AnyValue::uint32(5), Kind::uint32, "UInt32"},
      {AnyValue::uint16(5), Kind::uint16, "UInt16"},
      {AnyValue::uint8(5), Kind::uint8, "UInt8"},
      {AnyValue(5.0f), Kind::float_, "Float"},
      {AnyValue(5.0), Kind::double_, "Double"},
      {AnyValue(true), Kind::bool_, "Bool"},
      {AnyValue("5"), Kind::string, "String"},
      {AnyValue::null(), Kind::null, "NSNull"},
      {AnyValue(), Kind::nil, "nil"},
      {AnyValue::optional(AnyValue(5)), Kind::optional, "Optional<Int>"},
      {AnyValue(AnyArray{}), Kind::array, "Array<Any>"},
      {AnyValue::set({}), Kind::set, "Set<AnyHashable>"},
      {AnyValue(AnyDictionary{}), Kind::dictionary, "Dictionary<String, Any>"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].typeName);
    EXPECT_EQ(cases[i].value.kind(), cases[i].kind);
    EXPECT_EQ(cases[i].value.typeName(), cases[i].typeName);
    // Compares each row with the whole table: equal on the diagonal, unequal elsewhere, so Int 5,
    // Int64 5 and Double 5.0 all differ. A new row must therefore equal itself and differ from the
    // rows already there; a NaN would fail.
    for (std::size_t j = 0; j < std::size(cases); ++j) {
      EXPECT_EQ(cases[i].value == cases[j].value, i == j) << "against " << cases[j].typeName;
    }
  }
}

TEST(AnyValue, OptionalsWrapAndPassOnAbsence) {
  std::optional<int> none;
  std::optional<std::string> text = "x";
  // An empty std::optional turns into nil and a filled one into its bare content.
  // AnyValue::optional, below, keeps the wrapping as a kind of its own.
  EXPECT_TRUE(AnyValue(none).isNil());
  EXPECT_EQ(AnyValue(text), AnyValue("x"));
  AnyValue holdingNone = AnyValue::optional(AnyValue());
  EXPECT_EQ(holdingNone.kind(), Kind::optional);
  EXPECT_EQ(holdingNone.wrapped(), nullptr);
  EXPECT_EQ(holdingNone.description(), "nil");
  EXPECT_EQ(AnyValue::optional(AnyValue("a")).description(), "Optional(\"a\")");
  // Both describe themselves as "nil", yet an optional holding nothing and a plain nil have
  // different kinds and so are unequal.
  EXPECT_FALSE(holdingNone == AnyValue());
  const char* noText = nullptr;
  // A null C string has to be caught before a std::string is made from it, which would be
  // undefined behaviour.
  EXPECT_TRUE(AnyValue(noText).isNil());
}

TEST(AnyValue, DescriptionsFollowSwift) {
  AnyDictionary dictionary{{"k", AnyValue(AnyArray{AnyValue("a"), AnyValue(1), AnyValue(2.5)})}};
  // Strings are quoted inside a collection but stand bare on their own, as the "text" case below
  // shows.
  EXPECT_EQ(AnyValue(dictionary).description(), "[\"k\": [\"a\", 1, 2.5]]");
  EXPECT_EQ(AnyValue(AnyDictionary{}).description(), "[:]");
  EXPECT_EQ(AnyValue(1.0).description(), "1.0");
  EXPECT_EQ(AnyValue("text").description(), "text");
  EXPECT_EQ(AnyValue::null().description(), "<null>");
  EXPECT_EQ(AnyValue(Data::fromText("abc")).description(), "3 bytes");
  EXPECT_EQ(AnyValue(Date()).description(), "2001-01-01 00:00:00 +0000");
}

TEST(AnyValue, SetsKeepEachElementOnceAndIgnoreOrder) {
  AnyValue set = AnyValue::set({AnyValue(1), AnyValue("a"), AnyValue(1)});
  ASSERT_EQ(set.asSet()->size(), 2u);
  EXPECT_EQ(set, AnyValue::set({AnyValue("a"), AnyValue(1)}));
  // Sets that are equal must hash alike, so the hash may not depend on the order in which the
  // elements were given.
  EXPECT_EQ(set.hash(), AnyValue::set({AnyValue("a"), AnyValue(1)}).hash());
  EXPECT_FALSE(set == AnyValue(AnyArray{AnyValue(1), AnyValue("a")}));
}

TEST(AnyValue, NotANumberDiffersFromItself) {
  AnyValue nan(std::numeric_limits<double>::quiet_NaN());
  EXPECT_FALSE(nan == nan);
  EXPECT_EQ(AnyValue(0.0), AnyValue(-0.0));
  // The two zeros compare equal although their bits differ, so a hash taken straight from the bits
  // would break the rule that equal values hash alike.
  EXPECT_EQ(AnyValue(0.0).hash(), AnyValue(-0.0).hash());
}

struct Base {
  virtual ~Base() = default;
};
struct Derived : Base {
  // Base declares no such method and this one is not virtual, so the value has to pick it up from
  // the static type it was built with, Derived.
  std::string description() const { return "derived"; }
};
struct Unrelated {};

TEST(AnyValue, ObjectsCompareByIdentityAndReadBackAsTheirBases) {
  auto object = std::make_shared<Derived>();
  AnyValue value(object);
  EXPECT_EQ(value.kind(), Kind::object);
  EXPECT_EQ(value.object<Derived>(), object);
  // The base pointer is compared with a static_cast of the original, which holds even if the
  // conversion to Base has to adjust the address.
  EXPECT_EQ(value.object<Base>().get(), static_cast<Base*>(object.get()));
  EXPECT_EQ(value.object<Unrelated>(), nullptr);
  EXPECT_EQ(value.description(), "derived");
  EXPECT_EQ(value.typeName(), "foundation::(anonymous namespace)::Derived");
  EXPECT_EQ(value, AnyValue(object));
  EXPECT_FALSE(value == AnyValue(std::make_shared<Derived>()));
  EXPECT_TRUE(AnyValue(std::shared_ptr<Derived>()).isNil());
}

TEST(AnyValue, SharedCollectionsAreCopiedWhenChanged) {
  AnyValue original(AnyArray{AnyValue(1)});
  AnyValue copy = original;
  // Asking for the mutable array has to separate this copy from the original first; otherwise the
  // push would show up in both.
  copy.mutableArray().push_back(AnyValue(2));
  EXPECT_EQ(original.asArray()->size(), 1u);
  EXPECT_EQ(copy.asArray()->size(), 2u);

  AnyValue dictionary(AnyDictionary{{"a", AnyValue(1)}});
  AnyValue other = dictionary;
  other.mutableDictionary()["b"] = AnyValue(2);
  EXPECT_TRUE(dictionary["b"].isNil());
  EXPECT_EQ(other["b"], AnyValue(2));
  // A subscript on a value of the wrong kind, for a missing key or past the end gives nil instead
  // of failing.
  EXPECT_TRUE(AnyValue(3)["missing"].isNil());
  EXPECT_TRUE(original[5].isNil());
}

TEST(AnyValue, NumbersConvertOnlyWhenExact) {
  struct Case {
    AnyValue value;
    std::optional<std::int64_t> asInt;
    std::optional<double> asDouble;
  };
  // The largest Int64, 2^63 - 1, has no exact double, since the nearest one is 2^63; that double
  // in turn is one too large for Int64. Infinity stays a valid double, while Bool and String do
  // not count as numbers, even when they read like one.
  const Case cases[] = {
      {AnyValue(42), 42, 42.0},
      {AnyValue::uint8(7), 7, 7.0},
      {AnyValue(2.0), 2, 2.0},
      {AnyValue(2.5), std::nullopt, 2.5},
      {AnyValue(9223372036854775807LL), 9223372036854775807LL, std::nullopt},
      {AnyValue(18446744073709551615ULL), std::nullopt, std::nullopt},
      {AnyValue(9223372036854775808.0), std::nullopt, 9223372036854775808.0},
      {AnyValue(std::numeric_limits<double>::infinity()), std::nullopt, std::numeric_limits<double>::infinity()},
      {AnyValue(true), std::nullopt, std::nullopt},
      {AnyValue("1"), std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.description());
    EXPECT_EQ(c.value.numberAsInt64(), c.asInt);
    EXPECT_EQ(c.value.numberAsDouble(), c.asDouble);
  }
}

TEST(Date, DescribesWholeSecondsInUTC) {
  struct Case {
    double sinceReferenceDate;
    const char* text;
  };
  // Fractions round down, not towards zero: -0.5 falls into the second before the reference date.
  // 5097600 is 59 days of 86400 seconds, which passes January and February 2001 and lands on March
  // 1; 3723 adds 1 h, 2 min and 3 s.
  const Case cases[] = {
      {0, "2001-01-01 00:00:00 +0000"},
      {0.999, "2001-01-01 00:00:00 +0000"},
      {-0.5, "2000-12-31 23:59:59 +0000"},
      {-Date::timeIntervalBetween1970AndReferenceDate, "1970-01-01 00:00:00 +0000"},
      {-Date::timeIntervalBetween1970AndReferenceDate - 1, "1969-12-31 23:59:59 +0000"},
      {5097600 + 3723, "2001-03-01 01:02:03 +0000"},
      {1e12, "33689-09-27 01:46:40 +0000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Date::withTimeIntervalSinceReferenceDate(c.sinceReferenceDate).description(), c.text);
  }
  EXPECT_EQ(Date::withTimeIntervalSince1970(0).timeIntervalSinceReferenceDate(),
            -Date::timeIntervalBetween1970AndReferenceDate);
}

TEST(Date, NowIsMeasuredFromTheReferenceDate) {
  Date now = Date::now();
  // 2020-01-01 and 2200-01-01: a broken epoch conversion lands far outside.
  EXPECT_GT(now.timeIntervalSinceReferenceDate(), 599616000.0);
  EXPECT_LT(now.timeIntervalSinceReferenceDate(), 6279897600.0);
  // By the time of this call the moment in `now` has passed or is the same, so the interval is
  // zero or negative.
  EXPECT_LE(now.timeIntervalSinceNow(), 0.0);
}

}  // namespace
}  // namespace foundation
