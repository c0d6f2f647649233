#include "OvLite/OvLite.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <random>
#include <thread>

#include "OvLite/StatementHandle.h"
#include "Platform/Foundation/Description.h"

namespace ovlite {
namespace {

bool setUpDone = false;  // guarded by the global lock

// An empty function means the real sleep. The hook object is never deleted, so it can still be
// read during process exit.
std::function<void(double)>& sleepHook() {
  static auto* hook = new std::function<void(double)>();
  return *hook;
}

std::function<foundation::Date()>& clockHook() {
  static auto* hook = new std::function<foundation::Date()>();
  return *hook;
}

double randomPause() {
  // Each thread has its own engine, so no lock is needed. The random 10 to 50 ms keeps competing
  // connections from retrying in step.
  thread_local std::mt19937_64 engine{std::random_device{}()};
  return std::uniform_real_distribution<double>(0.01, 0.05)(engine);
}

// Debian's SQLite reads file names as URIs: a relative name starting with
// "file:" would have its query taken as parameters.
std::string fileNameForSQLite(const std::string& path) {
  // "file:a.db?mode=ro" becomes "./file:a.db?mode=ro", which names the same file but no longer
  // starts with the URI scheme.
  if (path.starts_with("file:")) return "./" + path;
  return path;
}

std::string objectIdentity(const void* object) {
  char text[48];
  std::snprintf(text, sizeof text, "ObjectIdentifier(%p)", object);
  return text;
}

}  // namespace

// --- OpenMode, IsolationLevel

int OvLite::OpenMode::sqliteFlags() const {
  switch (value_) {
    case readOnly: return SQLITE_OPEN_READONLY;
    case readWrite: return SQLITE_OPEN_READWRITE;
    case autocreate: return SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  }
  // Reached only if the value matches none of the cases; it falls back to the least access.
  return SQLITE_OPEN_READONLY;
}

std::string_view OvLite::OpenMode::description() const {
  switch (value_) {
    case readOnly: return "readOnly";
    case readWrite: return "readWrite";
    case autocreate: return "autocreate";
  }
  return "readOnly";
}

std::string_view OvLite::IsolationLevel::sqlKeyword() const {
  switch (value_) {
    case deferred: return "DEFERRED";
    case immediate: return "IMMEDIATE";
    case exclusive: return "EXCLUSIVE";
  }
  return "DEFERRED";
}

// --- OvLiteError

OvLite::OvLiteError OvLite::OvLiteError::openFailed(std::int32_t errorCode, std::string message, std::string path,
                                                    OpenMode mode) {
  OvLiteError error(Case::openFailed);
  error.errorCode_ = errorCode;
  error.message_ = std::move(message);
  // text_ serves several cases: the path here, the SQL in cannotPrepare and the function name in
  // functionCreationFailed. description() labels it according to the case.
  error.text_ = std::move(path);
  error.mode_ = mode;
  return error;
}

OvLite::OvLiteError OvLite::OvLiteError::bindFailed(std::int32_t errorCode, std::string message,
                                                    foundation::AnyValue bindValue) {
  OvLiteError error(Case::bindFailed);
  error.errorCode_ = errorCode;
  error.message_ = std::move(message);
  error.bindValue_ = std::move(bindValue);
  return error;
}

OvLite::OvLiteError OvLite::OvLiteError::cannotPrepare(std::int32_t errorCode, std::string sql, std::string message) {
  OvLiteError error(Case::cannotPrepare);
  error.errorCode_ = errorCode;
  error.text_ = std::move(sql);
  error.message_ = std::move(message);
  return error;
}

OvLite::OvLiteError OvLite::OvLiteError::rowFetchFailed(std::int32_t errorCode, std::string message) {
  OvLiteError error(Case::rowFetchFailed);
  error.errorCode_ = errorCode;
  error.message_ = std::move(message);
  return error;
}

OvLite::OvLiteError OvLite::OvLiteError::busy(std::string message) {
  OvLiteError error(Case::busy);
  error.message_ = std::move(message);
  return error;
}

OvLite::OvLiteError OvLite::OvLiteError::uniqueConstraintFailed(std::string message) {
  OvLiteError error(Case::uniqueConstraintFailed);
  error.message_ = std::move(message);
  return error;
}

OvLite::OvLiteError OvLite::OvLiteError::functionCreationFailed(std::string name, std::int32_t errorCode,
                                                                std::string message) {
  OvLiteError error(Case::functionCreationFailed);
  error.text_ = std::move(name);
  error.errorCode_ = errorCode;
  error.message_ = std::move(message);
  return error;
}

OvLite::OvLiteError OvLite::OvLiteError::transactionInProgress() { return OvLiteError(Case::transactionInProgress); }

OvLite::OvLiteError OvLite::OvLiteError::notOpen() { return OvLiteError(Case::notOpen); }

std::string OvLite::OvLiteError::description() const {
  auto quoted = [](const std::string& text) { return foundation::quoted(text); };
  auto code = [this] { return "errorCode: " + std::to_string(errorCode_); };
  switch (kind_) {
    case Case::openFailed:
      return "openFailed(" + code() + ", message: " + quoted(message_) + ", path: " + quoted(text_) +
             ", mode: " + std::string(mode_.description()) + ")";
    case Case::bindFailed:
      // The value is shown as an optional, so a bound nil reads as nil and a present value as
      // Optional(...).
      return "bindFailed(" + code() + ", message: " + quoted(message_) + ", bindValue: " +
             (bindValue_.isNil() ? std::string("nil") : "Optional(" + bindValue_.description() + ")") + ")";
    case Case::cannotPrepare:
      return "cannotPrepare(" + code() + ", sql: " + quoted(text_) + ", message: " + quoted(message_) + ")";
    case Case::rowFetchFailed: return "rowFetchFailed(" + code() + ", message: " + quoted(message_) + ")";
    case Case::busy: return "busy(message: " + quoted(message_) + ")";
    case Case::uniqueConstraintFailed: return "uniqueConstraintFailed(message: " + quoted(message_) + ")";
    case Case::functionCreationFailed:
      return "functionCreationFailed(name: " + quoted(text_) + ", " + code() + ", message: " + quoted(message_) + ")";
    case Case::transactionInProgress: return "transactionInProgress";
    case Case::notOpen: return "notOpen";
  }
  return "unknown";
}

// --- Set-up and lifetime

std::mutex& OvLite::globalLock() {
  // Never deleted, so threads still running during process exit can lock it.
  static auto* lock = new std::mutex();
  return *lock;
}

std::shared_ptr<basalt::Logger> OvLite::sqlLogger() {
  // Never destroyed: statements may still run on other threads while the process exits.
  static const auto& logger = *new std::shared_ptr<basalt::Logger>(basalt::ModuleLogger::named("SQL"));
  return logger;
}

void OvLite::setUpSQLiteOnce() {
  std::lock_guard guard(globalLock());
  // The flag is set only after both checks pass, so after a failure the next connection object
  // tries again. A failure is logged but does not stop the constructor.
  if (setUpDone) return;
  if (int rc = sqlite3_initialize(); rc != SQLITE_OK) {
    basalt::globalLogger()->error("SQLite init failed?!", rc);
    return;
  }
  if (sqlite3_threadsafe() == 0) {
    basalt::globalLogger()->error("SQLite is not thread safe?!");
    return;
  }
  setUpDone = true;
}

OvLite::OvLite(std::string path, OpenMode mode, OvLiteRuntimeOptions options, std::shared_ptr<basalt::Logger> log)
    : path(std::move(path)), openMode(mode), log(std::move(log)), options(std::move(options)) {
  // Construction prepares the library but opens no file; open() must follow before statements can
  // be prepared.
  setUpSQLiteOnce();
}

std::shared_ptr<OvLite> OvLite::withPath(std::string path, OpenMode mode, OvLiteRuntimeOptions options,
                                         std::shared_ptr<basalt::Logger> log) {
  return std::make_shared<OvLite>(std::move(path), mode, std::move(options), std::move(log));
}

OvLite::~OvLite() { close(); }

std::shared_ptr<OvLite> OvLite::withURL(const foundation::URL& url, OpenMode mode, OvLiteRuntimeOptions options) {
  return withPath(url.path(), mode, std::move(options), sqlLogger());
}

std::shared_ptr<OvLite> OvLite::withURL(const foundation::URL& url, bool autocreate, bool readOnly,
                                        OvLiteRuntimeOptions options) {
  return withURL(url, OpenMode::withAutocreate(autocreate, readOnly), std::move(options));
}

// The hook is shared by all connections and stored without a lock, so set it before other threads
// use the database. An empty function brings back the real sleep.
void OvLite::setSleepForTesting(std::function<void(double)> sleep) { sleepHook() = std::move(sleep); }

void OvLite::setClockForTesting(std::function<foundation::Date()> clock) { clockHook() = std::move(clock); }

foundation::Date OvLite::currentDate() {
  if (const auto& hook = clockHook()) return hook();
  return foundation::Date::now();
}

// --- Open and close

void OvLite::open(bool skipRuntimeOptions) {
  if (db_) return;
  // Built first: an option that has no statement fails before a file is touched.
  std::vector<std::string> statements;
  if (!skipRuntimeOptions) statements = options.pragmaStatements();

  sqlite3* handle = nullptr;
  // FULLMUTEX makes SQLite serialize calls on this connection, so several threads may share it;
  // PRIVATECACHE keeps its page cache apart from other connections.
  int flags = openMode.sqliteFlags() | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_PRIVATECACHE;
  std::string fileName = fileNameForSQLite(path);
  int rc;
  {
    std::lock_guard guard(globalLock());
    rc = sqlite3_open_v2(fileName.c_str(), &handle, flags, nullptr);
  }
  if (rc != SQLITE_OK) {
    std::string message = "Failed to open " + std::to_string(rc);
    // SQLite usually hands out a handle even when opening fails. It holds the error text, which
    // must be copied before the close, and it has to be closed to be freed.
    if (handle) {
      if (const char* text = sqlite3_errmsg(handle)) message = text;
      sqlite3_close_v2(handle);
    }
    throw OvLiteError::openFailed(rc, std::move(message), path, openMode);
  }
  db_ = handle;
  sqlite3_busy_handler(db_, &OvLite::busyCallback, this);
  didSetBusyHandler_ = true;

  try {
    for (const auto& statement : statements) {
      if (statement.empty()) continue;
      runToCompletion(prepare(statement));
    }
  } catch (...) {
    close();
    throw;
  }
}

void OvLite::close() {
  if (!db_) return;
  // close_v2: a statement still alive keeps SQLite's connection (file and
  // locks included) only until it is finalized, instead of leaking it.
  sqlite3_close_v2(db_);
  // Clearing the handle makes a second close(), such as the destructor's, do nothing, and lets
  // later calls report notOpen.
  db_ = nullptr;
  isTransactionInProgress_ = false;
}

// --- Statements

sqlite3_stmt* OvLite::prepare(const std::string& sql) {
  if (!db_) throw OvLiteError::notOpen();
  sqlite3_stmt* statement = nullptr;
  // The terminating NUL counted in saves SQLite a copy of the text.
  int length = sql.size() < INT_MAX ? static_cast<int>(sql.size() + 1) : -1;
  // No tail pointer is passed, so only the first statement in the text is compiled and anything
  // after it is ignored.
  int rc = sqlite3_prepare_v2(db_, sql.c_str(), length, &statement, nullptr);
  // Text that is empty or only a comment yields SQLITE_OK with no statement. That is an error too,
  // with code 0 and an empty message.
  if (rc != SQLITE_OK || !statement) {
    sqlite3_finalize(statement);
    throw OvLiteError::cannotPrepare(rc, sql, errorMessage(rc));
  }
  // The caller now owns the statement and must see that it is finalized.
  return statement;
}

// Returns true when the statement has finished and false when a row is ready; every other result
// throws.
bool OvLite::stepOutcome(int result) {
  switch (result) {
    case SQLITE_ROW: return false;
    case SQLITE_DONE: return true;
    case SQLITE_BUSY:
      log->warn("DB busy, can't step.", *this, objectIdentity(this));
      throw OvLiteError::busy(errorMessage(result));
    // SQLite uses this primary code for other constraints as well, such as NOT NULL; the message
    // tells which one failed.
    case SQLITE_CONSTRAINT: {
      std::string message = errorMessage(result);
      log->error("SQL ERROR:", result, message);
      throw OvLiteError::uniqueConstraintFailed(std::move(message));
    }
    default: throw OvLiteError::rowFetchFailed(result, errorMessage(result));
  }
}

bool OvLite::stepOnce(sqlite3_stmt* statement) { return stepOutcome(sqlite3_step(statement)); }

void OvLite::runToCompletion(sqlite3_stmt* statement) {
  detail::StatementHandle owner(statement);
  // Rows are discarded. The loop ends when the statement is done or when stepOnce throws.
  while (!stepOnce(statement)) {
  }
}

std::int64_t OvLite::lastInsertRowID() const {
  if (!db_) throw OvLiteError::notOpen();
  // SQLite gives 0 if this connection has not inserted a row yet.
  return sqlite3_last_insert_rowid(db_);
}

std::string OvLite::errorMessage(int code) const {
  if (code == 0) return {};
  if (db_) {
    // SQLite keeps the text of the latest failed call only, so this must be read before another
    // call on the connection.
    if (const char* text = sqlite3_errmsg(db_)) return text;
  }
  return "SQLiteError<" + std::to_string(code) + ">";
}

// --- Transactions

void OvLite::begin(IsolationLevel isolation) {
  if (isTransactionInProgress_) throw OvLiteError::transactionInProgress();
  executeSQL("BEGIN " + std::string(isolation.sqlKeyword()) + " TRANSACTION;");
  // Set only after BEGIN succeeded; if executeSQL throws, the object still counts as outside a
  // transaction.
  isTransactionInProgress_ = true;
}

void OvLite::endTransaction(const std::string& sql) {
  // Cleared before the SQL runs, so it is false even if COMMIT throws. hasOpenTransaction() still
  // notices a transaction that SQLite kept open.
  isTransactionInProgress_ = false;
  executeSQL(sql);
}

void OvLite::commit() { endTransaction("COMMIT TRANSACTION;"); }

void OvLite::rollback() { endTransaction("ROLLBACK TRANSACTION;"); }

bool OvLite::hasOpenTransaction() const {
  // SQLite turns autocommit off between BEGIN and the end of the transaction, so this also sees
  // transactions started by plain SQL.
  return isTransactionInProgress_ || (db_ && sqlite3_get_autocommit(db_) == 0);
}

// --- Busy handling

int OvLite::busyCallback(void* context, int attempt) noexcept {
  if (!context) return 0;
  // An exception must not unwind through SQLite: any failure gives up.
  try {
    // SQLite retries on a nonzero result and gives up on 0. The first attempt is number 0, so
    // attempt + 1 is returned to keep the answer nonzero.
    return static_cast<OvLite*>(context)->busyHandler(attempt) ? attempt + 1 : 0;
  } catch (...) {
    return 0;
  }
}

bool OvLite::busyHandler(int attempt) {
  lastRetryCount_ = attempt;
  lastRetryDate_ = currentDate();
  // Attempts 0 to 10 wait and attempt 11 gives up. The fixed parts add up to 0.25 * 55 = 13.75 s,
  // and the random parts add 0.11 to 0.55 s.
  if (attempt >= 11) {
    basalt::globalLogger()->error("database", path, "busy, cancelling at attempt", attempt);
    return false;
  }
  // The wait grows linearly: attempt 0 waits 10 to 50 ms, attempt 4 between 1.01 and 1.05 s.
  double delay = attempt * 0.25 + randomPause();
  std::string milliseconds = std::to_string(static_cast<long long>(delay * 1000)) + "ms";
  {
    // Held for the log line only; keeping it through the sleep would block other connections from
    // opening meanwhile.
    std::lock_guard guard(globalLock());
    basalt::globalLogger()->warn("database busy, waiting", milliseconds, "at attempt", attempt, ":", path);
  }
  if (const auto& hook = sleepHook()) {
    hook(delay);
  } else {
    std::this_thread::sleep_for(std::chrono::duration<double>(delay));
  }
  basalt::globalLogger()->warn("  retrying db:", path);
  return true;
}

// --- Description

std::string OvLite::description() const {
  // Gives for example "<OvLite: open '/tmp/a.db' r/o>"; plain read-write mode adds no suffix.
  std::string text = "<OvLite:";
  if (db_) text += " open";
  if (!path.empty()) text += " '" + path + "'";
  if (openMode == OpenMode::readOnly) text += " r/o";
  if (openMode == OpenMode::autocreate) text += " autocreate";
  return text + ">";
}

}  // namespace ovlite
