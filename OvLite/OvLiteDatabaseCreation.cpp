/*
 * Brings a database file to the version its migrations ask for, doing as little as possible when
 * it is already there. A pooled read-only connection compares versions first, and a match ends the
 * work. Otherwise a separate connection, outside the pool, creates or opens the file and runs
 * migrations and set-up in one transaction. Each stage that fails is logged and rethrown as a
 * creation error wrapping the cause.
 */
#include <filesystem>

#include "OvLite/OvLite.h"
#include "OvLite/OvLiteDatabaseCreationError.h"
#include "OvLite/OvLiteMigrations.h"
#include "OvLite/OvLitePool.h"
#include "Platform/Foundation/FileManager.h"

namespace ovlite {
namespace {

using Case = OvLiteDatabaseCreationError::Case;

// The read-only look: true unless an open connection reports the version.
bool creationNeeded(const std::string& path, const OvLiteMigrations& migrations, const OvLiteRuntimeOptions& options) {
  auto& pool = OvLitePool::shared();
  std::shared_ptr<OvLite> connection;
  try {
    connection = pool->connection(path, OvLite::OpenMode::readOnly, options, OvLite::sqlLogger());
  } catch (...) {
    // A file that doesn't exist can't be opened read-only, so a failed open counts as needing
    // creation.
    return true;
  }
  // Stays true if the version can't be read; swallowing that exception also ensures the connection
  // is released to the pool.
  bool needed = true;
  try {
    needed = connection->needsMigration(migrations.version);
  } catch (...) {
  }
  pool->release(connection);
  return needed;
}

}  // namespace

std::string OvLiteDatabaseCreationError::description() const {
  const char* name = kind_ == Case::couldNotCreateTargetDirectory ? "couldNotCreateTargetDirectory"
                     : kind_ == Case::couldNotCreateDatabase      ? "couldNotCreateDatabase"
                                                                  : "migrationError";
  return std::string(name) + "(" + underlying_.description() + ")";
}

void OvLite::createDatabase(const DatabaseCreation& creation) {
  const std::string path = creation.url.path();
  const auto& log = creation.log;
  if (!creationNeeded(path, creation.migrations, creation.options)) {
    log->trace("DB fine at:", creation.url);
    return;
  }

  auto& files = foundation::FileManager::default_();
  // Must be checked before the autocreate open below, which makes the file itself and would hide
  // that it was new.
  const bool existed = files.fileExistsAtPath(path);

  const std::string folder = std::filesystem::path(path).parent_path().string();
  // A bare file name such as "a.db" has no parent folder, so there is nothing to create.
  if (!folder.empty()) {
    try {
      files.createDirectoryAtPath(folder, true);
    } catch (...) {
      foundation::Error error = foundation::Error::current();
      log->error("could not create database directory:", folder, error);
      throw OvLiteDatabaseCreationError(Case::couldNotCreateTargetDirectory, error);
    }
  }

  OvLiteRuntimeOptions options = creation.creationOptions.value_or(creation.options);
  // Creation options given by the caller are used unchanged; these two settings are only forced
  // onto the fallback copy of the general options.
  if (!creation.creationOptions) {
    options.autoVacuum = OvLiteRuntimeOptions::AutoVacuumMode::incremental;
    options.journalMode = OvLiteRuntimeOptions::JournalMode::wal;
  }
  auto connection = withPath(path, OpenMode::autocreate, options, sqlLogger());
  try {
    connection->open();
  } catch (...) {
    foundation::Error error = foundation::Error::current();
    log->error("could not create database:", path, error);
    throw OvLiteDatabaseCreationError(Case::couldNotCreateDatabase, error);
  }

  try {
    connection->begin(IsolationLevel::exclusive);
    connection->migrate(creation.migrations);
    if (creation.setUp) creation.setUp(*connection);
    connection->commit();
  } catch (...) {
    // Captured before the rollback, so the error reported is the original one even if the clean-up
    // fails too.
    foundation::Error error = foundation::Error::current();
    log->error("could not apply migrations on database:", path, error);
    try {
      // This can itself fail, for instance when begin was what threw and no transaction is open,
      // so its error is dropped.
      connection->rollback();
    } catch (...) {
    }
    // The handle is closed before the file is removed; a file that existed beforehand is kept.
    connection->close();
    if (!existed) {
      try {
        files.removeItemAtPath(path);
      } catch (...) {
        log->error("could not delete new database after migrations failed!", foundation::Error::current());
      }
    }
    throw OvLiteDatabaseCreationError(Case::migrationError, error);
  }
  connection->close();
}

}  // namespace ovlite
