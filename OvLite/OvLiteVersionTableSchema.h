/*
 * Keeps one version per table ID in the rows of a version table and brings single tables, or all
 * that have a row, up to a target version. tableVersion reads a row; needsTableMigration and
 * migrateTable build on it, while migrateAllTables starts from the outdated rows that
 * tablesNeedingMigration finds. Scripts get the checked table name put in before executeStatements
 * runs them. The new version is written after each step, and the steps are not wrapped in a
 * transaction here, so atomicity is up to the caller.
 */
#pragma once
// Many tables of one shape, each created and migrated on its own, with its
// version in a row of a shared version table instead of user_version. The
// steps name the table "$$TABLENAME$$", replaced by the ID's table name.
// Keys, readable keys and versions are bound as parameters; the version
// table's own names are the program's and are written as given.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "OvLite/OvLite.h"
#include "OvLite/OvLiteMigrations.h"
#include "Platform/Foundation/AnyValue.h"
#include "Platform/Foundation/Description.h"

namespace ovlite {

// Describes the version table and how an ID maps to its row and to its own table. Key is the type
// stored in the key column; the functions that work on all tables accept only 64-bit integer keys.
template <class ID, class Key>
struct OvLiteVersionTableSchema {
  // Without a stringKeyForID function the ID's description serves as the readable key. In the
  // initializers the names mean the parameters, not the members, so each parameter may be moved
  // from only once.
  OvLiteVersionTableSchema(std::string table, std::string versionColumn, std::string keyColumn,
                           std::function<Key(const ID&)> keyForID, std::function<ID(const Key&)> idForKey,
                           std::optional<std::string> stringKeyColumn,
                           std::function<std::string(const ID&)> stringKeyForID,
                           std::function<std::string(const ID&)> tableForID)
      : table(std::move(table)),
        versionColumn(std::move(versionColumn)),
        keyColumn(std::move(keyColumn)),
        stringKeyColumn(std::move(stringKeyColumn)),
        keyForID(std::move(keyForID)),
        idForKey(std::move(idForKey)),
        tableForID(std::move(tableForID)),
        stringKeyForID(stringKeyForID ? std::move(stringKeyForID)
                                      : std::function<std::string(const ID&)>(
                                            [](const ID& id) { return foundation::describe(id); })) {}

  std::string table;
  std::string versionColumn;
  std::string keyColumn;
  std::optional<std::string> stringKeyColumn;
  // Being const, this member lets the struct be copied but not assigned.
  const std::string tableNameVariable = "$$TABLENAME$$";
  std::function<Key(const ID&)> keyForID;
  std::function<ID(const Key&)> idForKey;
  std::function<std::string(const ID&)> tableForID;
  std::function<std::string(const ID&)> stringKeyForID;

  // The migrations with the ID's table name in place of the variable. The
  // name is written into the scripts as a bare identifier, so one holding
  // anything but letters, digits, "_" and non-ASCII characters is refused
  // (invalidTableName).
  OvLiteMigrations migrations(const OvLiteMigrations& migrations, const ID& id) const {
    std::string name = tableForID(id);
    if (!isBareIdentifier(name)) throw OvLiteMigrationError::invalidTableName(name);
    return migrations.replacingVariable(tableNameVariable, name);
  }

  static bool isBareIdentifier(const std::string& name);
};

namespace detail {

bool isBareTableName(const std::string& name);
// Runs the hook; a failure is only a warning here.
void installMigrationFunctionsWarning(OvLite& db, const OvLiteMigrations& migrations);

}  // namespace detail

template <class ID, class Key>
bool OvLiteVersionTableSchema<ID, Key>::isBareIdentifier(const std::string& name) {
  return detail::isBareTableName(name);
}

// Reads the version in the caller's transaction if there is one, else in a deferred one of its
// own, which is rolled back because nothing was written. A table without a row has version 0.
// type_identity_t makes the compiler deduce ID from the schema alone, so the id argument may be of
// a type that converts to it.
template <class ID, class Key>
std::int64_t OvLite::tableVersion(const OvLiteVersionTableSchema<ID, Key>& schema, const std::type_identity_t<ID>& id) {
  const foundation::AnyValue key(schema.keyForID(id));
  const bool ownTransaction = !isTransactionInProgress();
  if (ownTransaction) begin(IsolationLevel::deferred);
  std::vector<std::int64_t> versions;
  try {
    querySQL("SELECT " + schema.versionColumn + "  FROM " + schema.table + " WHERE " + schema.keyColumn + " = ?;",
             {key}, [&versions](std::int64_t version) { versions.push_back(version); });
  } catch (...) {
    // The rollback's own failure replaces the read's.
    if (ownTransaction) rollback();
    throw;
  }
  if (ownTransaction) {
    try {
      rollback();
    } catch (...) {
      auto first = std::current_exception();
      // A failed rollback is tried once more. If the second try works, the first error is still
      // thrown; if it fails too, its own error leaves instead.
      rollback();
      std::rethrow_exception(first);
    }
  }
  return versions.empty() ? 0 : versions.front();
}

// A stored version of 0 or below answers true at once, before the steps are looked at. A stored
// version above the target is only logged and answers false, so the table stays as it is.
template <class ID, class Key>
bool OvLite::needsTableMigration(const OvLiteVersionTableSchema<ID, Key>& schema, const std::type_identity_t<ID>& id,
                                 const OvLiteMigrations& migrations) {
  const std::int64_t stored = tableVersion(schema, id);
  if (stored <= 0) return true;
  if (migrations.version < stored) {
    log->warn("   DB version is newer than app version!", stored, migrations.version);
    return false;
  }
  if (stored == migrations.version) return false;
  OvLiteMigrations perID = schema.migrations(migrations, id);
  // Step n leads from version n to n + 1, so reaching version 5 takes at least five entries, even
  // when the stored version is already 3.
  if (static_cast<std::int64_t>(perID.migrations.size()) < perID.version) {
    throw OvLiteMigrationError::invalidMigrationCount(perID);
  }
  return true;
}

// Takes one of three ways: a table without a version is built from the create script if there is
// one, a table newer than the target is left alone, and any other goes through the steps. The
// table name and the stored version are checked before the first write.
template <class ID, class Key>
void OvLite::migrateTable(const OvLiteVersionTableSchema<ID, Key>& schema, const std::type_identity_t<ID>& id,
                          const OvLiteMigrations& migrations) {
  const foundation::AnyValue key(schema.keyForID(id));
  OvLiteMigrations perID = schema.migrations(migrations, id);
  const std::int64_t stored = tableVersion(schema, id);
  if (stored < 0) throw OvLiteMigrationError::invalidStoredVersion(stored);
  const std::int64_t version = perID.version;

  // The create script builds the newest shape directly, so the row gets the final version and no
  // step runs.
  if (perID.current && stored == 0) {
    log->log("    initial message schema setup using create script ...");
    for (const auto& statement : *perID.current) executeStatements(statement);
    if (schema.stringKeyColumn) {
      executeSQL("INSERT OR REPLACE INTO " + schema.table + " ( " + schema.keyColumn + ", " + schema.versionColumn +
                     ", " + *schema.stringKeyColumn + ") VALUES ( ?, ?, ? );",
                 {key, version, schema.stringKeyForID(id)});
    } else {
      executeSQL("INSERT OR REPLACE INTO " + schema.table + " ( " + schema.keyColumn + ", " + schema.versionColumn +
                     ") VALUES ( ?, ? );",
                 {key, version});
    }
    return;
  }
  if (version < stored) {
    log->warn("   DB version is newer than app version!", stored, version);
    return;
  }
  log->log("  migrating from:", stored, "to:", version);
  if (static_cast<std::int64_t>(perID.migrations.size()) < version) {
    throw OvLiteMigrationError::invalidMigrationCount(perID);
  }
  const std::string stringKey = schema.stringKeyForID(id);
  const std::string stringKeyColumn = schema.stringKeyColumn.value_or("string_id");
  if (stored == 0) {
    // The row must exist before the loop, as an UPDATE on a missing row would change nothing and
    // the version would be lost. REPLACE covers a row that is already there with version 0.
    executeSQL("INSERT OR REPLACE INTO " + schema.table + " " + "( " + schema.keyColumn + ", " + schema.versionColumn +
                   ", " + stringKeyColumn + " ) " + "VALUES ( ?, 0, ? );",
               {key, stringKey});
  }
  detail::installMigrationFunctionsWarning(*this, perID);
  // With 2 stored and 4 as the target, entry 2 runs and 3 is written, then entry 3 runs and 4 is
  // written. If a script throws, the row still holds the version of the last finished step, and a
  // later call resumes there.
  for (std::int64_t step = stored; step < version; ++step) {
    for (const auto& statement : perID.migrations[static_cast<std::size_t>(step)]) executeStatements(statement);
    executeSQL("UPDATE " + schema.table + " " + "   SET " + schema.versionColumn + " = ?, " + stringKeyColumn +
                   " = ?" + " WHERE " + schema.keyColumn + " = ?;",
               {step + 1, stringKey, key});
  }
  log->log("migration done!");
}

// Finds only tables that already have a row in the version table. The comparison is strict, so
// tables at the target version or newer are left out. Each pair is the key and its stored version.
template <class ID>
std::vector<std::pair<std::int64_t, std::int64_t>> OvLite::tablesNeedingMigration(
    const OvLiteVersionTableSchema<ID, std::int64_t>& schema, std::int64_t version) {
  std::vector<std::pair<std::int64_t, std::int64_t>> rows;
  querySQL("SELECT " + schema.keyColumn + ", " + schema.versionColumn + "  FROM " + schema.table + " WHERE " +
               schema.versionColumn + " < ?;",
           {version}, [&rows](std::int64_t key, std::int64_t rowVersion) { rows.emplace_back(key, rowVersion); });
  return rows;
}

// Collects the outdated rows first and then migrates them one after another. The create script is
// not used here: a row with version 0 starts at the first step. An exception ends the whole run,
// and the tables finished before it keep their new versions.
template <class ID>
void OvLite::migrateAllTables(const OvLiteVersionTableSchema<ID, std::int64_t>& schema,
                              const OvLiteMigrations& migrations) {
  auto rows = tablesNeedingMigration(schema, migrations.version);
  if (rows.empty()) {
    log->log("all tables are up2date!");
    return;
  }
  // Every row is checked before anything runs.
  struct Work {
    ID id;
    std::int64_t from;
    OvLiteMigrations perID;
  };
  std::vector<Work> work;
  work.reserve(rows.size());
  for (const auto& [key, rowVersion] : rows) {
    // Throwing here, or for a refused table name below, comes before any script has run, so one
    // bad row stops the batch with no table changed.
    if (rowVersion < 0) throw OvLiteMigrationError::invalidStoredVersion(rowVersion);
    ID id = schema.idForKey(key);
    OvLiteMigrations perID = schema.migrations(migrations, id);
    work.push_back({std::move(id), rowVersion, std::move(perID)});
  }
  log->log("need to migrate #" + std::to_string(rows.size()) + " tables ...");
  // The hook runs once for the batch, from the migrations as passed in, before the first table
  // needs its functions.
  detail::installMigrationFunctionsWarning(*this, migrations);
  for (const auto& [id, from, perID] : work) {
    // The key is computed back from the ID, so keyForID and idForKey must be exact inverses, or
    // the UPDATE below would miss the row that was read.
    const std::int64_t key = schema.keyForID(id);
    log->log("  migrating: " + foundation::describe(id), "from:", from, "to:", perID.version);
    if (from >= perID.version) continue;
    if (static_cast<std::int64_t>(perID.migrations.size()) < perID.version) {
      throw OvLiteMigrationError::invalidMigrationCount(perID);
    }
    for (std::int64_t step = from; step < perID.version; ++step) {
      for (const auto& statement : perID.migrations[static_cast<std::size_t>(step)]) executeStatements(statement);
      executeSQL("UPDATE " + schema.table + "   SET " + schema.versionColumn + " = ? WHERE " + schema.keyColumn + " = ?",
                 {step + 1, key});
    }
    log->log("  done.");
  }
  log->log("all message table migrations done.");
}

}  // namespace ovlite
