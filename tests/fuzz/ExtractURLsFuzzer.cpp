// Fuzzes the link finder with outside text (README files): every link it
// gives must be a URL with a scheme.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/Data/Utilities/ExtractURLs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const auto& url : wendaro::extractURLs(text)) {
    if (!url.scheme() || url.absoluteString().empty()) __builtin_trap();
    (void)url.host();
    (void)url.repositoryKey();
  }
  return 0;
}
