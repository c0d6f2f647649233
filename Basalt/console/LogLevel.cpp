/*
 * Converts log levels from numbers and text and back to names and line prefixes. Both tables are
 * indexed by the raw value, so their order must match the enum.
 */
#include "Basalt/console/LogLevel.h"

#include <array>

namespace basalt {
namespace {

constexpr std::array<std::string_view, 5> prefixes = {"ERROR: ", "WARN:  ", "", "INFO:  ", "Trace: "};
constexpr std::array<std::string_view, 5> names = {"error", "warn", "log", "info", "trace"};

}  // namespace

std::optional<LogLevel> LogLevel::fromRawValue(int raw) {
  // Keeps the table lookups in range: 4 gives trace, while 5 and -1 give no level.
  if (raw < 0 || raw > 4) return std::nullopt;
  return LogLevel(static_cast<Value>(raw));
}

LogLevel LogLevel::fromString(std::string_view text) {
  if (text == "error") return error;
  // A prefix test, so "warning" is accepted as well as "warn".
  if (text.starts_with("warn")) return warn;
  if (text.starts_with("info")) return info;
  if (text == "trace") return trace;
  if (text == "log") return log;
  return error;
}

std::string_view LogLevel::linePrefix() const { return prefixes[value_]; }

std::span<const std::uint8_t> LogLevel::linePrefixBytes() const {
  auto prefix = prefixes[value_];
  // The span stays valid after return because it points into a string literal, not into the local
  // view.
  return {reinterpret_cast<const std::uint8_t*>(prefix.data()), prefix.size()};
}

std::string_view LogLevel::description() const { return names[value_]; }

}  // namespace basalt
