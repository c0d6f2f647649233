#include "OvLite/OvLiteRuntimeOptions.h"

#include <cmath>

#include "OvLite/HashCombine.h"
#include "Platform/Foundation/Description.h"

namespace ovlite {
namespace {

using Options = OvLiteRuntimeOptions;

// The one step every statement goes through. It stays internal: a PRAGMA's
// value comes only from the typed fields, never from a caller's text.
template <class T>
void appendPragma(std::vector<std::string>& list, const char* name, const std::optional<T>& value) {
  if (!value) return;
  std::string text;
  if constexpr (std::is_same_v<T, std::int64_t>) {
    text = std::to_string(*value);
  } else {
    text = Options::pragmaValue(*value);
  }
  std::string statement = "PRAGMA ";
  statement.append(name).append(" = ").append(text).push_back(';');
  list.push_back(std::move(statement));
}

template <class T>
void hashOptional(std::size_t& seed, const std::optional<T>& value) {
  // The presence flag goes in first, so an unset bool and one set to false contribute different
  // input.
  detail::hashField(seed, value.has_value());
  if (!value) return;
  if constexpr (std::is_enum_v<T>) {
    detail::hashField(seed, static_cast<int>(*value));
  } else if constexpr (std::is_same_v<T, Options::JournalSizeLimit>) {
    // value_or gives 0 for both none() and limit(0); the flag hashed before it keeps the two
    // apart.
    detail::hashField(seed, value->bytes().has_value());
    detail::hashField(seed, value->bytes().value_or(0));
  } else if constexpr (std::is_same_v<T, double>) {
    // -0.0 == 0.0, so both must hash alike.
    detail::hashField(seed, *value == 0.0 ? 0.0 : *value);
  } else {
    detail::hashField(seed, *value);
  }
}

}  // namespace

std::string OvLiteRuntimeOptions::OptionError::description() const {
  return "invalidBusyTimeout(" + foundation::describeDouble(value_) + ")";
}

std::string OvLiteRuntimeOptions::pragmaValue(AutoVacuumMode value) {
  switch (value) {
    case AutoVacuumMode::none: return "NONE";
    case AutoVacuumMode::full: return "FULL";
    case AutoVacuumMode::incremental: return "INCREMENTAL";
  }
  // Reached only when the enum holds a value outside its enumerators, for example after a cast.
  return "NONE";
}

std::string OvLiteRuntimeOptions::pragmaValue(JournalMode value) {
  switch (value) {
    case JournalMode::delete_: return "DELETE";
    case JournalMode::truncate: return "TRUNCATE";
    case JournalMode::persist: return "PERSIST";
    case JournalMode::memory: return "MEMORY";
    case JournalMode::wal: return "WAL";
    case JournalMode::off: return "OFF";
  }
  return "DELETE";
}

std::string OvLiteRuntimeOptions::pragmaValue(const JournalSizeLimit& value) {
  return value.bytes() ? std::to_string(*value.bytes()) : "-1";
}

std::string OvLiteRuntimeOptions::pragmaValue(LockingMode value) {
  return value == LockingMode::exclusive ? "EXCLUSIVE" : "NORMAL";
}

std::string OvLiteRuntimeOptions::pragmaValue(SyncMode value) {
  switch (value) {
    case SyncMode::off: return "OFF";
    case SyncMode::normal: return "NORMAL";
    case SyncMode::full: return "FULL";
    case SyncMode::extra: return "EXTRA";
  }
  return "FULL";
}

std::string OvLiteRuntimeOptions::pragmaValue(bool value) { return value ? "on" : "off"; }

std::string OvLiteRuntimeOptions::pragmaValue(double busyTimeoutSeconds) {
  // 1.2345 seconds become 1234.5 and then 1234, and -0.0005 seconds end as 0.
  double milliseconds = std::trunc(busyTimeoutSeconds * 1000.0);
  // Converting a double outside the int64 range is undefined behaviour.
  constexpr double limit = 9223372036854775808.0;  // 2^63
  // The upper test is >= because 2^63 is one more than the largest int64, while -2^63 itself fits
  // and passes. NaN fails both comparisons, so only the isfinite test catches it.
  if (!std::isfinite(milliseconds) || milliseconds < -limit || milliseconds >= limit) {
    throw OptionError::invalidBusyTimeout(busyTimeoutSeconds);
  }
  return std::to_string(static_cast<std::int64_t>(milliseconds));
}

// A new field needs a line here, or setting it has no effect on the connection. A
// default-constructed object gives two statements, defer_foreign_keys and foreign_keys, both on.
std::vector<std::string> OvLiteRuntimeOptions::pragmaStatements() const {
  std::vector<std::string> list;
  appendPragma(list, "auto_vacuum", autoVacuum);
  appendPragma(list, "automatic_index", automaticIndex);
  appendPragma(list, "busy_timeout", busyTimeout);
  appendPragma(list, "fullfsync", fullfsync);
  appendPragma(list, "ignore_check_constraints", ignoreCheckConstraints);
  appendPragma(list, "journal_mode", journalMode);
  appendPragma(list, "journal_size_limit", journalSizeLimit);
  appendPragma(list, "locking_mode", lockingMode);
  appendPragma(list, "defer_foreign_keys", deferForeignKeys);
  appendPragma(list, "foreign_keys", foreignKeys);
  appendPragma(list, "secure_delete", secureDelete);
  appendPragma(list, "synchronous", synchronous);
  appendPragma(list, "user_version", userVersion);
  appendPragma(list, "max_page_count", maxPageCount);
  return list;
}

// The defaulted operator== picks up a new field by itself, but this list does not. A field left
// out here still lets equal objects hash alike, yet objects that differ only in that field
// collide.
std::size_t OvLiteRuntimeOptions::hash() const {
  std::size_t seed = 0;
  hashOptional(seed, autoVacuum);
  hashOptional(seed, automaticIndex);
  hashOptional(seed, busyTimeout);
  hashOptional(seed, fullfsync);
  hashOptional(seed, ignoreCheckConstraints);
  hashOptional(seed, journalMode);
  hashOptional(seed, journalSizeLimit);
  hashOptional(seed, lockingMode);
  hashOptional(seed, deferForeignKeys);
  hashOptional(seed, foreignKeys);
  hashOptional(seed, secureDelete);
  hashOptional(seed, synchronous);
  hashOptional(seed, userVersion);
  hashOptional(seed, maxPageCount);
  return seed;
}

}  // namespace ovlite
