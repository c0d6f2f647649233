// Records and schemas, the SQL text builders, column conversions and the
// typed queries built on the two query operations.

#include <gtest/gtest.h>

#include "OvLite/OvLite.h"
#include "OvLite/OvLiteExpression.h"
#include "OvLite/OvLiteRecord.h"
#include "tests/OvLite/OvLiteTestSupport.h"

using namespace ovlite;
using namespace ovlite::testing;
using foundation::AnyDictionary;
using foundation::AnyValue;
using foundation::Data;
using QueryError = OvLiteQueryTypeError;

namespace {

// Checks how names and values become records, how records become SQL text, and how rows come back
// as typed values. A schema holds the ordered names and a record pairs it with a list of values;
// changes() compares two records, and its result feeds the update in the last test. The expression
// and conversion tests need no database and partly check the lines printed to stdout, while the
// TypedQueries tests each open a database of their own. FixedRecord overrides both lookups to
// reveal which one an operation goes through.
std::shared_ptr<OvLiteRecordSchema> schemaOf(std::vector<std::string> names) {
  return OvLiteRecordSchema::withAttributeNames(std::move(names));
}

// A record whose lookup by name answers 99 for every name.
class FixedRecord : public OvLiteRecord {
 public:
  using OvLiteRecord::OvLiteRecord;
  // Differs from what valueAt() answers, so a result of 99 or slot tells which of the two lookups
  // an operation used.
  Value valueNamed(const std::string&) const override { return AnyValue(99); }
  Value valueAt(std::int64_t) const override { return AnyValue("slot"); }
};

}  // namespace

TEST(Records, Lookups) {
  // The name a stands twice and b has no value. Lookup by name finds the first a, and dictionary()
  // keeps that 1 and leaves out the absent b, while iteration goes by position and yields all
  // three pairs.
  auto record = OvLiteRecord::withPairs({{"a", AnyValue(1)}, {"b", AnyValue()}, {"a", AnyValue(3)}});
  EXPECT_EQ(record->schema->attributeNames, (std::vector<std::string>{"a", "b", "a"}));
  EXPECT_EQ(record->valueNamed("a"), AnyValue(1));
  EXPECT_TRUE(record->valueNamed("b").isNil());
  EXPECT_TRUE(record->valueNamed("zz").isNil());
  EXPECT_EQ(record->dictionary(), (AnyDictionary{{"a", AnyValue(1)}}));
  EXPECT_TRUE(record->valueAt(-1).isNil());
  EXPECT_TRUE(record->valueAt(3).isNil());
  std::vector<std::string> names;
  for (const auto& [name, value] : *record) names.push_back(name + "=" + value.description());
  EXPECT_EQ(names, (std::vector<std::string>{"a=1", "b=nil", "a=3"}));
  EXPECT_EQ(record->description(), "<OvLiteRecord[\"a\": 1]>");

  // Names but no values: empty, still one pair per name; positions beyond the values are absent.
  auto hollow = OvLiteRecord::withSchema(schemaOf({"x", "y"}), {});
  EXPECT_TRUE(hollow->isEmpty());
  auto iterator = hollow->begin();
  int pairs = 0;
  while (auto pair = iterator.next()) {
    EXPECT_TRUE(pair->second.isNil());
    ++pairs;
  }
  EXPECT_EQ(pairs, 2);
  EXPECT_TRUE(hollow->valueNamed("y").isNil());
  EXPECT_EQ(hollow->description(), "<OvLiteRecord[:]>");

  // Names are matched under canonical equivalence: "é" composed and decomposed.
  auto accented = OvLiteRecord::withPairs({{"caf\xC3\xA9", AnyValue("x")}});
  EXPECT_EQ(accented->valueNamed("cafe\xCC\x81"), AnyValue("x"));

  // The record's own operations go through the overridable slots.
  auto fixed = std::make_shared<FixedRecord>(schemaOf({"n", "t"}), std::vector<AnyValue>{AnyValue(1), AnyValue("s")});
  // dictionary() asks valueNamed() for each name and iteration asks valueAt(), so a subclass
  // changes both by overriding these. The description shows 99 too, and takes the class name from
  // the object's actual type.
  EXPECT_EQ(fixed->dictionary(), (AnyDictionary{{"n", AnyValue(99)}, {"t", AnyValue(99)}}));
  for (const auto& [name, value] : *fixed) EXPECT_EQ(value, AnyValue("slot"));
  EXPECT_EQ(fixed->description(), "<FixedRecord[\"n\": 99, \"t\": 99]>");
}

TEST(Records, SchemaEqualityHashAndDescription) {
  EXPECT_EQ(*schemaOf({"a", "b"}), *schemaOf({"a", "b"}));
  EXPECT_EQ(schemaOf({"a", "b"})->hash(), schemaOf({"a", "b"})->hash());
  EXPECT_NE(*schemaOf({"a", "b"}), *schemaOf({"b", "a"}));
  EXPECT_NE(*schemaOf({"a"}), *schemaOf({"a", "a"}));
  // Composed and decomposed, and a Kelvin sign against K, are equal and hash alike.
  auto composed = schemaOf({"\xC3\xA9t\xC3\xA9"});
  auto decomposed = schemaOf({"e\xCC\x81te\xCC\x81"});
  EXPECT_EQ(*composed, *decomposed);
  EXPECT_EQ(composed->hash(), decomposed->hash());
  EXPECT_EQ(*schemaOf({"\xE2\x84\xAA"}), *schemaOf({"K"}));
  EXPECT_EQ(schemaOf({"\xE2\x84\xAA"})->hash(), schemaOf({"K"})->hash());
  EXPECT_EQ(schemaOf({"id", "name"})->description(), "<nschema names=id,name>");
  EXPECT_EQ(schemaOf({})->description(), "<nschema empty>");
}

TEST(Records, Changes) {
  auto schema = schemaOf({"id", "name"});
  auto mine = OvLiteRecord::withSchema(schema, {AnyValue::int64(1), AnyValue("y")});
  auto theirs = OvLiteRecord::withSchema(schema, {AnyValue::int64(1), AnyValue("x")});
  // The result holds this record's value for each name whose value differs: id is 1 in both and
  // drops out, name is y against x and stays.
  EXPECT_EQ(mine->changes(theirs), (AnyDictionary{{"name", AnyValue("y")}}));
  EXPECT_EQ(mine->changes(nullptr), (AnyDictionary{{"id", AnyValue::int64(1)}, {"name", AnyValue("y")}}));
  EXPECT_EQ(mine->changes(OvLiteRecord::withSchema(schema, {})), mine->dictionary());
  EXPECT_TRUE(OvLiteRecord::withSchema(schema, {})->changes(theirs).empty());

  // Loose equality: an Int 1 equals an Int64 1.
  auto loose = OvLiteRecord::withSchema(schema, {AnyValue(1), AnyValue("x")});
  EXPECT_TRUE(loose->changes(theirs).empty());

  // Equal but distinct schemas compare by name; a name the other lacks counts
  // as changed unless this value is absent too; an absent value is an entry.
  auto other = OvLiteRecord::withPairs({{"name", AnyValue("x")}, {"extra", AnyValue(5)}});
  auto byName = OvLiteRecord::withPairs({{"name", AnyValue("x")}, {"id", AnyValue(2)}, {"gone", AnyValue()}});
  // name matches and id is missing from other, so id stays; gone is absent on both sides and drops
  // out. extra exists only in other and is not reported.
  EXPECT_EQ(byName->changes(other), (AnyDictionary{{"id", AnyValue(2)}}));
  auto cleared = OvLiteRecord::withPairs({{"name", AnyValue()}});
  AnyDictionary expected{{"name", AnyValue()}};
  // The absent value must stay as an entry, because an update built from this result has to write
  // NULL to that column.
  EXPECT_EQ(cleared->changes(other), expected);

  // Outside either list: values beyond the names are not looked at; a
  // shorter other record reads as absent there.
  auto longer = OvLiteRecord::withSchema(schemaOf({"a"}), {AnyValue(1), AnyValue(2)});
  EXPECT_EQ(longer->changes(OvLiteRecord::withSchema(schemaOf({"b"}), {AnyValue(1)})), (AnyDictionary{{"a", AnyValue(1)}}));
  auto shortOther = OvLiteRecord::withSchema(schema, {AnyValue::int64(1)});
  EXPECT_EQ(mine->changes(shortOther), (AnyDictionary{{"name", AnyValue("y")}}));
}

TEST(Expression, Builders) {
  OvLiteExpression e;
  // The statement is a pair: the SQL text first, then the values for its question marks in the
  // order they stand in the text.
  struct Case {
    const char* name;
    OvLiteExpression::Statement statement;
    std::string sql;
    std::vector<AnyValue> bindings;
  };
  auto record = OvLiteRecord::withPairs({{"id", AnyValue(7)}, {"name", AnyValue("x")}, {"*", AnyValue()}});
  // Integers, booleans and absent values are written into the text, as in 7, 1 and NULL, while
  // strings and Data become a question mark and a binding. In the update SET comes before WHERE,
  // so v is bound before k. Names are quoted with inner quotes doubled, except a column named *,
  // which stays bare. Without a first key the second is ignored, and a key whose value is unset
  // gives IS NULL.
  std::vector<Case> cases = {
      {"insert", e.insertStatement(*record, "t"), R"(INSERT INTO "t" ( "id", "name", * ) VALUES ( 7, ?, NULL ))",
       {AnyValue("x")}},
      {"insert without names", e.insertStatement(*OvLiteRecord::withSchema(schemaOf({}), {}), "t"),
       R"(INSERT INTO "t" (  ) VALUES (  ))", {}},
      {"insert or replace",
       e.insertOrReplaceStatement({{"a", AnyValue(true)}, {"b", AnyValue(Data::fromText("z"))}, {"c", AnyValue()}}, "t"),
       R"(INSERT OR REPLACE INTO "t" ( "a", "b", "c" ) VALUES ( 1, ?, NULL ))", {AnyValue(Data::fromText("z"))}},
      {"update", e.updateStatement("t", "id", AnyValue("k"), {{"a", AnyValue("v")}, {"b", AnyValue(false)}}),
       R"(UPDATE "t" SET "a" = ?, "b" = 0 WHERE "id" = ?)", {AnyValue("v"), AnyValue("k")}},
      {"update without columns", e.updateStatement("t", "id", AnyValue(1), {}), R"(UPDATE "t" SET WHERE "id" = 1)", {}},
      {"quote inside a name", e.selectStatement({.columns = std::vector<std::string>{"x"}, .table = "a\"b"}),
       R"(SELECT "x" FROM "a""b")", {}},
      {"select all, no key", e.selectStatement({.table = "t", .secondKey = "b", .secondValue = AnyValue(1)}),
       R"(SELECT * FROM "t")", {}},
      {"select two keys",
       e.selectStatement({.table = "t", .firstKey = "a", .firstValue = AnyValue("v"), .secondKey = "b"}),
       R"(SELECT * FROM "t" WHERE "a" = ? AND "b" IS NULL)", {AnyValue("v")}},
      {"select null object",
       e.selectStatement({.columns = std::vector<std::string>{}, .table = "t", .firstKey = "a", .firstValue = AnyValue::null()}),
       R"(SELECT  FROM "t" WHERE "a" = NULL)", {}},
      {"select in", e.selectInStatement(std::nullopt, "t", "c", {AnyValue(1), AnyValue("two")}),
       R"(SELECT * FROM "t" WHERE "c" IN ( 1, ? ))", {AnyValue("two")}},
      {"select in nothing", e.selectInStatement(std::vector<std::string>{"a", "b"}, "t", "c", {}),
       R"(SELECT "a", "b" FROM "t" WHERE "c" IN (  ))", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.statement.first, c.sql) << c.name;
    EXPECT_EQ(c.statement.second, c.bindings) << c.name;
  }
  // A percent sign and an underscore in the input are escaped with a backslash, while * becomes %
  // and ? becomes _. The doubled backslashes are C++ escapes for a single one.
  EXPECT_EQ(OvLiteExpression::likePattern("50%_a*?"), "50\\%\\_a%_");
}

TEST(Expression, UnexpectedKindsAreBoundAfterALine) {
  OvLiteExpression e;
  ::testing::internal::CaptureStdout();
  auto literal = e.valueExpression(AnyValue::uint8(200));
  auto number = e.valueExpression(AnyValue(2.5));
  auto url = e.valueExpression(AnyValue(std::make_shared<foundation::URL>(*foundation::URL::withString("https://a.b/c"))));
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(literal.sql, "200");
  EXPECT_EQ(number.sql, "?");
  EXPECT_EQ(number.binding, AnyValue(2.5));
  EXPECT_EQ(url.binding, AnyValue("https://a.b/c"));
  // Only the double and the URL are unexpected kinds; the uint8 is written as a literal without a
  // line. Both are bound all the same, the URL as its text.
  EXPECT_EQ(out, "ERROR: unexpected value type: Double\nERROR: unexpected value type: foundation::URL\n");
}

TEST(Conversions, ColumnValues) {
  using Int = std::int64_t;
  struct Case {
    AnyValue value;
    std::optional<Int> asInt;  // none: conversion fails
    std::optional<std::string> asString;
  };
  // Text turns into an integer only if it consists of an optional single sign and digits and fits
  // 64 bits: +42 gives 42, while a space, two signs, a lone sign or 9223372036854775808, one above
  // the maximum, fail. Conversion to a string accepts all the values listed here.
  std::vector<Case> cases = {
      {AnyValue::int64(7), 7, "7"},
      {AnyValue(42), 42, "42"},
      {AnyValue::int32(-3), -3, "-3"},
      {AnyValue("42"), 42, "42"},
      {AnyValue("+42"), 42, "+42"},
      {AnyValue("-9223372036854775808"), std::numeric_limits<Int>::min(), "-9223372036854775808"},
      {AnyValue("9223372036854775808"), std::nullopt, "9223372036854775808"},
      {AnyValue(" 5"), std::nullopt, " 5"},
      {AnyValue("5 "), std::nullopt, "5 "},
      {AnyValue("+-5"), std::nullopt, "+-5"},
      {AnyValue("-"), std::nullopt, "-"},
      {AnyValue(""), std::nullopt, ""},
      {AnyValue(1.5), std::nullopt, "1.5"},
      {AnyValue(Data::fromText("ab")), std::nullopt, "2 bytes"},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStdout();
    if (c.asInt) {
      EXPECT_EQ(OvLiteQueryColumnRepresentable<Int>::make(c.value), *c.asInt) << c.value.description();
    } else {
      auto error = expectError<QueryError>([&] { OvLiteQueryColumnRepresentable<Int>::make(c.value); });
      EXPECT_EQ(error.kind(), QueryError::Case::cannotConvertValue);
      EXPECT_EQ(error.typeName(), "Int");
      EXPECT_EQ(error.value(), c.value);
    }
    std::string out = ::testing::internal::GetCapturedStdout();
    // Only a failed value that is not text prints a line: 1.5 and the two bytes do, while a string
    // such as "5 " fails silently.
    bool printed = !c.asInt && !c.value.asString();
    EXPECT_EQ(out, printed ? "ERROR: VALUE: " + c.value.description() + " " + c.value.typeName() + "\n" : "")
        << c.value.description();
    EXPECT_EQ(OvLiteQueryColumnRepresentable<std::string>::make(c.value), c.asString);
  }
  for (auto make : std::vector<std::function<void()>>{[] { OvLiteQueryColumnRepresentable<Int>::make(AnyValue()); },
                                                      [] { OvLiteQueryColumnRepresentable<std::string>::make(AnyValue()); }}) {
    EXPECT_EQ(expectError<QueryError>(make).kind(), QueryError::Case::nullInNonOptionalType);
  }
  // The optional form accepts an absent value but still converts a present one, so the text 8
  // gives the number 8.
  EXPECT_EQ(OvLiteQueryColumnRepresentable<std::optional<Int>>::make(AnyValue()), std::nullopt);
  EXPECT_EQ(OvLiteQueryColumnRepresentable<std::optional<Int>>::make(AnyValue("8")), 8);
}

TEST(TypedQueries, FetchesAndCallbacks) {
  auto db = openDatabase(databasePath("typed.db"));
  db->executeSQL("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, n)");
  EXPECT_TRUE(db->fetchValues<std::int64_t>("SELECT id FROM t").empty());
  EXPECT_TRUE((db->fetchPairs<std::int64_t, std::string>("SELECT id, name FROM t").empty()));
  // An empty result is an empty list for fetchValues() and fetchPairs() but an error for
  // fetchValue(), which has no value to give.
  EXPECT_EQ(expectError<QueryError>([&] { db->fetchValue<std::int64_t>("SELECT id FROM t"); }).kind(),
            QueryError::Case::notFound);

  db->executeSQL("INSERT INTO t VALUES (1, 'one', NULL), (2, 'two', 5.5)");
  EXPECT_EQ(db->fetchValue<std::int64_t>("SELECT id FROM t ORDER BY id"), 2) << "the last row wins";
  EXPECT_EQ(db->fetchValue<std::string>("SELECT name FROM t WHERE id = ?", {AnyValue(1)}), "one");
  // n is NULL in row 1, which only the optional type can take; the same query for a plain integer
  // throws.
  EXPECT_EQ(db->fetchValue<std::optional<std::int64_t>>("SELECT n FROM t WHERE id = 1"), std::nullopt);
  auto error = expectError<QueryError>([&] { db->fetchValue<std::int64_t>("SELECT n FROM t WHERE id = 1"); });
  EXPECT_EQ(error.kind(), QueryError::Case::nullInNonOptionalType);
  EXPECT_EQ(error.typeName(), "Int");
  EXPECT_EQ(db->fetchValues<std::string>("SELECT n FROM t WHERE n IS NOT NULL"), std::vector<std::string>{"5.5"});
  EXPECT_EQ((db->fetchPairs<std::int64_t, std::string>("SELECT id, name FROM t ORDER BY id")),
            (std::vector<std::pair<std::int64_t, std::string>>{{1, "one"}, {2, "two"}}));

  // Typed callbacks; a third value beyond the two columns reads as none.
  std::vector<std::string> seen;
  // The callback's parameter types choose the conversions. A parameter beyond the selected columns
  // has to be optional; the plain string in the next query throws instead.
  db->querySQL("SELECT id, name FROM t ORDER BY id", {},
               [&](std::int64_t id, std::string name, std::optional<std::string> third) {
                 seen.push_back(std::to_string(id) + name + (third ? "?" : "-"));
               });
  EXPECT_EQ(seen, (std::vector<std::string>{"1one-", "2two-"}));
  EXPECT_EQ(expectError<QueryError>([&] {
              db->querySQL("SELECT id, name FROM t", {}, [](std::int64_t, std::string, std::string) {});
            }).kind(),
            QueryError::Case::nullInNonOptionalType);
  int calls = 0;
  db->querySQL("SELECT 1, 2, 3, 4, 5, 6, '7'", {},
               [&](std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d, std::int64_t e, std::int64_t f,
                   std::string g) {
                 ++calls;
                 EXPECT_EQ(a + b + c + d + e + f, 21);
                 EXPECT_EQ(g, "7");
               });
  EXPECT_EQ(calls, 1);
  // Covers the queries above that threw as well: their statements must have been finalized too.
  EXPECT_TRUE(noLiveStatements(*db));
}

TEST(TypedQueries, InsertAndUpdate) {
  auto db = openDatabase(databasePath("insert.db"));
  db->executeSQL("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT UNIQUE, blob)");
  auto record = OvLiteRecord::withPairs({{"name", AnyValue("a")}, {"blob", AnyValue(Data::fromText("b"))}});
  EXPECT_EQ(db->insert(*record, "t"), 1);
  EXPECT_EQ(errorCase([&] { db->insert(*record, "t"); }), OvLite::OvLiteError::Case::uniqueConstraintFailed);
  // RAISE(IGNORE) drops the row without an SQLite error, so insert() has to notice by itself that
  // nothing was written.
  db->executeSQL("CREATE TRIGGER skip BEFORE INSERT ON t WHEN NEW.name = 'skip' BEGIN SELECT RAISE(IGNORE); END");
  EXPECT_EQ(expectError<QueryError>([&] { db->insert(*OvLiteRecord::withPairs({{"name", AnyValue("skip")}}), "t"); }).kind(),
            QueryError::Case::nothingAffected);

  auto row = db->fetchRecords("SELECT * FROM t")[0];
  // Keeps the fetched id, changes name and clears blob, so changes() yields c for name and an
  // absent blob. The update then sets name and writes NULL to blob, and leaves id out of SET.
  auto changed = OvLiteRecord::withSchema(row->schema, {row->valueAt(0), AnyValue("c"), AnyValue()});
  EXPECT_EQ(db->update("t", "id", AnyValue(1), changed->changes(row)), 1);
  auto after = db->fetchRecords("SELECT * FROM t")[0];
  EXPECT_EQ(after->valueNamed("name"), AnyValue("c"));
  EXPECT_TRUE(after->valueNamed("blob").isNil());
  // No row has id 9. Unlike insert(), update() reports this as a count of 0 and does not throw.
  EXPECT_EQ(db->update("t", "id", AnyValue(9), {{"name", AnyValue("z")}}), 0);
}
