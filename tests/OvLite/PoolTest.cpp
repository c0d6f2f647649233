// The connection pool: keys, newest-first reuse, what is never parked, the
// collector's age limit, draining, double release, and many threads taking,
// writing and reading through it.

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "Basalt/console/ModuleLogger.h"
#include "OvLite/OvLitePool.h"
#include "tests/OvLite/OvLiteTestSupport.h"

using namespace ovlite;
using namespace ovlite::testing;
using foundation::AnyValue;
using foundation::Date;
using Mode = OvLite::OpenMode;
using Stats = OvLitePool::PoolStats;

namespace {

// Exercises an OvLitePool against a real database file, with OvLite's clock answering the
// fixture's now, so entries age only when a test moves it. A test gets connections through take(),
// hands them back with pool->release(), and then judges the pool by pointer identity, by stats()
// and by the lines captured in log. SetUp has to create the file first, because take() asks for
// readWrite, which does not create one. The clock and sleep hooks are static on OvLite, so
// TearDown puts them back for the next test.
class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OvLite::setClockForTesting([this] { return now; });
    openDatabase(path, Mode::autocreate, noOptions())->executeSQL("CREATE TABLE t (x)");
  }
  // The clock hook captures this, so leaving it installed would let later calls read a destroyed
  // fixture. The sleep hook is set by one test only, but clearing it here also covers a test that
  // ends early.
  void TearDown() override {
    OvLite::setClockForTesting(nullptr);
    OvLite::setSleepForTesting(nullptr);
  }
  // Calls that leave out the logger pass connectionLog and so share one key; a test changes one
  // argument to ask for another key.
  std::shared_ptr<OvLite> take(Mode mode = Mode::readWrite, OvLiteRuntimeOptions options = noOptions(),
                               std::shared_ptr<basalt::Logger> logger = nullptr) {
    return pool->connection(path, mode, options, logger ? logger : connectionLog);
  }

  Date now = Date::withTimeIntervalSinceReferenceDate(1000);
  const std::string path = testDatabasePath();
  std::shared_ptr<CapturingLogger> log = std::make_shared<CapturingLogger>();
  std::shared_ptr<CapturingLogger> connectionLog = std::make_shared<CapturingLogger>();
  std::shared_ptr<OvLitePool> pool = OvLitePool::withLogger(log);
};


TEST_F(PoolTest, ReusesTheNewestParkedConnectionOfItsKey) {
  auto a = take();
  auto b = take();
  EXPECT_NE(a, b);
  pool->release(a);
  pool->release(b);
  EXPECT_TRUE(b->isParked);
  EXPECT_EQ(take(), b);
  EXPECT_FALSE(b->isParked);
  EXPECT_EQ(take(), a);
  EXPECT_EQ(pool->stats(), (Stats{.reuse = 2, .open = 2}));
  auto reuse = log->linesWithMessage("pool reusing entry for " + path + " readWrite:");
  ASSERT_EQ(reuse.size(), 2u);
  EXPECT_EQ(reuse[0].level, basalt::LogLevel::trace);
  EXPECT_TRUE(reuse[0].values.at(0).starts_with("PoolEntry(handle: <OvLite: open '" + path + "'>, releaseDate: "));
  auto opened = log->linesWithMessage("pool opened new connection to:");
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].values, (std::vector<std::string>{path, "in:", "readWrite", "\n  handle:", a->description()}));

  // Every part of the key counts.
  pool->release(a);
  OvLiteRuntimeOptions wal = noOptions();
  wal.journalMode = OvLiteRuntimeOptions::JournalMode::wal;
  // a is the one parked entry here. Each request below differs from its key, so it must open a new
  // connection, and the last take() shows that these misses left a parked.
  EXPECT_NE(take(Mode::readOnly), a);
  EXPECT_NE(take(Mode::readWrite, wal), a);
  EXPECT_NE(take(Mode::readWrite, noOptions(), std::make_shared<basalt::ModuleLogger>(basalt::ModuleLogger::Init{.prefix = "X"})), a);
  EXPECT_NE(pool->connection(path + "-other", Mode::autocreate, noOptions(), connectionLog), a);
  EXPECT_EQ(take(), a);
}

TEST_F(PoolTest, LoggerKeys) {
  // The two module loggers have equal prefixes but are separate objects, so the key must go by
  // object identity: module2 misses the connection parked under module1.
  auto module1 = basalt::ModuleLogger::make({.prefix = "ONE"});
  auto module2 = basalt::ModuleLogger::make({.prefix = "ONE"});
  auto connection = take(Mode::readWrite, noOptions(), module1);
  pool->release(connection);
  EXPECT_NE(take(Mode::readWrite, noOptions(), module2), connection) << "another ModuleLogger object";
  EXPECT_EQ(take(Mode::readWrite, noOptions(), module1), connection);

  // Two loggers of one other class share a key.
  auto plain = take(Mode::readWrite, noOptions(), std::make_shared<CapturingLogger>());
  pool->release(plain);
  EXPECT_EQ(take(Mode::readWrite, noOptions(), std::make_shared<CapturingLogger>()), plain);
}

TEST_F(PoolTest, WhatIsNeverParked) {
  Stats before = pool->stats();
  // A closed connection: nothing at all.
  auto closed = take();
  closed->close();
  log->clear();
  pool->release(closed);
  pool->release(nullptr);
  EXPECT_TRUE(log->lines().empty());

  // Exclusive locking mode.
  OvLiteRuntimeOptions exclusive = noOptions();
  exclusive.lockingMode = OvLiteRuntimeOptions::LockingMode::exclusive;
  auto locking = take(Mode::readWrite, exclusive);
  pool->release(locking);
  EXPECT_FALSE(locking->isOpen());
  EXPECT_EQ(log->linesWithMessage("db connection is not suitable for pool, closing:").size(), 1u);

  // Open transactions: the flag's own, a BEGIN run as SQL, and a COMMIT that failed.
  std::vector<std::function<void(OvLite&)>> transactions = {
      [](OvLite& db) { db.begin(); },
      [](OvLite& db) { db.executeSQL("BEGIN IMMEDIATE"); },
      [](OvLite& db) {
        db.executeSQL("PRAGMA foreign_keys = on");
        db.executeSQL("CREATE TABLE IF NOT EXISTS p (id INTEGER PRIMARY KEY)");
        db.executeSQL("CREATE TABLE IF NOT EXISTS c (p REFERENCES p (id) DEFERRABLE INITIALLY DEFERRED)");
        db.begin();
        db.executeSQL("INSERT INTO c VALUES (1)");
        EXPECT_THROW(db.commit(), OvLite::OvLiteError);
      },
  };
  for (auto& open : transactions) {
    auto db = take();
    open(*db);
    // Written inside the open transaction. The count of 0 after the loop shows that closing the
    // connection rolled it back instead of committing it.
    db->executeSQL("INSERT INTO t VALUES ('uncommitted')");
    log->clear();
    pool->release(db);
    EXPECT_FALSE(db->isOpen());
    auto warned = log->linesWithMessage("attempt to release handle w/ open TX:");
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_EQ(warned[0].level, basalt::LogLevel::warn);
    EXPECT_TRUE(warned[0].values.at(0).starts_with("<OvLite: open '"));
  }
  EXPECT_EQ(openDatabase(path)->fetchValue<std::int64_t>("SELECT count(*) FROM t"), 0);
  EXPECT_FALSE(pool->isCollectorArmedForTesting());
  // Only the opens were counted.
  EXPECT_EQ(pool->stats().open, before.open + 5);
  EXPECT_EQ(pool->stats().full + pool->stats().reuse, 0);
}

TEST_F(PoolTest, AtMostEightPerKey) {
  std::vector<std::shared_ptr<OvLite>> connections;
  for (int i = 0; i < 9; ++i) connections.push_back(take());
  for (auto& c : connections) pool->release(c);
  // Index 8 is released when eight are already parked, so the newcomer is closed and the parked
  // ones stay. They then come back newest first, from 7 down to 0.
  EXPECT_FALSE(connections[8]->isOpen());
  EXPECT_EQ(pool->stats().full, 1);
  EXPECT_EQ(log->linesWithMessage("not adding entry, closing, pool is full:").size(), 1u);
  for (int i = 7; i >= 0; --i) EXPECT_EQ(take(), connections[i]);
}

TEST_F(PoolTest, AnUnfitNewestEntryIsClosedAndOnlyItIsTried) {
  auto older = take();
  auto newer = take();
  pool->release(older);
  pool->release(newer);
  // Something closed the parked connection behind the pool's back.
  newer->close();
  // The newest entry is unfit, so the pool opens a connection instead of going on to older. The
  // next take() gets older, which shows that the closed entry is gone.
  auto fresh = take();
  EXPECT_NE(fresh, older);
  EXPECT_NE(fresh, newer);
  EXPECT_EQ(take(), older);
}

TEST_F(PoolTest, ReleasingAParkedConnectionAgainChangesNothing) {
  auto a = take();
  pool->release(a);
  Stats stats = pool->stats();
  log->clear();
  pool->release(a);
  auto warned = log->lines();
  ASSERT_EQ(warned.size(), 1u);
  EXPECT_EQ(warned[0].level, basalt::LogLevel::warn);
  EXPECT_EQ(pool->stats(), stats);
  EXPECT_EQ(take(), a);
  EXPECT_NE(take(), a) << "parked once only";
}

TEST_F(PoolTest, CollectorDropsEntriesOlderThanTenSeconds) {
  // Timeline in seconds: a is parked at 1000 and b at 1005. At 1010 a is exactly 10 old and stays;
  // at 1010.001 it goes while b is 5.001 old; at 1015.001 b is 10.001 old and goes too.
  auto a = take();
  pool->release(a);
  EXPECT_TRUE(pool->isCollectorArmedForTesting());
  now = now.addingTimeInterval(5);
  auto b = take(Mode::readOnly);
  pool->release(b);

  now = now.addingTimeInterval(5);  // a: exactly 10 s
  pool->collectNowForTesting();
  EXPECT_EQ(pool->stats().collect, 0);
  EXPECT_TRUE(pool->isCollectorArmedForTesting());
  auto again = log->linesWithMessage("testing pool again (#open=2) PoolStats(reuse: 0, open: 2, full: 0, fail: 0, collect: 0)");
  EXPECT_EQ(again.size(), 1u);

  now = now.addingTimeInterval(0.001);  // a: just over
  std::weak_ptr<OvLite> weakA = a;
  a.reset();
  pool->collectNowForTesting();
  EXPECT_EQ(pool->stats().collect, 1);
  EXPECT_TRUE(weakA.expired()) << "a dropped connection is released, which closes it";
  EXPECT_TRUE(b->isParked);

  now = now.addingTimeInterval(5);
  log->clear();
  pool->collectNowForTesting();
  EXPECT_FALSE(pool->isCollectorArmedForTesting());
  EXPECT_EQ(log->linesWithMessage("collecting connections ...").size(), 1u);
  EXPECT_EQ(log->linesWithMessage("no connections in pool anymore PoolStats(reuse: 0, open: 2, full: 0, fail: 0, collect: 2)")
                .size(),
            1u);
  EXPECT_FALSE(b->isParked);
  EXPECT_NE(take(Mode::readOnly), b);
}

TEST_F(PoolTest, DrainClosesEverythingAndKeepsTheCounters) {
  auto a = take();
  auto b = take(Mode::readOnly);
  pool->release(a);
  pool->release(b);
  Stats stats = pool->stats();
  log->clear();
  pool->drain();
  // Both are still held by the test, so drain() has to close them itself and cannot rely on the
  // last pointer going away.
  EXPECT_FALSE(a->isOpen());
  EXPECT_FALSE(b->isOpen());
  EXPECT_FALSE(pool->isCollectorArmedForTesting());
  EXPECT_EQ(pool->stats(), stats);
  EXPECT_TRUE(log->lines().empty());
  EXPECT_NE(take(), a);
}

TEST_F(PoolTest, FailedOpensAreCountedAndThrown) {
  auto error = expectError<OvLite::OvLiteError>(
      [&] { pool->connection(databasePath("missing.db"), Mode::readWrite, noOptions(), connectionLog); });
  EXPECT_EQ(error.errorCode(), SQLITE_CANTOPEN);
  EXPECT_EQ(pool->stats(), (Stats{.fail = 1}));
}

TEST_F(PoolTest, AGoneAwayPoolReleasesItsConnections) {
  auto a = take();
  pool->release(a);
  std::weak_ptr<OvLite> weak = a;
  a.reset();
  std::weak_ptr<OvLitePool> weakPool = pool;
  pool.reset();
  // The collector's queue may still hold the pool for a moment.
  for (int i = 0; i < 1000 && !weakPool.expired(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(weakPool.expired());
  EXPECT_TRUE(weak.expired());
}

TEST_F(PoolTest, ManyThreadsWritingAndReading) {
  OvLiteRuntimeOptions options;
  options.journalMode = OvLiteRuntimeOptions::JournalMode::wal;
  // WAL mode is stored in the database file, so switching it here, before the threads start,
  // spares the workers from competing over the change.
  openDatabase(path, Mode::readWrite, options);
  // Real retries, shorter pauses.
  OvLite::setSleepForTesting([](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds / 50)); });
  CapturedGlobalLog quiet;

  constexpr int threads = 8;
  constexpr int rounds = 40;
  // Sized before the threads start; each worker appends only to its own element, so no lock is
  // needed.
  std::vector<std::vector<std::int64_t>> committed(threads);
  std::atomic<int> busy = 0;
  std::atomic<int> unexpected = 0;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < rounds; ++i) {
        // Unique across threads as long as rounds stays at or below 1000: thread 3, round 5 gives
        // 3005.
        std::int64_t id = t * 1000 + i;
        // Declared outside the try so that release() also runs after an error. If connection()
        // threw, db is null and the release does nothing; if a statement or commit failed with the
        // transaction still open, the pool closes the connection.
        std::shared_ptr<OvLite> db;
        try {
          db = pool->connection(path, Mode::readWrite, options, connectionLog);
          db->begin(OvLite::IsolationLevel::immediate);
          db->executeSQL("INSERT INTO t VALUES (?)", {AnyValue(id)});
          db->commit();
          // Recorded right after the commit, so a busy error from the count below cannot lose an
          // id that is already stored.
          committed[t].push_back(id);
          db->fetchValue<std::int64_t>("SELECT count(*) FROM t");
        } catch (const OvLite::OvLiteError& error) {
          if (error.kind() == OvLite::OvLiteError::Case::busy) {
            ++busy;
          } else {
            ++unexpected;
          }
        }
        pool->release(db);
      }
    });
  }
  for (auto& worker : workers) worker.join();
  EXPECT_EQ(unexpected, 0);

  std::set<std::int64_t> stored;
  for (auto id : openDatabase(path)->fetchValues<std::int64_t>("SELECT x FROM t")) stored.insert(id);
  std::size_t total = 0;
  for (const auto& ids : committed) {
    total += ids.size();
    for (auto id : ids) EXPECT_TRUE(stored.contains(id)) << id;
  }
  // Each committed id was found above, so equal sizes mean that no other id was stored, such as
  // one from an attempt that ended busy.
  EXPECT_EQ(stored.size(), total);
  EXPECT_GT(pool->stats().reuse, 0);
  pool->drain();
}

}  // namespace
