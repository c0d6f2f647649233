/*
 * Steps a compiled statement through its connection and reads the current row's columns. Each
 * reading checks the statement pointer first, so a closed cursor answers with fixed defaults,
 * while stepping it throws. Text and generic values go through the connection's own column
 * readers, so they match what its row loop delivers.
 */
#include "OvLite/OvLiteCursor.h"

namespace ovlite {

using Cursor = OvLite::OvLiteCursor;

Cursor::OvLiteType Cursor::OvLiteType::withSqliteType(int sqliteType) {
  switch (sqliteType) {
    case SQLITE_INTEGER: return int_;
    case SQLITE_FLOAT: return float_;
    case SQLITE_BLOB: return blob;
    case SQLITE_NULL: return null;
    // SQLITE_TEXT (3) has no case of its own and lands here along with unknown codes.
    default: return text;
  }
}

std::string_view Cursor::OvLiteType::description() const {
  switch (value_) {
    case int_: return "int";
    case float_: return "float";
    case blob: return "blob";
    case null: return "null";
    case text: return "text";
  }
  return "text";
}

Cursor::OvLiteCursor(std::shared_ptr<OvLite> db, std::shared_ptr<OvLiteBindPool> pool, sqlite3_stmt* stmt, bool owned)
    : db(std::move(db)), pool(std::move(pool)), owned(owned), stmt_(stmt) {}

// After close the pointer is null, so nothing is finalized twice; a statement that isn't owned is
// left for its holder to finalize.
Cursor::~OvLiteCursor() {
  // Before the members go: the bound copies must outlive the statement.
  if (owned && stmt_) sqlite3_finalize(stmt_);
}

bool Cursor::next() {
  if (!stmt_) throw OvLiteError::notOpen();
  // The sense is inverted: stepOnce gives false when a row is ready, which makes this true.
  return !db->stepOnce(stmt_);
}

void Cursor::close() {
  if (!stmt_) return;
  sqlite3_finalize(stmt_);
  stmt_ = nullptr;
}

std::int32_t Cursor::columnCount() const { return stmt_ ? sqlite3_column_count(stmt_) : 0; }

std::string Cursor::columnName(std::int32_t index) const {
  if (stmt_) {
    if (const char* name = sqlite3_column_name(stmt_, index)) return name;
  }
  return "col[" + std::to_string(index) + "]";
}

Cursor::OvLiteType Cursor::columnType(std::int32_t index) const {
  return stmt_ ? OvLiteType::withSqliteType(sqlite3_column_type(stmt_, index)) : OvLiteType::null;
}

bool Cursor::isNull(std::int32_t index) const { return !stmt_ || sqlite3_column_type(stmt_, index) == SQLITE_NULL; }

std::optional<std::string> Cursor::string(std::int32_t index) const {
  if (!stmt_) return std::nullopt;
  return OvLite::columnText(stmt_, index);
}

std::optional<foundation::Data> Cursor::data(std::int32_t index) const {
  if (!stmt_) return std::nullopt;
  const void* bytes = sqlite3_column_blob(stmt_, index);
  // SQLite returns a null pointer for a zero-length blob as well as for NULL, so both read as
  // none; isNull tells them apart.
  if (!bytes) return std::nullopt;
  // The length is asked for after the blob call, since that call may convert the value and change
  // its byte count.
  return foundation::Data(static_cast<const std::uint8_t*>(bytes),
                          static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index)));
}

std::int64_t Cursor::int64(std::int32_t index) const { return stmt_ ? sqlite3_column_int64(stmt_, index) : 0; }

foundation::AnyValue Cursor::value(std::int32_t index) const {
  return stmt_ ? OvLite::columnValue(stmt_, index) : foundation::AnyValue();
}

}  // namespace ovlite
