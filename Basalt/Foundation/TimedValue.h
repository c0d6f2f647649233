#pragma once

#include <string>
#include <utility>

#include "Platform/Foundation/AnyValue.h"
#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Description.h"

namespace basalt {

// A value with the moment it was obtained. Coded as a dictionary with the
// keys "timestamp" (seconds since 1 January 2001) and "value", both required.
template <class T>
struct TimedValue {
  foundation::Date timestamp;
  T value;

  TimedValue(T value, foundation::Date timestamp) : timestamp(timestamp), value(std::move(value)) {}

  // Seconds since `timestamp`; negative for a timestamp in the future.
  double age() const { return -timestamp.timeIntervalSinceNow(); }

  // "<value @2001-01-01 00:00:00 +0000>"
  std::string description() const { return "<" + foundation::describe(value) + " @" + timestamp.description() + ">"; }

  friend bool operator==(const TimedValue& a, const TimedValue& b) {
    return a.timestamp == b.timestamp && a.value == b.value;
  }

  foundation::AnyValue encoded() const {
    return foundation::AnyValue(foundation::AnyDictionary{
        {"timestamp", foundation::encode(timestamp)},
        {"value", foundation::encode(value)},
    });
  }
  // Throws foundation::DecodingError when either key is missing or malformed.
  static TimedValue decoded(const foundation::AnyValue& coded) {
    const auto* container = coded.asDictionary();
    if (!container) throw foundation::DecodingError::typeMismatch("Dictionary", coded);
    auto timestamp = foundation::decode<foundation::Date>(*container, "timestamp");
    return TimedValue(foundation::decode<T>(*container, "value"), timestamp);
  }
};

}  // namespace basalt
