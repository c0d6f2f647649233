// SQL functions written in C++: the typed one-argument forms, NULL and NUL
// handling, failures inside a body, and where SQLite lets them be called.

#include <gtest/gtest.h>

#include <stdexcept>

#include "OvLite/OvLite.h"
#include "tests/OvLite/OvLiteTestSupport.h"

using namespace ovlite;
using namespace ovlite::testing;
using Error = OvLite::OvLiteError;

namespace {

// The single value of a one-row query, as SQLite's type and its bytes.
struct Result {
  int type;
  std::string bytes;
  friend bool operator==(const Result&, const Result&) = default;
};

// Prepares, steps once and reads column 0. The prepare stays outside the try because there is no
// statement to finalize when it throws; a failing step finalizes the statement before the error
// goes on, so none is left on the handle.
Result selectOne(OvLite& db, const std::string& sql) {
  sqlite3_stmt* statement = db.prepare(sql);
  Result result{SQLITE_NULL, {}};
  try {
    db.stepOnce(statement);
  } catch (...) {
    sqlite3_finalize(statement);
    throw;
  }
  // The type is read before the text, since sqlite3_column_text may convert the value and the type
  // is undefined after that. An integer 3 gives SQLITE_INTEGER with the bytes "3".
  result.type = sqlite3_column_type(statement, 0);
  if (const auto* text = sqlite3_column_text(statement, 0)) {
    // The length comes from SQLite, not from a search for a NUL, so "a\0b" keeps its 3 bytes. The
    // copy has to be made before the finalize, which frees the text.
    result.bytes.assign(reinterpret_cast<const char*>(text), sqlite3_column_bytes(statement, 0));
  }
  sqlite3_finalize(statement);
  return result;
}

}  // namespace

TEST(Functions, TypedForms) {
  auto db = openDatabase(databasePath("typed.db"));
  std::vector<std::optional<std::int64_t>> seen;
  db->registerFunction("describe_opt", [&](std::optional<std::int64_t> value) -> std::optional<std::string> {
    seen.push_back(value);
    if (!value) return std::nullopt;
    return "n=" + std::to_string(*value);
  });
  // A plain std::int64_t cannot express NULL, so the cases below expect NULL to arrive as 0 and
  // the text '12' as 12.
  db->registerFunction("describe_int", [](std::int64_t value) -> std::optional<std::string> {
    return std::to_string(value);
  });
  db->registerFunction("length_of", [](std::optional<std::string> text) -> std::optional<std::int64_t> {
    if (!text) return std::nullopt;
    return static_cast<std::int64_t>(text->size());
  });
  db->registerFunction("with_nul", [](std::int64_t) -> std::optional<std::string> {
    // The explicit length is needed: without it the string would end at the NUL and hold just "a".
    return std::string("a\0b", 3);
  });

  struct Case {
    std::string sql;
    Result result;
  };
  std::vector<Case> cases = {
      {"SELECT describe_opt(7)", {SQLITE_TEXT, "n=7"}},
      {"SELECT describe_opt(NULL)", {SQLITE_NULL, ""}},
      {"SELECT describe_int(NULL)", {SQLITE_TEXT, "0"}},
      {"SELECT describe_int('12')", {SQLITE_TEXT, "12"}},
      {"SELECT length_of('abc')", {SQLITE_INTEGER, "3"}},
      {"SELECT length_of(NULL)", {SQLITE_NULL, ""}},
      // NUL bytes inside texts pass both ways.
      {"SELECT length_of(CAST(x'610062' AS TEXT))", {SQLITE_INTEGER, "3"}},
      {"SELECT with_nul(1)", {SQLITE_TEXT, std::string("a\0b", 3)}},
  };
  for (const auto& c : cases) EXPECT_EQ(selectOne(*db, c.sql), c.result) << c.sql;
  // The two describe_opt cases make one call each, with 7 and NULL. This check has to stay before
  // the next query, which adds a 1 to the list.
  EXPECT_EQ(seen, (std::vector<std::optional<std::int64_t>>{7, std::nullopt}));

  EXPECT_EQ(selectOne(*db, "SELECT describe_opt(1)").bytes, "n=1");
}

TEST(Functions, ThrowingBodyFailsTheStatement) {
  auto db = openDatabase(databasePath("throw.db"));
  db->registerFunction("boom", 1, [](sqlite3_context*, int, sqlite3_value**) {
    throw std::runtime_error("no good");
  });
  db->registerFunction("typed_boom", [](std::int64_t) -> std::optional<std::string> {
    throw std::logic_error("typed failure");
  });
  for (auto [sql, text] : std::vector<std::pair<std::string, std::string>>{{"SELECT boom(1)", "no good"},
                                                                           {"SELECT typed_boom(1)", "typed failure"}}) {
    try {
      selectOne(*db, sql);
      ADD_FAILURE() << sql;
    } catch (const Error& error) {
      // The body runs while the statement is stepped, not while it is compiled, so its failure
      // shows as a row fetch error whose message is the exception's own text.
      EXPECT_EQ(error.kind(), Error::Case::rowFetchFailed) << sql;
      EXPECT_EQ(error.errorCode(), SQLITE_ERROR) << sql;
      EXPECT_EQ(error.message(), text) << sql;
    }
  }
  // The connection goes on working.
  EXPECT_EQ(selectOne(*db, "SELECT 5").bytes, "5");
}

TEST(Functions, RegistrationBelongsToItsConnectionAndTopLevelSQL) {
  auto db = openDatabase(databasePath("scope.db"));
  db->registerFunction("twice", [](std::int64_t v) -> std::optional<std::string> { return std::to_string(2 * v); });
  db->executeSQL("CREATE TABLE t (x)");
  db->executeSQL("INSERT INTO t VALUES (21)");
  // Creating the view does not call twice(), so this succeeds; the refusal comes when the view is
  // read below.
  db->executeSQL("CREATE VIEW v AS SELECT twice(x) AS y FROM t");
  EXPECT_EQ(selectOne(*db, "SELECT twice(x) FROM t").bytes, "42");
  try {
    selectOne(*db, "SELECT y FROM v");
    ADD_FAILURE() << "called from a view";
  } catch (const Error& error) {
    EXPECT_EQ(error.message(), "unsafe use of twice()");
  }

  auto other = OvLite::withPath(databasePath("scope.db"), OvLite::OpenMode::readWrite);
  other->open();
  try {
    selectOne(*other, "SELECT twice(1)");
    ADD_FAILURE() << "called through another connection";
  } catch (const Error& error) {
    // SQLite looks up function names while compiling, and functions live on the connection, not in
    // the file, so this fails before any step.
    EXPECT_EQ(error.kind(), Error::Case::cannotPrepare);
    EXPECT_EQ(error.message(), "no such function: twice");
  }

  // A new handle after close and open has no functions of its own.
  db->close();
  db->open();
  EXPECT_THROW(selectOne(*db, "SELECT twice(1)"), Error);
}

TEST(Functions, RefusedRegistrations) {
  auto db = openDatabase(databasePath("refused.db"));
  // Cut to 32 bits, 1 << 40 would become 0, a valid argument count, so the range has to be checked
  // before narrowing. SQLite takes -1 for any number of arguments, which makes -2 the first
  // invalid negative.
  for (std::int64_t count : {std::int64_t(1) << 40, std::int64_t(-2), std::int64_t(1000)}) {
    try {
      db->registerFunction("f", count, [](sqlite3_context*, int, sqlite3_value**) {});
      ADD_FAILURE() << count;
    } catch (const Error& error) {
      EXPECT_EQ(error.kind(), Error::Case::functionCreationFailed) << count;
      EXPECT_EQ(error.name(), "f");
      EXPECT_EQ(error.errorCode(), SQLITE_MISUSE) << count;
    }
  }
  // SQLite limits a function name to 255 bytes, so 300 is refused.
  EXPECT_THROW(db->registerFunction(std::string(300, 'n'), 1, [](sqlite3_context*, int, sqlite3_value**) {}), Error);
}
