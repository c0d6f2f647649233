#pragma once
// Per-connection SQLite settings, each optional, applied as PRAGMA statements
// right after a connection opens its file. The pool keys idle connections by
// these values, so they compare and hash over every field.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Error.h"

namespace ovlite {

class OvLiteRuntimeOptions {
 public:
  enum class AutoVacuumMode { none, full, incremental };
  enum class JournalMode { delete_, truncate, persist, memory, wal, off };
  enum class LockingMode { normal, exclusive };
  enum class SyncMode { off, normal, full, extra };

  // A journal size limit in bytes, or `none` (no limit). `none` writes the
  // same text as `limit(-1)` but is a different value.
  class JournalSizeLimit {
   public:
    static JournalSizeLimit limit(std::int64_t bytes) { return JournalSizeLimit(bytes); }
    static JournalSizeLimit none() { return JournalSizeLimit(std::nullopt); }
    const std::optional<std::int64_t>& bytes() const { return bytes_; }
    friend bool operator==(const JournalSizeLimit&, const JournalSizeLimit&) = default;

   private:
    explicit JournalSizeLimit(std::optional<std::int64_t> bytes) : bytes_(bytes) {}
    std::optional<std::int64_t> bytes_;
  };

  // A setting that cannot be written as a statement.
  class OptionError : public foundation::ErrorType {
   public:
    enum class Case {
      // Not finite, or its milliseconds do not fit a 64-bit integer.
      invalidBusyTimeout,
    };
    static OptionError invalidBusyTimeout(double seconds) { return OptionError(Case::invalidBusyTimeout, seconds); }
    Case kind() const { return kind_; }
    double value() const { return value_; }
    // "invalidBusyTimeout(inf)"
    std::string description() const override;

   private:
    OptionError(Case kind, double value) : kind_(kind), value_(value) {}
    Case kind_;
    double value_;
  };

  // Declaration order is the order of the statements, of comparison and of hashing.
  std::optional<AutoVacuumMode> autoVacuum;
  std::optional<bool> automaticIndex;
  std::optional<double> busyTimeout;  // seconds
  std::optional<bool> fullfsync;
  std::optional<bool> ignoreCheckConstraints;
  std::optional<JournalMode> journalMode;
  std::optional<JournalSizeLimit> journalSizeLimit;
  std::optional<LockingMode> lockingMode;
  std::optional<bool> deferForeignKeys = true;
  std::optional<bool> foreignKeys = true;
  std::optional<bool> secureDelete;
  std::optional<SyncMode> synchronous;
  std::optional<std::int64_t> userVersion;
  std::optional<std::int64_t> maxPageCount;

  // One "PRAGMA name = value;" text per set field, in field order. Throws
  // OptionError for a busy timeout that has no millisecond value.
  std::vector<std::string> pragmaStatements() const;

  static std::string pragmaValue(AutoVacuumMode value);
  static std::string pragmaValue(JournalMode value);
  static std::string pragmaValue(const JournalSizeLimit& value);
  static std::string pragmaValue(LockingMode value);
  static std::string pragmaValue(SyncMode value);
  // "on" or "off".
  static std::string pragmaValue(bool value);
  // Whole milliseconds, truncated toward zero. Throws OptionError.
  static std::string pragmaValue(double busyTimeoutSeconds);

  // NaN timeouts are never equal; 0.0 equals -0.0.
  friend bool operator==(const OvLiteRuntimeOptions&, const OvLiteRuntimeOptions&) = default;
  std::size_t hash() const;
};

}  // namespace ovlite

template <>
struct std::hash<ovlite::OvLiteRuntimeOptions> {
  std::size_t operator()(const ovlite::OvLiteRuntimeOptions& options) const noexcept { return options.hash(); }
};
