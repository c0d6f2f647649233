// Statements with parameters: how each kind of value is bound and read
// back, the row loop and its schemas, failures with and without bindings,
// and cursors. Every path must finalize its statement exactly once.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "OvLite/OvLite.h"
#include "OvLite/OvLiteCursor.h"
#include "tests/OvLite/OvLiteTestSupport.h"

using namespace ovlite;
using namespace ovlite::testing;
using foundation::AnyValue;
using foundation::Data;
using Error = OvLite::OvLiteError;
using Cursor = OvLite::OvLiteCursor;

namespace {

// Exercises SQL statements against a real SQLite database, from binding a value to reading it back
// through record fetches, a callback loop or a cursor. SetUp gives each test an open connection
// with an empty one-column table v, and the tests share nothing but the db and log of their own
// fixture. The value test goes through roundTrip, which stores one value and asks SQLite how it
// was stored; the others call the connection directly. Several tests end with noLiveStatements,
// because a failed bind, a throwing callback or a dropped cursor must still release its statement.
class StatementsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db = openDatabase(testDatabasePath(), OvLite::OpenMode::autocreate, {}, log);
    // The column has no declared type, so SQLite applies no conversion on insert and typeof(x)
    // reports the storage class that the binding chose.
    db->executeSQL("CREATE TABLE v (x)");
  }
  // The one value stored by binding `value`, with SQLite's type name of it.
  std::pair<AnyValue, std::string> roundTrip(const AnyValue& value) {
    // With the table emptied first, the query below sees one row; the callback overwrites the
    // result on each call, so a leftover row could hide the new one.
    db->executeSQL("DELETE FROM v");
    db->executeSQL("INSERT INTO v VALUES (?)", {value});
    std::pair<AnyValue, std::string> result;
    // The type name is needed beside the value because two stored forms can read alike: an empty
    // blob and a NULL both come back as none, but typeof tells "blob" from "null".
    db->querySQL("SELECT x, typeof(x) FROM v", {}, [&](const std::shared_ptr<OvLiteRecord>& record) {
      result = {record->valueAt(0), *record->valueAt(1).asString()};
    });
    return result;
  }

  // Created with the fixture, so it exists when SetUp hands it to the connection; declared before
  // db, so the fixture lets go of db first.
  std::shared_ptr<CapturingLogger> log = std::make_shared<CapturingLogger>();
  std::shared_ptr<OvLite> db;
};


TEST_F(StatementsTest, ValuesRoundTrip) {
  struct Case {
    const char* name;
    AnyValue bound;
    AnyValue read;
    const char* sqliteType;
  };
  // The length is passed explicitly because construction from the literal alone would stop at the
  // NUL and leave just "a".
  const std::string nul("a\0b", 3);
  const Data bytes(std::vector<std::uint8_t>{0, 1, 2, 255});
  // Each case gives the value bound, the value expected back and the storage class. An Int comes
  // back as Int64, SQLite's integer width. The UInt64 case is 2^64 - 1, beyond the signed 64-bit
  // maximum of 9223372036854775807, so as text it keeps all its digits.
  std::vector<Case> cases = {
      {"Int", AnyValue(42), AnyValue::int64(42), "integer"},
      {"Int64 minimum", AnyValue::int64(std::numeric_limits<std::int64_t>::min()),
       AnyValue::int64(std::numeric_limits<std::int64_t>::min()), "integer"},
      {"text", AnyValue("grüße"), AnyValue("grüße"), "text"},
      {"empty text", AnyValue(""), AnyValue(""), "text"},
      {"text with NUL", AnyValue(nul), AnyValue(nul), "text"},
      {"blob", AnyValue(bytes), AnyValue(bytes), "blob"},
      {"empty blob reads as none", AnyValue(Data()), AnyValue(), "blob"},
      {"nil", AnyValue(), AnyValue(), "null"},
      {"null object", AnyValue::null(), AnyValue(), "null"},
      {"optional holding a text", AnyValue::optional(AnyValue("x")), AnyValue("x"), "text"},
      {"optional holding none", AnyValue::optional(AnyValue()), AnyValue(), "null"},
      // Kinds other than Int, Int64, texts and blobs go in as their description.
      {"Double", AnyValue(1.5), AnyValue("1.5"), "text"},
      {"Bool", AnyValue(true), AnyValue("true"), "text"},
      {"Int32", AnyValue::int32(7), AnyValue("7"), "text"},
      {"UInt64", AnyValue::uint64(18446744073709551615ULL), AnyValue("18446744073709551615"), "text"},
      {"Date", AnyValue(foundation::Date()), AnyValue("2001-01-01 00:00:00 +0000"), "text"},
  };
  for (const auto& c : cases) {
    auto [read, type] = roundTrip(c.bound);
    EXPECT_EQ(read, c.read) << c.name;
    EXPECT_EQ(type, c.sqliteType) << c.name;
  }
  // Stored floats read back as Double.
  db->executeSQL("DELETE FROM v");
  // The number is written into the SQL because a bound Double would be stored as text, as the
  // cases above show. 0.25 is exact in binary, so comparing for equality is sound.
  db->executeSQL("INSERT INTO v VALUES (0.25)");
  EXPECT_EQ(db->fetchRecords("SELECT x FROM v").at(0)->valueAt(0), AnyValue(0.25));
  EXPECT_TRUE(noLiveStatements(*db));
}

TEST_F(StatementsTest, InvalidUTF8IsRepairedWhenRead) {
  db->executeSQL("INSERT INTO v VALUES (CAST(x'41ff42c3' AS TEXT))");
  // The bytes are 41 'A', ff (never valid in UTF-8), 42 'B' and c3, a lead byte whose continuation
  // is missing. Each bad byte becomes U+FFFD, encoded EF BF BD. The literal is split before "B"
  // because B is a hex digit and would otherwise extend the \xBD escape.
  EXPECT_EQ(db->fetchValue<std::string>("SELECT x FROM v"), "A\xEF\xBF\xBD" "B\xEF\xBF\xBD");
}

TEST_F(StatementsTest, BindFailures) {
  // More values than placeholders: SQLite's range code for the first surplus value.
  Error error = expectError<Error>([&] { db->executeSQL("INSERT INTO v VALUES (?)", {AnyValue(1), AnyValue("two")}); });
  EXPECT_EQ(error.kind(), Error::Case::bindFailed);
  EXPECT_EQ(error.errorCode(), SQLITE_RANGE);
  EXPECT_EQ(error.message(), "column index out of range");
  // The first value fits the only placeholder; the second asks for parameter 2, which does not
  // exist, so the error carries "two".
  EXPECT_EQ(error.bindValue(), AnyValue("two"));

  // A value longer than the handle allows: SQLite's too-big code.
  sqlite3_limit(db->db(), SQLITE_LIMIT_LENGTH, 100);
  // A text and a blob of 200 bytes each, against the limit of 100. Both are tried through execute,
  // cursor and query, since each of these must release the statement when binding fails.
  for (const AnyValue& value : {AnyValue(std::string(200, 'x')), AnyValue(Data(std::vector<std::uint8_t>(200, 1)))}) {
    error = expectError<Error>([&] { db->executeSQL("INSERT INTO v VALUES (?)", {value}); });
    EXPECT_EQ(error.kind(), Error::Case::bindFailed);
    EXPECT_EQ(error.errorCode(), SQLITE_TOOBIG);
    error = expectError<Error>([&] { db->cursor("SELECT ?", {value}); });
    EXPECT_EQ(error.errorCode(), SQLITE_TOOBIG);
    error = expectError<Error>([&] { db->querySQL("SELECT ?", {value}, [](const std::shared_ptr<OvLiteRecord>&) {}); });
    EXPECT_EQ(error.errorCode(), SQLITE_TOOBIG);
  }
  EXPECT_TRUE(noLiveStatements(*db));
  // Binding fails before the statement is stepped, so none of the inserts above left a row, not
  // even the one whose first value was bound.
  EXPECT_EQ(db->fetchValue<std::int64_t>("SELECT count(*) FROM v"), 0);
}

TEST_F(StatementsTest, RowsShareAnInternedSchemaPerConnection) {
  db->executeSQL("INSERT INTO v VALUES (1), (2)");
  auto first = db->fetchRecords("SELECT x AS a, x + 1 AS b FROM v");
  auto second = db->fetchRecords("SELECT x + 5 AS a, 0 AS b FROM v WHERE x = ?", {AnyValue(2)});
  ASSERT_EQ(first.size(), 2u);
  ASSERT_EQ(second.size(), 1u);
  // This compares the schema pointers, not their contents: rows of one result share one object.
  EXPECT_EQ(first[0]->schema, first[1]->schema);
  // The second query has other expressions and a binding, but the same column names in the same
  // order, which is enough to get the same schema object.
  EXPECT_EQ(first[0]->schema, second[0]->schema);
  EXPECT_EQ(first[0]->schema->attributeNames, (std::vector<std::string>{"a", "b"}));
  // The same names in another order make a different schema, since a value's position depends on
  // it.
  EXPECT_NE(db->fetchRecords("SELECT x AS b, x AS a FROM v")[0]->schema, first[0]->schema);

  auto other = openDatabase(testDatabasePath(), OvLite::OpenMode::readWrite);
  auto elsewhere = other->fetchRecords("SELECT x AS a, x + 1 AS b FROM v");
  EXPECT_NE(elsewhere[0]->schema, first[0]->schema);
  // Dereferenced, the schemas of the two connections are equal, although the line above shows that
  // they are separate objects.
  EXPECT_EQ(*elsewhere[0]->schema, *first[0]->schema);
}

TEST_F(StatementsTest, QueryFailuresAndTheirLogLines) {
  db->executeSQL("INSERT INTO v VALUES (1), (2), (3)");
  // Row 1 returns "ok" and row 2 throws, so the query fails in the middle of stepping, after one
  // row has been delivered; hence the expected count of 1.
  db->registerFunction("fail_on_two", [](std::int64_t x) -> std::optional<std::string> {
    if (x == 2) throw std::runtime_error("two");
    return "ok";
  });
  const std::string sql = "SELECT fail_on_two(x) FROM v";
  struct Case {
    const char* name;
    OvLite::Bindings bindings;
    bool logged;
  };
  for (const auto& c : std::vector<Case>{{"no bindings", {}, true}, {"bindings", {AnyValue(1)}, false}}) {
    log->clear();
    int rows = 0;
    // The bound 1 makes WHERE true for each row, so both cases meet the same failure at the same
    // row and differ only in having bindings.
    std::string text = c.bindings.empty() ? sql : "SELECT fail_on_two(x) FROM v WHERE ?";
    Error error = expectError<Error>(
        [&] { db->querySQL(text, c.bindings, [&](const std::shared_ptr<OvLiteRecord>&) { ++rows; }); });
    EXPECT_EQ(error.kind(), Error::Case::rowFetchFailed) << c.name;
    EXPECT_EQ(rows, 1) << c.name;
    auto lines = log->linesWithMessage("querySQL(_:bindings:cb:)");
    if (c.logged) {
      ASSERT_EQ(lines.size(), 1u) << c.name;
      EXPECT_EQ(lines[0].level, basalt::LogLevel::error);
      EXPECT_EQ(lines[0].values, (std::vector<std::string>{"\n  SQL:   ", sql, "\n  failed:", error.description()}));
    } else {
      EXPECT_TRUE(lines.empty()) << c.name;
    }
  }

  // A callback's error stops the loop after that row.
  int rows = 0;
  // The exception passes through querySQL to the caller. Of the three rows, the third is never
  // delivered, so the count stays at 2.
  EXPECT_THROW(db->querySQL("SELECT x FROM v", {},
                            [&](const std::shared_ptr<OvLiteRecord>&) {
                              if (++rows == 2) throw std::logic_error("enough");
                            }),
               std::logic_error);
  EXPECT_EQ(rows, 2);
  // A statement that does not compile is not logged by the query.
  log->clear();
  EXPECT_EQ(errorCase([&] { db->querySQL("SELECT nope FROM v", {}, [](const std::shared_ptr<OvLiteRecord>&) {}); }),
            Error::Case::cannotPrepare);
  EXPECT_TRUE(log->lines().empty());
  EXPECT_TRUE(noLiveStatements(*db));
}

TEST_F(StatementsTest, ExecuteReportsTheConnectionsChangeCount) {
  db->executeSQL("INSERT INTO v VALUES (1), (2), (3)");
  // Of 1, 2 and 3, two values are above 1, so two rows change.
  EXPECT_EQ(db->executeSQL("UPDATE v SET x = x + 1 WHERE x > ?", {AnyValue(1)}), 2);
  // A statement that changes nothing reports the most recent change.
  EXPECT_EQ(db->executeSQL("SELECT * FROM v"), 2);
  // Unlike the SELECT, a DELETE that matches no row does set the count, to 0.
  EXPECT_EQ(db->executeSQL("DELETE FROM v WHERE x = ?", {AnyValue(99)}), 0);
}

TEST_F(StatementsTest, Cursor) {
  db->executeSQL("INSERT INTO v VALUES (1), ('two'), (x'0304'), (NULL), (2.5)");
  // The rowid condition admits all five rows and is there to give the cursor a binding; the
  // ordering keeps them in step with the expected list below.
  auto cursor = db->cursor("SELECT x, typeof(x) AS t FROM v WHERE rowid >= ? ORDER BY rowid", {AnyValue(1)});
  // An open cursor holds its statement, so here the check must fail until close.
  EXPECT_FALSE(noLiveStatements(*db));
  struct Row {
    Cursor::OvLiteType type;
    AnyValue value;
    std::optional<std::string> string;
    std::int64_t int64;
  };
  // One row per SQLite storage class, with the conversions expected of it: text and blobs that are
  // no number give 0 as an integer, 2.5 is cut to 2, and NULL gives no string but still 0 as an
  // integer.
  std::vector<Row> rows = {
      {Cursor::OvLiteType::int_, AnyValue::int64(1), "1", 1},
      {Cursor::OvLiteType::text, AnyValue("two"), "two", 0},
      {Cursor::OvLiteType::blob, AnyValue(Data(std::vector<std::uint8_t>{3, 4})), "\x03\x04", 0},
      {Cursor::OvLiteType::null, AnyValue(), std::nullopt, 0},
      {Cursor::OvLiteType::float_, AnyValue(2.5), "2.5", 2},
  };
  for (const auto& row : rows) {
    ASSERT_TRUE(cursor->next());
    EXPECT_EQ(cursor->columnCount(), 2);
    EXPECT_EQ(cursor->columnName(1), "t");
    // Type and value are checked before string and int64, because SQLite leaves a column's type
    // undefined once its value has been converted.
    EXPECT_EQ(cursor->columnType(0), row.type) << row.type.description();
    EXPECT_EQ(cursor->isNull(0), row.type == Cursor::OvLiteType::null);
    EXPECT_EQ(cursor->value(0), row.value) << row.type.description();
    EXPECT_EQ(cursor->string(0), row.string) << row.type.description();
    EXPECT_EQ(cursor->int64(0), row.int64) << row.type.description();
  }
  EXPECT_FALSE(cursor->next());
  // The result has two columns, so index 7 gets a placeholder name built from the index instead of
  // an error.
  EXPECT_EQ(cursor->columnName(7), "col[7]");

  cursor->close();
  EXPECT_TRUE(noLiveStatements(*db));
  // After close only next throws; the accessors below answer as for a NULL column, and even column
  // 0 loses its real name.
  EXPECT_EQ(errorCase([&] { cursor->next(); }), Error::Case::notOpen);
  EXPECT_EQ(cursor->columnCount(), 0);
  EXPECT_EQ(cursor->columnName(0), "col[0]");
  EXPECT_EQ(cursor->columnType(0), Cursor::OvLiteType::null);
  EXPECT_TRUE(cursor->isNull(0));
  EXPECT_EQ(cursor->string(0), std::nullopt);
  EXPECT_EQ(cursor->data(0), std::nullopt);
  EXPECT_EQ(cursor->int64(0), 0);
  EXPECT_TRUE(cursor->value(0).isNil());

  // Released cursors finalize their statements.
  db->cursor("SELECT x FROM v")->next();
  // The cursor above was a temporary, destroyed at the end of its statement without close and with
  // its row still current, so its destruction alone must finalize.
  EXPECT_TRUE(noLiveStatements(*db));
}

TEST_F(StatementsTest, CursorOutlivesTheClosedConnection) {
  db->executeSQL("INSERT INTO v VALUES ('a'), ('b')");
  auto cursor = db->cursor("SELECT x FROM v ORDER BY x");
  ASSERT_TRUE(cursor->next());
  // The connection closes while the cursor stands on its first row. That row must stay readable,
  // and the cursor must still step to "b" and then to the end.
  db->close();
  EXPECT_EQ(cursor->string(0), "a");
  ASSERT_TRUE(cursor->next());
  EXPECT_EQ(cursor->string(0), "b");
  EXPECT_FALSE(cursor->next());
}

}  // namespace
