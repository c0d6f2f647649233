/*
 * Log calls become text lines in a shared CapturingLogger, which a LogCapture installs as the
 * global logger for its own lifetime and then replaces with the previous one. Nested captures must
 * therefore end in reverse order.
 */
#pragma once
// Captures the lines of the global logger (and of module loggers made while
// it is in place) as "PREFIX message value value".

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Basalt/console/Logger.h"

namespace basalt::testing {

class CapturingLogger : public Logger {
 public:
  LogLevel logLevel() const override { return LogLevel::trace; }
  void primaryLog(LogLevel level, LogMessage message, std::span<const LogValue> values) override {
    std::string line(level.linePrefix());
    line += message();
    for (const auto& value : values) {
      line += ' ';
      line += value.text();
    }
    std::lock_guard guard(mutex_);
    lines_.push_back(std::move(line));
  }
  // Returns a copy, so the caller can walk the lines without the lock while logging goes on.
  std::vector<std::string> lines() {
    std::lock_guard guard(mutex_);
    return lines_;
  }
  void clear() {
    std::lock_guard guard(mutex_);
    lines_.clear();
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

class LogCapture {
 public:
  // Members are initialised before the body runs, so the old logger is saved before it is
  // replaced.
  LogCapture() : previous_(globalLogger()) { setGlobalLogger(logger_); }
  ~LogCapture() { setGlobalLogger(previous_); }
  std::vector<std::string> lines() { return logger_->lines(); }
  void clear() { logger_->clear(); }

 private:
  std::shared_ptr<CapturingLogger> logger_ = std::make_shared<CapturingLogger>();
  std::shared_ptr<Logger> previous_;
};

}  // namespace basalt::testing
