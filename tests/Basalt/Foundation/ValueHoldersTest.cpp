/*
 * Checks the small types that wrap a value: one with a timestamp, one behind a lock and its
 * lockless twin, and one that refers weakly to an object, along with the emptiness helpers that
 * work across several kinds. The timestamp cases go through the JSON reader and writer to fix the
 * coded form. The weak holder cases depend on when the last strong reference goes, so the
 * lifetimes of the shared pointers are part of each check.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Basalt/Foundation/OvLockedValue.h"
#include "Basalt/Foundation/OvObjectThatCanBeEmpty.h"
#include "Basalt/Foundation/TimedValue.h"
#include "Platform/Foundation/JSONSerialization.h"

namespace basalt {
namespace {

using foundation::AnyValue;
using foundation::Date;
using foundation::JSONSerialization;

TEST(TimedValue, EqualityNeedsTheSameMomentAndValue) {
  Date moment = Date::withTimeIntervalSinceReferenceDate(100);
  TimedValue<std::string> value("a", moment);
  EXPECT_EQ(value, TimedValue<std::string>("a", moment));
  EXPECT_NE(value, TimedValue<std::string>("a", moment.addingTimeInterval(0.001)));
  EXPECT_NE(value, TimedValue<std::string>("b", moment));
  // 100 seconds after the start of 2001 is one minute and 40 seconds past midnight.
  EXPECT_EQ(value.description(), "<a @2001-01-01 00:01:40 +0000>");
}

TEST(TimedValue, AgeCountsFromTheTimestamp) {
  TimedValue<int> now(1, Date::now());
  EXPECT_GE(now.age(), 0.0);
  // The wide bound leaves room for a slow machine; only the sign and rough size of the age matter.
  EXPECT_LT(now.age(), 60.0);
  EXPECT_NEAR(TimedValue<int>(1, Date::now().addingTimeInterval(-3600)).age(), 3600.0, 60.0);
  // A timestamp in the future gives a negative age, not zero.
  EXPECT_LT(TimedValue<int>(1, Date::now().addingTimeInterval(3600)).age(), 0.0);
}

TEST(TimedValue, CodedFormHasTheTimestampInSecondsSince2001AndTheValue) {
  // A default Date is the reference date itself, hence the timestamp 0 below.
  TimedValue<std::vector<std::string>> value({"x", "y"}, Date());
  std::string json = JSONSerialization::jsonString(value.encoded(), {.sortedKeys = true});
  EXPECT_EQ(json, R"({"timestamp":0,"value":["x","y"]})");
  auto back = TimedValue<std::vector<std::string>>::decoded(JSONSerialization::jsonObject(json));
  EXPECT_EQ(back, value);
  auto fraction = TimedValue<int>::decoded(JSONSerialization::jsonObject(R"({"timestamp": 12.5, "value": 3})"));
  EXPECT_EQ(fraction.timestamp.timeIntervalSinceReferenceDate(), 12.5);
}

TEST(TimedValue, DecodingRejectsMissingOrMalformedKeys) {
  // Each text breaks one rule: a key is missing, a type is wrong or the top level is no object.
  // Neither a numeric string nor true may pass for a number.
  const char* rejected[] = {
      R"({"timestamp": 1})",
      R"({"value": 1})",
      R"({"timestamp": "1", "value": 1})",
      R"({"timestamp": true, "value": 1})",
      R"({"timestamp": 1, "value": "one"})",
      R"({"timestamp": null, "value": 1})",
      R"([1, 2])",
  };
  for (const char* json : rejected) {
    EXPECT_THROW(TimedValue<int>::decoded(JSONSerialization::jsonObject(json)), foundation::DecodingError) << json;
  }
}

TEST(OvLockedValue, SwapUpdateAndReadWorkUnderTheLock) {
  OvLockedValue<int> box(1);
  EXPECT_EQ(box.swap(5), 1);
  EXPECT_EQ(box.get(), 5);
  // update returns the value from before the change, as swap does: 5 comes back and 6 is stored.
  EXPECT_EQ(box.update([](int v) { return v + 1; }), 5);
  EXPECT_EQ(box.get(), 6);
  EXPECT_EQ(box.read([](const int& v) { return v * 2; }), 12);

  OvLockedValue<long> counter(0);
  std::vector<std::thread> threads;
  // Four threads add 10000 each. If reading and writing back were not one locked step, increments
  // would get lost and the sum would fall below 40000.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) counter.update([](long v) { return v + 1; });
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(counter.get(), 40000);

  OvUnlockedValue<std::string> plain("a");
  EXPECT_EQ(plain.swap("b"), "a");
  EXPECT_EQ(plain.update([](const std::string& v) { return v + "c"; }), "b");
  EXPECT_EQ(plain.get(), "bc");
}

TEST(OvWeakHolder, ReadsNothingOnceTheObjectIsGone) {
  auto object = std::make_shared<std::string>("alive");
  OvWeakHolder<std::string> holder(object);
  int calls = 0;
  EXPECT_EQ(holder.map([&](std::string& s) {
    ++calls;
    return s.size();
  }),
            5u);
  // The function returns an optional itself, and flatMap hands it on without nesting it in
  // another.
  EXPECT_EQ(holder.flatMap([](std::string& s) { return std::optional<char>(s.front()); }), 'a');
  EXPECT_FALSE(holder.isEmpty());
  object.reset();
  EXPECT_EQ(holder.value(), nullptr);
  EXPECT_TRUE(holder.isEmpty());
  EXPECT_EQ(holder.map([&](std::string& s) {
    ++calls;
    return s.size();
  }),
            std::nullopt);
  // Still 1: the second map did not call its function, since the object was gone.
  EXPECT_EQ(calls, 1);
}

TEST(OvObjectThatCanBeEmpty, EmptinessPerKindAndRemoval) {
  EXPECT_TRUE(isEmpty(std::optional<std::string>()));
  // An optional that holds an empty string counts as filled; the emptiness of its content is not
  // looked at.
  EXPECT_FALSE(isEmpty(std::optional<std::string>("")));
  EXPECT_TRUE(isEmpty(std::string_view("abc").substr(3)));
  EXPECT_TRUE(isEmpty(std::set<int>()));

  std::vector<std::string> texts{"a", "", "b", ""};
  removeEmptyElements(texts);
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "b"}));

  auto kept = std::make_shared<int>(1);
  // The pointer to 2 is a temporary that dies at the end of this statement, so the first holder is
  // already empty when the removal runs.
  std::vector<OvWeakHolder<int>> holders{OvWeakHolder<int>(std::make_shared<int>(2)), OvWeakHolder<int>(kept)};
  removeEmptyElements(holders);
  ASSERT_EQ(holders.size(), 1u);
  EXPECT_EQ(holders[0].value(), kept);
}

}  // namespace
}  // namespace basalt
