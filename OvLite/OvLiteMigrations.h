#pragma once
// The schema a program expects: its version (kept in the file's
// user_version), the upgrade steps from every older version, an optional
// script that creates the current schema in a new file, and an optional hook
// that installs SQL functions the steps need.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Error.h"

namespace ovlite {

class OvLite;

struct OvLiteMigrations {
  // Entry i brings version i to i + 1; its texts run in order, each text may
  // hold several statements. At least `version` entries; more are ignored.
  std::vector<std::vector<std::string>> migrations = {};
  std::int64_t version = 0;
  // Creates the current schema in a database of version 0.
  std::optional<std::vector<std::string>> current = std::nullopt;
  // Called once before the upgrade steps run.
  std::function<void(OvLite&)> installMigrationFunctions = {};

  // A copy with every occurrence of the variable in the statements replaced
  // (case-sensitive, left to right, non-overlapping).
  OvLiteMigrations replacingVariable(const std::string& variable, const std::string& value) const;
};

class OvLiteMigrationError : public foundation::ErrorType {
 public:
  enum class Case {
    // Fewer step lists than the version.
    invalidMigrationCount,
    // A stored version below 0: no step list starts there.
    invalidStoredVersion,
    // A table name that cannot be written as a bare identifier.
    invalidTableName,
  };

  static OvLiteMigrationError invalidMigrationCount(const OvLiteMigrations& migrations);
  static OvLiteMigrationError invalidStoredVersion(std::int64_t version);
  static OvLiteMigrationError invalidTableName(std::string name);

  Case kind() const { return kind_; }
  // invalidMigrationCount: the value with too few steps.
  const OvLiteMigrations& migrations() const { return *migrations_; }
  // invalidStoredVersion: the stored version.
  std::int64_t storedVersion() const { return storedVersion_; }
  const std::string& tableName() const { return tableName_; }
  // "invalidMigrationCount(version: 5, migrations: 3)", "invalidStoredVersion(-1)",
  // "invalidTableName(\"a b\")"
  std::string description() const override;

 private:
  explicit OvLiteMigrationError(Case kind) : kind_(kind) {}
  Case kind_;
  std::shared_ptr<const OvLiteMigrations> migrations_ = std::make_shared<OvLiteMigrations>();
  std::int64_t storedVersion_ = 0;
  std::string tableName_;
};

}  // namespace ovlite
