#pragma once
// Writes the text of simple statements (INSERT, INSERT OR REPLACE, UPDATE,
// SELECT) with their binding lists. Names are quoted; integers and booleans
// are written as literals, everything else becomes a placeholder whose value
// joins the binding list, in the order the placeholders appear.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Foundation/AnyValue.h"

namespace ovlite {

class OvLiteRecord;

struct OvLiteExpression {
  // The SQL text and the values for its placeholders.
  using Statement = std::pair<std::string, std::vector<foundation::AnyValue>>;
  // The text of one value, and the value to bind for a placeholder.
  struct ValueExpression {
    std::string sql;
    std::optional<foundation::AnyValue> binding;
  };
  // A SELECT with up to two equality conditions; the second is looked at
  // only when the first key is given. A nil value is tested with IS NULL.
  struct Select {
    std::optional<std::vector<std::string>> columns = std::nullopt;  // none: "*"
    std::string table = {};
    std::optional<std::string> firstKey = std::nullopt;
    foundation::AnyValue firstValue = {};
    std::optional<std::string> secondKey = std::nullopt;
    foundation::AnyValue secondValue = {};
  };

  std::string placeholder = "?";
  std::string externalNameQuoteCharacter = "\"";

  // "*" stays bare; quote characters inside are doubled.
  std::string quoteExternalName(const std::string& name) const;
  // Nil and the null object: "NULL"; integers (Int64, UInt8, Int) in decimal;
  // booleans "1"/"0"; texts and blobs a placeholder. A URL (its absolute text)
  // and any other kind are bound too, after an "ERROR: unexpected value type: "
  // line on standard output.
  ValueExpression valueExpression(const foundation::AnyValue& value) const;
  // ", " first when the text is not empty.
  void appendListItem(const std::string& item, std::string& text) const;
  std::optional<foundation::AnyValue> appendValueExpression(const foundation::AnyValue& value, std::string& list) const;
  // No sequence: "*"; else the quoted names joined with ", ".
  void appendColumnList(const std::optional<std::vector<std::string>>& columns, std::string& text) const;

  // INSERT INTO "t" ( "a", "b" ) VALUES ( 7, ? ): every attribute, in schema order.
  Statement insertStatement(const OvLiteRecord& record, const std::string& table) const;
  Statement insertOrReplaceStatement(const foundation::AnyDictionary& values, const std::string& table) const;
  // UPDATE "t" SET "a" = ?, "b" = 1 WHERE "key" = ?
  Statement updateStatement(const std::string& table, const std::string& keyColumn, const foundation::AnyValue& keyValue,
                            const foundation::AnyDictionary& values) const;
  Statement selectStatement(const Select& select) const;
  // SELECT ... WHERE "c" IN ( ?, 2 )
  Statement selectInStatement(const std::optional<std::vector<std::string>>& columns, const std::string& table,
                              const std::string& column, const std::vector<foundation::AnyValue>& values) const;

  // A wildcard pattern as a LIKE pattern with "\" as escape character:
  // "%" → "\%", "*" → "%", "_" → "\_", "?" → "_".
  static std::string likePattern(const std::string& pattern);
};

}  // namespace ovlite
