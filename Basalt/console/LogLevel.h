#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace basalt {

// Severity of a log line; a lower raw value is more severe. A logger at level
// L emits a line of level M when L >= M.
class LogLevel {
 public:
  enum Value : std::int8_t { error = 0, warn = 1, log = 2, info = 3, trace = 4 };

  constexpr LogLevel(Value value) : value_(value) {}
  static std::optional<LogLevel> fromRawValue(int raw);
  // "error", any text starting with "warn" or "info", "trace" and "log" name
  // their level; every other text gives `error`. Case-sensitive.
  static LogLevel fromString(std::string_view text);

  constexpr Value value() const { return value_; }
  constexpr std::int8_t rawValue() const { return value_; }
  // "ERROR: ", "WARN:  ", "" (log), "INFO:  ", "Trace: ".
  std::string_view linePrefix() const;
  std::span<const std::uint8_t> linePrefixBytes() const;
  // The case name: "error", "warn", "log", "info", "trace".
  std::string_view description() const;

  friend constexpr auto operator<=>(LogLevel a, LogLevel b) { return a.value_ <=> b.value_; }
  friend constexpr bool operator==(LogLevel a, LogLevel b) { return a.value_ == b.value_; }

 private:
  Value value_;
};

}  // namespace basalt
