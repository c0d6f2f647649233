// Fuzzes the reading of the repository cache file (LZFSE or plain JSON, then
// the records one by one). Every record it keeps must write and read back as
// the same record, or the next save would not keep what this load kept.

#include <cstddef>
#include <cstdint>
#include <span>

#include "Platform/Foundation/JSONSerialization.h"
#include "app/Data/RepositoryInfoCache.h"
#include "tests/fuzz/SilentLogger.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  wendaro::fuzzing::SilentLogger::installed();
  auto records = wendaro::decodeRepositoryInfoCache(std::span(data, size), "fuzz");
  if (!records) return 0;
  for (const auto& record : *records) {
    auto text = foundation::JSONSerialization::data(record.encoded());
    if (!(wendaro::RepositoryInfo::decoded(foundation::JSONSerialization::jsonObject(text)) == record)) __builtin_trap();
    (void)record.title();
    (void)record.summary();
    (void)record.url.repositoryKey();
  }
  return 0;
}
