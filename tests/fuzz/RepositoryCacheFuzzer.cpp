// Fuzzes the reading of the repository cache file (LZFSE or plain JSON, then
// the records one by one). Every record it keeps must write and read back as
// the same record, or the next save would not keep what this load kept.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "Basalt/console/Logger.h"
#include "Platform/Foundation/JSONSerialization.h"
#include "app/RepositoryInfoCache.h"

namespace {

class SilentLogger : public basalt::Logger {
 public:
  basalt::LogLevel logLevel() const override { return basalt::LogLevel::trace; }
  // Describes the values as a real logger would, so their descriptions are fuzzed too.
  void primaryLog(basalt::LogLevel, basalt::LogMessage message, std::span<const basalt::LogValue> values) override {
    std::size_t length = message().size();
    for (const auto& value : values) length += value.text().size();
    sink_ = length;
  }

 private:
  std::size_t sink_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool installed = [] {
    basalt::setGlobalLogger(std::make_shared<SilentLogger>());
    return true;
  }();
  (void)installed;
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
