#pragma once
// Helpers of the database wrapper's tests: a logger that records its lines,
// and database paths inside the test's own home folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Basalt/console/Logger.h"
#include "OvLite/OvLite.h"
#include "tests/Basalt/Foundation/RecordingLogger.h"
#include "tests/Platform/Foundation/AnyValuePrinting.h"
#include "tests/support/TestSupport.h"

namespace ovlite::testing {

using LogLine = wendaro::testing::RecordingLogger::Line;

// The message and the values, each after one blank, as a console writes them.
inline std::string lineText(const LogLine& line) {
  std::string text = line.message;
  for (const auto& value : line.values) text += " " + value;
  return text;
}

// A recording logger whose lines can be read more than once.
class CapturingLogger : public wendaro::testing::RecordingLogger {
 public:
  std::vector<LogLine> lines() {
    std::lock_guard guard(lock_);
    for (auto& line : take()) kept_.push_back(std::move(line));
    return kept_;
  }
  // The lines whose message is the text.
  std::vector<LogLine> linesWithMessage(const std::string& message) {
    std::vector<LogLine> found;
    for (auto& line : lines()) {
      if (line.message == message) found.push_back(line);
    }
    return found;
  }
  // Each line as a console writes it.
  std::vector<std::string> texts() {
    std::vector<std::string> result;
    for (const auto& line : lines()) result.push_back(lineText(line));
    return result;
  }
  void clear() {
    std::lock_guard guard(lock_);
    take();
    kept_.clear();
  }

 private:
  std::mutex lock_;
  std::vector<LogLine> kept_;
};

// Installs a capturing logger as the global logger for its lifetime.
class CapturedGlobalLog {
 public:
  CapturedGlobalLog() : previous_(basalt::globalLogger()) { basalt::setGlobalLogger(logger); }
  ~CapturedGlobalLog() { basalt::setGlobalLogger(previous_); }
  const std::shared_ptr<CapturingLogger> logger = std::make_shared<CapturingLogger>();

 private:
  std::shared_ptr<basalt::Logger> previous_;
};

inline std::string databasePath(const std::string& name) { return (wendaro::testing::testHome() / name).string(); }

// A database path of the running test's own.
inline std::string testDatabasePath() {
  return databasePath(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".db");
}

// All settings unset: opening runs no statement.
inline OvLiteRuntimeOptions noOptions() {
  OvLiteRuntimeOptions options;
  options.deferForeignKeys.reset();
  options.foreignKeys.reset();
  return options;
}

// An open connection logging to a capturing logger unless told otherwise.
inline std::shared_ptr<OvLite> openDatabase(const std::string& path,
                                            OvLite::OpenMode mode = OvLite::OpenMode::autocreate,
                                            OvLiteRuntimeOptions options = {},
                                            std::shared_ptr<basalt::Logger> log = std::make_shared<CapturingLogger>()) {
  auto db = OvLite::withPath(path, mode, std::move(options), std::move(log));
  db->open();
  return db;
}

// The error the body throws, failing the test when it throws none.
template <class E, class F>
E expectError(F&& body) {
  try {
    body();
  } catch (const E& error) {
    return error;
  }
  ADD_FAILURE() << "expected error not thrown";
  throw std::runtime_error("expected error not thrown");
}

inline OvLite::OvLiteError::Case errorCase(const std::function<void()>& body) {
  return expectError<OvLite::OvLiteError>(body).kind();
}

// No compiled statement is left on the handle.
using wendaro::testing::readFile;

inline bool noLiveStatements(const OvLite& db) { return sqlite3_next_stmt(db.db(), nullptr) == nullptr; }

}  // namespace ovlite::testing
