// Fuzzes the JSON column reader: any bytes give a value or none (logged),
// never a crash, whatever the nesting.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "Basalt/console/Console.h"
#include "Basalt/console/Logger.h"
#include "OvLite/OvLiteJSON.h"
#include "OvLite/OvLiteRecord.h"

namespace {

// Swallows the log lines of rejected input.
class SilentLogger : public basalt::Logger {
 public:
  basalt::LogLevel logLevel() const override { return basalt::LogLevel::trace; }
  void primaryLog(basalt::LogLevel, basalt::LogMessage message, std::span<const basalt::LogValue> values) override {
    message();
    for (const auto& value : values) value.text();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool quiet = [] {
    basalt::setGlobalLogger(std::make_shared<SilentLogger>());
    return true;
  }();
  (void)quiet;
  foundation::Data bytes(data, size);
  auto parsed = ovlite::OvLiteJSON::parseData(bytes, "c");
  if (parsed && !parsed->asDictionary() && !parsed->asArray()) __builtin_trap();
  auto record = ovlite::OvLiteRecord::withPairs(
      {{"blob", foundation::AnyValue(bytes)}, {"text", foundation::AnyValue(std::string(bytes.textView()))}});
  auto fromText = record->json("text");
  if (parsed.has_value() != fromText.has_value() && size > 0) __builtin_trap();
  ovlite::OvLiteJSON::decodeData<foundation::AnyDictionary>(bytes);
  return 0;
}
