// Damaged files and failing systems: random bytes, a truncated file, a
// write-protected file, a process killed in the middle of committing,
// failing reads, writes and syncs, and memory running out.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "OvLite/OvLiteCursor.h"
#include "OvLite/OvLiteDatabaseCreationError.h"
#include "OvLite/OvLiteMigrations.h"
#include "OvLite/OvLitePool.h"
#include "tests/OvLite/FaultVFS.h"
#include "tests/OvLite/OvLiteTestSupport.h"

using namespace ovlite;
using namespace ovlite::testing;
using foundation::AnyValue;
using foundation::Data;
using Error = OvLite::OvLiteError;
using Mode = OvLite::OpenMode;

namespace {

// The stream is a temporary, so the bytes are flushed and the file is closed when the statement
// ends. Earlier content is replaced.
void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The same seed gives the same bytes in each run, so a failure can be repeated. The cast keeps the
// low byte of each number drawn.
std::string randomBytes(std::size_t count, unsigned seed) {
  std::mt19937 engine(seed);
  std::string bytes(count, '\0');
  for (auto& byte : bytes) byte = static_cast<char>(engine());
  return bytes;
}

// A database of `rows` rows of (id, text, blob).
void makeDatabase(const std::string& path, int rows, OvLiteRuntimeOptions options = noOptions()) {
  auto db = openDatabase(path, Mode::autocreate, options);
  db->executeSQL("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, data BLOB)");
  // One transaction around all the inserts avoids a commit per row. The ids run from 0 to rows -
  // 1, and 0 rows leaves just the empty table.
  db->begin();
  for (int i = 0; i < rows; ++i) {
    db->executeSQL("INSERT INTO t VALUES (?, ?, ?)",
                   {AnyValue(i), AnyValue("row " + std::to_string(i)), AnyValue(Data::fromText(std::string(100, 'x')))});
  }
  db->commit();
}

std::string integrity(OvLite& db) { return db.fetchValue<std::string>("PRAGMA integrity_check"); }

}  // namespace

TEST(Damage, RandomBytesAreNoDatabase) {
  std::string path = databasePath("random.db");
  std::string bytes = randomBytes(8192, 7);
  writeBytes(path, bytes);
  // The open succeeds because SQLite doesn't look at the content until a statement needs it. The
  // version check in needsMigration is the first to meet the bad header.
  auto db = openDatabase(path, Mode::readOnly, noOptions());
  auto error = expectError<Error>([&] { db->needsMigration(1); });
  EXPECT_EQ(error.errorCode(), SQLITE_NOTADB);

  auto log = std::make_shared<CapturingLogger>();
  OvLiteMigrations migrations{.migrations = {{"CREATE TABLE a (x)"}}, .version = 1};
  EXPECT_THROW(OvLite::createDatabase({.url = foundation::URL::fileURLWithPath(path), .migrations = migrations, .log = log}),
               OvLiteDatabaseCreationError);
  // A failed creation must leave a foreign file as it was, byte for byte.
  EXPECT_EQ(readFile(path), bytes);
  // The pool is shared by the process, so it is emptied to keep connections to this file from
  // outliving the test.
  OvLitePool::shared()->drain();
}

TEST(Damage, TruncatedFileFailsCleanly) {
  std::string path = databasePath("truncated.db");
  makeDatabase(path, 2000);
  auto size = std::filesystem::file_size(path);
  // The first half keeps its header and schema, so the file still opens, but pages that the table
  // refers to are gone.
  std::filesystem::resize_file(path, size / 2);
  auto db = openDatabase(path, Mode::readWrite, noOptions());
  int failures = 0;
  for (const std::string sql : {"PRAGMA integrity_check", "SELECT count(*) FROM t", "SELECT * FROM t WHERE id = 1999"}) {
    try {
      auto records = db->fetchRecords(sql);
      if (sql == "PRAGMA integrity_check") {
        // The integrity check may report damage as rows instead of failing, so both outcomes are
        // accepted, but not "ok".
        EXPECT_NE(records.at(0)->valueAt(0), AnyValue("ok"));
      }
    } catch (const Error& error) {
      EXPECT_EQ(error.errorCode(), SQLITE_CORRUPT) << sql;
      ++failures;
    }
  }
  // The catch block checks only errors that do occur. Without this line the test would pass even
  // if every query returned rows.
  EXPECT_GT(failures, 0);
  EXPECT_TRUE(noLiveStatements(*db));
}

// Runs in a process of its own, since dropping privileges would affect the other tests as well. It
// reports through standard output, which the parent compares.
TEST_CHILD(writeToProtectedFile) {
  // The file's mode does not stop the superuser.
  if (!wendaro::testing::dropPrivileges()) {
    std::printf("cannot drop privileges\n");
    return;
  }
  auto db = OvLite::withPath(std::getenv("OVLITE_PROTECTED_DB"), Mode::readWrite, OvLiteRuntimeOptions());
  try {
    db->open();
    db->executeSQL("INSERT INTO t (name) VALUES ('no')");
    std::printf("written\n");
  } catch (const Error& error) {
    std::printf("%s\n", error.description().c_str());
  }
}

TEST(Damage, WriteProtectedFileOpenedForWriting) {
  // A folder the unprivileged user can enter; the test home is private.
  char pattern[] = "/tmp/ovlite-protected-XXXXXX";
  // mkdtemp writes the chosen name into the array, which is why the pattern can't be a string
  // literal. It makes the folder private to its owner, so the mode is widened next.
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string folder = pattern;
  chmod(folder.c_str(), 0755);
  std::string path = folder + "/protected.db";
  makeDatabase(path, 1);
  // The mode is set after the database is filled, because creating it needs write access.
  chmod(path.c_str(), 0444);
  std::string before = readFile(path);

  auto result = wendaro::testing::runTestChild("writeToProtectedFile", {{"OVLITE_PROTECTED_DB", path}});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // SQLite falls back to a read-only handle when it may not write the file. The refusal therefore
  // comes from a stepped write with code 8, SQLITE_READONLY, and not as openFailed.
  EXPECT_EQ(result.out, "rowFetchFailed(errorCode: 8, message: \"attempt to write a readonly database\")\n");
  EXPECT_EQ(readFile(path), before);
  std::filesystem::remove_all(folder);
}

// Commits one row after another and prints each id once its commit has returned, so a printed id
// is a promise that the row is in the file. The loop normally ends with the kill.
TEST_CHILD(commitUntilKilled) {
  auto db = OvLite::withPath(std::getenv("OVLITE_KILL_DB"), Mode::readWrite, OvLiteRuntimeOptions());
  db->open();
  // Killed at a random moment, whatever the loop is doing, once the first
  // commit went through (a slow machine may need long for that one).
  static std::atomic<bool> committed{false};
  std::thread killer([] {
    while (!committed) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::mt19937 engine(std::random_device{}());
    // Waits 100 to 299 milliseconds. The seed comes from random_device, so the kill hits a
    // different point of the loop from run to run.
    std::this_thread::sleep_for(std::chrono::milliseconds(100 + engine() % 200));
    // SIGKILL can't be caught, so no destructor, rollback or close runs in the child.
    kill(getpid(), SIGKILL);
  });
  killer.detach();
  for (std::int64_t id = 1;; ++id) {
    db->begin(OvLite::IsolationLevel::immediate);
    db->executeSQL("INSERT INTO t (id, name, data) VALUES (?, ?, ?)",
                   {AnyValue(id), AnyValue(std::string(200, 'n')), AnyValue(Data::fromText(std::string(3000, 'd')))});
    db->commit();
    std::string line = std::to_string(id) + "\n";
    // Unbuffered, so every reported id reaches the pipe before the kill.
    if (write(STDOUT_FILENO, line.data(), line.size()) < 0) return;
    committed = true;
  }
}

TEST(Damage, KilledWhileCommitting) {
  for (auto mode : {OvLiteRuntimeOptions::JournalMode::delete_, OvLiteRuntimeOptions::JournalMode::wal}) {
    std::string path = databasePath("killed-" + OvLiteRuntimeOptions::pragmaValue(mode) + ".db");
    OvLiteRuntimeOptions options = noOptions();
    options.journalMode = mode;
    // No rows are added, because the child inserts its own ids starting at 1.
    makeDatabase(path, 0, options);

    auto result = wendaro::testing::runTestChild("commitUntilKilled", {{"OVLITE_KILL_DB", path}});
    // Ending by the signal shows that the child was killed and did not leave its loop by itself.
    EXPECT_EQ(result.signal, SIGKILL) << result.err;
    std::istringstream lines(result.out);
    std::int64_t last = 0;
    for (std::string line; std::getline(lines, line);) last = std::stoll(line);
    ASSERT_GT(last, 0) << "the child committed nothing";

    // The first read makes SQLite recover from the journal or WAL that the killed process left.
    auto db = openDatabase(path, Mode::readWrite, noOptions());
    EXPECT_EQ(integrity(*db), "ok");
    EXPECT_EQ(db->fetchValue<std::int64_t>("SELECT count(*) FROM t WHERE id = ?", {AnyValue(last)}), 1) << last;
    EXPECT_GE(db->fetchValue<std::int64_t>("SELECT max(id) FROM t"), last);
    // The kill can fall between a commit and its output, so one more row than reported is
    // possible. If the last line is 57, the highest id is 57 or 58; 59 would need 58 to have been
    // printed first.
    EXPECT_LE(db->fetchValue<std::int64_t>("SELECT max(id) FROM t"), last + 1);
  }
}

TEST(Damage, FailingReadsWritesAndSyncs) {
  // Must come before the databases are opened, because a connection keeps the VFS it was opened
  // with.
  FaultVFS::install();
  using Op = FaultVFS::Operation;
  struct Case {
    Op operation;
    int code;
    OvLiteRuntimeOptions::JournalMode journal;
  };
  std::vector<Case> cases;
  // Two journal modes, three operations and two codes make twelve cases, each on its own file.
  for (auto journal : {OvLiteRuntimeOptions::JournalMode::delete_, OvLiteRuntimeOptions::JournalMode::wal}) {
    for (Op op : {Op::read, Op::write, Op::sync}) {
      for (int code : {SQLITE_IOERR, SQLITE_FULL}) cases.push_back({op, code, journal});
    }
  }
  int n = 0;
  for (const auto& c : cases) {
    std::string label = "operation " + std::to_string(static_cast<int>(c.operation)) + " code " + std::to_string(c.code) +
                        " " + OvLiteRuntimeOptions::pragmaValue(c.journal);
    std::string path = databasePath("faults-" + std::to_string(n++) + ".db");
    OvLiteRuntimeOptions options = noOptions();
    options.journalMode = c.journal;
    makeDatabase(path, 200, options);

    // A fresh connection has nothing cached: its first statements read the file.
    auto db = openDatabase(path, Mode::readWrite, noOptions());
    bool failed = false;
    // Not every fault has to reach the caller, so the second and third operations are tried if the
    // transaction still succeeds. The loop stops at the first error.
    for (int nth = 1; nth <= 3 && !failed; ++nth) {
      FaultVFS::failNth(c.operation, nth, c.code);
      try {
        db->begin(OvLite::IsolationLevel::immediate);
        db->fetchRecords("SELECT * FROM t WHERE id > 150");
        db->executeSQL("UPDATE t SET name = 'changed' WHERE id < 100");
        db->executeSQL("INSERT INTO t (name) VALUES ('new')");
        db->commit();
      } catch (const Error& error) {
        failed = true;
        // The error must come from the injected fault and carry its code unchanged.
        EXPECT_TRUE(FaultVFS::fired()) << label;
        EXPECT_EQ(error.errorCode(), c.code) << label << " " << error.description();
      }
      // A fault not used up would otherwise hit the rollback or the checks that follow.
      FaultVFS::disarm();
      if (db->hasOpenTransaction()) {
        try {
          db->rollback();
        } catch (const Error&) {
          // SQLite ends a transaction itself after some I/O errors.
          EXPECT_FALSE(db->hasOpenTransaction()) << label;
        }
      }
    }
    EXPECT_TRUE(failed) << label;

    // The connection goes on working, and the file holds a whole state.
    db->executeSQL("INSERT INTO t (name) VALUES ('after')");
    EXPECT_EQ(integrity(*db), "ok") << label;
    auto changed = db->fetchValue<std::int64_t>("SELECT count(*) FROM t WHERE name = 'changed'");
    // The UPDATE covers ids 0 to 99, so all 100 rows changed or none did. A number in between
    // would be half a transaction.
    EXPECT_TRUE(changed == 0 || changed == 100) << label;
    // The added rows get ids from 200 up, one above the highest, so they don't disturb this count.
    EXPECT_EQ(db->fetchValue<std::int64_t>("SELECT count(*) FROM t WHERE id < 200"), 200) << label;
  }
}

namespace {

// SQLite's allocator with the n-th allocation after arming failing.
sqlite3_mem_methods defaultMemory;
// The number of allocations that still succeed before one fails; negative means that none is made
// to fail.
std::atomic<long> allocationsLeft{-1};
// Tells whether a failure was really handed out, which is how the child knows when to stop.
std::atomic<bool> allocationFailed{false};

// Fails one allocation per arming. With 2 left, two calls see 2 and 1 and succeed, and the third
// sees 0 and fails. The counter is then -1, so later calls succeed again.
bool failThisAllocation() {
  if (allocationsLeft.load() < 0) return false;
  if (allocationsLeft.fetch_sub(1) == 0) {
    allocationFailed = true;
    return true;
  }
  return false;
}
void* failingMalloc(int size) { return failThisAllocation() ? nullptr : defaultMemory.xMalloc(size); }
// Returning null without calling the default leaves the old block valid, as a failed realloc must.
void* failingRealloc(void* pointer, int size) {
  return failThisAllocation() ? nullptr : defaultMemory.xRealloc(pointer, size);
}

// One workload over every path that allocates: open with options, DDL, binds
// of texts and blobs, queries, a cursor, a function, a transaction.
void workload(const std::string& path) {
  OvLiteRuntimeOptions options;
  options.journalMode = OvLiteRuntimeOptions::JournalMode::wal;
  auto db = OvLite::withPath(path, Mode::autocreate, options, std::make_shared<CapturingLogger>());
  db->open();
  db->registerFunction("twice", [](std::int64_t v) -> std::optional<std::string> { return std::to_string(2 * v); });
  db->executeSQL("CREATE TABLE IF NOT EXISTS t (id INTEGER PRIMARY KEY, name TEXT, data BLOB)");
  db->begin();
  for (int i = 0; i < 5; ++i) {
    db->executeSQL("INSERT INTO t (name, data) VALUES (?, ?)",
                   {AnyValue(std::string(300, 'a')), AnyValue(Data::fromText(std::string(500, 'b')))});
  }
  db->commit();
  db->fetchRecords("SELECT id, name, twice(id), data FROM t WHERE id > ?", {AnyValue(0)});
  auto cursor = db->cursor("SELECT name FROM t WHERE name = ?", {AnyValue(std::string(300, 'a'))});
  while (cursor->next()) cursor->string(0);
}

}  // namespace

TEST_CHILD(outOfMemory) {
  // SQLite's own methods must be fetched before they are replaced, since the wrappers forward to
  // them.
  sqlite3_config(SQLITE_CONFIG_GETMALLOC, &defaultMemory);
  // The copy keeps the default free and size functions, which fit because the memory still comes
  // from the default allocator.
  sqlite3_mem_methods failing = defaultMemory;
  failing.xMalloc = failingMalloc;
  failing.xRealloc = failingRealloc;
  // SQLite accepts this setting only before it is initialized, so it is made in a fresh process
  // ahead of the first open.
  if (sqlite3_config(SQLITE_CONFIG_MALLOC, &failing) != SQLITE_OK) {
    std::printf("config refused\n");
    return;
  }
  int runs = 0;
  int failures = 0;
  // Run n lets n allocations through and fails the next. If the workload made 500, runs 0 to 499
  // would each lose one and run 500 would finish untouched and end the loop, giving runs=501.
  for (long n = 0;; ++n) {
    std::string path = databasePath("oom-" + std::to_string(n) + ".db");
    allocationFailed = false;
    allocationsLeft = n;
    try {
      workload(path);
    } catch (const Error& error) {
      // Running out of memory must surface as SQLITE_NOMEM; another code ends the child with a
      // line that the parent rejects.
      if (error.errorCode() != SQLITE_NOMEM) {
        std::printf("run %ld: %s\n", n, error.description().c_str());
        return;
      }
      ++failures;
    } catch (const std::exception& error) {
      std::printf("run %ld: %s\n", n, error.what());
      return;
    }
    // Disarmed before the cleanup, so that a count not used up is gone before the next run.
    allocationsLeft = -1;
    ++runs;
    std::filesystem::remove(path);
    std::filesystem::remove(path + "-wal");
    std::filesystem::remove(path + "-shm");
    // The workload ended before the counter ran out, so larger values of n would test nothing new.
    if (!allocationFailed) break;
  }
  std::printf("ok runs=%d failures=%d\n", runs, failures);
}

TEST(Damage, OutOfMemory) {
  auto result = wendaro::testing::runTestChild("outOfMemory");
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // Failures inside the child are printed, so this prefix is what tells a complete run from one
  // that stopped early.
  EXPECT_TRUE(result.out.starts_with("ok runs=")) << result.out;
}
