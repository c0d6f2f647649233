// Fuzzes the ".strings" parser with arbitrary file contents, and the
// formatter with every text of a table that parses: both read translators'
// files. A parsed table holds valid UTF-8 only.

#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "Platform/Foundation/StringFormat.h"
#include "Platform/Foundation/StringsFile.h"

namespace {

// Valid UTF-8; unlike GLib's check, U+0000 counts as a character.
bool isUtf8(const std::string& text) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    if (!g_utf8_validate_len(text.data() + start, end - start, nullptr)) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  foundation::StringsTable table;
  try {
    table = foundation::parseStringsFile(std::span(data, size));
  } catch (const foundation::StringsFileError& error) {
    if (error.line() == 0 || error.reason().empty()) __builtin_trap();
    return 0;
  }
  for (const auto& [key, value] : table) {
    if (!isUtf8(key) || !isUtf8(value)) __builtin_trap();
    std::string formatted = foundation::stringWithFormat(value, {key, "argument", 3});
    if (value.find('%') == std::string::npos && formatted != value) __builtin_trap();
  }
  return 0;
}
