// Fuzzes the HTML reader of the attributed-string import: any bytes either
// read into valid UTF-8 text whose runs cover it exactly, each with a sane
// look, or give nothing for nesting too deep.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Platform/AppKit/HTML/HTMLTextReader.h"
#include "Platform/Foundation/NSString.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view html(reinterpret_cast<const char*>(data), size);
  auto read = appkit::readHTMLText(html);
  if (!read) return 0;
  std::size_t offset = 0;
  while (offset < read->text.size()) {
    std::size_t start = offset;
    if (foundation::nextScalar(read->text, offset) == 0xFFFD && offset - start == 1) __builtin_trap();
  }
  std::size_t total = 0;
  const appkit::HTMLTextStyle* previous = nullptr;
  for (const auto& run : read->runs) {
    if (run.length == 0) __builtin_trap();
    if (previous && *previous == run.style) __builtin_trap();
    const auto& style = run.style;
    if (!(std::isfinite(style.size) && style.size > 0)) __builtin_trap();
    if (!(std::isfinite(style.paragraphSpacing) && style.paragraphSpacing >= 0)) __builtin_trap();
    if (!(std::isfinite(style.headIndent) && style.headIndent >= 0)) __builtin_trap();
    total += run.length;
    previous = &run.style;
  }
  if (total != read->text.size()) __builtin_trap();
  return 0;
}
