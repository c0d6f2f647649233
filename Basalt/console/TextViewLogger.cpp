/*
 * Turns a log call into one line of text and hands it to the sink, unless the level yields no
 * line.
 */
#include "Basalt/console/TextViewLogger.h"

namespace basalt {

std::optional<std::string> textViewLogLine(LogLevel level, LogMessage message, std::span<const LogValue> values) {
  // Decided before message() is called, so an ignored line costs no formatting.
  if (level == LogLevel::info || level == LogLevel::trace) return std::nullopt;
  std::string text(level.linePrefix());
  text += message();
  for (const LogValue& value : values) {
    text += ' ';
    text += value.lineText();
  }
  text += '\n';
  return text;
}

void TextViewLogger::primaryLog(LogLevel level, LogMessage message, std::span<const LogValue> values) {
  if (auto line = textViewLogLine(level, message, values)) sink_->appendText(*line);
}

}  // namespace basalt
