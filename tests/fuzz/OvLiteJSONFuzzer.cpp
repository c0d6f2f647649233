// Fuzzes the JSON column reader: any bytes give a value or none (logged),
// never a crash, whatever the nesting.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "OvLite/OvLiteJSON.h"
#include "OvLite/OvLiteRecord.h"
#include "tests/fuzz/SilentLogger.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  wendaro::fuzzing::SilentLogger::installed();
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
