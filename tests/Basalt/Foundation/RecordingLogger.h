#pragma once
// A logger that keeps every line, installed as the global logger for the
// life of the object.

#include <mutex>
#include <string>
#include <vector>

#include "Basalt/console/Logger.h"

namespace wendaro::testing {

class RecordingLogger : public basalt::Logger {
 public:
  struct Line {
    basalt::LogLevel level;
    std::string message;
    std::vector<std::string> values;
  };

  // Installs a recording logger and puts the previous one back when the
  // returned guard goes.
  class Installed {
   public:
    Installed() : previous_(basalt::globalLogger()), logger_(std::make_shared<RecordingLogger>()) {
      basalt::setGlobalLogger(logger_);
    }
    ~Installed() { basalt::setGlobalLogger(previous_); }
    // Takes the lines logged so far.
    std::vector<Line> take() { return logger_->take(); }

   private:
    std::shared_ptr<basalt::Logger> previous_;
    std::shared_ptr<RecordingLogger> logger_;
  };

  basalt::LogLevel logLevel() const override { return basalt::LogLevel::trace; }
  void primaryLog(basalt::LogLevel level, basalt::LogMessage message, std::span<const basalt::LogValue> values) override {
    Line line{level, message(), {}};
    for (const auto& value : values) line.values.push_back(value.text());
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }
  std::vector<Line> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(lines_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<Line> lines_;
};

}  // namespace wendaro::testing
