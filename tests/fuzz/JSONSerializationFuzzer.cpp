// Fuzzes the JSON reader with outside input; what it reads must write, and
// the text written must read back to a value that writes the same text
// (numbers may change kind: 1.0 is written as 1).

#include <cstddef>
#include <cstdint>
#include <span>

#include "Platform/Foundation/JSONSerialization.h"

using foundation::JSONSerialization;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  foundation::AnyValue value;
  try {
    value = JSONSerialization::jsonObject(std::span(data, size), {.fragmentsAllowed = true});
  } catch (const foundation::JSONSerializationError&) {
    return 0;
  }
  foundation::Data written = JSONSerialization::data(value, {.fragmentsAllowed = true});
  foundation::AnyValue reread = JSONSerialization::jsonObject(written, {.fragmentsAllowed = true});
  if (!(JSONSerialization::data(reread, {.fragmentsAllowed = true}) == written)) __builtin_trap();
  return 0;
}
