#include "Basalt/console/Logger.h"

#include <glib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "Basalt/console/Console.h"
#include "Basalt/console/FileOutputStream.h"
#include "Platform/Foundation/TypeName.h"

namespace basalt {
namespace {

std::atomic<std::shared_ptr<Logger>>& globalSlot() {
  static auto* slot = new std::atomic<std::shared_ptr<Logger>>(std::make_shared<Console2<FileOutputStream>>(
      FileOutputStream::withHandle(::stdout), FileOutputStream::withHandle(::stderr), defaultLogLevel()));
  return *slot;
}

}  // namespace

std::string Logger::description() const { return "<" + foundation::dynamicTypeName(*this) + ">"; }

void Logger::logValue(LogValue value) {
  auto text = [&value] { return value.text(); };
  primaryLog(LogLevel::log, text, {});
}

LogLevel defaultLogLevel() {
  static const LogLevel level = [] {
    const char* value = std::getenv("LOGLEVEL");
    if (!value) return LogLevel::fromString("");
    gchar* lower = g_utf8_strdown(value, -1);
    LogLevel parsed = LogLevel::fromString(lower);
    g_free(lower);
    return parsed;
  }();
  return level;
}

std::shared_ptr<Logger> globalLogger() { return globalSlot().load(); }

void setGlobalLogger(std::shared_ptr<Logger> logger) { globalSlot().store(std::move(logger)); }

void console::dump(LogValue value) { globalLogger()->logValue(value); }

}  // namespace basalt
