#pragma once
// URLs in coded forms: the absolute text, as the platform's JSON coders
// write them. Reading a text that is no URL fails.

#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/URL.h"

namespace foundation {

template <>
struct Coding<URL> {
  static AnyValue encode(const URL& url) { return AnyValue(url.absoluteString()); }
  static URL decode(const AnyValue& coded) {
    const std::string* text = coded.asString();
    if (!text) throw DecodingError::typeMismatch("URL", coded);
    auto url = URL::withString(*text);
    if (!url) throw DecodingError::dataCorrupted("invalid URL string: " + *text);
    return std::move(*url);
  }
};

}  // namespace foundation
