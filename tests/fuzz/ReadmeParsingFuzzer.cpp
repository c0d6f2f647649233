// Fuzzes README parsing with outside text (README files): pictures are web
// links off the example host, badge texts are never empty, and nothing else
// is filled in.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/Data/Operations/FetchReadmeInfoOperation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using wendaro::FetchReadmeInfoOperation;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto info = FetchReadmeInfoOperation::parseReadme(text);
  if (info.title || info.info) __builtin_trap();
  for (const auto& image : info.images) {
    auto scheme = image.scheme();
    if (!scheme || (scheme->size() != 4 && scheme->size() != 5)) __builtin_trap();
    if (image.host() == FetchReadmeInfoOperation::exampleHost) __builtin_trap();
  }
  for (const auto& badge : info.badges) {
    if (badge.find('-') == std::string::npos || badge.front() == '-') __builtin_trap();
  }
  return 0;
}
