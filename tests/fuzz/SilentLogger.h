#pragma once
// A global logger for fuzz targets: every line is built, as it would be for
// output, and dropped, so rejected input does not flood the run's log.

#include <memory>

#include "Basalt/console/Logger.h"

namespace wendaro::fuzzing {

class SilentLogger : public basalt::Logger {
 public:
  basalt::LogLevel logLevel() const override { return basalt::LogLevel::trace; }
  void primaryLog(basalt::LogLevel, basalt::LogMessage message, std::span<const basalt::LogValue> values) override {
    message();
    for (const auto& value : values) value.text();
  }

  // Installs one as the global logger (once) and answers it.
  static std::shared_ptr<SilentLogger> installed() {
    static const auto logger = [] {
      auto silent = std::make_shared<SilentLogger>();
      basalt::setGlobalLogger(silent);
      return silent;
    }();
    return logger;
  }
};

}  // namespace wendaro::fuzzing
