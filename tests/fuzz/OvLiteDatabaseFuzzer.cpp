// Fuzzes reading a database file of arbitrary bytes: opened read-only, its
// version read, then every table fetched. Failures must be thrown errors.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "OvLite/OvLite.h"
#include "OvLite/OvLiteExpression.h"
#include "tests/fuzz/SilentLogger.h"

namespace {

const std::string& scratchFile() {
  static const std::string path = [] {
    // In the temporary folder (TMPDIR), which the fuzzing script removes.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ovlite-fuzz-XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0) std::abort();
    close(fd);
    std::atexit([] { unlink(scratchFile().c_str()); });
    return pattern;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto logger = wendaro::fuzzing::SilentLogger::installed();
  const std::string& path = scratchFile();
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);

  ovlite::OvLiteRuntimeOptions options;
  options.deferForeignKeys.reset();
  options.foreignKeys.reset();
  auto db = ovlite::OvLite::withPath(path, ovlite::OvLite::OpenMode::readOnly, options, logger);
  try {
    db->open();
    // Bounds the work a crafted file can ask for.
    sqlite3_limit(db->db(), SQLITE_LIMIT_LENGTH, 1 << 20);
    db->needsMigration(1);
    auto names = db->fetchValues<std::string>("SELECT name FROM sqlite_master WHERE type = 'table'");
    ovlite::OvLiteExpression expression;
    for (const auto& name : names) {
      try {
        db->fetchRecords("SELECT * FROM " + expression.quoteExternalName(name) + " LIMIT 1000");
      } catch (const foundation::ErrorType&) {
      }
    }
  } catch (const foundation::ErrorType&) {
  }
  return 0;
}
