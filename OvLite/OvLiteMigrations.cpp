/*
 * Brings a database from the schema version stored in its user_version to the one the program
 * expects. migrate either runs the creation script on a version 0 database or walks the step lists
 * in order, recording the new version after each list, so a later run starts at the first step not
 * yet recorded. The error factories copy what they report.
 */
#include "OvLite/OvLiteMigrations.h"

#include "OvLite/OvLite.h"
#include "Platform/Foundation/Description.h"

namespace ovlite {
namespace {

std::string replacing(const std::string& text, const std::string& variable, const std::string& value) {
  // An empty variable would match at every position without moving start forward, so the loop
  // would not end.
  if (variable.empty()) return text;
  std::string result;
  std::size_t start = 0;
  // The search goes on behind the match in the original text, so inserted values are not searched:
  // replacing x by xx in axb gives axxb.
  for (std::size_t found; (found = text.find(variable, start)) != std::string::npos; start = found + variable.size()) {
    result.append(text, start, found - start);
    result += value;
  }
  result.append(text, start);
  return result;
}

const char* const userVersionQuery = "PRAGMA main.user_version;";

}  // namespace

OvLiteMigrations OvLiteMigrations::replacingVariable(const std::string& variable, const std::string& value) const {
  OvLiteMigrations copy = *this;
  for (auto& step : copy.migrations) {
    for (auto& statement : step) statement = replacing(statement, variable, value);
  }
  if (copy.current) {
    for (auto& statement : *copy.current) statement = replacing(statement, variable, value);
  }
  return copy;
}

OvLiteMigrationError OvLiteMigrationError::invalidMigrationCount(const OvLiteMigrations& migrations) {
  OvLiteMigrationError error(Case::invalidMigrationCount);
  // The error holds its own copy, shared among copies of the error, so it can outlive the caller's
  // object.
  error.migrations_ = std::make_shared<OvLiteMigrations>(migrations);
  return error;
}

OvLiteMigrationError OvLiteMigrationError::invalidStoredVersion(std::int64_t version) {
  OvLiteMigrationError error(Case::invalidStoredVersion);
  error.storedVersion_ = version;
  return error;
}

OvLiteMigrationError OvLiteMigrationError::invalidTableName(std::string name) {
  OvLiteMigrationError error(Case::invalidTableName);
  error.tableName_ = std::move(name);
  return error;
}

std::string OvLiteMigrationError::description() const {
  switch (kind_) {
    case Case::invalidMigrationCount:
      return "invalidMigrationCount(version: " + std::to_string(migrations_->version) +
             ", migrations: " + std::to_string(migrations_->migrations.size()) + ")";
    case Case::invalidStoredVersion: return "invalidStoredVersion(" + std::to_string(storedVersion_) + ")";
    case Case::invalidTableName: return "invalidTableName(" + foundation::quoted(tableName_) + ")";
  }
  return "unknown";
}

// --- On the connection

std::int64_t OvLite::readUserVersion() { return fetchValue<std::int64_t>(userVersionQuery); }

// Also true when the file is newer than the program, a case in which migrate only warns.
bool OvLite::needsMigration(std::int64_t toVersion) { return readUserVersion() != toVersion; }

bool OvLite::needsMigration(const OvLiteMigrations& migrations) { return needsMigration(migrations.version); }

void OvLite::migrate(const OvLiteMigrations& migrations) {
  const std::int64_t stored = readUserVersion();
  // A negative version would become a huge index when the loop below casts it to size_t.
  if (stored < 0) throw OvLiteMigrationError::invalidStoredVersion(stored);
  const std::int64_t version = migrations.version;
  if (stored == version) return;

  auto writeVersion = [this](std::int64_t value) { executeSQL("PRAGMA user_version = " + std::to_string(value) + ";"); };

  // SQLite gives a new file version 0. The script goes straight to the target version and skips
  // the steps, so it must yield the same schema as they do.
  if (stored == 0 && migrations.current) {
    log->log("  initial schema setup using create script ...");
    for (const auto& statement : *migrations.current) executeStatements(statement);
    writeVersion(version);
    return;
  }

  log->log("  db version:", stored, "our version:", version);
  if (version < stored) {
    log->warn("   DB version is newer than app version!", stored, version);
    return;
  }
  log->log("  migrating from:", stored, "to:", version);
  // Checked before the hook and the first step, so too short a list changes nothing in the
  // database.
  if (static_cast<std::int64_t>(migrations.migrations.size()) < version) {
    throw OvLiteMigrationError::invalidMigrationCount(migrations);
  }
  if (migrations.installMigrationFunctions) migrations.installMigrationFunctions(*this);

  // From stored 2 to version 4 this runs list 2 and records 3, then runs list 3 and records 4.
  for (std::int64_t step = stored; step < version; ++step) {
    for (const auto& statement : migrations.migrations[static_cast<std::size_t>(step)]) {
      try {
        executeStatements(statement);
      } catch (...) {
        foundation::Error error = foundation::Error::current();
        log->error("Migration SQL failed:\n", statement, "\n  error:", error);
        // Leaves before writeVersion, so the next run repeats this step from its first statement.
        throw;
      }
    }
    writeVersion(step + 1);
  }
  log->log("migration done!");
}

}  // namespace ovlite
