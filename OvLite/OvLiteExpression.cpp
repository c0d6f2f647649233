/*
 * Builds SQL text and its binding list side by side. Values pass through valueExpression, which
 * yields either a literal with nothing to bind or a placeholder together with its value. The
 * statement builders append the text and push the binding in the same step, so the nth placeholder
 * belongs to the nth binding. Names go through quoteExternalName. The output depends on the
 * arguments and on the struct's two configurable strings; no call leaves state behind for the
 * next.
 */
#include "OvLite/OvLiteExpression.h"

#include <cstdio>

#include "OvLite/OvLiteRecord.h"
#include "Platform/Foundation/URL.h"

namespace ovlite {

using foundation::AnyValue;
using Kind = AnyValue::Kind;

namespace {

// The line is assembled first and written in one call with its explicit length, then flushed so
// that it shows at once even when standard output is buffered.
void reportUnexpected(const AnyValue& value) {
  std::string line = "ERROR: unexpected value type: " + value.typeName() + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

std::string OvLiteExpression::quoteExternalName(const std::string& name) const {
  if (name == "*") return name;
  const std::string& quote = externalNameQuoteCharacter;
  // An empty quote string turns quoting off. The loop below relies on this return: comparing zero
  // characters matches at every position and i would advance by 0, so it would not end.
  if (quote.empty()) return name;
  std::string text = quote;
  for (std::size_t i = 0; i < name.size();) {
    // Compares the whole quote string, so one of several characters is doubled as a unit. With the
    // default quote, a"b becomes "a""b".
    if (name.compare(i, quote.size(), quote) == 0) {
      text += quote + quote;
      i += quote.size();
    } else {
      text += name[i++];
    }
  }
  return text + quote;
}

OvLiteExpression::ValueExpression OvLiteExpression::valueExpression(const AnyValue& value) const {
  switch (value.kind()) {
    case Kind::nil:
    case Kind::null: return {"NULL", std::nullopt};
    // Integers and booleans become part of the SQL text, so two statements that differ only in
    // such a value have different texts.
    case Kind::int64:
    case Kind::int_: return {std::to_string(*value.signedInteger()), std::nullopt};
    case Kind::uint8: return {std::to_string(*value.unsignedInteger()), std::nullopt};
    case Kind::bool_: return {*value.asBool() ? "1" : "0", std::nullopt};
    case Kind::string:
    case Kind::data: return {placeholder, value};
    case Kind::optional: {
      // An optional stands for what it holds.
      const AnyValue* wrapped = value.wrapped();
      // The recursion unwraps nested optionals too: one holding 5 gives the literal 5, an empty
      // one gives NULL.
      return wrapped ? valueExpression(*wrapped) : ValueExpression{"NULL", std::nullopt};
    }
    default: break;
  }
  reportUnexpected(value);
  if (auto url = value.object<foundation::URL>()) return {placeholder, AnyValue(url->absoluteString())};
  return {placeholder, value};
}

void OvLiteExpression::appendListItem(const std::string& item, std::string& text) const {
  if (!text.empty()) text += ", ";
  text += item;
}

// The result is empty when a literal was written, so a caller that pushes only a present binding
// keeps the list as long as the number of placeholders.
std::optional<AnyValue> OvLiteExpression::appendValueExpression(const AnyValue& value, std::string& list) const {
  ValueExpression expression = valueExpression(value);
  appendListItem(expression.sql, list);
  return std::move(expression.binding);
}

void OvLiteExpression::appendColumnList(const std::optional<std::vector<std::string>>& columns, std::string& text) const {
  // Only a missing list means "*"; a list that is present but empty adds no text.
  if (!columns) {
    text += "*";
    return;
  }
  // Collected in a string of its own because appendListItem decides on the comma by whether its
  // target is empty, and text already holds "SELECT ".
  std::string list;
  for (const auto& column : *columns) appendListItem(quoteExternalName(column), list);
  text += list;
}

namespace {

// "<verb> Q(table) ( columns ) VALUES ( values )" from (name, value) entries.
template <class Entries>
OvLiteExpression::Statement insertInto(const OvLiteExpression& e, const char* verb, const std::string& table,
                                       const Entries& entries) {
  std::string columns;
  std::string values;
  std::vector<AnyValue> bindings;
  // One pass fills both lists, so column and value positions agree. Entries a = 7 and b = "x" give
  // the columns "a", "b", the values 7, ? and the single binding "x".
  for (const auto& [name, value] : entries) {
    e.appendListItem(e.quoteExternalName(name), columns);
    if (auto binding = e.appendValueExpression(value, values)) bindings.push_back(std::move(*binding));
  }
  return {verb + e.quoteExternalName(table) + " ( " + columns + " ) VALUES ( " + values + " )", std::move(bindings)};
}

}  // namespace

OvLiteExpression::Statement OvLiteExpression::insertStatement(const OvLiteRecord& record, const std::string& table) const {
  return insertInto(*this, "INSERT INTO ", table, record);
}

OvLiteExpression::Statement OvLiteExpression::insertOrReplaceStatement(const foundation::AnyDictionary& entries,
                                                                      const std::string& table) const {
  return insertInto(*this, "INSERT OR REPLACE INTO ", table, entries);
}

OvLiteExpression::Statement OvLiteExpression::updateStatement(const std::string& table, const std::string& keyColumn,
                                                             const AnyValue& keyValue,
                                                             const foundation::AnyDictionary& entries) const {
  std::string sql = "UPDATE " + quoteExternalName(table) + " SET";
  std::vector<AnyValue> bindings;
  bool first = true;
  for (const auto& [name, value] : entries) {
    // The text is never empty here, so appendListItem's emptiness test cannot place the commas; a
    // flag does.
    sql += first ? " " : ", ";
    first = false;
    ValueExpression expression = valueExpression(value);
    sql += quoteExternalName(name) + " = " + expression.sql;
    if (expression.binding) bindings.push_back(std::move(*expression.binding));
  }
  // Rendered after the SET values because its placeholder comes last in the text; pushing its
  // binding earlier would shift the others.
  ValueExpression key = valueExpression(keyValue);
  sql += " WHERE " + quoteExternalName(keyColumn) + " = " + key.sql;
  if (key.binding) bindings.push_back(std::move(*key.binding));
  return {std::move(sql), std::move(bindings)};
}

OvLiteExpression::Statement OvLiteExpression::selectStatement(const Select& select) const {
  std::string sql = "SELECT ";
  appendColumnList(select.columns, sql);
  sql += " FROM " + quoteExternalName(select.table);
  std::vector<AnyValue> bindings;
  auto condition = [&](const std::string& key, const AnyValue& value) {
    sql += quoteExternalName(key);
    // In SQL a comparison with = NULL is never true, so nil needs its own test, which binds
    // nothing.
    if (value.isNil()) {
      sql += " IS NULL";
      return;
    }
    ValueExpression expression = valueExpression(value);
    sql += " = " + expression.sql;
    if (expression.binding) bindings.push_back(std::move(*expression.binding));
  };
  if (select.firstKey) {
    sql += " WHERE ";
    condition(*select.firstKey, select.firstValue);
    if (select.secondKey) {
      sql += " AND ";
      condition(*select.secondKey, select.secondValue);
    }
  }
  return {std::move(sql), std::move(bindings)};
}

OvLiteExpression::Statement OvLiteExpression::selectInStatement(const std::optional<std::vector<std::string>>& columns,
                                                               const std::string& table, const std::string& column,
                                                               const std::vector<AnyValue>& values) const {
  std::string sql = "SELECT ";
  appendColumnList(columns, sql);
  // Built separately so that the comma logic starts from an empty string. With no values the
  // clause becomes an empty IN list, which SQLite accepts and which matches no row.
  std::string list;
  std::vector<AnyValue> bindings;
  for (const auto& value : values) {
    if (auto binding = appendValueExpression(value, list)) bindings.push_back(std::move(*binding));
  }
  sql += " FROM " + quoteExternalName(table) + " WHERE " + quoteExternalName(column) + " IN ( " + list + " )";
  return {std::move(sql), std::move(bindings)};
}

std::string OvLiteExpression::likePattern(const std::string& pattern) {
  std::string text;
  text.reserve(pattern.size() + 4);
  // Works character by character without looking back, so replaced text is not replaced again:
  // a*_? becomes a%\__.
  for (char c : pattern) {
    switch (c) {
      case '%': text += "\\%"; break;
      case '*': text += '%'; break;
      case '_': text += "\\_"; break;
      case '?': text += '_'; break;
      default: text += c;
    }
  }
  return text;
}

}  // namespace ovlite
