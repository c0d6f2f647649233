// Fuzzes the level parser with the texts an environment variable can hold.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Basalt/console/LogLevel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  basalt::LogLevel level = basalt::LogLevel::fromString(text);
  if (level.rawValue() < 0 || level.rawValue() > 4) __builtin_trap();
  // Only the documented names give a level other than error.
  if (level != basalt::LogLevel::error && !(text.starts_with("warn") || text.starts_with("info") || text == "trace" || text == "log")) {
    __builtin_trap();
  }
  if (level.description().empty() || level.linePrefix().size() > 7) __builtin_trap();
  return 0;
}
