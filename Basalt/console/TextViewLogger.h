#pragma once
// A text view as a logger: error, warn and log lines are appended to the
// view's text; info and trace lines are ignored. The view supplies the
// appending through TextSink.

#include <memory>
#include <optional>
#include <string>

#include "Basalt/console/Logger.h"

namespace basalt {

class TextSink {
 public:
  virtual ~TextSink() = default;
  // Appends at the end of the document and scrolls it into view, making the
  // view editable only for the duration when it is not.
  virtual void appendText(const std::string& text) = 0;
};

// The text a text view appends for a line: prefix, message, " " and each
// value (" <nil>" for an absent one), "\n"; none for info and trace.
std::optional<std::string> textViewLogLine(LogLevel level, LogMessage message, std::span<const LogValue> values);

class TextViewLogger : public Logger {
 public:
  explicit TextViewLogger(std::shared_ptr<TextSink> sink) : sink_(std::move(sink)) {}
  LogLevel logLevel() const override { return LogLevel::log; }
  void primaryLog(LogLevel level, LogMessage message, std::span<const LogValue> values) override;

 private:
  std::shared_ptr<TextSink> sink_;
};

}  // namespace basalt
