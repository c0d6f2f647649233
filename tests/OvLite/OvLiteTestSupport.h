#pragma once
// Helpers of the database wrapper's tests: a logger that records its lines,
// and database paths inside the test's own home folder.

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Basalt/console/Logger.h"
#include "tests/support/TestSupport.h"

namespace ovlite::testing {

struct LogLine {
  basalt::LogLevel level;
  std::string message;
  std::vector<std::string> values;
  // The message and the values, each after one blank, as a console writes them.
  std::string text() const {
    std::string line = message;
    for (const auto& value : values) line += " " + value;
    return line;
  }
};

// Records every line at every level; thread-safe.
class CapturingLogger : public basalt::Logger {
 public:
  basalt::LogLevel logLevel() const override { return basalt::LogLevel::trace; }
  void primaryLog(basalt::LogLevel level, basalt::LogMessage message, std::span<const basalt::LogValue> values) override {
    LogLine line{level, message(), {}};
    for (const auto& value : values) line.values.push_back(value.text());
    std::lock_guard guard(lock_);
    lines_.push_back(std::move(line));
  }

  std::vector<LogLine> lines() const {
    std::lock_guard guard(lock_);
    return lines_;
  }
  // The lines whose message is the text.
  std::vector<LogLine> linesWithMessage(const std::string& message) const {
    std::vector<LogLine> found;
    for (auto& line : lines()) {
      if (line.message == message) found.push_back(line);
    }
    return found;
  }
  void clear() {
    std::lock_guard guard(lock_);
    lines_.clear();
  }

 private:
  mutable std::mutex lock_;
  std::vector<LogLine> lines_;
};

// Installs a capturing logger as the global logger for its lifetime.
class CapturedGlobalLog {
 public:
  CapturedGlobalLog() : previous_(basalt::globalLogger()) { basalt::setGlobalLogger(logger); }
  ~CapturedGlobalLog() { basalt::setGlobalLogger(previous_); }
  const std::shared_ptr<CapturingLogger> logger = std::make_shared<CapturingLogger>();

 private:
  std::shared_ptr<basalt::Logger> previous_;
};

inline std::string databasePath(const std::string& name) { return (wendaro::testing::testHome() / name).string(); }

}  // namespace ovlite::testing
