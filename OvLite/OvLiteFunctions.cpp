// Scalar SQL functions written in C++. No exception may unwind through
// SQLite's C frames, so the trampoline turns any into an SQL error.

#include <climits>
#include <new>

#include "OvLite/FunctionRegistration.h"
#include "OvLite/OvLite.h"

namespace ovlite {
namespace {

// The deterministic flag lets SQLite reuse a result, so a registered body must return the same
// value for the same arguments. The direct-only flag keeps the functions out of views, triggers
// and other schema expressions.
constexpr int functionFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY;  // 0x80801

void functionTrampoline(sqlite3_context* context, int argc, sqlite3_value** argv) {
  auto* registration = static_cast<FunctionRegistration*>(sqlite3_user_data(context));
  if (!registration) return;
  try {
    registration->execute(context, argc, argv);
  } catch (const std::bad_alloc&) {
    // This handler has to stand before the next one, since bad_alloc is itself a std::exception.
    sqlite3_result_error_nomem(context);
  } catch (const std::exception& error) {
    sqlite3_result_error(context, error.what(), -1);
  } catch (...) {
    sqlite3_result_error(context, "SQL function failed", -1);
  }
}

// SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because the body's string is gone
// once the callback returns.
void setTextResult(sqlite3_context* context, const std::optional<std::string>& text) {
  if (!text) {
    sqlite3_result_null(context);
    return;
  }
  // With its length, so a NUL inside the text does not cut it.
  sqlite3_result_text64(context, text->data(), text->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

}  // namespace

void OvLite::registerFunction(const std::string& name, std::int64_t argumentCount, FunctionBody body) {
  if (!db_) throw OvLiteError::notOpen();
  // SQLite takes the count as an int. Without this check the cast below could change it:
  // 4294967297 would turn into 1.
  if (argumentCount < INT_MIN || argumentCount > INT_MAX) {
    throw OvLiteError::functionCreationFailed(name, SQLITE_MISUSE, sqlite3_errstr(SQLITE_MISUSE));
  }
  // Allocated on its own so that the address given to SQLite stays the same while the vector of
  // registrations grows.
  auto registration = std::make_shared<FunctionRegistration>(std::move(body));
  int rc = sqlite3_create_function_v2(db_, name.c_str(), static_cast<int>(argumentCount), functionFlags,
                                      registration.get(), &functionTrampoline, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) throw OvLiteError::functionCreationFailed(name, rc, errorMessage(rc));
  // SQLite was given a raw pointer and no destructor, so this list is what keeps the registration
  // alive for later calls.
  customFunctions_.push_back(std::move(registration));
}

void OvLite::registerOptionalIntToText(const std::string& name,
                                       std::function<std::optional<std::string>(std::optional<std::int64_t>)> body) {
  registerFunction(name, 1, [body = std::move(body)](sqlite3_context* context, int argc, sqlite3_value** argv) {
    if (argc < 1) return;
    std::optional<std::int64_t> argument;
    // An SQL NULL leaves the argument empty; other types go through SQLite's integer conversion,
    // so the text '12abc' arrives as 12.
    if (sqlite3_value_type(argv[0]) != SQLITE_NULL) argument = sqlite3_value_int64(argv[0]);
    setTextResult(context, body(argument));
  });
}

void OvLite::registerIntToText(const std::string& name, std::function<std::optional<std::string>(std::int64_t)> body) {
  registerFunction(name, 1, [body = std::move(body)](sqlite3_context* context, int argc, sqlite3_value** argv) {
    if (argc < 1) return;
    // The body cannot tell NULL from zero here, as SQLite converts NULL to 0.
    setTextResult(context, body(sqlite3_value_int64(argv[0])));
  });
}

void OvLite::registerTextToInt(const std::string& name,
                               std::function<std::optional<std::int64_t>(std::optional<std::string>)> body) {
  registerFunction(name, 1, [body = std::move(body)](sqlite3_context* context, int argc, sqlite3_value** argv) {
    if (argc < 1) return;
    // Stays empty for an SQL NULL, for which SQLite returns no text. A number arrives as its text,
    // 42 as "42".
    std::optional<std::string> argument;
    // Text first, then its length in bytes: the whole value, NULs included.
    if (const auto* text = sqlite3_value_text(argv[0])) {
      argument.emplace(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_value_bytes(argv[0])));
    }
    std::optional<std::int64_t> result = body(std::move(argument));
    if (result) {
      sqlite3_result_int64(context, *result);
    } else {
      sqlite3_result_null(context);
    }
  });
}

}  // namespace ovlite
