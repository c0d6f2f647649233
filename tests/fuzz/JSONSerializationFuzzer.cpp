// Fuzzes the JSON reader with outside input; what it reads must write, and
// the text written must read back to a value that writes the same text
// (numbers may change kind: 1.0 is written as 1). A list read apart from
// the tree, put back, must give the same tree, and text that fails must
// fail the same way.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
  // The tree and the elements in one read: the same as in two.
  JSONSerialization::TreeWithoutList oneRead;
  AnyArray taken;
  bool oneReadFailed = false;
  try {
    oneRead = JSONSerialization::jsonObjectTakingList(
        bytes, pickList, [](const std::string*) { return SIZE_MAX; }, [](const std::string*, std::size_t) {},
        [&](AnyValue element, const JSONSerialization::ListCuts&) {
          if (!element.asDictionary()) __builtin_trap();
          taken.push_back(std::move(element));
        },
        {.fragmentsAllowed = true});
  } catch (const JSONSerializationError& error) {
    if (!failure || !(error == *failure)) __builtin_trap();
    oneReadFailed = true;
  }
  if (failure && !oneReadFailed) __builtin_trap();
  // And in pieces: the same, or a call for the whole text where the list
  // cannot be read apart.
  std::size_t offset = 0;
  const std::size_t piece = bytes.size() % 7 + 1;
  AnyArray takenInPieces;
  try {
    const auto inPieces = JSONSerialization::jsonObjectTakingList(
        [&](std::uint8_t* buffer, std::size_t capacity) {
          const std::size_t count = std::min({piece, capacity, bytes.size() - offset});
          std::memcpy(buffer, bytes.data() + offset, count);
          offset += count;
          return count;
        },
        pickList, [](const std::string*) { return SIZE_MAX; }, [](const std::string*, std::size_t) {},
        [&](AnyValue element, const JSONSerialization::ListCuts&) { takenInPieces.push_back(std::move(element)); },
        {.fragmentsAllowed = true});
    if (failure) __builtin_trap();
    if (inPieces && (!(inPieces->value == oneRead.value) || inPieces->leftOut != oneRead.leftOut ||
                     inPieces->elements != oneRead.elements || !(takenInPieces == taken))) {
      __builtin_trap();
    }
    if (!inPieces && oneRead.leftOut) __builtin_trap();
  } catch (const JSONSerializationError& error) {
    if (!failure || !(error == *failure)) __builtin_trap();
  }
  JSONSerialization::TreeWithoutList read;
  try {
    read = JSONSerialization::jsonObjectWithoutList(bytes, pickList, {.fragmentsAllowed = true});
  } catch (const JSONSerializationError& error) {
    if (!failure || !(error == *failure)) __builtin_trap();
    return;
  }
  if (failure) __builtin_trap();
  if (oneRead.leftOut != read.leftOut || !(oneRead.value == read.value)) __builtin_trap();
  if (!read.leftOut) {
    if (!(read.value == *whole)) __builtin_trap();
    return;
  }
  AnyArray elements;
  JSONSerialization::forEachListElement(bytes, pickList, [&](AnyValue element) {
    if (!element.asDictionary()) __builtin_trap();
    elements.push_back(std::move(element));
  });
  if (elements.size() != read.elements || oneRead.elements != read.elements || !(taken == elements)) __builtin_trap();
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
