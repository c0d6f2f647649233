// Runtime options: the PRAGMA texts they produce, in order, and the equality
// and hashing the pool keys connections by.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "OvLite/OvLiteRuntimeOptions.h"
#include "tests/OvLite/OvLiteTestSupport.h"

using ovlite::OvLiteRuntimeOptions;
using Options = OvLiteRuntimeOptions;

namespace {

Options with(const std::function<void(Options&)>& change) {
  Options options = noOptions();
  change(options);
  return options;
}

}  // namespace

TEST(RuntimeOptions, StatementLists) {
  struct Case {
    Case(const char* name, Options options, std::vector<std::string> statements)
        : name(name), options(std::move(options)), statements(std::move(statements)) {}
    const char* name;
    Options options;
    std::vector<std::string> statements;
  };
  // Starts from the defaults, so foreign_keys = on appears in the list without being set here: 13
  // fields are assigned and 14 statements expected.
  Options all;
  all.autoVacuum = Options::AutoVacuumMode::incremental;
  all.automaticIndex = false;
  all.busyTimeout = 2.5;
  all.fullfsync = true;
  all.ignoreCheckConstraints = false;
  all.journalMode = Options::JournalMode::wal;
  all.journalSizeLimit = Options::JournalSizeLimit::limit(1048576);
  all.lockingMode = Options::LockingMode::exclusive;
  all.deferForeignKeys = false;
  all.secureDelete = true;
  all.synchronous = Options::SyncMode::extra;
  all.userVersion = -7;
  all.maxPageCount = 4096;

  // Timeouts are seconds turned into whole milliseconds with the fraction cut off: 2.5 gives 2500,
  // 0.0009 is 0.9 ms and gives 0, -1.5 gives -1500. The lists are compared in order.
  std::vector<Case> cases = {
      {"all unset", noOptions(), {}},
      {"default", Options(), {"PRAGMA defer_foreign_keys = on;", "PRAGMA foreign_keys = on;"}},
      {"all set",
       all,
       {"PRAGMA auto_vacuum = INCREMENTAL;", "PRAGMA automatic_index = off;", "PRAGMA busy_timeout = 2500;",
        "PRAGMA fullfsync = on;", "PRAGMA ignore_check_constraints = off;", "PRAGMA journal_mode = WAL;",
        "PRAGMA journal_size_limit = 1048576;", "PRAGMA locking_mode = EXCLUSIVE;",
        "PRAGMA defer_foreign_keys = off;", "PRAGMA foreign_keys = on;", "PRAGMA secure_delete = on;",
        "PRAGMA synchronous = EXTRA;", "PRAGMA user_version = -7;", "PRAGMA max_page_count = 4096;"}},
      {"no size limit", with([](Options& o) { o.journalSizeLimit = Options::JournalSizeLimit::none(); }),
       {"PRAGMA journal_size_limit = -1;"}},
      {"timeout below a millisecond", with([](Options& o) { o.busyTimeout = 0.0009; }), {"PRAGMA busy_timeout = 0;"}},
      {"timeout of 3 s", with([](Options& o) { o.busyTimeout = 3.0; }), {"PRAGMA busy_timeout = 3000;"}},
      {"negative timeout truncates toward zero", with([](Options& o) { o.busyTimeout = -1.5; }),
       {"PRAGMA busy_timeout = -1500;"}},
      {"journal and sync texts",
       with([](Options& o) {
         o.autoVacuum = Options::AutoVacuumMode::none;
         o.journalMode = Options::JournalMode::delete_;
         o.synchronous = Options::SyncMode::normal;
       }),
       {"PRAGMA auto_vacuum = NONE;", "PRAGMA journal_mode = DELETE;", "PRAGMA synchronous = NORMAL;"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.options.pragmaStatements(), c.statements) << c.name;
  }
}

TEST(RuntimeOptions, BusyTimeoutWithoutMillisecondValueIsRejected) {
  // Infinity and NaN have no millisecond value, and 9.3e15 s is 9.3e18 ms, above the signed 64-bit
  // maximum of about 9.22e18; the 9.2e15 tried below still fits.
  for (double seconds : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                         std::nan(""), 9.3e15, -9.3e15}) {
    Options options = noOptions();
    options.busyTimeout = seconds;
    try {
      options.pragmaStatements();
      ADD_FAILURE() << "accepted " << seconds;
    } catch (const Options::OptionError& error) {
      EXPECT_EQ(error.kind(), Options::OptionError::Case::invalidBusyTimeout);
      EXPECT_TRUE(error.description().starts_with("invalidBusyTimeout(")) << error.description();
    }
  }
  // The largest whole number of milliseconds that fits still works.
  Options options = noOptions();
  options.busyTimeout = 9.2e15;
  EXPECT_EQ(options.pragmaStatements(), std::vector<std::string>{"PRAGMA busy_timeout = 9200000000000000000;"});
}

TEST(RuntimeOptions, EqualityAndHash) {
  Options a = noOptions();
  Options b = noOptions();
  b.fullfsync = false;
  // Unset produces no statement at all, while false produces one that turns the setting off, so
  // the two must not share a key.
  EXPECT_NE(a, b) << "unset and false differ";

  a.busyTimeout = 0.0;
  b = a;
  b.busyTimeout = -0.0;
  // The two zeros compare equal though their bits differ, so the hash must not be taken from the
  // raw bits.
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());

  a.busyTimeout = std::nan("");
  EXPECT_NE(a, a) << "a NaN timeout is never equal";

  Options none = noOptions();
  Options minusOne = noOptions();
  none.journalSizeLimit = Options::JournalSizeLimit::none();
  minusOne.journalSizeLimit = Options::JournalSizeLimit::limit(-1);
  // Both lead to a limit of -1 in the statement, yet they remain different keys.
  EXPECT_NE(none, minusOne);
  EXPECT_EQ(none.pragmaStatements(), minusOne.pragmaStatements());

  Options c = Options();
  Options d = Options();
  c.journalMode = d.journalMode = Options::JournalMode::wal;
  EXPECT_EQ(c, d);
  EXPECT_EQ(std::hash<Options>()(c), std::hash<Options>()(d));
}
