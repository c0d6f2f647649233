/*
 * Collects log lines as owned text under a mutex, so they outlive the call that logged them. They
 * can then be replayed into another logger or joined into a summary.
 */
#include "Basalt/console/HeldLog.h"

#include <algorithm>
#include <utility>

namespace basalt {

void HeldLog::primaryLog(LogLevel level, LogMessage message, std::span<const LogValue> values) {
  // The message is run and the values described now, because both refer to the caller's data.
  Line line{level, message(), {}};
  line.values.reserve(values.size());
  for (const LogValue& value : values) line.values.push_back(value.text());
  std::lock_guard lock(mutex_);
  lines_.push_back(std::move(line));
}

std::vector<HeldLog::Line> HeldLog::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

void HeldLog::replay(Logger& logger) {
  std::vector<Line> held;
  {
    // Lines are taken out under the lock but written after its release, so a target that logs back
    // into this object does not deadlock.
    std::lock_guard lock(mutex_);
    held = std::exchange(lines_, {});
  }
  for (const Line& line : held) {
    std::vector<LogValue> values(line.values.begin(), line.values.end());
    logger.primaryLog(line.level, [&line] { return line.message; }, values);
  }
}

std::string HeldLog::summary() const {
  std::string text;
  for (const Line& line : lines()) {
    if (!text.empty()) text += "; ";
    text += line.message;
    for (const std::string& value : line.values) text += " " + LogValue::cutForLine(value);
  }
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

}  // namespace basalt
