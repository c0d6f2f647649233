#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Basalt/console/Logger.h"

namespace basalt {

// A named child logger: its lines start with the name, a colon and blanks up
// to the widest registered name (at least eight characters), and are handed
// to the parent at their own level. Its level is fixed at creation, from
// "LOGLEVEL_" plus the upper-cased name when not given.
class ModuleLogger : public Logger {
 public:
  struct Init {
    std::shared_ptr<Logger> parent = globalLogger();
    std::string prefix;
    std::optional<LogLevel> logLevel = std::nullopt;
  };
  explicit ModuleLogger(Init init);
  static std::shared_ptr<ModuleLogger> make(Init init) { return std::make_shared<ModuleLogger>(std::move(init)); }

  // The shared logger registered under the prefix, created on first request.
  static std::shared_ptr<ModuleLogger> named(const std::string& prefix);

  LogLevel logLevel() const override { return logLevel_; }
  void primaryLog(LogLevel level, LogMessage message, std::span<const LogValue> values) override;
  // "<ModLog[SQL]: error parent<ConsoleLog: error>>"
  std::string description() const override;

  const std::shared_ptr<Logger> parent;
  const std::string prefix;

 private:
  LogLevel logLevel_;
};

// The width module names are aligned to: 8, or the longest registered name.
int maxModulePrefixLength();

}  // namespace basalt
