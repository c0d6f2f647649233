#pragma once
// The project's one property-list reader and writer (XML and binary). Lists
// nested deeper than `maximumNestingDepth` arrays and dictionaries are parse
// failures; the depth is measured before the list is parsed, so no input can
// exhaust the stack. A binary list whose shared objects would expand beyond
// a size proportional to its object count is refused the same way.
//
// Kinds: dictionary (text keys), array, text, integer (`Int`), real
// (`Double`), boolean, date, data. Integers are read as signed 64-bit
// values: the rare unsigned values of 2^63 and more come back negative.

#include <cstdint>
#include <span>
#include <string>

#include "Platform/Foundation/AnyValue.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/Error.h"

namespace foundation {

class PropertyListSerializationError : public ErrorType {
 public:
  enum class Case {
    invalidPropertyList,  // not a property list; the message says why
    nestingTooDeep,       // more than 512 nested arrays and dictionaries
    invalidValue,         // the writer cannot express the value; the message says which
  };

  static PropertyListSerializationError invalidPropertyList(std::string message) {
    return {Case::invalidPropertyList, std::move(message)};
  }
  static PropertyListSerializationError nestingTooDeep() { return {Case::nestingTooDeep, {}}; }
  static PropertyListSerializationError invalidValue(std::string message) {
    return {Case::invalidValue, std::move(message)};
  }

  Case kind() const { return kind_; }
  const std::string& message() const { return message_; }
  std::string description() const override;
  friend bool operator==(const PropertyListSerializationError& a, const PropertyListSerializationError& b) { return a.kind_ == b.kind_ && a.message_ == b.message_; }

 private:
  PropertyListSerializationError(Case kind, std::string message) : kind_(kind), message_(std::move(message)) {}
  Case kind_;
  std::string message_;
};

class PropertyListSerialization {
 public:
  PropertyListSerialization() = delete;

  static constexpr int maximumNestingDepth = 512;

  enum class PropertyListFormat { xml, binary };

  // Reads an XML or binary ("bplist00") list; `format`, when given, receives
  // which. Throws PropertyListSerializationError.
  static AnyValue propertyList(std::span<const std::uint8_t> bytes, PropertyListFormat* format = nullptr);
  // Throws PropertyListSerializationError for values a property list cannot
  // hold (nil, the null object, sets, objects, texts with a NUL character,
  // unsigned integers of 2^63 and more, dates beyond the format's range).
  static Data data(const AnyValue& value, PropertyListFormat format);
  static bool isValidPropertyList(const AnyValue& value);
};

}  // namespace foundation
