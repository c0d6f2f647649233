#pragma once
// A compiled statement the caller steps and reads column by column. The
// cursor keeps its connection and its bound values alive while it lives and
// finalizes an owned statement when it goes away (or at `close`).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "OvLite/OvLite.h"
#include "OvLite/OvLiteBindPool.h"
#include "Platform/Foundation/Data.h"

namespace ovlite {

class OvLite::OvLiteCursor {
 public:
  // The SQLite type of a column in the current row.
  class OvLiteType {
   public:
    enum Value : std::uint8_t { int_, float_, blob, null, text };
    constexpr OvLiteType(Value value) : value_(value) {}
    // 1 int, 2 float, 3 text, 4 blob, 5 null; any other code text.
    static OvLiteType withSqliteType(int sqliteType);
    constexpr Value value() const { return value_; }
    std::string_view description() const;
    friend constexpr bool operator==(OvLiteType a, OvLiteType b) { return a.value_ == b.value_; }

   private:
    Value value_;
  };

  OvLiteCursor(std::shared_ptr<OvLite> db, std::shared_ptr<OvLiteBindPool> pool, sqlite3_stmt* stmt, bool owned);
  ~OvLiteCursor();
  OvLiteCursor(const OvLiteCursor&) = delete;
  OvLiteCursor& operator=(const OvLiteCursor&) = delete;

  const std::shared_ptr<OvLite> db;
  const std::shared_ptr<OvLiteBindPool> pool;
  const bool owned;

  // Moves to the next row: true when there is one. Throws notOpen once the
  // statement is gone, and the step errors of the connection.
  bool next();
  // Finalizes the statement now, owned or not.
  void close();
  sqlite3_stmt* stmt() const { return stmt_; }

  // Readings of the current row; once the statement is gone they give 0,
  // "col[i]", null, true, none, none, 0 and nil.
  std::int32_t columnCount() const;
  std::string columnName(std::int32_t index) const;
  OvLiteType columnType(std::int32_t index) const;
  bool isNull(std::int32_t index) const;
  std::optional<std::string> string(std::int32_t index) const;
  std::optional<foundation::Data> data(std::int32_t index) const;
  std::int64_t int64(std::int32_t index) const;
  foundation::AnyValue value(std::int32_t index) const;

 private:
  sqlite3_stmt* stmt_;
};

}  // namespace ovlite
