// Fuzzes the visual format parser: any text either parses into constraints
// over known names or raises VisualFormatError with a column inside the text.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Platform/AppKit/Layout/VisualFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view format(reinterpret_cast<const char*>(data), size);
  auto hasView = [](std::string_view n) { return n == "a" || n == "b" || n == "c" || n == "self" || n == "super"; };
  appkit::VisualFormatLookup lookup{hasView, [](std::string_view n) -> std::optional<double> {
                                      if (n == "pad") return 12.0;
                                      if (n == "high") return 750.0;
                                      return std::nullopt;
                                    }};
  // Every alignment and direction option gets exercised.
  appkit::NSLayoutFormatOptions options = size > 0 ? (std::uint64_t{data[size - 1]} << (data[0] % 12)) : 0;
  try {
    for (const auto& c : appkit::parseVisualFormat(format, options, lookup)) {
      if (!c.first.isSuperview && !hasView(c.first.name)) __builtin_trap();
      if (c.second && !c.second->isSuperview && !hasView(c.second->name)) __builtin_trap();
      if (!(c.priority >= 1 && c.priority <= 1000)) __builtin_trap();
    }
  } catch (const appkit::VisualFormatError& e) {
    if (e.column > format.size() || e.reason.empty()) __builtin_trap();
    if (e.description().empty()) __builtin_trap();
  }
  return 0;
}
