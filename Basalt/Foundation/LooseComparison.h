#pragma once
// Loose comparison and conversion of values whose type is known only at run
// time. `EquatableType` lets a value compare itself with a value of any
// type: numbers of different integer widths compare by value, texts by
// canonical equivalence (their NFC forms); the receiving value's rule
// decides, so the comparison is not symmetric.

#include <cstdint>
#include <optional>
#include <string>

#include "Platform/Foundation/AnyValue.h"

namespace basalt {

// A class whose instances compare themselves with values of any type.
class EquatableType {
 public:
  virtual ~EquatableType() = default;
  virtual bool isEqual(const foundation::AnyValue& other) const = 0;
  // None gives false; else `isEqual`.
  virtual bool isEqualOptional(const foundation::AnyValue& other) const { return !other.isNil() && isEqual(other); }
};

// A class whose instances know their own truth value.
class UObjectBoolValue {
 public:
  virtual ~UObjectBoolValue() = default;
  virtual bool boolValue() const = 0;
};

// Whether the value's type conforms to EquatableType: Int, Int8, Int32,
// Int64, UInt, UInt8, UInt32, UInt64, Float, Double, String, Bool,
// optionals, and instances of EquatableType classes.
bool conformsToEquatableType(const foundation::AnyValue& value);
// The conformer's comparison (false when `self` does not conform). A rule
// that meets an unexpected type of value warns through the global logger
// ("compare Int w/ unexpected type:" with the value and its type's name).
bool equatableIsEqual(const foundation::AnyValue& self, const foundation::AnyValue& other);
bool equatableIsEqualOptional(const foundation::AnyValue& self, const foundation::AnyValue& other);

// Both nil: equal; one nil: not. Else the first conforming value's rule,
// else object identity.
bool anyValuesEqual(const foundation::AnyValue& a, const foundation::AnyValue& b);

// Equal texts, or texts whose NFC forms are equal.
bool textsCanonicallyEqual(const std::string& a, const std::string& b);

struct UObject {
  UObject() = delete;

  static bool boolValue(const foundation::AnyValue& value);
  static std::int64_t intValue(const foundation::AnyValue& value);
  static std::string stringValue(const foundation::AnyValue& value);
  static std::optional<std::int64_t> intValueOfText(const std::optional<std::string>& text);
  static bool boolValueOfText(const std::optional<std::string>& text);
  static bool isEqual(const foundation::AnyValue& a, const foundation::AnyValue& b);
};

}  // namespace basalt
