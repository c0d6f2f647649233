/*
 * Keeps a process-wide table of named loggers and formats the lines they pass on. A request by
 * name returns the registered logger or makes one, whose level is settled once from the
 * environment or the parent. Registering a name may raise the shared width, which is read again
 * for each line, so lines already written keep their older alignment. The table and the width
 * share one lock.
 */
#include "Basalt/console/ModuleLogger.h"

#include <glib.h>

#include <cstdlib>
#include <map>
#include <mutex>

namespace basalt {
namespace {

struct Registry {
  std::mutex lock;
  std::map<std::string, std::shared_ptr<ModuleLogger>> loggers;
  int maxPrefixLength = 8;
};

// Allocated once and not deleted, so the table stays usable while static objects are destroyed at
// exit.
Registry& registry() {
  static Registry* r = new Registry();
  return *r;
}

int characterCount(const std::string& text) {
  return static_cast<int>(g_utf8_strlen(text.c_str(), static_cast<gssize>(text.size())));
}

std::string upperTrimmed(const std::string& text) {
  gchar* upper = g_utf8_strup(text.c_str(), static_cast<gssize>(text.size()));
  std::string result(upper);
  g_free(upper);
  const char* blanks = " \t\n\r\v\f";
  auto first = result.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  auto last = result.find_last_not_of(blanks);
  return result.substr(first, last - first + 1);
}

std::string lowercased(const char* text) {
  gchar* lower = g_utf8_strdown(text, -1);
  std::string result(lower);
  g_free(lower);
  return result;
}

LogLevel levelFor(const std::string& prefix, const std::shared_ptr<Logger>& parent) {
  // For the name "sql" this reads LOGLEVEL_SQL; an unset or empty variable falls through to the
  // parent's current level.
  std::string variable = "LOGLEVEL_" + upperTrimmed(prefix);
  const char* value = std::getenv(variable.c_str());
  if (value) {
    std::string lower = lowercased(value);
    if (!lower.empty()) return LogLevel::fromString(lower);
  }
  return parent->logLevel();
}

}  // namespace

ModuleLogger::ModuleLogger(Init init)
    : parent(std::move(init.parent)),
      prefix(std::move(init.prefix)),
      logLevel_(init.logLevel ? *init.logLevel : levelFor(prefix, parent)) {}

std::shared_ptr<ModuleLogger> ModuleLogger::named(const std::string& prefix) {
  auto& r = registry();
  {
    std::lock_guard guard(r.lock);
    if (auto it = r.loggers.find(prefix); it != r.loggers.end()) return it->second;
  }
  // Made outside the lock: creation reads the environment and the global logger.
  auto created = make({.parent = globalLogger(), .prefix = prefix});
  std::lock_guard guard(r.lock);
  // Another thread may have registered the name meanwhile; emplace then keeps that logger and the
  // one made here is dropped.
  auto [it, inserted] = r.loggers.emplace(prefix, created);
  if (inserted) r.maxPrefixLength = std::max(r.maxPrefixLength, characterCount(prefix));
  return it->second;
}

int maxModulePrefixLength() {
  auto& r = registry();
  std::lock_guard guard(r.lock);
  return r.maxPrefixLength;
}

void ModuleLogger::primaryLog(LogLevel level, LogMessage message, std::span<const LogValue> values) {
  // Both levels must admit the line before message() runs, so a suppressed line never builds its
  // text.
  if (logLevel_ < level) return;
  if (parent->logLevel() < level) return;
  int width = maxModulePrefixLength();
  auto line = [&] {
    std::string text = prefix;
    text += ": ";
    // With width 8, "SQL" gets 5 blanks after its ": ", so the message starts at column 10.
    int filler = width - characterCount(prefix);
    if (filler > 0) text.append(static_cast<std::size_t>(filler), ' ');
    text += message();
    return text;
  };
  parent->primaryLog(level, line, values);
}

std::string ModuleLogger::description() const {
  return "<ModLog[" + prefix + "]: " + std::string(logLevel_.description()) + " parent" + parent->description() + ">";
}

}  // namespace basalt
