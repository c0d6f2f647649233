/*
 * Turns column values into strings and 64-bit integers, builds the errors those conversions throw,
 * and supplies the two non-template conveniences of the query interface. The typed fetches and row
 * callbacks reach the `make` functions once per column, so a throw there leaves the running query
 * through its row callback. `fetchRecords` and `update` hold no state and rest wholly on the
 * virtual `querySQL` and `executeSQL`.
 */
#include "OvLite/OvLiteQueryType.h"

#include <charconv>
#include <cstdio>

#include "OvLite/OvLiteExpression.h"

namespace ovlite {

using foundation::AnyValue;

OvLiteQueryTypeError OvLiteQueryTypeError::nullInNonOptionalType(std::string typeName) {
  OvLiteQueryTypeError error(Case::nullInNonOptionalType);
  error.typeName_ = std::move(typeName);
  return error;
}

OvLiteQueryTypeError OvLiteQueryTypeError::cannotConvertValue(std::string typeName, AnyValue value) {
  OvLiteQueryTypeError error(Case::cannotConvertValue);
  error.typeName_ = std::move(typeName);
  error.value_ = std::move(value);
  return error;
}

std::string OvLiteQueryTypeError::description() const {
  switch (kind_) {
    case Case::nullInNonOptionalType: return "nullInNonOptionalType(" + typeName_ + ")";
    case Case::cannotConvertValue: return "cannotConvertValue(" + typeName_ + ", " + value_.description() + ")";
    case Case::notFound: return "notFound";
    case Case::nothingAffected: return "nothingAffected";
  }
  return "unknown";
}

std::string OvLiteQueryColumnRepresentable<std::string>::make(const AnyValue& columnValue) {
  // Nil is refused before the fallback below, which would otherwise turn it into its description.
  // Optional targets catch nil earlier and never get here.
  if (columnValue.isNil()) throw OvLiteQueryTypeError::nullInNonOptionalType("String");
  if (const std::string* text = columnValue.asString()) return *text;
  return columnValue.description();
}

std::int64_t OvLiteQueryColumnRepresentable<std::int64_t>::make(const AnyValue& columnValue) {
  using Kind = AnyValue::Kind;
  const char* typeName = "Int";
  if (columnValue.isNil()) throw OvLiteQueryTypeError::nullInNonOptionalType(typeName);
  switch (columnValue.kind()) {
    case Kind::int_:
    case Kind::int32:
    case Kind::int64: return *columnValue.signedInteger();
    case Kind::string: {
      // Swift's Int(String): an optional sign, then only digits, within range.
      const std::string& text = *columnValue.asString();
      const char* begin = text.data();
      const char* end = begin + text.size();
      // `from_chars` accepts a leading minus but no plus, so the plus is stepped over by hand:
      // "+42" parses as "42".
      bool plus = begin != end && *begin == '+';
      if (plus) ++begin;
      std::int64_t value = 0;
      auto [stop, error] = std::from_chars(begin, end, value);
      // Rejects "" and "+" (nothing left), "+-5" (which would otherwise parse as -5 once the plus
      // is gone), out-of-range numbers, and "12a", where parsing stops before the end.
      if (begin == end || (plus && *begin == '-') || error != std::errc() || stop != end) {
        throw OvLiteQueryTypeError::cannotConvertValue(typeName, columnValue);
      }
      return value;
    }
    default:
      std::printf("ERROR: VALUE: %s %s\n", columnValue.description().c_str(), columnValue.typeName().c_str());
      std::fflush(stdout);
      throw OvLiteQueryTypeError::cannotConvertValue(typeName, columnValue);
  }
}

std::vector<std::shared_ptr<OvLiteRecord>> OvLiteQueryType::fetchRecords(const std::string& sql,
                                                                        const Bindings& bindings) {
  std::vector<std::shared_ptr<OvLiteRecord>> records;
  auto row = [&records](const std::shared_ptr<OvLiteRecord>& record) { records.push_back(record); };
  // Wrapping the lambda selects the virtual overload directly. If the query throws midway, the
  // rows gathered so far are discarded.
  querySQL(sql, bindings, RowCallback(row));
  return records;
}

std::int64_t OvLiteQueryType::update(const std::string& table, const std::string& keyColumn, const AnyValue& keyValue,
                                     const foundation::AnyDictionary& values) {
  auto [sql, bindings] = OvLiteExpression().updateStatement(table, keyColumn, keyValue, values);
  // A count of 0 is returned, not thrown as `nothingAffected`; callers needing a match must check
  // it.
  return executeSQL(sql, bindings);
}

}  // namespace ovlite
