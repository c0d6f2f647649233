/*
 * Picks the text form of a value at compile time from its type. describe handles the value itself
 * and calls itself for what an optional or a pointer holds; pairs and ranges go through
 * describeElement, which quotes texts and hands everything else back to describe. Nested
 * containers therefore unfold level by level.
 */
#pragma once
// Textual descriptions of values, as log lines and descriptions show them:
// a text is its own content, a whole double keeps ".0", a list shows its
// elements between brackets (texts quoted), an object its `description()`.

#include <concepts>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "Platform/Foundation/Error.h"

namespace foundation {

std::string describeDouble(double value);
std::string describeFloat(float value);
// A text as a debug description: between double quotes, with \" \\ \n \r \t
// and other control characters escaped.
std::string quoted(std::string_view text);

template <class T>
concept HasDescription = requires(const T& t) {
  { t.description() } -> std::convertible_to<std::string>;
};

template <class T>
concept TextLike = std::convertible_to<const T&, std::string_view>;

// These traits match the exact template only; describe deduces T without const, so a const
// optional still matches.
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsSmartPointer : std::false_type {};
template <class T>
struct IsSmartPointer<std::shared_ptr<T>> : std::true_type {};
template <class T>
struct IsSmartPointer<std::unique_ptr<T>> : std::true_type {};
template <class T>
struct IsPair : std::false_type {};
template <class A, class B>
struct IsPair<std::pair<A, B>> : std::true_type {};

// Declared ahead because describeElement and describe call each other.
template <class T>
std::string describe(const T& value);

// An element inside a collection: texts are quoted.
template <class T>
std::string describeElement(const T& value) {
  if constexpr (TextLike<T>) {
    return foundation::quoted(std::string_view(value));
  } else {
    return describe(value);
  }
}

template <class T>
std::string describe(const T& value) {
  // The order of the branches matters: a std::string is also a range and a const char* a pointer,
  // so texts come first. bool and char precede the other integers, and description() precedes
  // exceptions and ranges, so a Data shows its byte count and not its bytes.
  if constexpr (TextLike<T>) {
    return std::string(std::string_view(value));
  } else if constexpr (std::same_as<T, bool>) {
    return value ? "true" : "false";
  } else if constexpr (std::same_as<T, char>) {
    return std::string(1, value);
  } else if constexpr (std::integral<T>) {
    return std::to_string(value);
  } else if constexpr (std::same_as<T, float>) {
    // Widened to double, 0.1f would read 0.10000000149011612 and not 0.1.
    return describeFloat(value);
  } else if constexpr (std::floating_point<T>) {
    return describeDouble(static_cast<double>(value));
  } else if constexpr (std::is_enum_v<T>) {
    return std::to_string(static_cast<std::underlying_type_t<T>>(value));
  } else if constexpr (HasDescription<T>) {
    return std::string(value.description());
  } else if constexpr (IsOptional<T>::value) {
    // The content goes through describe, so a text inside an optional stays unquoted even in a
    // list.
    return value ? describe(*value) : std::string("nil");
  } else if constexpr (IsSmartPointer<T>::value) {
    return value ? describe(*value) : std::string("nil");
  } else if constexpr (std::derived_from<T, std::exception>) {
    return value.what();
  } else if constexpr (IsPair<T>::value) {
    return "(" + describeElement(value.first) + ", " + describeElement(value.second) + ")";
  } else if constexpr (std::ranges::range<T>) {
    using Element = std::ranges::range_value_t<T>;
    std::string text = "[";
    bool first = true;
    // A range of pairs is shown like a map, even when it is a vector: the pair of "a" and 1 gives
    // ["a": 1], and an empty range gives [:].
    if constexpr (IsPair<std::remove_cv_t<Element>>::value) {
      for (const auto& [k, v] : value) {
        if (!first) text += ", ";
        first = false;
        text += describeElement(k) + ": " + describeElement(v);
      }
      if (first) text += ":";
    } else {
      for (const auto& element : value) {
        if (!first) text += ", ";
        first = false;
        text += describeElement(element);
      }
    }
    return text + "]";
  } else if constexpr (std::is_pointer_v<T>) {
    return value ? describe(*value) : std::string("nil");
  } else {
    // The condition depends on T, so it fails only when this branch is instantiated.
    static_assert(sizeof(T) == 0, "no textual description for this type");
  }
}

}  // namespace foundation
