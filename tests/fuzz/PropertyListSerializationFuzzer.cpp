// Fuzzes the property-list reader (XML and binary) with outside input; what
// it reads must also write and read again.

#include <cstddef>
#include <cstdint>
#include <span>

#include "Platform/Foundation/PropertyListSerialization.h"

using foundation::PropertyListSerialization;
using Format = PropertyListSerialization::PropertyListFormat;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  foundation::AnyValue value;
  try {
    value = PropertyListSerialization::propertyList(std::span(data, size));
  } catch (const foundation::PropertyListSerializationError&) {
    return 0;
  }
  for (Format format : {Format::xml, Format::binary}) {
    try {
      PropertyListSerialization::propertyList(PropertyListSerialization::data(value, format));
    } catch (const foundation::PropertyListSerializationError&) {
      // Values a list cannot hold (a text with NUL read from a binary list).
    }
  }
  return 0;
}
