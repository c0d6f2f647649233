// Fuzzes the reading of a search's cache file: whatever it keeps must be
// packages with a name and an owner.

#include <cstddef>
#include <cstdint>
#include <span>

#include "app/Data/QueryStore.h"
#include "tests/fuzz/SilentLogger.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  wendaro::fuzzing::SilentLogger::installed();
  auto packages = wendaro::QueryStore::packagesOfCacheFile(std::span(data, size), "fuzz");
  if (!packages) return 0;
  for (const auto& package : *packages) {
    if (package.name.empty() || package.owner.empty()) __builtin_trap();
    (void)package.gitHubURL();
  }
  return 0;
}
