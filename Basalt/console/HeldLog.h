#pragma once
// A logger that holds its lines for a decision made later: written on to
// another logger as they were, or told as one line's reason. For a step
// whose failures are worth a line only when nothing else covers them.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Basalt/console/Logger.h"

namespace basalt {

class HeldLog : public Logger {
 public:
  struct Line {
    LogLevel level;
    std::string message;
    std::vector<std::string> values;  // their whole texts
  };

  // Holds every line, whatever the level; the level applies when they are
  // written on.
  LogLevel logLevel() const override { return LogLevel::trace; }
  void primaryLog(LogLevel level, LogMessage message, std::span<const LogValue> values) override;

  std::vector<Line> lines() const;
  // Writes the held lines to the logger, in order, and forgets them.
  void replay(Logger& logger);
  // The held lines as one text, each its message and values (cut as a line
  // cuts them) joined by blanks, the lines by "; ", every line break within
  // them made a blank.
  std::string summary() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
};

// While one lives, globalLogger() on this thread is `logger`: a step's lines
// (those of the code it calls too) can be held until it is known whether
// they are worth telling. Other threads log as before. Scopes nest; each
// ends on the thread that began it.
class ThreadLoggerScope {
 public:
  explicit ThreadLoggerScope(std::shared_ptr<Logger> logger);
  ~ThreadLoggerScope();
  ThreadLoggerScope(const ThreadLoggerScope&) = delete;
  ThreadLoggerScope& operator=(const ThreadLoggerScope&) = delete;

 private:
  std::shared_ptr<Logger> logger_;
  const std::shared_ptr<Logger>* previous_;
};

}  // namespace basalt
