/*
 * Tests whether a table name can stand unquoted in a script, and runs the migration hook so that
 * its failure ends as a log entry.
 */
#include "OvLite/OvLiteVersionTableSchema.h"

#include <algorithm>

namespace ovlite::detail {

bool isBareTableName(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    // Plain char may be signed, so the cast comes before the comparison with 0x80.
    auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
           (byte >= 'A' && byte <= 'Z') || byte == '_';
  });
}

void installMigrationFunctionsWarning(OvLite& db, const OvLiteMigrations& migrations) {
  if (!migrations.installMigrationFunctions) return;
  try {
    migrations.installMigrationFunctions(db);
  } catch (...) {
    db.log->warn("failed to install migration functions:", foundation::Error::current());
  }
}

}  // namespace ovlite::detail
