/*
 * Converts C++ values to AnyValue and back through specialisations of Coding<T> picked at compile
 * time. The free encode and decode functions forward to them, and the optional, vector and map
 * forms call the form of their element type, so nested types such as a vector of optional dates
 * work by recursion. A value of the wrong shape throws DecodingError, which passes through the
 * containers, so the caller gets a whole result or none.
 */
#pragma once
// Coding of values into any-values and back, in the form the platform's JSON
// coders give them with their default settings: numbers as numbers, dates as
// seconds since 1 January 2001, keyed containers as dictionaries. A type
// takes part through `Coding<T>`, or by offering `AnyValue encoded() const`
// and `static T decoded(const AnyValue&)`.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/AnyValue.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Error.h"

namespace foundation {

// The constructor is private, so errors are made through the named functions. What message_ holds
// depends on the kind: the key for keyNotFound, the wanted type for typeMismatch and
// valueNotFound, free text for dataCorrupted.
class DecodingError : public ErrorType {
 public:
  enum class Case { keyNotFound, typeMismatch, valueNotFound, dataCorrupted };

  static DecodingError keyNotFound(std::string key) { return {Case::keyNotFound, std::move(key)}; }
  // `expected` names the type wanted; the message gives the value found.
  static DecodingError typeMismatch(std::string expected, const AnyValue& found) {
    // For "Int" the message reads "Int, found " and then the type name of the value.
    return {Case::typeMismatch, std::move(expected) + ", found " + found.typeName()};
  }
  static DecodingError valueNotFound(std::string expected) { return {Case::valueNotFound, std::move(expected)}; }
  static DecodingError dataCorrupted(std::string message) { return {Case::dataCorrupted, std::move(message)}; }

  Case kind() const { return kind_; }
  const std::string& message() const { return message_; }
  std::string description() const override;

 private:
  DecodingError(Case kind, std::string message) : kind_(kind), message_(std::move(message)) {}
  Case kind_;
  std::string message_;
};

// Declared without a body: a type with no specialisation and without the SelfCoding members fails
// to compile instead of being coded wrongly.
template <class T>
struct Coding;

// Both members are needed; a type that offers just one of them does not match.
template <class T>
concept SelfCoding = requires(const T& value, const AnyValue& coded) {
  { value.encoded() } -> std::convertible_to<AnyValue>;
  { T::decoded(coded) } -> std::convertible_to<T>;
};

template <class T>
AnyValue encode(const T& value) {
  return Coding<T>::encode(value);
}
template <class T>
T decode(const AnyValue& coded) {
  return Coding<T>::decode(coded);
}

// A required entry of a keyed container: missing gives keyNotFound (an
// optional type reads a missing entry as none).
template <class T>
T decode(const AnyDictionary& container, const std::string& key) {
  auto it = container.find(key);
  // A nil or null entry counts as missing, so a required int stored as null gives keyNotFound and
  // not typeMismatch.
  if (it == container.end() || it->second.isNil() || it->second.isNull()) {
    // The choice must be made at compile time, since returning nullopt would not compile for a
    // type that is not optional.
    if constexpr (IsOptional<T>::value) {
      return std::nullopt;
    } else {
      throw DecodingError::keyNotFound(key);
    }
  }
  return Coding<T>::decode(it->second);
}

template <SelfCoding T>
struct Coding<T> {
  static AnyValue encode(const T& value) { return value.encoded(); }
  static T decode(const AnyValue& coded) { return T::decoded(coded); }
};

template <>
struct Coding<AnyValue> {
  static AnyValue encode(const AnyValue& value) { return value; }
  static AnyValue decode(const AnyValue& coded) { return coded; }
};

template <>
struct Coding<bool> {
  static AnyValue encode(bool value) { return AnyValue(value); }
  static bool decode(const AnyValue& coded) {
    if (auto value = coded.asBool()) return *value;
    throw DecodingError::typeMismatch("Bool", coded);
  }
};

template <>
struct Coding<std::int64_t> {
  // The cast makes the argument a long long on platforms where std::int64_t is another type, such
  // as long on 64-bit Linux.
  static AnyValue encode(std::int64_t value) { return AnyValue(static_cast<long long>(value)); }
  static std::int64_t decode(const AnyValue& coded) {
    if (auto value = coded.numberAsInt64()) return *value;
    throw DecodingError::typeMismatch("Int", coded);
  }
};

template <>
struct Coding<int> {
  static AnyValue encode(int value) { return AnyValue(value); }
  static int decode(const AnyValue& coded) {
    auto value = coded.numberAsInt64();
    // The range is checked before narrowing: 2147483647 passes, while 2147483648 throws and is not
    // wrapped to a negative number.
    if (value && *value >= INT32_MIN && *value <= INT32_MAX) return static_cast<int>(*value);
    throw DecodingError::typeMismatch("Int32", coded);
  }
};

template <>
struct Coding<double> {
  static AnyValue encode(double value) { return AnyValue(value); }
  static double decode(const AnyValue& coded) {
    if (auto value = coded.numberAsDouble()) return *value;
    throw DecodingError::typeMismatch("Double", coded);
  }
};

template <>
struct Coding<std::string> {
  static AnyValue encode(const std::string& value) { return AnyValue(value); }
  static std::string decode(const AnyValue& coded) {
    if (const auto* value = coded.asString()) return *value;
    throw DecodingError::typeMismatch("String", coded);
  }
};

template <>
struct Coding<Date> {
  static AnyValue encode(const Date& value) { return AnyValue(value.timeIntervalSinceReferenceDate()); }
  static Date decode(const AnyValue& coded) {
    // The number counts seconds from the reference date, so 86400 is one day after it. The error
    // names Double because that is the coded form.
    if (auto value = coded.numberAsDouble()) return Date::withTimeIntervalSinceReferenceDate(*value);
    throw DecodingError::typeMismatch("Double", coded);
  }
};

template <class T>
struct Coding<std::optional<T>> {
  // None is written as null and not left out, so a vector holding 1 and none becomes [1, null] and
  // keeps its length.
  static AnyValue encode(const std::optional<T>& value) { return value ? Coding<T>::encode(*value) : AnyValue::null(); }
  static std::optional<T> decode(const AnyValue& coded) {
    // With nested optionals an inner none reads back as an outer none, since both are coded as
    // null.
    if (coded.isNil() || coded.isNull()) return std::nullopt;
    return Coding<T>::decode(coded);
  }
};

template <class T>
struct Coding<std::vector<T>> {
  static AnyValue encode(const std::vector<T>& values) {
    AnyArray array;
    array.reserve(values.size());
    for (const auto& value : values) array.push_back(Coding<T>::encode(value));
    return AnyValue(std::move(array));
  }
  static std::vector<T> decode(const AnyValue& coded) {
    const auto* array = coded.asArray();
    if (!array) throw DecodingError::typeMismatch("Array", coded);
    std::vector<T> values;
    values.reserve(array->size());
    // The first element that does not decode ends the whole vector with its exception.
    for (const auto& element : *array) values.push_back(Coding<T>::decode(element));
    return values;
  }
};

template <class T>
struct Coding<std::map<std::string, T>> {
  static AnyValue encode(const std::map<std::string, T>& values) {
    AnyDictionary dictionary;
    for (const auto& [key, value] : values) dictionary.emplace(key, Coding<T>::encode(value));
    return AnyValue(std::move(dictionary));
  }
  static std::map<std::string, T> decode(const AnyValue& coded) {
    const auto* dictionary = coded.asDictionary();
    if (!dictionary) throw DecodingError::typeMismatch("Dictionary", coded);
    std::map<std::string, T> values;
    // Values go straight to Coding<T>::decode and not through the keyed decode above, so a null
    // under a key is judged by T: an optional type keeps the key with none.
    for (const auto& [key, value] : *dictionary) values.emplace(key, Coding<T>::decode(value));
    return values;
  }
};

}  // namespace foundation
