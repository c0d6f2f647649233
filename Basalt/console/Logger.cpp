/*
 * Selects the current logger and turns values into line text. A thread's innermost scope takes
 * precedence over the shared global slot, which is created on first use. Values are cut first and
 * then have their line breaks escaped.
 */
#include "Basalt/console/Logger.h"

#include <glib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "Basalt/console/Console.h"
#include "Basalt/console/FileOutputStream.h"
#include "Basalt/console/HeldLog.h"
#include "Platform/Foundation/TypeName.h"

namespace basalt {
namespace {

std::atomic<std::shared_ptr<Logger>>& globalSlot() {
  // Allocated once and never deleted, so logging from destructors that run at program exit still
  // finds a live slot.
  static auto* slot = new std::atomic<std::shared_ptr<Logger>>(std::make_shared<Console2<FileOutputStream>>(
      FileOutputStream::withHandle(::stdout), FileOutputStream::withHandle(::stderr), defaultLogLevel()));
  return *slot;
}

// The logger of this thread's innermost ThreadLoggerScope.
thread_local const std::shared_ptr<Logger>* threadLogger = nullptr;

}  // namespace

std::string LogValue::cutForLine(std::string text) {
  if (text.size() <= lineLimit) return text;
  const std::size_t size = text.size();
  // Since the text is longer than the limit, text[end] exists. If a three-byte character starts at
  // byte 4095, bytes 4096 and 4097 are continuation bytes, so end steps back once and the whole
  // character is dropped.
  std::size_t end = lineLimit;
  // Back to the first byte of the character the limit falls into.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  text += "\u2026 (" + std::to_string(size) + " bytes)";
  return text;
}

std::string LogValue::lineText() const {
  std::string line = cutForLine(text());
  // Escaping follows the cut, so a value with many line breaks can exceed the limit: 4096 line
  // feeds become 8192 bytes.
  return literal_ ? line : escapingLineBreaks(std::move(line));
}

std::string LogValue::escapingLineBreaks(std::string text) {
  if (text.find_first_of("\n\r") == std::string::npos) return text;
  std::string escaped;
  escaped.reserve(text.size() + 16);
  for (char c : text) {
    if (c == '\n') {
      escaped += "\\n";
    } else if (c == '\r') {
      escaped += "\\r";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::string Logger::description() const { return "<" + foundation::dynamicTypeName(*this) + ">"; }

void Logger::logValue(LogValue value) {
  // Captures the parameter by reference, which is enough because the callable is used during this
  // primaryLog call.
  auto text = [&value] { return value.isLiteral() ? value.text() : LogValue::escapingLineBreaks(value.text()); };
  primaryLog(LogLevel::log, text, {});
}

LogLevel defaultLogLevel() {
  static const LogLevel level = [] {
    const char* value = std::getenv("LOGLEVEL");
    if (!value) return LogLevel::fromString("");
    // Matching is case-sensitive, so "WARNING" is lowered to "warning" first and gives warn. GLib
    // allocates the copy, which must stay alive until parsing ends.
    gchar* lower = g_utf8_strdown(value, -1);
    LogLevel parsed = LogLevel::fromString(lower);
    g_free(lower);
    return parsed;
  }();
  return level;
}

std::shared_ptr<Logger> globalLogger() { return threadLogger ? *threadLogger : globalSlot().load(); }

// The outer pointer is saved before the body replaces it, so nested scopes form a chain and must
// end in reverse order. The thread points at this object's own member, which keeps the logger
// alive for the scope.
ThreadLoggerScope::ThreadLoggerScope(std::shared_ptr<Logger> logger) : logger_(std::move(logger)), previous_(threadLogger) {
  threadLogger = &logger_;
}

ThreadLoggerScope::~ThreadLoggerScope() { threadLogger = previous_; }

// A thread inside a ThreadLoggerScope keeps its scoped logger and sees the replacement only after
// its outermost scope ends.
void setGlobalLogger(std::shared_ptr<Logger> logger) { globalSlot().store(std::move(logger)); }

void console::dump(LogValue value) { globalLogger()->logValue(value); }

}  // namespace basalt
