// Connections: opening in the three modes, PRAGMA settings, statement
// outcomes, the busy handler against a second connection holding the lock,
// transactions and closing with a statement still alive.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "OvLite/OvLite.h"
#include "tests/OvLite/OvLiteTestSupport.h"

using namespace ovlite;
using namespace ovlite::testing;
using Error = OvLite::OvLiteError;
using Mode = OvLite::OpenMode;

namespace {

// stepOnce returns false when a row is ready, and count(*) yields one row even for an empty table,
// so the column read is valid. The value is read before the finalize, because the row ends with
// the statement. The table name is pasted into the SQL, so it must be a plain identifier.
std::int64_t countRows(OvLite& db, const std::string& table) {
  sqlite3_stmt* statement = db.prepare("SELECT count(*) FROM " + table);
  EXPECT_FALSE(db.stepOnce(statement));
  std::int64_t count = sqlite3_column_int64(statement, 0);
  sqlite3_finalize(statement);
  return count;
}

// Resets the busy pause after each test.
class ConnectionTest : public ::testing::Test {
 protected:
  // The pause hook is static and shared by all connections in the process. The hooks set below
  // capture locals of their test by reference, so one left in place would point at dead variables.
  void TearDown() override { OvLite::setSleepForTesting(nullptr); }
};


TEST_F(ConnectionTest, OpenModes) {
  struct Case {
    Mode mode;
    bool fileExists;
    // Empty means the open must succeed; otherwise it holds the SQLite code the open must fail
    // with.
    std::optional<int> openError;
  };
  // Both states of the file are tried with each of the three modes. A missing file is an error
  // except for autocreate, and an existing file opens in each mode.
  std::vector<Case> cases = {
      {Mode::readOnly, false, SQLITE_CANTOPEN},  {Mode::readWrite, false, SQLITE_CANTOPEN},
      {Mode::autocreate, false, std::nullopt},   {Mode::readOnly, true, std::nullopt},
      {Mode::readWrite, true, std::nullopt},     {Mode::autocreate, true, std::nullopt},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each case gets its own file, modes-0.db to modes-5.db, so a file made by one case can't
    // count as existing in another.
    std::string path = databasePath("modes-" + std::to_string(n++) + ".db");
    if (c.fileExists) openDatabase(path)->executeSQL("CREATE TABLE t (x)");
    auto db = OvLite::withPath(path, c.mode, noOptions());
    std::string label = std::string(c.mode.description()) + (c.fileExists ? " existing" : " missing");
    if (c.openError) {
      Error error = expectError<Error>([&] { db->open(); });
      EXPECT_EQ(error.kind(), Error::Case::openFailed) << label;
      EXPECT_EQ(error.errorCode(), *c.openError) << label;
      EXPECT_EQ(error.message(), "unable to open database file") << label;
      EXPECT_EQ(error.path(), path);
      EXPECT_EQ(error.mode(), c.mode);
      EXPECT_FALSE(db->isOpen()) << label;
      // A refused open must not leave an empty file behind.
      EXPECT_FALSE(std::filesystem::exists(path)) << label;
    } else {
      db->open();
      EXPECT_TRUE(db->isOpen()) << label;
      EXPECT_TRUE(std::filesystem::exists(path)) << label;
      // The raw handle is kept to compare it after the second open, which must leave the
      // connection as it is.
      sqlite3* handle = db->db();
      db->open();
      EXPECT_EQ(db->db(), handle) << "a second open makes no second handle";
    }
  }
}

TEST_F(ConnectionTest, ReadOnlyConnectionRefusesWrites) {
  std::string path = databasePath("ro.db");
  openDatabase(path)->executeSQL("CREATE TABLE t (x)");
  auto db = openDatabase(path, Mode::readOnly, noOptions());
  // Opening and preparing both work on a read-only connection. SQLite refuses the INSERT when it
  // is stepped, hence rowFetchFailed and not cannotPrepare.
  Error error = expectError<Error>([&] { db->executeSQL("INSERT INTO t VALUES (1)"); });
  EXPECT_EQ(error.kind(), Error::Case::rowFetchFailed);
  EXPECT_EQ(error.errorCode(), SQLITE_READONLY);
  EXPECT_TRUE(noLiveStatements(*db));

  // A PRAGMA that writes fails the open and leaves the connection closed.
  OvLiteRuntimeOptions writing = noOptions();
  writing.userVersion = 3;
  auto failing = OvLite::withPath(path, Mode::readOnly, writing);
  error = expectError<Error>([&] { failing->open(); });
  EXPECT_EQ(error.errorCode(), SQLITE_READONLY);
  EXPECT_FALSE(failing->isOpen());
}

TEST_F(ConnectionTest, RuntimeOptionsAreApplied) {
  OvLiteRuntimeOptions options;
  options.journalMode = OvLiteRuntimeOptions::JournalMode::wal;
  options.userVersion = 12;
  auto db = openDatabase(databasePath("options.db"), Mode::autocreate, options);
  auto read = [&](const std::string& pragma) {
    sqlite3_stmt* statement = db->prepare("PRAGMA " + pragma);
    db->stepOnce(statement);
    std::string value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    return value;
  };
  EXPECT_EQ(read("journal_mode"), "wal");
  EXPECT_EQ(read("user_version"), "12");
  // The test sets no foreign key option, so this 1 comes from the defaults of
  // OvLiteRuntimeOptions. The connection opened below without its options reads 0.
  EXPECT_EQ(read("foreign_keys"), "1");

  auto skipped = OvLite::withPath(databasePath("options.db"), Mode::readWrite, options);
  // Passing true opens without applying the options. Only foreign_keys can show this: it belongs
  // to the connection, while the WAL mode and the user version were stored in the file by the
  // first connection and would read the same either way.
  skipped->open(true);
  sqlite3_stmt* statement = skipped->prepare("PRAGMA foreign_keys");
  skipped->stepOnce(statement);
  EXPECT_EQ(sqlite3_column_int(statement, 0), 0);
  sqlite3_finalize(statement);
}

// Autocreate would make the file on open, so its absence afterwards shows that the timeout was
// checked first.
TEST_F(ConnectionTest, InvalidBusyTimeoutFailsBeforeTheFileIsTouched) {
  OvLiteRuntimeOptions options;
  options.busyTimeout = std::numeric_limits<double>::infinity();
  std::string path = databasePath("never.db");
  auto db = OvLite::withPath(path, Mode::autocreate, options);
  EXPECT_THROW(db->open(), OvLiteRuntimeOptions::OptionError);
  EXPECT_FALSE(db->isOpen());
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(ConnectionTest, RelativeFileColonPathIsAFileName) {
  auto previous = std::filesystem::current_path();
  // The working directory belongs to the whole process, so it is put back at the end. The name has
  // to be relative here, because an absolute path would not begin with "file:".
  std::filesystem::current_path(wendaro::testing::testHome());
  {
    auto db = openDatabase("file:odd.db?mode=ro", Mode::autocreate, noOptions());
    db->executeSQL("CREATE TABLE t (x)");
  }
  // Read as a URI, the name would mean a file odd.db opened read-only, and the CREATE TABLE could
  // not succeed. The whole text, query part included, must be the name on disk.
  EXPECT_TRUE(std::filesystem::exists(wendaro::testing::testHome() / "file:odd.db?mode=ro"));
  std::filesystem::current_path(previous);
}

TEST_F(ConnectionTest, DescriptionAndErrorMessages) {
  // An empty path is left out with its quotes, and readWrite adds no word, whereas readOnly adds
  // "r/o" and autocreate its own name. The word "open" appears only once the connection is open.
  EXPECT_EQ(OvLite::withPath("", Mode::readWrite)->description(), "<OvLite:>");
  EXPECT_EQ(OvLite::withPath("/x/y.db", Mode::readOnly)->description(), "<OvLite: '/x/y.db' r/o>");
  auto db = openDatabase(databasePath("d.db"));
  EXPECT_EQ(db->description(), "<OvLite: open '" + databasePath("d.db") + "' autocreate>");

  auto closed = OvLite::withPath("", Mode::readWrite);
  // Without a handle SQLite can't be asked for a message, so the text is made from the code alone:
  // 0 gives nothing and 14 gives "SQLiteError<14>".
  EXPECT_EQ(closed->errorMessage(0), "");
  EXPECT_EQ(closed->errorMessage(14), "SQLiteError<14>");
  // std::function hides the different return types, so one loop can check that each call reports
  // notOpen on a connection that was not opened.
  for (auto call : std::vector<std::function<void()>>{[&] { closed->executeSQL("SELECT 1"); },
                                                       [&] { closed->lastInsertRowID(); },
                                                       [&] { closed->begin(); },
                                                       [&] { closed->registerFunction("f", 0, {}); }}) {
    EXPECT_EQ(expectError<Error>(call).kind(), Error::Case::notOpen);
  }
}

TEST_F(ConnectionTest, PrepareFailures) {
  auto db = openDatabase(databasePath("p.db"));
  // SQLite accepts text without a statement and hands back a null statement with SQLITE_OK. That
  // is why prepare must throw here although the code is 0 and the message is empty.
  for (std::string empty : {"", "   ", "-- only a comment", "/* a block */"}) {
    Error error = expectError<Error>([&] { db->prepare(empty); });
    EXPECT_EQ(error.kind(), Error::Case::cannotPrepare) << empty;
    EXPECT_EQ(error.errorCode(), 0) << empty;
    EXPECT_EQ(error.message(), "") << empty;
    EXPECT_EQ(error.sql(), empty);
  }
  Error error = expectError<Error>([&] { db->prepare("SELEKT 1"); });
  EXPECT_EQ(error.errorCode(), SQLITE_ERROR);
  EXPECT_EQ(error.message(), "near \"SELEKT\": syntax error");
  // The description escapes the quotes inside the message, so the literal needs an escaped
  // backslash before each escaped quote.
  EXPECT_EQ(error.description(),
            "cannotPrepare(errorCode: 1, sql: \"SELEKT 1\", message: \"near \\\"SELEKT\\\": syntax error\")");
  EXPECT_TRUE(noLiveStatements(*db));
}

TEST_F(ConnectionTest, ConstraintViolationIsLoggedAndThrown) {
  auto log = std::make_shared<CapturingLogger>();
  auto db = openDatabase(databasePath("c.db"), Mode::autocreate, {}, log);
  db->executeSQL("CREATE TABLE t (id INTEGER PRIMARY KEY, v NOT NULL CHECK (v > 0))");
  EXPECT_EQ(db->executeSQL("INSERT INTO t VALUES (1, 1)"), 1);
  EXPECT_EQ(db->lastInsertRowID(), 1);
  // The three statements break the primary key, NOT NULL and CHECK in turn. All of them map to
  // uniqueConstraintFailed, so this kind stands for more than duplicate keys.
  for (std::string sql : {"INSERT INTO t VALUES (1, 2)", "INSERT INTO t VALUES (2, NULL)", "INSERT INTO t VALUES (3, -1)"}) {
    // Emptying the log first lets the check below prove one line per failed statement.
    log->clear();
    Error error = expectError<Error>([&] { db->executeSQL(sql); });
    EXPECT_EQ(error.kind(), Error::Case::uniqueConstraintFailed) << sql;
    auto lines = log->linesWithMessage("SQL ERROR:");
    ASSERT_EQ(lines.size(), 1u) << sql;
    EXPECT_EQ(lines[0].level, basalt::LogLevel::error);
    // 19 is SQLITE_CONSTRAINT, the primary code that the three violations share.
    EXPECT_EQ(lines[0].values, (std::vector<std::string>{"19", error.message()}));
  }
  EXPECT_TRUE(noLiveStatements(*db));
}

TEST_F(ConnectionTest, BusyHandlerRetriesElevenTimesThenGivesUp) {
  std::string path = databasePath("busy.db");
  auto holder = openDatabase(path, Mode::autocreate, noOptions());
  holder->executeSQL("CREATE TABLE t (x)");
  // An immediate transaction takes the write lock at once, without a write, so the waiter's INSERT
  // stays refused until the commit.
  holder->begin(OvLite::IsolationLevel::immediate);

  std::vector<double> pauses;
  // Records the pauses instead of sleeping. The real ones would add up to more than 13.75 seconds,
  // the sum of attempt * 0.25 for attempts 0 to 10.
  OvLite::setSleepForTesting([&](double seconds) { pauses.push_back(seconds); });
  auto log = std::make_shared<CapturingLogger>();
  auto waiter = openDatabase(path, Mode::readWrite, noOptions(), log);
  // The busy handler writes to the global log, while the failed step goes to the logger given to
  // the waiter, so both are captured.
  CapturedGlobalLog global;

  Error error = expectError<Error>([&] { waiter->executeSQL("INSERT INTO t VALUES (1)"); });
  EXPECT_EQ(error.kind(), Error::Case::busy);
  EXPECT_EQ(error.message(), "database is locked");
  // Attempts 0 to 10 pause and retry; the handler gives up when it is called for attempt 11.
  EXPECT_EQ(waiter->lastRetryCount(), 11);

  ASSERT_EQ(pauses.size(), 11u);
  auto waits = global.logger->linesWithMessage("database busy, waiting");
  auto retries = global.logger->linesWithMessage("  retrying db:");
  ASSERT_EQ(waits.size(), 11u);
  ASSERT_EQ(retries.size(), 11u);
  // The first and last pauses stand for the series: 0.01 to 0.05 seconds for attempt 0, and 2.51
  // to 2.55 for attempt 10.
  for (int attempt : {0, 10}) {
    double pause = pauses[attempt];
    EXPECT_GE(pause, attempt * 0.25 + 0.01) << attempt;
    EXPECT_LT(pause, attempt * 0.25 + 0.05) << attempt;
    const auto& line = waits[attempt];
    EXPECT_EQ(line.level, basalt::LogLevel::warn);
    // Milliseconds are cut off, not rounded: a pause of 2.5349 seconds is logged as "2534ms".
    EXPECT_EQ(line.values, (std::vector<std::string>{std::to_string(static_cast<long long>(pause * 1000)) + "ms",
                                                      "at attempt", std::to_string(attempt), ":", path}));
    EXPECT_EQ(retries[attempt].values, std::vector<std::string>{path});
  }
  // Finds one line although eleven others begin with the same word, so the lookup compares the
  // whole message.
  auto giveUp = global.logger->linesWithMessage("database");
  ASSERT_EQ(giveUp.size(), 1u);
  EXPECT_EQ(giveUp[0].level, basalt::LogLevel::error);
  EXPECT_EQ(giveUp[0].values, (std::vector<std::string>{path, "busy, cancelling at attempt", "11"}));

  auto stepLines = log->linesWithMessage("DB busy, can't step.");
  ASSERT_EQ(stepLines.size(), 1u);
  EXPECT_EQ(stepLines[0].values.at(0), waiter->description());
  // The second value holds an address that differs between runs, so only its beginning is
  // compared.
  EXPECT_TRUE(stepLines[0].values.at(1).starts_with("ObjectIdentifier(0x"));
  EXPECT_TRUE(noLiveStatements(*waiter));

  // Once the lock is gone the same statement goes through.
  holder->commit();
  EXPECT_EQ(waiter->executeSQL("INSERT INTO t VALUES (1)"), 1);
}

TEST_F(ConnectionTest, BusyTimeoutReplacesTheBusyHandler) {
  std::string path = databasePath("timeout.db");
  auto holder = openDatabase(path, Mode::autocreate, noOptions());
  holder->executeSQL("CREATE TABLE t (x)");
  holder->begin(OvLite::IsolationLevel::immediate);

  int pauses = 0;
  OvLite::setSleepForTesting([&](double) { ++pauses; });
  CapturedGlobalLog global;
  // A timeout of zero counts as set too: it also replaces the retrying handler, and the statement
  // fails without a pause.
  for (double timeout : {0.0, 0.02}) {
    OvLiteRuntimeOptions options = noOptions();
    options.busyTimeout = timeout;
    auto waiter = openDatabase(path, Mode::readWrite, options);
    EXPECT_EQ(expectError<Error>([&] { waiter->executeSQL("INSERT INTO t VALUES (1)"); }).kind(), Error::Case::busy);
    EXPECT_TRUE(waiter->didSetBusyHandler());
    EXPECT_EQ(waiter->lastRetryCount(), 0);
  }
  EXPECT_EQ(pauses, 0);
  EXPECT_TRUE(global.logger->linesWithMessage("database busy, waiting").empty());
}

// Two views of a transaction are compared: isTransactionInProgress reports the flag kept by begin,
// commit and rollback, and hasOpenTransaction reports what SQLite holds. They can disagree after a
// failed commit or after a BEGIN run as plain SQL.
TEST_F(ConnectionTest, Transactions) {
  auto db = openDatabase(databasePath("tx.db"));
  db->executeSQL("CREATE TABLE t (x)");
  db->begin();
  EXPECT_TRUE(db->isTransactionInProgress());
  db->executeSQL("INSERT INTO t VALUES (1)");
  EXPECT_EQ(expectError<Error>([&] { db->begin(OvLite::IsolationLevel::exclusive); }).kind(),
            Error::Case::transactionInProgress);
  db->rollback();
  EXPECT_FALSE(db->isTransactionInProgress());
  EXPECT_FALSE(db->hasOpenTransaction());
  EXPECT_EQ(countRows(*db, "t"), 0) << "the refused begin ran nothing";

  // A COMMIT that fails clears the flag, while SQLite keeps the transaction.
  db->executeSQL("CREATE TABLE parent (id INTEGER PRIMARY KEY)");
  // A deferred reference is checked at COMMIT. The row 42 without a parent is therefore accepted,
  // and the commit fails instead.
  db->executeSQL("CREATE TABLE child (p REFERENCES parent (id) DEFERRABLE INITIALLY DEFERRED)");
  db->begin();
  db->executeSQL("INSERT INTO child VALUES (42)");
  EXPECT_EQ(expectError<Error>([&] { db->commit(); }).kind(), Error::Case::uniqueConstraintFailed);
  EXPECT_FALSE(db->isTransactionInProgress());
  EXPECT_TRUE(db->hasOpenTransaction());
  // The rollback has to reach SQLite even though the flag is already cleared, or the transaction
  // could not be ended this way.
  db->rollback();
  EXPECT_FALSE(db->hasOpenTransaction());

  // BEGIN run as plain SQL sets no flag, but SQLite holds a transaction.
  db->executeSQL("BEGIN");
  EXPECT_FALSE(db->isTransactionInProgress());
  EXPECT_TRUE(db->hasOpenTransaction());
  db->close();
  EXPECT_FALSE(db->hasOpenTransaction());
}

TEST_F(ConnectionTest, CloseWithALiveStatementReleasesTheFileWhenItIsFinalized) {
  std::string path = databasePath("live.db");
  auto db = openDatabase(path, Mode::autocreate, noOptions());
  db->executeSQL("CREATE TABLE t (x)");
  db->executeSQL("INSERT INTO t VALUES (1), (2), (3)");
  db->begin(OvLite::IsolationLevel::immediate);
  db->executeSQL("INSERT INTO t VALUES (4)");
  sqlite3_stmt* statement = db->prepare("SELECT x FROM t ORDER BY x");
  // One step leaves the statement in the middle of its rows, which keeps SQLite's connection alive
  // after the close.
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  db->close();
  EXPECT_FALSE(db->isOpen());
  EXPECT_FALSE(db->isTransactionInProgress());

  // The statement still steps on the closed connection, then finalizes.
  int rows = 1;
  while (sqlite3_step(statement) == SQLITE_ROW) ++rows;
  // One row came before the close and three after it. The uncommitted 4 is among them, because the
  // statement reads on the connection that wrote it.
  EXPECT_EQ(rows, 4);
  EXPECT_EQ(sqlite3_finalize(statement), SQLITE_OK);

  // Finalizing closed SQLite's connection: its write lock is gone.
  auto other = openDatabase(path, Mode::readWrite, noOptions());
  // An exclusive transaction can't begin while another connection holds the write lock, so success
  // here shows that the lock is released.
  other->begin(OvLite::IsolationLevel::exclusive);
  EXPECT_EQ(countRows(*other, "t"), 3) << "the open transaction was rolled back";
  other->commit();
}

}  // namespace
