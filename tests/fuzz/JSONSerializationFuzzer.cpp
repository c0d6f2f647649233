// Fuzzes the JSON reader with outside input; what it reads must write, and
// the text written must read back to a value that writes the same text
// (numbers may change kind: 1.0 is written as 1). A list read apart from
// the tree, put back, must give the same tree, and text that fails must
// fail the same way.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "Platform/Foundation/JSONSerialization.h"

using foundation::AnyArray;
using foundation::AnyValue;
using foundation::JSONSerialization;
using foundation::JSONSerializationError;

namespace {

// The top-level list, or the list under "a" in the top-level object.
constexpr auto pickList = [](int level, const std::string* key) { return level == 1 || (level == 2 && key && *key == "a"); };

void checkListReadApart(std::span<const std::uint8_t> bytes, const AnyValue* whole,
                        const std::optional<JSONSerializationError>& failure) {
  JSONSerialization::TreeWithoutList read;
  try {
    read = JSONSerialization::jsonObjectWithoutList(bytes, pickList, {.fragmentsAllowed = true});
  } catch (const JSONSerializationError& error) {
    if (!failure || !(error == *failure)) __builtin_trap();
    return;
  }
  if (failure) __builtin_trap();
  if (!read.leftOut) {
    if (!(read.value == *whole)) __builtin_trap();
    return;
  }
  AnyArray elements;
  JSONSerialization::forEachListElement(bytes, pickList, [&](AnyValue element) {
    if (!element.asDictionary()) __builtin_trap();
    elements.push_back(std::move(element));
  });
  if (elements.size() != read.elements) __builtin_trap();
  AnyValue rebuilt = read.value;
  if (rebuilt.asArray()) {
    if (!rebuilt.asArray()->empty()) __builtin_trap();
    rebuilt = AnyValue(std::move(elements));
  } else {
    if (!(rebuilt["a"] == AnyValue(AnyArray{}))) __builtin_trap();
    rebuilt.mutableDictionary()["a"] = AnyValue(std::move(elements));
  }
  if (!(rebuilt == *whole)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span bytes(data, size);
  AnyValue value;
  try {
    value = JSONSerialization::jsonObject(bytes, {.fragmentsAllowed = true});
  } catch (const JSONSerializationError& error) {
    checkListReadApart(bytes, nullptr, error);
    return 0;
  }
  checkListReadApart(bytes, &value, std::nullopt);
  foundation::Data written = JSONSerialization::data(value, {.fragmentsAllowed = true});
  AnyValue reread = JSONSerialization::jsonObject(written, {.fragmentsAllowed = true});
  if (!(JSONSerialization::data(reread, {.fragmentsAllowed = true}) == written)) __builtin_trap();
  return 0;
}
