// Statements with positional parameters: binding, the row loop that turns
// rows into records, cursors, and the record insert.

#include <climits>

#include "OvLite/OvLite.h"
#include "OvLite/OvLiteBindPool.h"
#include "OvLite/OvLiteCursor.h"
#include "OvLite/OvLiteExpression.h"
#include "OvLite/StatementHandle.h"
#include "OvLite/UTF8.h"

namespace ovlite {

using foundation::AnyValue;
using Kind = AnyValue::Kind;

namespace {

// SQLite takes lengths as int; longer values are refused before any copy.
constexpr std::size_t maximumBindLength = INT_MAX;

}  // namespace

// Binds the values in order, the first to parameter 1, as SQLite counts from 1. Texts and blobs
// are copied into the pool and SQLite gets pointers to those copies, so the pool must outlive the
// statement. The first failure throws and leaves the later parameters unbound.
void OvLite::bind(const Bindings& bindings, sqlite3_stmt* statement, OvLiteBindPool& pool) {
  for (std::size_t i = 0; i < bindings.size(); ++i) {
    const int parameter = static_cast<int>(i + 1);
    const AnyValue* value = &bindings[i];
    // An optional binds what it holds.
    while (value->kind() == Kind::optional) {
      // Nested optionals unwind layer by layer, so an optional of an optional of 5 binds 5. An
      // empty one stops the loop with its kind still optional and is bound as NULL below.
      const AnyValue* wrapped = value->wrapped();
      if (!wrapped) break;
      value = wrapped;
    }
    auto bindText = [&](std::string_view text) {
      if (text.size() > maximumBindLength) return SQLITE_TOOBIG;
      const char* copy = pool.copyString(text);
      if (!copy) return SQLITE_NOMEM;
      // SQLITE_STATIC tells SQLite to keep the pointer without copying. The length is in bytes and
      // passed explicitly, so a NUL inside the text does not end it.
      return sqlite3_bind_text(statement, parameter, copy, static_cast<int>(text.size()), SQLITE_STATIC);
    };
    int rc;
    switch (value->kind()) {
      case Kind::nil:
      case Kind::null:
      case Kind::optional:  // holding none
        rc = sqlite3_bind_null(statement, parameter);
        break;
      case Kind::string: rc = bindText(*value->asString()); break;
      case Kind::int_:
      case Kind::int64: rc = sqlite3_bind_int64(statement, parameter, *value->signedInteger()); break;
      case Kind::data: {
        const foundation::Data& data = *value->asData();
        if (data.size() > maximumBindLength) {
          rc = SQLITE_TOOBIG;
          break;
        }
        const void* copy = pool.copyData(data.span());
        rc = copy ? sqlite3_bind_blob(statement, parameter, copy, static_cast<int>(data.size()), SQLITE_STATIC)
                  : SQLITE_NOMEM;
        break;
      }
      // Any kind without a case above is bound as the text of its description, so SQLite receives
      // a TEXT value.
      default: rc = bindText(value->description()); break;
    }
    if (rc != SQLITE_OK) {
      // A code of our own (too long, no memory) has no message on the handle.
      std::string message = sqlite3_errcode(db_) == rc ? errorMessage(rc) : sqlite3_errstr(rc);
      // The error carries the caller's value as it was passed, with its optional layers, not the
      // unwrapped one.
      throw OvLiteError::bindFailed(rc, std::move(message), bindings[i]);
    }
  }
}

std::optional<std::string> OvLite::columnText(sqlite3_stmt* statement, int index) {
  // Text first, then its length: the length of the text form.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
  if (!text) return std::nullopt;
  // Passing the byte count keeps what follows an embedded NUL, which a plain C string conversion
  // would drop.
  return detail::repairedUTF8({text, static_cast<std::size_t>(sqlite3_column_bytes(statement, index))});
}

// The type is asked for before any value is read, because SQLite leaves the reported type
// undefined once a read has converted the column.
AnyValue OvLite::columnValue(sqlite3_stmt* statement, int index) {
  switch (sqlite3_column_type(statement, index)) {
    case SQLITE_INTEGER: return AnyValue::int64(sqlite3_column_int64(statement, index));
    case SQLITE_FLOAT: return AnyValue(sqlite3_column_double(statement, index));
    case SQLITE_BLOB: {
      const void* bytes = sqlite3_column_blob(statement, index);
      if (!bytes) return AnyValue();
      return AnyValue(foundation::Data(static_cast<const std::uint8_t*>(bytes),
                                       static_cast<std::size_t>(sqlite3_column_bytes(statement, index))));
    }
    case SQLITE_NULL: return AnyValue();
    default: {
      auto text = columnText(statement, index);
      return text ? AnyValue(std::move(*text)) : AnyValue();
    }
  }
}

// Gives records with the same column names one shared schema. The previous schema is tried first;
// otherwise a new one is built and offered to the cache, whose insert returns the entry already
// there if it holds an equal one.
std::shared_ptr<OvLiteRecordSchema> OvLite::internSchema(sqlite3_stmt* statement, int columnCount) {
  // Most statements repeat the column names of the one before: compare them
  // in place before building a schema to look up.
  if (lastSchema_ && lastSchema_->count() == static_cast<std::size_t>(columnCount)) {
    bool same = true;
    for (int i = 0; i < columnCount && same; ++i) {
      const char* name = sqlite3_column_name(statement, i);
      // A column without a name never matches here, so such a statement takes the slower path,
      // where the third column would be called "col[2]".
      same = name && lastSchema_->attributeNames[static_cast<std::size_t>(i)] == name;
    }
    if (same) return lastSchema_;
  }
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(columnCount));
  for (int i = 0; i < columnCount; ++i) {
    const char* name = sqlite3_column_name(statement, i);
    names.push_back(name ? std::string(name) : "col[" + std::to_string(i) + "]");
  }
  auto schema = OvLiteRecordSchema::withAttributeNames(std::move(names));
  lastSchema_ = *schemaCache_.insert(std::move(schema)).first;
  return lastSchema_;
}

// The schema is looked up at the first row, so a result without rows leaves lastSchema_ as it was.
// The callback runs between two steps while the statement is still open; an exception from it ends
// the loop, and the caller's handle then finalizes the statement.
void OvLite::fetchRows(sqlite3_stmt* statement, RowCallback callback) {
  std::shared_ptr<OvLiteRecordSchema> schema;
  int rc = sqlite3_step(statement);
  while (rc == SQLITE_ROW) {
    const int count = sqlite3_column_count(statement);
    if (!schema) schema = internSchema(statement, count);
    std::vector<AnyValue> values;
    values.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) values.push_back(columnValue(statement, i));
    callback(std::make_shared<OvLiteRecord>(schema, std::move(values)));
    rc = sqlite3_step(statement);
  }
  if (rc != SQLITE_DONE) stepOutcome(rc);
}

void OvLite::querySQL(const std::string& sql, const Bindings& bindings, RowCallback callback) {
  // Declared before the statement, so the statement is finalized before the
  // copies it may point into are freed.
  OvLiteBindPool pool;
  detail::StatementHandle statement(prepare(sql));
  if (!bindings.empty()) {
    bind(bindings, statement.get(), pool);
    fetchRows(statement.get(), callback);
    return;
  }
  try {
    fetchRows(statement.get(), callback);
  } catch (...) {
    foundation::Error error = foundation::Error::current();
    log->error("querySQL(_:bindings:cb:)", "\n  SQL:   ", sql, "\n  failed:", error);
    // A bare throw passes on the original exception with its own type; the converted error serves
    // only the log.
    throw;
  }
}

std::int64_t OvLite::executeSQL(const std::string& sql, const Bindings& bindings) {
  OvLiteBindPool pool;
  detail::StatementHandle statement(prepare(sql));
  if (!bindings.empty()) bind(bindings, statement.get(), pool);
  // release() gives the raw statement away, so finalizing it is now up to runToCompletion.
  runToCompletion(statement.release());
  // The handle is tested again after the run, as the connection may have been closed meanwhile and
  // the count below needs it open.
  if (!db_) throw OvLiteError::notOpen();
  // SQLite keeps this count from the latest INSERT, UPDATE or DELETE, so after a statement of
  // another kind it still shows an older change.
  return sqlite3_changes64(db_);
}

// Runs the statements of one text in turn. Each is compiled only after the one before has run, so
// a table created by the first is known to the second. No transaction is opened here: if the third
// fails, the first two have already run. The result is the change count left at the end, not a
// sum.
std::int64_t OvLite::executeStatements(const std::string& sql) {
  if (!db_) throw OvLiteError::notOpen();
  const char* next = sql.c_str();
  const char* const end = sql.c_str() + sql.size();
  bool ranOne = false;
  while (next < end) {
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    // SQLite takes the length as an int. A remainder of INT_MAX bytes or more passes -1 instead,
    // which means read up to the NUL that c_str() guarantees.
    int length = end - next < INT_MAX ? static_cast<int>(end - next) : -1;
    int rc = sqlite3_prepare_v2(db_, next, length, &statement, &tail);
    if (rc != SQLITE_OK) {
      sqlite3_finalize(statement);
      throw OvLiteError::cannotPrepare(rc, sql, errorMessage(rc));
    }
    // Only blanks or comments are left.
    if (!statement) break;
    runToCompletion(statement);
    ranOne = true;
    if (!db_) throw OvLiteError::notOpen();
    next = tail;
  }
  // An empty text, or one of blanks and comments alone, is an error with code 0 and no message.
  if (!ranOne) throw OvLiteError::cannotPrepare(0, sql, "");
  return sqlite3_changes64(db_);
}

std::shared_ptr<OvLite::OvLiteCursor> OvLite::cursor(const std::string& sql, const Bindings& bindings) {
  // The statement lives on in the cursor after this call returns, so the pool is shared with the
  // cursor instead of sitting on the stack.
  std::shared_ptr<OvLiteBindPool> pool;
  detail::StatementHandle statement(prepare(sql));
  if (!bindings.empty()) {
    pool = std::make_shared<OvLiteBindPool>();
    bind(bindings, statement.get(), *pool);
  }
  auto cursor = std::make_shared<OvLiteCursor>(shared_from_this(), std::move(pool), statement.get(), true);
  // Ownership is given up only after the cursor exists. If allocating it throws, the handle still
  // finalizes the statement.
  statement.release();
  return cursor;
}

std::int64_t OvLite::insert(const OvLiteRecord& record, const std::string& table) {
  auto [sql, bindings] = OvLiteExpression().insertStatement(record, table);
  if (executeSQL(sql, bindings) < 1) throw OvLiteQueryTypeError::nothingAffected();
  return lastInsertRowID();
}

}  // namespace ovlite
