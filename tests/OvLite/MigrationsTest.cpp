// Schema migrations by user_version, database creation with its rollback
// and clean-up, and per-table versions in a version table.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "OvLite/OvLiteDatabaseCreationError.h"
#include "OvLite/OvLiteMigrations.h"
#include "OvLite/OvLitePool.h"
#include "OvLite/OvLiteVersionTableSchema.h"
#include "tests/OvLite/OvLiteTestSupport.h"

using namespace ovlite;
using namespace ovlite::testing;
using foundation::AnyValue;
using Error = OvLite::OvLiteError;
using CreationError = OvLiteDatabaseCreationError;

namespace {

// SQLite keeps this number in the database file and changes it under the current transaction, so a
// rollback restores it together with the tables.
std::int64_t userVersion(OvLite& db) { return db.fetchValue<std::int64_t>("PRAGMA main.user_version;"); }

// Indexes are left out, and the sorting by name lets the tests compare against a fixed list.
std::vector<std::string> tables(OvLite& db) {
  return db.fetchValues<std::string>("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
}

// Steps that build tables a, b, c, d, e in turn; step 2 holds two statements in one text.
OvLiteMigrations fiveSteps() {
  // A stored version of n means that the first n entries are done. With version 5 the run ends
  // after table e; the two surplus entries would leave a "never" table behind if the list's length
  // were used instead.
  return {.migrations = {{"CREATE TABLE a (x)"},
                         {"CREATE TABLE b (x)", "INSERT INTO b VALUES (1)"},
                         {"CREATE TABLE c (x); INSERT INTO c VALUES (2); -- trailing comment"},
                         {"CREATE TABLE d (x)"},
                         {"CREATE TABLE e (x)"},
                         {"CREATE TABLE never6 (x)"},
                         {"CREATE TABLE never7 (x)"}},
          .version = 5};
}

}  // namespace

TEST(Migrations, Paths) {
  struct Case {
    const char* name;
    std::int64_t stored;
    OvLiteMigrations migrations;
    std::vector<std::string> tables;
    std::int64_t version;
    std::vector<std::string> logged;
  };
  OvLiteMigrations withScript = fiveSteps();
  // The create script builds other tables than the steps do, so the table list shows which of the
  // two ways was taken.
  withScript.current = std::vector<std::string>{"CREATE TABLE now (x); CREATE TABLE now2 (x)"};
  bool hookCalled = false;
  withScript.installMigrationFunctions = [&](OvLite&) { hookCalled = true; };
  // From 3, the entries at index 3 and 4 run and create d and e; a, b and c are absent because
  // this file never had them. A file at 9 keeps its version and gets no tables, just the log
  // lines.
  std::vector<Case> cases = {
      {"current", 5, fiveSteps(), {}, 5, {}},
      {"new file with a create script", 0, withScript, {"now", "now2"}, 5, {"  initial schema setup using create script ..."}},
      {"new file without a script", 0, fiveSteps(), {"a", "b", "c", "d", "e"}, 5,
       {"  db version: 0 our version: 5", "  migrating from: 0 to: 5", "migration done!"}},
      {"from 3", 3, fiveSteps(), {"d", "e"}, 5,
       {"  db version: 3 our version: 5", "  migrating from: 3 to: 5", "migration done!"}},
      {"newer file", 9, fiveSteps(), {}, 9,
       {"  db version: 9 our version: 5", "   DB version is newer than app version! 9 5"}},
  };
  int n = 0;
  for (auto& c : cases) {
    auto log = std::make_shared<CapturingLogger>();
    auto db = openDatabase(databasePath("m" + std::to_string(n++) + ".db"), OvLite::OpenMode::autocreate, {}, log);
    db->executeSQL("PRAGMA user_version = " + std::to_string(c.stored));
    // Any difference counts as needing migration, also the newer file at 9, for which migrate()
    // then changes nothing.
    EXPECT_EQ(db->needsMigration(c.migrations), c.stored != 5) << c.name;
    db->migrate(c.migrations);
    EXPECT_EQ(tables(*db), c.tables) << c.name;
    EXPECT_EQ(userVersion(*db), c.version) << c.name;
    EXPECT_EQ(log->texts(), c.logged) << c.name;
  }
  EXPECT_FALSE(hookCalled) << "a create script needs no functions";
}

TEST(Migrations, EachStepWritesItsVersionAndTheHookRunsFirst) {
  auto db = openDatabase(databasePath("steps.db"));
  db->executeSQL("PRAGMA user_version = 3");
  OvLiteMigrations migrations = fiveSteps();
  std::vector<std::int64_t> versionsSeen;
  // Starting from 3, just the entries at index 3 and 4 run. Both now call the function that the
  // hook registers, so they could not even be compiled if the hook ran later.
  migrations.migrations[3] = {"SELECT record_version()"};
  migrations.migrations[4] = {"SELECT record_version()"};
  migrations.installMigrationFunctions = [&](OvLite& connection) {
    connection.registerFunction("record_version", 0, [&](sqlite3_context* context, int, sqlite3_value**) {
      // Reads the version on the migrating connection while a step is still running, so it sees
      // what has been written up to then.
      versionsSeen.push_back(userVersion(connection));
      sqlite3_result_null(context);
    });
  };
  db->migrate(migrations);
  // The step at index 3 sees 3 and the next one sees 4, so 4 was written between them. A single
  // write at the end would give 3 twice.
  EXPECT_EQ(versionsSeen, (std::vector<std::int64_t>{3, 4}));
  EXPECT_EQ(userVersion(*db), 5);
}

TEST(Migrations, Failures) {
  struct Case {
    const char* name;
    std::int64_t stored;
    OvLiteMigrations migrations;
    std::int64_t versionAfter;
    std::vector<std::string> tablesAfter;
  };
  // One entry cannot lead to version 2. The expected result has no table a, so the count has to be
  // checked before the first step runs.
  OvLiteMigrations tooFew{.migrations = {{"CREATE TABLE a (x)"}}, .version = 2};
  // The first step completes and version 1 is written. The second creates b and then fails, and b
  // stays although the version is still 1: migrate() by itself does not roll back a half-done
  // step.
  OvLiteMigrations failingStep{.migrations = {{"CREATE TABLE a (x)"}, {"CREATE TABLE b (x)", "BROKEN"}}, .version = 2};
  // SQLite compiles a text with nothing but a comment without error, yet yields no statement. The
  // wrapper has to treat this as a failure itself, which is why the error code checked below is 0.
  OvLiteMigrations emptyStatement{.migrations = {{"-- nothing"}}, .version = 1};
  OvLiteMigrations failingHook = fiveSteps();
  failingHook.installMigrationFunctions = [](OvLite&) { throw std::runtime_error("no functions"); };
  std::vector<Case> cases = {
      {"too few steps", 0, tooFew, 0, {}},
      {"failing statement", 0, failingStep, 1, {"a", "b"}},
      {"empty statement", 0, emptyStatement, 0, {}},
      {"failing hook", 0, failingHook, 0, {}},
      {"negative stored version", -1, fiveSteps(), -1, {}},
  };
  int n = 0;
  for (auto& c : cases) {
    auto log = std::make_shared<CapturingLogger>();
    auto db = openDatabase(databasePath("f" + std::to_string(n++) + ".db"), OvLite::OpenMode::autocreate, {}, log);
    db->executeSQL("PRAGMA user_version = " + std::to_string(c.stored));
    // The cases throw different types, so the loop accepts any of them; the exact errors are
    // checked after it.
    EXPECT_ANY_THROW(db->migrate(c.migrations)) << c.name;
    EXPECT_EQ(userVersion(*db), c.versionAfter) << c.name;
    EXPECT_EQ(tables(*db), c.tablesAfter) << c.name;
  }

  // One connection serves the next three checks, because neither of the first two failures changes
  // the version or leaves a table.
  auto db = openDatabase(databasePath("errors.db"));
  EXPECT_EQ(expectError<OvLiteMigrationError>([&] { db->migrate(tooFew); }).kind(),
            OvLiteMigrationError::Case::invalidMigrationCount);
  auto empty = expectError<Error>([&] { db->migrate(emptyStatement); });
  EXPECT_EQ(empty.kind(), Error::Case::cannotPrepare);
  EXPECT_EQ(empty.errorCode(), 0);
  EXPECT_EQ(empty.message(), "");
  db->executeSQL("PRAGMA user_version = -4");
  auto negative = expectError<OvLiteMigrationError>([&] { db->migrate(fiveSteps()); });
  EXPECT_EQ(negative.kind(), OvLiteMigrationError::Case::invalidStoredVersion);
  EXPECT_EQ(negative.storedVersion(), -4);

  auto log = std::make_shared<CapturingLogger>();
  auto logged = openDatabase(databasePath("logged.db"), OvLite::OpenMode::autocreate, {}, log);
  EXPECT_THROW(logged->migrate(failingStep), Error);
  auto lines = log->linesWithMessage("Migration SQL failed:\n");
  ASSERT_EQ(lines.size(), 1u);
  // The log names the failing statement alone, not the whole step, whose first statement had
  // succeeded.
  EXPECT_EQ(lines[0].values.at(0), "BROKEN");
  EXPECT_EQ(lines[0].values.at(1), "\n  error:");
}

TEST(Migrations, ReplacingVariable) {
  // The variable occurs twice in one statement text and, in the script, twice with nothing
  // between, so a replacement that stops at the first match or skips past a neighbour would show.
  OvLiteMigrations m{.migrations = {{"CREATE TABLE $$T$$ (x); CREATE INDEX i ON $$T$$ (x)"}},
                     .version = 1,
                     .current = std::vector<std::string>{"$$T$$$$T$$"}};
  auto replaced = m.replacingVariable("$$T$$", "msg_1");
  EXPECT_EQ(replaced.migrations[0][0], "CREATE TABLE msg_1 (x); CREATE INDEX i ON msg_1 (x)");
  EXPECT_EQ(replaced.current->at(0), "msg_1msg_1");
  EXPECT_EQ(replaced.version, 1);
}

TEST(DatabaseCreation, NewFileFoldersAndOptions) {
  // Neither folder exists yet, so createDatabase has to make both.
  std::string path = databasePath("deep/er/new.db");
  auto url = foundation::URL::fileURLWithPath(path);
  OvLiteMigrations migrations = fiveSteps();
  OvLiteRuntimeOptions options = noOptions();
  options.synchronous = OvLiteRuntimeOptions::SyncMode::full;
  auto log = std::make_shared<CapturingLogger>();
  bool setUp = false;
  OvLite::createDatabase({.url = url, .migrations = migrations, .options = options,
                          .setUp = [&](OvLite& db) { setUp = db.isTransactionInProgress(); }, .log = log});
  EXPECT_TRUE(setUp) << "set-up runs inside the transaction";
  // A separate read-only connection without options changes no settings, so the checks below see
  // what the file itself holds.
  auto db = openDatabase(path, OvLite::OpenMode::readOnly, noOptions());
  EXPECT_EQ(userVersion(*db), 5);
  EXPECT_EQ(db->fetchValue<std::int64_t>("SELECT x FROM c"), 2) << "every statement of a text runs";
  // The journal mode and auto_vacuum are stored in the file. The call above did not ask for them,
  // so they come from the defaults for creation; 2 is SQLite's incremental mode.
  EXPECT_EQ(db->fetchValue<std::string>("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(db->fetchValue<std::int64_t>("PRAGMA auto_vacuum"), 2);
  EXPECT_TRUE(log->lines().empty());

  // At the current version: one trace line, nothing else runs.
  OvLite::createDatabase({.url = url, .migrations = migrations, .options = options, .log = log});
  // The log was still empty after the creation, so this one line belongs to the second call.
  auto lines = log->lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, basalt::LogLevel::trace);
  EXPECT_EQ(lines[0].message, "DB fine at:");
  EXPECT_EQ(lines[0].values.at(0), url.description());
  OvLitePool::shared()->drain();
}

TEST(DatabaseCreation, FailuresRollBackAndRemoveOnlyANewFile) {
  // The first step works and the second fails, so there is something to undo by the time of the
  // error.
  OvLiteMigrations failing{.migrations = {{"CREATE TABLE a (x)"}, {"BROKEN"}}, .version = 2};
  auto log = std::make_shared<CapturingLogger>();

  std::string fresh = databasePath("fresh/new.db");
  auto error = expectError<CreationError>([&] {
    OvLite::createDatabase({.url = foundation::URL::fileURLWithPath(fresh), .migrations = failing, .log = log});
  });
  EXPECT_EQ(error.kind(), CreationError::Case::migrationError);
  // The creation error wraps the original one, so a caller can still tell an SQL failure from,
  // say, a refused version.
  EXPECT_TRUE(error.underlying().is<Error>());
  // This call made the file, so it also removes it. A half-built file left here would be taken for
  // an existing database by the next call.
  EXPECT_FALSE(std::filesystem::exists(fresh));
  EXPECT_EQ(log->linesWithMessage("could not apply migrations on database:").size(), 1u);

  // A set-up closure that throws fails like a migration.
  error = expectError<CreationError>([&] {
    OvLite::createDatabase({.url = foundation::URL::fileURLWithPath(fresh), .migrations = fiveSteps(),
                            .setUp = [](OvLite&) { throw std::runtime_error("set-up"); }, .log = log});
  });
  EXPECT_EQ(error.kind(), CreationError::Case::migrationError);
  EXPECT_FALSE(std::filesystem::exists(fresh));

  // An existing older file stays, untouched by the rolled-back steps.
  std::string older = databasePath("older.db");
  // Setting the version writes the file, so the database exists at version 1 before createDatabase
  // sees it. From there the run begins with the second step, BROKEN.
  openDatabase(older, OvLite::OpenMode::autocreate, noOptions())->executeSQL("PRAGMA user_version = 1");
  error = expectError<CreationError>([&] {
    OvLite::createDatabase({.url = foundation::URL::fileURLWithPath(older), .migrations = failing, .log = log});
  });
  EXPECT_EQ(error.kind(), CreationError::Case::migrationError);
  auto db = openDatabase(older, OvLite::OpenMode::readWrite, noOptions());
  EXPECT_EQ(userVersion(*db), 1);
  EXPECT_TRUE(tables(*db).empty());

  // A folder that cannot be made.
  std::ofstream(databasePath("plainfile")) << "x";
  error = expectError<CreationError>([&] {
    // "plainfile" is a regular file, so no folder can be made below it and the call fails before a
    // database is opened.
    OvLite::createDatabase({.url = foundation::URL::fileURLWithPath(databasePath("plainfile/sub/x.db")),
                            .migrations = fiveSteps(), .log = log});
  });
  EXPECT_EQ(error.kind(), CreationError::Case::couldNotCreateTargetDirectory);
  EXPECT_EQ(log->linesWithMessage("could not create database directory:").size(), 1u);

  // A stored version below 0 is refused; the file stays as it was.
  std::string negative = databasePath("negative.db");
  openDatabase(negative, OvLite::OpenMode::autocreate, noOptions())->executeSQL("PRAGMA user_version = -2");
  std::string before = readFile(negative);
  error = expectError<CreationError>([&] {
    // The creation options are cleared because switching to WAL rewrites bytes in the file's
    // header, which would break the byte comparison below even with the migration refused.
    OvLite::createDatabase({.url = foundation::URL::fileURLWithPath(negative), .migrations = fiveSteps(),
                            .creationOptions = noOptions(), .log = log});
  });
  EXPECT_TRUE(error.underlying().is<OvLiteMigrationError>());
  EXPECT_EQ(readFile(negative), before);
  OvLitePool::shared()->drain();
}

namespace {

// Message tables keyed by an integer ID, "msg_<id>".
using Schema = OvLiteVersionTableSchema<std::int64_t, std::int64_t>;

Schema messageSchema(std::optional<std::string> stringKeyColumn = "label") {
  // The two functions after the column names turn an ID into its key and back. The last two give
  // the string key and the table name, for ID 7 "it's #7" and "msg_7"; the quote would break SQL
  // that pasted the string key in unescaped.
  return Schema("versions", "version", "id", [](const std::int64_t& id) { return id; },
                [](const std::int64_t& key) { return key; }, std::move(stringKeyColumn),
                [](const std::int64_t& id) { return "it's #" + std::to_string(id); },
                [](const std::int64_t& id) { return "msg_" + std::to_string(id); });
}

OvLiteMigrations messageSteps() {
  // The placeholder is replaced by the name the schema gives for the ID, so for 7 the steps create
  // msg_7 and the index msg_7_i.
  return {.migrations = {{"CREATE TABLE $$TABLENAME$$ (body)"},
                         {"ALTER TABLE $$TABLENAME$$ ADD COLUMN seen; CREATE INDEX $$TABLENAME$$_i ON $$TABLENAME$$ (seen)"}},
          .version = 2};
}

std::shared_ptr<OvLite> versionDatabase(const std::string& name, std::shared_ptr<CapturingLogger> log,
                                        bool withStringKey = true) {
  auto db = openDatabase(databasePath(name), OvLite::OpenMode::autocreate, {}, log);
  // Without the label column the table has "string_id" instead, the name that is written to when
  // the schema names no string key column.
  db->executeSQL(std::string("CREATE TABLE versions (id INTEGER PRIMARY KEY, version INTEGER") +
                 (withStringKey ? ", label TEXT" : ", string_id TEXT") + ")");
  return db;
}

}  // namespace

TEST(VersionTable, PerTableSetupAndSteps) {
  auto log = std::make_shared<CapturingLogger>();
  auto db = versionDatabase("versions.db", log);
  Schema schema = messageSchema();
  OvLiteMigrations steps = messageSteps();
  int hookCalls = 0;
  steps.installMigrationFunctions = [&](OvLite&) { ++hookCalls; };

  // A table without a row in "versions" reads as version 0, so it is treated as not yet created.
  EXPECT_EQ(db->tableVersion(schema, 7), 0);
  EXPECT_TRUE(db->needsTableMigration(schema, 7, steps));
  db->migrateTable(schema, 7, steps);
  EXPECT_EQ(db->tableVersion(schema, 7), 2);
  EXPECT_EQ(hookCalls, 1);
  // The string key with its quote is stored as it is.
  EXPECT_EQ(db->fetchValue<std::string>("SELECT label FROM versions WHERE id = 7"), "it's #7");
  // An index carries its table's name in tbl_name, so this query finds both and shows that the
  // second statement of the last step ran too.
  EXPECT_EQ(db->fetchValues<std::string>("SELECT name FROM sqlite_master WHERE tbl_name = 'msg_7' ORDER BY name"),
            (std::vector<std::string>{"msg_7", "msg_7_i"}));
  EXPECT_FALSE(db->needsTableMigration(schema, 7, steps));

  // At the current version: still the log lines and the hook, no step.
  log->clear();
  db->migrateTable(schema, 7, steps);
  // migrateTable() does not return early for a current table. A caller that wants neither log
  // lines nor the hook has to ask needsTableMigration() first.
  EXPECT_EQ(log->texts(), (std::vector<std::string>{"  migrating from: 2 to: 2", "migration done!"}));
  EXPECT_EQ(hookCalls, 2);

  // A create script: one row with the current version, no hook.
  OvLiteMigrations scripted = steps;
  // The copy keeps the hook and its counter, so a count that stays at 2 shows that the script path
  // skips the hook.
  scripted.current = std::vector<std::string>{"CREATE TABLE $$TABLENAME$$ (body, seen)"};
  db->migrateTable(schema, 8, scripted);
  EXPECT_EQ(db->tableVersion(schema, 8), 2);
  EXPECT_EQ(hookCalls, 2);

  // Without a string key column: "string_id" for steps, none after a script.
  auto plainLog = std::make_shared<CapturingLogger>();
  auto plain = versionDatabase("plain.db", plainLog, false);
  Schema noLabel = messageSchema(std::nullopt);
  plain->migrateTable(noLabel, 1, messageSteps());
  EXPECT_EQ(plain->fetchValue<std::string>("SELECT string_id FROM versions WHERE id = 1"), "it's #1");
  plain->migrateTable(noLabel, 2, scripted);
  // The optional is needed to tell a row whose string_id is NULL from one that holds a text.
  EXPECT_EQ(plain->fetchValue<std::optional<std::string>>("SELECT string_id FROM versions WHERE id = 2"), std::nullopt);
}

TEST(VersionTable, ReadingAVersionUsesAnOpenTransactionOrItsOwn) {
  auto log = std::make_shared<CapturingLogger>();
  auto db = versionDatabase("tx.db", log);
  Schema schema = messageSchema();
  // The result is ignored; what matters is that the read ends the transaction it opened itself,
  // since none was open before.
  db->tableVersion(schema, 1);
  EXPECT_FALSE(db->isTransactionInProgress());
  EXPECT_FALSE(db->hasOpenTransaction());
  db->begin();
  db->executeSQL("INSERT INTO versions VALUES (1, 4, 'x')");
  // The row is not committed yet, but the read goes through the same connection and therefore sees
  // 4.
  EXPECT_EQ(db->tableVersion(schema, 1), 4);
  // The read must leave the caller's transaction open; ending it here would make the rollback
  // below come too late to remove the row.
  EXPECT_TRUE(db->isTransactionInProgress());
  db->rollback();
  EXPECT_EQ(db->tableVersion(schema, 1), 0);
}

TEST(VersionTable, RefusedBeforeAnythingRuns) {
  auto log = std::make_shared<CapturingLogger>();
  auto db = versionDatabase("refused.db", log);
  // A table name cannot be bound as a parameter and goes into the SQL text as it is, so it is
  // checked first. Each of these would end, split or break the statement, or leave it without a
  // name.
  for (std::string name : {"msg; DROP TABLE versions", "a b", "x\"y", "", "t-1"}) {
    Schema bad("versions", "version", "id", [](const std::int64_t& id) { return id; },
               [](const std::int64_t& key) { return key; }, "label", {}, [name](const std::int64_t&) { return name; });
    auto error = expectError<OvLiteMigrationError>([&] { db->migrateTable(bad, 1, messageSteps()); });
    EXPECT_EQ(error.kind(), OvLiteMigrationError::Case::invalidTableName) << name;
    EXPECT_EQ(error.tableName(), name);
  }
  // No version row and no table was written, so the refusal comes before the first change.
  EXPECT_EQ(db->fetchValue<std::int64_t>("SELECT count(*) FROM versions"), 0);
  EXPECT_EQ(tables(*db), std::vector<std::string>{"versions"});

  // Letters, digits, "_" and non-ASCII characters are fine.
  Schema accented("versions", "version", "id", [](const std::int64_t& id) { return id; },
                  [](const std::int64_t& key) { return key; }, "label", {},
                  [](const std::int64_t&) { return std::string("nachrichten_\xC3\xBC" "2"); });
  // The name ends in a two-byte UTF-8 letter and a digit. Its literal is split in two because a
  // hex escape would otherwise take the "2" as one more digit.
  db->migrateTable(accented, 3, messageSteps());
  EXPECT_EQ(db->tableVersion(accented, 3), 2);

  db->executeSQL("INSERT INTO versions VALUES (9, -1, 'n')");
  // A negative version differs from 2 and so counts as needing migration, although the migration
  // itself refuses it. True here does not promise that migrateTable() will succeed.
  EXPECT_TRUE(db->needsTableMigration(messageSchema(), 9, messageSteps()));
  EXPECT_EQ(expectError<OvLiteMigrationError>([&] { db->migrateTable(messageSchema(), 9, messageSteps()); }).kind(),
            OvLiteMigrationError::Case::invalidStoredVersion);
  // The row for 3 is already at version 2, so the row for 9 is the one that makes the whole run
  // fail.
  EXPECT_EQ(expectError<OvLiteMigrationError>([&] { db->migrateAllTables(messageSchema(), messageSteps()); }).kind(),
            OvLiteMigrationError::Case::invalidStoredVersion);
  EXPECT_FALSE(db->fetchValue<std::int64_t>("SELECT count(*) FROM sqlite_master WHERE name = 'msg_9'"));
}

TEST(VersionTable, MigrateAllTables) {
  auto log = std::make_shared<CapturingLogger>();
  auto db = versionDatabase("all.db", log);
  Schema schema = messageSchema();
  OvLiteMigrations steps = messageSteps();
  int hookCalls = 0;
  steps.installMigrationFunctions = [&](OvLite&) { ++hookCalls; };
  // Rows in "versions" stand for known tables, so the run over all of them must ignore this
  // script; the count for "never" at the end checks that.
  steps.current = std::vector<std::string>{"CREATE TABLE never (x)"};

  // With no rows there is nothing to migrate, and the hook is not called either.
  db->migrateAllTables(schema, steps);
  EXPECT_EQ(log->texts().back(), "all tables are up2date!");
  EXPECT_EQ(hookCalls, 0);

  // A row at 0 gets every step (never a create script), a row at 1 the last.
  db->executeSQL("INSERT INTO versions VALUES (1, 0, 'a'), (2, 1, 'b'), (3, 2, 'c')");
  // The row for 2 claims version 1, so the creating step is skipped and the ALTER TABLE needs a
  // table that is already there.
  db->executeSQL("CREATE TABLE msg_2 (body)");
  // Each pair is the ID and its stored version. The row for 3 is at version 2 and does not appear.
  EXPECT_EQ(db->tablesNeedingMigration(schema, 2), (std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 0}, {2, 1}}));
  log->clear();
  db->migrateAllTables(schema, steps);
  // Two tables were migrated with one call of the hook: it runs once for the whole run, whereas
  // migrateTable() calls it for each table.
  EXPECT_EQ(hookCalls, 1);
  EXPECT_TRUE(db->tablesNeedingMigration(schema, 2).empty());
  EXPECT_EQ(db->fetchValue<std::int64_t>("SELECT count(*) FROM sqlite_master WHERE name = 'never'"), 0);
  // The "#2" is the number of tables to migrate, not an ID.
  EXPECT_EQ(log->texts(), (std::vector<std::string>{"need to migrate #2 tables ...", "  migrating: 1 from: 0 to: 2", "  done.",
                                              "  migrating: 2 from: 1 to: 2", "  done.",
                                              "all message table migrations done."}));
}
