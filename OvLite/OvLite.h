#pragma once
// One connection to one SQLite database file. It owns the SQLite handle,
// applies its runtime options right after opening, retries a busy lock with
// growing pauses before giving up, and runs statements and transactions.
// A connection is used by one thread at a time; opens are serialised
// process-wide. Every SQLite failure is thrown as OvLite::OvLiteError.

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "Basalt/console/Logger.h"
#include "Basalt/console/ModuleLogger.h"
#include "OvLite/OvLiteQueryType.h"
#include "OvLite/OvLiteRecordSchema.h"
#include "OvLite/OvLiteRuntimeOptions.h"
#include "Platform/Foundation/AnyValue.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/URL.h"

namespace ovlite {

class FunctionRegistration;
class OvLiteBindPool;
struct OvLiteMigrations;
template <class ID, class Key>
struct OvLiteVersionTableSchema;

class OvLite final : public OvLiteQueryType, public std::enable_shared_from_this<OvLite> {
 public:
  class OpenMode {
   public:
    enum Value : std::uint8_t { readOnly, readWrite, autocreate };
    constexpr OpenMode(Value value) : value_(value) {}
    // Read-only wins over autocreate; neither gives readWrite.
    static constexpr OpenMode withAutocreate(bool autocreate, bool readOnly) {
      return readOnly ? OpenMode(OpenMode::readOnly) : autocreate ? OpenMode(OpenMode::autocreate) : OpenMode(readWrite);
    }
    constexpr Value value() const { return value_; }
    // SQLITE_OPEN_READONLY, _READWRITE, or _READWRITE | _CREATE.
    int sqliteFlags() const;
    // The case name.
    std::string_view description() const;
    friend constexpr bool operator==(OpenMode a, OpenMode b) { return a.value_ == b.value_; }

   private:
    Value value_;
  };

  class IsolationLevel {
   public:
    enum Value : std::uint8_t { deferred, immediate, exclusive };
    constexpr IsolationLevel(Value value) : value_(value) {}
    constexpr Value value() const { return value_; }
    // "DEFERRED", "IMMEDIATE", "EXCLUSIVE".
    std::string_view sqlKeyword() const;
    friend constexpr bool operator==(IsolationLevel a, IsolationLevel b) { return a.value_ == b.value_; }

   private:
    Value value_;
  };

  class OvLiteError : public foundation::ErrorType {
   public:
    enum class Case {
      openFailed,
      bindFailed,
      cannotPrepare,
      rowFetchFailed,
      busy,
      uniqueConstraintFailed,
      functionCreationFailed,
      transactionInProgress,
      notOpen,
    };

    static OvLiteError openFailed(std::int32_t errorCode, std::string message, std::string path, OpenMode mode);
    static OvLiteError bindFailed(std::int32_t errorCode, std::string message, foundation::AnyValue bindValue);
    static OvLiteError cannotPrepare(std::int32_t errorCode, std::string sql, std::string message);
    static OvLiteError rowFetchFailed(std::int32_t errorCode, std::string message);
    static OvLiteError busy(std::string message);
    static OvLiteError uniqueConstraintFailed(std::string message);
    static OvLiteError functionCreationFailed(std::string name, std::int32_t errorCode, std::string message);
    static OvLiteError transactionInProgress();
    static OvLiteError notOpen();

    Case kind() const { return kind_; }
    // The SQLite result code; 0 for the cases without one.
    std::int32_t errorCode() const { return errorCode_; }
    const std::string& message() const { return message_; }
    // openFailed only.
    const std::string& path() const { return text_; }
    OpenMode mode() const { return mode_; }
    // cannotPrepare only.
    const std::string& sql() const { return text_; }
    // functionCreationFailed only.
    const std::string& name() const { return text_; }
    // bindFailed only.
    const foundation::AnyValue& bindValue() const { return bindValue_; }

    // Swift style: "openFailed(errorCode: 14, message: \"…\", path: \"…\", mode: readOnly)".
    std::string description() const override;

   private:
    explicit OvLiteError(Case kind) : kind_(kind) {}
    Case kind_;
    std::int32_t errorCode_ = 0;
    std::string message_;
    std::string text_;
    OpenMode mode_ = OpenMode::readWrite;
    foundation::AnyValue bindValue_;
  };

  class OvLiteCursor;

  // A registered SQL function's body: it reads its arguments and sets the
  // result through SQLite's value and result calls.
  using FunctionBody = std::function<void(sqlite3_context*, int, sqlite3_value**)>;

  // Does not open the file; runs the process-wide SQLite set-up once.
  OvLite(std::string path, OpenMode mode, OvLiteRuntimeOptions options, std::shared_ptr<basalt::Logger> log);
  static std::shared_ptr<OvLite> withPath(std::string path, OpenMode mode, OvLiteRuntimeOptions options = {},
                                          std::shared_ptr<basalt::Logger> log = sqlLogger());
  // The URL's file-system path, logging on sqlLogger.
  static std::shared_ptr<OvLite> withURL(const foundation::URL& url, OpenMode mode, OvLiteRuntimeOptions options = {});
  static std::shared_ptr<OvLite> withURL(const foundation::URL& url, bool autocreate, bool readOnly,
                                         OvLiteRuntimeOptions options = {});
  // Closes the handle, if any.
  ~OvLite();
  OvLite(const OvLite&) = delete;
  OvLite& operator=(const OvLite&) = delete;

  // The shared module logger "SQL".
  static std::shared_ptr<basalt::Logger> sqlLogger();
  // Guards the library set-up, every sqlite3_open_v2 of the process and the
  // first line of each busy wait.
  static std::mutex& globalLock();
  static void setUpSQLiteOnce();

  const std::string path;
  const OpenMode openMode;
  const std::shared_ptr<basalt::Logger> log;
  const OvLiteRuntimeOptions options;
  // Set and cleared by a pool while the connection waits in it, under that
  // pool's lock.
  bool isParked = false;

  sqlite3* db() const { return db_; }
  bool isOpen() const { return db_ != nullptr; }
  // Opens the file with the mode's flags, installs the busy handler and,
  // unless skipped, runs the options' PRAGMA statements; a failing statement
  // closes the handle again. Does nothing on an open connection. Throws
  // OvLiteError, or OvLiteRuntimeOptions::OptionError before anything opens.
  void open(bool skipRuntimeOptions = false);
  // Closes the handle. A statement still alive (an open cursor) keeps
  // SQLite's connection until it is finalized; this object forgets it at once.
  void close();

  void begin(IsolationLevel isolation = IsolationLevel::deferred);
  void commit();
  void rollback();
  // Set by a successful `begin`, cleared first thing by `commit` and
  // `rollback`, whether their statement succeeds or not, and by `close`.
  bool isTransactionInProgress() const { return isTransactionInProgress_; }
  // Whether SQLite itself holds a transaction open (after a COMMIT that
  // failed, or a BEGIN run as plain SQL), whatever the flag says.
  bool hasOpenTransaction() const;

  // The first statement of the text, compiled. Throws notOpen, or
  // cannotPrepare (code 0 and an empty message when the text holds none).
  sqlite3_stmt* prepare(const std::string& sql);
  // One step: true when the statement is done, false when a row is ready.
  bool stepOnce(sqlite3_stmt* statement);
  // Steps until done, dropping rows; always finalizes the statement.
  void runToCompletion(sqlite3_stmt* statement);

  using OvLiteQueryType::querySQL;
  // The first statement of the text with its parameters bound, each row
  // handed to the callback as a record. A failure of a query without
  // bindings is logged with its SQL before it is rethrown.
  void querySQL(const std::string& sql, const Bindings& bindings, RowCallback callback) override;
  // Runs the first statement of the text; the connection's change count
  // after it (that of its most recent change when it changed nothing).
  std::int64_t executeSQL(const std::string& sql, const Bindings& bindings = {}) override;
  // Runs every statement of the text in order; cannotPrepare with code 0
  // when it holds none. Migrations and their scripts run through it.
  std::int64_t executeStatements(const std::string& sql);
  // A cursor that owns the compiled statement; not yet stepped.
  std::shared_ptr<OvLiteCursor> cursor(const std::string& sql, const Bindings& bindings = {});
  // Binds value i to parameter i + 1: nil (and the null object) as NULL,
  // texts with all their bytes, Int and Int64 as integers, blobs as blobs,
  // an optional as what it holds, any other value as its description (so
  // doubles, booleans and 32-bit integers arrive as text). Throws bindFailed:
  // code 7 when memory runs out, 18 for a value longer than 2^31 - 1 bytes.
  void bind(const Bindings& bindings, sqlite3_stmt* statement, OvLiteBindPool& pool);
  // The row loop: one record per row, all sharing the connection's interned
  // schema for the statement's column names.
  void fetchRows(sqlite3_stmt* statement, RowCallback callback);
  // The value of a column of the current row: Int64, Double, String (all its
  // bytes, invalid UTF-8 repaired), Data, or nil for NULL and empty blobs.
  static foundation::AnyValue columnValue(sqlite3_stmt* statement, int index);

  // Inserts the record's attributes; its row id. Throws nothingAffected
  // when no row was added.
  std::int64_t insert(const OvLiteRecord& record, const std::string& table);

  std::int64_t lastInsertRowID() const;
  // "" for 0; SQLite's last message on the handle; else "SQLiteError<code>".
  std::string errorMessage(int code) const;

  // Retry decision for the attempt (counted from 0): below 11 it pauses for
  // attempt × 0.25 s plus 10 to 50 ms and answers true; then false.
  bool busyHandler(int attempt);
  bool didSetBusyHandler() const { return didSetBusyHandler_; }
  int lastRetryCount() const { return lastRetryCount_; }
  const std::optional<foundation::Date>& lastRetryDate() const { return lastRetryDate_; }

  // --- Schema migrations (OvLite/OvLiteMigrations.cpp)

  // Whether user_version differs from the version (older or newer).
  bool needsMigration(std::int64_t toVersion);
  bool needsMigration(const OvLiteMigrations& migrations);
  // Brings the database to the migrations' version: the create script on a
  // new file, else each missing step followed by its version write. Opens no
  // transaction of its own. A stored version below 0 is refused before
  // anything runs.
  void migrate(const OvLiteMigrations& migrations);

  // --- Database creation (OvLite/OvLiteDatabaseCreation.cpp)

  struct DatabaseCreation {
    // The database file.
    foundation::URL url;
    const OvLiteMigrations& migrations;
    // For the version check, and the base of the creation options.
    OvLiteRuntimeOptions options = {};
    // For the creating connection; none: `options` with incremental
    // auto-vacuum and WAL journal mode.
    std::optional<OvLiteRuntimeOptions> creationOptions = std::nullopt;
    // Runs after the migrations, inside the same transaction.
    std::function<void(OvLite&)> setUp = {};
    std::shared_ptr<basalt::Logger> log = sqlLogger();
  };
  // Makes sure the file exists at the migrations' version: a read-only look
  // through the shared pool first; else folder, file, migrations and set-up
  // in one exclusive transaction. After a failure a file that was new is
  // removed again. Throws OvLiteDatabaseCreationError.
  static void createDatabase(const DatabaseCreation& creation);

  // --- Per-table versions (OvLite/OvLiteVersionTableSchema.h)

  template <class ID, class Key>
  std::int64_t tableVersion(const OvLiteVersionTableSchema<ID, Key>& schema, const std::type_identity_t<ID>& id);
  template <class ID, class Key>
  bool needsTableMigration(const OvLiteVersionTableSchema<ID, Key>& schema, const std::type_identity_t<ID>& id,
                           const OvLiteMigrations& migrations);
  template <class ID, class Key>
  void migrateTable(const OvLiteVersionTableSchema<ID, Key>& schema, const std::type_identity_t<ID>& id,
                    const OvLiteMigrations& migrations);
  template <class ID>
  std::vector<std::pair<std::int64_t, std::int64_t>> tablesNeedingMigration(
      const OvLiteVersionTableSchema<ID, std::int64_t>& schema, std::int64_t version);
  template <class ID>
  void migrateAllTables(const OvLiteVersionTableSchema<ID, std::int64_t>& schema, const OvLiteMigrations& migrations);

  // Scalar SQL functions (UTF-8, deterministic, callable from top-level SQL
  // only). The connection keeps each registration for its lifetime; a new
  // handle after close and open has none. A body that throws makes the call
  // fail with the exception's text. Throws notOpen or functionCreationFailed.
  void registerFunction(const std::string& name, std::int64_t argumentCount, FunctionBody body);
  // One-argument typed forms, told apart by the closure's parameter: an
  // optional integer (SQL NULL gives none), an integer (NULL reads as 0), or
  // an optional text giving an optional integer. None as result is SQL NULL.
  template <class F>
    requires std::is_invocable_r_v<std::optional<std::string>, F&, std::optional<std::int64_t>> ||
             std::is_invocable_r_v<std::optional<std::string>, F&, std::int64_t> ||
             std::is_invocable_r_v<std::optional<std::int64_t>, F&, std::optional<std::string>>
  void registerFunction(const std::string& name, F body) {
    if constexpr (std::is_invocable_v<F&, std::optional<std::int64_t>>) {
      registerOptionalIntToText(name, std::move(body));
    } else if constexpr (std::is_invocable_v<F&, std::int64_t>) {
      registerIntToText(name, std::move(body));
    } else {
      registerTextToInt(name, std::move(body));
    }
  }

  // "<OvLite: open '/path/x.db' r/o>"
  std::string description() const;

  // Replaces the busy handler's pause (seconds) for tests; none restores sleeping.
  static void setSleepForTesting(std::function<void(double)> sleep);
  // Replaces the wall clock the wrapper reads (busy episodes, the pool's
  // ages) for tests; none restores the system clock.
  static void setClockForTesting(std::function<foundation::Date()> clock);
  static foundation::Date currentDate();

 private:
  struct SchemaHash {
    std::size_t operator()(const std::shared_ptr<OvLiteRecordSchema>& schema) const { return schema->hash(); }
  };
  struct SchemaEqual {
    bool operator()(const std::shared_ptr<OvLiteRecordSchema>& a, const std::shared_ptr<OvLiteRecordSchema>& b) const {
      return *a == *b;
    }
  };

  static int busyCallback(void* context, int attempt) noexcept;
  bool stepOutcome(int result);
  std::shared_ptr<OvLiteRecordSchema> internSchema(sqlite3_stmt* statement, int columnCount);
  // The column as text, all its bytes, invalid UTF-8 repaired; none when
  // SQLite gives no text.
  static std::optional<std::string> columnText(sqlite3_stmt* statement, int index);
  std::int64_t readUserVersion();
  void endTransaction(const std::string& sql);
  void registerOptionalIntToText(const std::string& name,
                                 std::function<std::optional<std::string>(std::optional<std::int64_t>)> body);
  void registerIntToText(const std::string& name, std::function<std::optional<std::string>(std::int64_t)> body);
  void registerTextToInt(const std::string& name,
                         std::function<std::optional<std::int64_t>(std::optional<std::string>)> body);

  sqlite3* db_ = nullptr;
  std::vector<std::shared_ptr<FunctionRegistration>> customFunctions_;
  bool didSetBusyHandler_ = false;
  int lastRetryCount_ = 0;
  std::optional<foundation::Date> lastRetryDate_;
  // Interned row schemas; never evicted.
  std::unordered_set<std::shared_ptr<OvLiteRecordSchema>, SchemaHash, SchemaEqual> schemaCache_;
  std::shared_ptr<OvLiteRecordSchema> lastSchema_;
  bool isTransactionInProgress_ = false;
};

}  // namespace ovlite
