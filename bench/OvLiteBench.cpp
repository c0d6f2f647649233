// The database wrapper beside the raw SQLite C API doing the same work:
// (a) 1,000,000 rows inserted in one transaction, a statement compiled per
// row; (b) 200,000 point selects by key reading three columns, a statement
// compiled per query. The wrapper's goal is at most 1.1 times the raw time;
// the ratios are printed after the run. The record insert and the raw
// prepare-once loops are given for reference.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "OvLite/OvLite.h"
#include "OvLite/OvLiteRecord.h"

namespace {

using foundation::AnyValue;
using ovlite::OvLite;

constexpr std::int64_t insertRows = 1'000'000;
constexpr std::int64_t selectRows = 200'000;
const char* const insertSQL = "INSERT INTO t (id, name, n) VALUES (?, ?, ?)";
const char* const selectSQL = "SELECT id, name, n FROM t WHERE id = ?";

const std::filesystem::path& folder() {
  static const std::filesystem::path path = [] {
    char pattern[] = "/tmp/ovlite-bench-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    return std::filesystem::path(pattern);
  }();
  return path;
}

ovlite::OvLiteRuntimeOptions plainOptions() {
  ovlite::OvLiteRuntimeOptions options;
  options.deferForeignKeys.reset();
  options.foreignKeys.reset();
  return options;
}

std::string rowName(std::int64_t i) { return "name of row " + std::to_string(i); }

// A fresh, empty table in a new file.
std::shared_ptr<OvLite> freshDatabase(const std::string& name) {
  auto path = folder() / name;
  std::filesystem::remove(path);
  auto db = OvLite::withPath(path.string(), OvLite::OpenMode::autocreate, plainOptions());
  db->open();
  db->executeSQL("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, n INTEGER)");
  return db;
}

void check(int rc, int expected = SQLITE_OK) {
  if (rc != expected) {
    std::fprintf(stderr, "SQLite failed: %d\n", rc);
    std::abort();
  }
}

// Binds row i's three values on the raw API.
void bindRow(sqlite3_stmt* statement, std::int64_t i, const std::string& name) {
  check(sqlite3_bind_int64(statement, 1, i));
  check(sqlite3_bind_text(statement, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT));
  check(sqlite3_bind_int64(statement, 3, i * 7));
}

// Steps a point select on the raw API, reading its three columns as a caller would.
void readRows(sqlite3_stmt* statement, std::int64_t& sum) {
  while (sqlite3_step(statement) == SQLITE_ROW) {
    sum += sqlite3_column_int64(statement, 0);
    std::string name(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)),
                     static_cast<std::size_t>(sqlite3_column_bytes(statement, 1)));
    sum += static_cast<std::int64_t>(name.size());
    sum += sqlite3_column_int64(statement, 2);
  }
}

// (a) One INSERT per row through executeSQL with bindings.
void insert_executeSQL(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto db = freshDatabase("insert-wrapper.db");
    state.ResumeTiming();
    db->begin();
    for (std::int64_t i = 0; i < insertRows; ++i) {
      db->executeSQL(insertSQL, {AnyValue(i), AnyValue(rowName(i)), AnyValue(i * 7)});
    }
    db->commit();
  }
  state.SetItemsProcessed(state.iterations() * insertRows);
}

// (a) The same calls per row on the raw API: prepare, bind, step, finalize.
void insert_raw(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto owner = freshDatabase("insert-raw.db");
    sqlite3* db = owner->db();
    state.ResumeTiming();
    check(sqlite3_exec(db, "BEGIN DEFERRED TRANSACTION;", nullptr, nullptr, nullptr));
    for (std::int64_t i = 0; i < insertRows; ++i) {
      sqlite3_stmt* statement = nullptr;
      check(sqlite3_prepare_v2(db, insertSQL, -1, &statement, nullptr));
      bindRow(statement, i, rowName(i));
      check(sqlite3_step(statement), SQLITE_DONE);
      check(sqlite3_finalize(statement));
    }
    check(sqlite3_exec(db, "COMMIT TRANSACTION;", nullptr, nullptr, nullptr));
  }
  state.SetItemsProcessed(state.iterations() * insertRows);
}

// For reference: a record per row through insert().
void insert_record(benchmark::State& state) {
  auto schema = ovlite::OvLiteRecordSchema::withAttributeNames({"id", "name", "n"});
  for (auto _ : state) {
    state.PauseTiming();
    auto db = freshDatabase("insert-record.db");
    state.ResumeTiming();
    db->begin();
    for (std::int64_t i = 0; i < insertRows; ++i) {
      ovlite::OvLiteRecord record(schema, {AnyValue(i), AnyValue(rowName(i)), AnyValue(i * 7)});
      db->insert(record, "t");
    }
    db->commit();
  }
  state.SetItemsProcessed(state.iterations() * insertRows);
}

// For reference: the raw API with one statement reused for every row.
void insert_raw_prepared_once(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto owner = freshDatabase("insert-once.db");
    sqlite3* db = owner->db();
    state.ResumeTiming();
    check(sqlite3_exec(db, "BEGIN DEFERRED TRANSACTION;", nullptr, nullptr, nullptr));
    sqlite3_stmt* statement = nullptr;
    check(sqlite3_prepare_v2(db, insertSQL, -1, &statement, nullptr));
    for (std::int64_t i = 0; i < insertRows; ++i) {
      bindRow(statement, i, rowName(i));
      check(sqlite3_step(statement), SQLITE_DONE);
      check(sqlite3_reset(statement));
    }
    check(sqlite3_finalize(statement));
    check(sqlite3_exec(db, "COMMIT TRANSACTION;", nullptr, nullptr, nullptr));
  }
  state.SetItemsProcessed(state.iterations() * insertRows);
}

// The table the selects read, and the keys in a random order.
struct SelectFixture {
  std::shared_ptr<OvLite> db;
  std::vector<std::int64_t> keys;
};

SelectFixture& selectFixture() {
  static SelectFixture fixture = [] {
    SelectFixture f;
    f.db = freshDatabase("select.db");
    f.db->begin();
    for (std::int64_t i = 0; i < selectRows; ++i) {
      f.db->executeSQL(insertSQL, {AnyValue(i), AnyValue(rowName(i)), AnyValue(i * 7)});
    }
    f.db->commit();
    f.keys.resize(selectRows);
    for (std::int64_t i = 0; i < selectRows; ++i) f.keys[static_cast<std::size_t>(i)] = i;
    std::shuffle(f.keys.begin(), f.keys.end(), std::mt19937(42));
    return f;
  }();
  return fixture;
}

// (b) Point selects through querySQL, reading the three columns of each row.
void select_querySQL(benchmark::State& state) {
  auto& fixture = selectFixture();
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (std::int64_t key : fixture.keys) {
      fixture.db->querySQL(selectSQL, {AnyValue(key)}, [&sum](const std::shared_ptr<ovlite::OvLiteRecord>& record) {
        sum += *record->values[0].signedInteger();
        sum += static_cast<std::int64_t>(record->values[1].asString()->size());
        sum += *record->values[2].signedInteger();
      });
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * selectRows);
}

// (b) The same on the raw API: prepare, bind, step, column reads, finalize.
void select_raw(benchmark::State& state) {
  auto& fixture = selectFixture();
  sqlite3* db = fixture.db->db();
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (std::int64_t key : fixture.keys) {
      sqlite3_stmt* statement = nullptr;
      check(sqlite3_prepare_v2(db, selectSQL, -1, &statement, nullptr));
      check(sqlite3_bind_int64(statement, 1, key));
      readRows(statement, sum);
      check(sqlite3_finalize(statement));
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * selectRows);
}

// For reference: the raw API with one statement reused for every query.
void select_raw_prepared_once(benchmark::State& state) {
  auto& fixture = selectFixture();
  sqlite3* db = fixture.db->db();
  sqlite3_stmt* statement = nullptr;
  check(sqlite3_prepare_v2(db, selectSQL, -1, &statement, nullptr));
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (std::int64_t key : fixture.keys) {
      check(sqlite3_bind_int64(statement, 1, key));
      readRows(statement, sum);
      check(sqlite3_reset(statement));
    }
    benchmark::DoNotOptimize(sum);
  }
  check(sqlite3_finalize(statement));
  state.SetItemsProcessed(state.iterations() * selectRows);
}

BENCHMARK(insert_raw)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(insert_executeSQL)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(insert_record)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(insert_raw_prepared_once)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(select_raw)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(select_querySQL)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(select_raw_prepared_once)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each benchmark's time, to print the wrapper-to-raw ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) seconds_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void printRatio(const std::string& wrapper, const std::string& raw) const {
    auto w = seconds_.find(wrapper);
    auto r = seconds_.find(raw);
    if (w == seconds_.end() || r == seconds_.end() || r->second <= 0) return;
    std::printf("ratio %s / %s = %.3f (goal <= 1.10)\n", wrapper.c_str(), raw.c_str(), w->second / r->second);
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatio("insert_executeSQL/iterations:1/real_time", "insert_raw/iterations:1/real_time");
  reporter.printRatio("select_querySQL/iterations:1/real_time", "select_raw/iterations:1/real_time");
  std::error_code ignored;
  std::filesystem::remove_all(folder(), ignored);
  benchmark::Shutdown();
  return 0;
}
