// Fuzzes the Package.resolved reader (formats 1, 2 and 3) and the changes
// between its pins: every pin it keeps has its required texts, every warning
// is one "WARN: " line, and the changes of a pin list against itself, against
// nothing and from nothing are what they must be.

#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <string>

#include "Platform/Foundation/JSONSerialization.h"
#include "app/Updates/PackagePins.h"
#include "tests/fuzz/SilentLogger.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  wendaro::fuzzing::SilentLogger::installed();
  foundation::AnyValue value;
  try {
    value = foundation::JSONSerialization::jsonObject(std::span(data, size));
  } catch (const foundation::JSONSerializationError&) {
    return 0;
  }
  const foundation::AnyDictionary* object = value.asDictionary();
  if (!object) return 0;
  auto pins = wendaro::PackagePins::fromJSON(*object, [](const std::string& line) {
    if (!line.starts_with("WARN: ") || !line.ends_with("\n")) __builtin_trap();
  });
  if (!pins) return 0;
  std::set<std::string> urls;
  for (const auto& pin : pins->pins) {
    urls.insert(pin.repositoryURL.absoluteString());
    if (pin.package.empty() || pin.revision.empty() || pin.repositoryURL.absoluteString().empty()) __builtin_trap();
    if ((pin.branch && pin.branch->empty()) || (pin.version && pin.version->empty())) __builtin_trap();
    (void)pin.description();
  }
  using wendaro::PackagePins;
  // With a URL twice the later current pin meets the first new one.
  if (urls.size() == pins->pins.size() && !PackagePins::changes(pins, *pins).isEmpty()) __builtin_trap();
  if (PackagePins::changes(std::nullopt, *pins).added != pins->pins) __builtin_trap();
  auto dropped = PackagePins::changes(pins, PackagePins{});
  if (!dropped.added.empty() || !dropped.updated.empty() || dropped.removed.size() != urls.size()) __builtin_trap();
  return 0;
}
