#pragma once
// Reading JSON documents stored in columns, as text or as a blob, through
// the project's JSON reader (top level an object or an array, nesting
// limited). Nothing throws: a failure gives none, and bad data is logged at
// level error on the global logger.

#include <optional>
#include <span>
#include <string>

#include "Platform/Foundation/AnyValue.h"
#include "Platform/Foundation/Data.h"

namespace ovlite {

// Conversion of a parsed JSON value to a requested type: the value itself,
// a dictionary or an array.
template <class T>
struct OvLiteJSONConversion;
template <>
struct OvLiteJSONConversion<foundation::AnyValue> {
  static std::optional<foundation::AnyValue> convert(const foundation::AnyValue& value) { return value; }
};
template <>
struct OvLiteJSONConversion<foundation::AnyDictionary> {
  static std::optional<foundation::AnyDictionary> convert(const foundation::AnyValue& value) {
    if (const auto* dictionary = value.asDictionary()) return *dictionary;
    return std::nullopt;
  }
};
template <>
struct OvLiteJSONConversion<foundation::AnyArray> {
  static std::optional<foundation::AnyArray> convert(const foundation::AnyValue& value) {
    if (const auto* array = value.asArray()) return *array;
    return std::nullopt;
  }
};

struct OvLiteJSON {
  OvLiteJSON() = delete;

  // None for an empty blob (silently) and for bytes that are no JSON object
  // or array ("error parsing JSON column:" with the column, or "-").
  static std::optional<foundation::AnyValue> parseData(const foundation::Data& data,
                                                       const std::optional<std::string>& column = std::nullopt);
  // None for no text or an empty one (silently); else as parseData.
  static std::optional<foundation::AnyValue> parseText(const std::optional<std::string>& text,
                                                       const std::optional<std::string>& column = std::nullopt);

  // The parsed value as T; a value of another shape logs "unexpected reaction JSON:".
  template <class T>
  static std::optional<T> decodeData(const foundation::Data& data, const std::optional<std::string>& column = std::nullopt) {
    auto parsed = parseData(data, column);
    if (!parsed) return std::nullopt;
    auto converted = OvLiteJSONConversion<T>::convert(*parsed);
    if (!converted) logUnexpectedShape(*parsed);
    return converted;
  }
  template <class T>
  static T decodeDataOrDefault(const foundation::Data& data, const std::optional<std::string>& column, T defaultValue) {
    auto decoded = decodeData<T>(data, column);
    return decoded ? std::move(*decoded) : std::move(defaultValue);
  }
  template <class T>
  static std::optional<T> decodeText(const std::optional<std::string>& text,
                                     const std::optional<std::string>& column = std::nullopt) {
    if (!text || text->empty()) return std::nullopt;
    return decodeData<T>(foundation::Data::fromText(*text), column);
  }

 private:
  static void logUnexpectedShape(const foundation::AnyValue& parsed);
};

}  // namespace ovlite
