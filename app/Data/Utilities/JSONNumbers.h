#pragma once
// Whole numbers in JSON documents.

#include <cstdint>
#include <optional>

#include "Platform/Foundation/AnyValue.h"

namespace wendaro {

// A JSON number with a whole value that fits 64 bits (2.0 counts; 2.5, "2"
// and true do not).
inline std::optional<std::int64_t> jsonWholeNumber(const foundation::AnyValue& value) {
  if (value.kind() == foundation::AnyValue::Kind::bool_) return std::nullopt;
  return value.numberAsInt64();
}

}  // namespace wendaro
