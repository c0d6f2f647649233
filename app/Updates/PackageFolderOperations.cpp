#include "app/Updates/PackageFolderOperations.h"

#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <list>

#include "Basalt/console/Logger.h"
#include "Platform/Foundation/FileManager.h"
#include "app/Updates/FetchAvailablePackageUpdatesOperation.h"

namespace wendaro {

using CheckError = FetchAvailablePackageUpdatesOperation::UpdateError;
using foundation::Data;
using foundation::FileManager;

namespace {

// The updates under way, for the quit: each folder's path and its previous
// Package.resolved. Never destroyed: the quit may come while one runs.
struct Interrupted {
  struct Update {
    std::uint64_t id;
    foundation::URL folder;
    Data previous;
  };
  std::mutex mutex;
  std::uint64_t nextID = 0;
  std::list<Update> updates;
};

Interrupted& interrupted() {
  static auto* shared = new Interrupted;
  return *shared;
}

std::optional<Data> readResolved(const foundation::URL& packageURL) {
  const std::string path = packageURL.appendingPathComponent("Package.resolved").fileSystemRepresentation();
  try {
    return FileManager::default_().contentsAtPath(path, PackagePins::fileReadLimit);
  } catch (const foundation::FileManagerError& error) {
    basalt::console::log("cannot read the pins before the update:", error);
    return std::nullopt;
  }
}

}  // namespace

// --- Fetch

void PackageResolveOperation::cancel() {
  OvOutputOperation::cancel();
  tool_.cancel();
}

void PackageResolveOperation::main() {
  if (isCancelled() || FetchAvailablePackageUpdatesOperation::isQuitting()) return;
  if (auto error = FetchAvailablePackageUpdatesOperation::unreadableFolderError(packageURL_)) {
    fail(*error);
    return;
  }
  auto tool = std::make_shared<SwiftPackageOperation>(packageURL_, std::string(SwiftPackageOperation::resolveCall),
                                                      SwiftPackageOperation::swiftToolPath(),
                                                      SwiftPackageOperation::Format::lines);
  tool_.run(tool, [this] { return isCancelled(); });
  if (isCancelled()) return;
  if (auto error = tool->error()) {
    basalt::console::error("failed to fetch dependencies:", *error);
    fail(CheckError::packageUpdateFailed(*error));
    return;
  }
  const foundation::URL pinsFile = packageURL_.appendingPathComponent("Package.resolved");
  std::optional<PackagePins> pins;
  if (FileManager::default_().isReadableFileAtPath(pinsFile.fileSystemRepresentation())) pins = PackagePins::load(pinsFile);
  finish(std::move(pins));
}

// --- Update

std::optional<Data> PackageUpdateInFolderOperation::previousResolved() const {
  std::lock_guard lock(lock_);
  return previous_;
}

void PackageUpdateInFolderOperation::cancel() {
  OvOutputOperation::cancel();
  std::shared_ptr<PackageUpdateOperation> running;
  {
    std::lock_guard lock(lock_);
    running = update_;
  }
  if (running) running->cancel();
}

bool PackageUpdateInFolderOperation::writeResolved(const foundation::URL& packageURL, const Data& bytes) {
  const std::string path = packageURL.appendingPathComponent("Package.resolved").fileSystemRepresentation();
  if (auto now = readResolved(packageURL); now && now->bytes() == bytes.bytes()) return true;
  struct stat info {};
  const int mode = ::stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : 0644;
  GError* error = nullptr;
  const auto& raw = bytes.bytes();
  const bool written = g_file_set_contents_full(path.c_str(), reinterpret_cast<const gchar*>(raw.data()),
                                                static_cast<gssize>(raw.size()), G_FILE_SET_CONTENTS_CONSISTENT, mode, &error);
  if (!written) {
    basalt::console::error("could not put back Package.resolved:", FileManager::displayPath(path), error ? error->message : "");
    g_clear_error(&error);
    return false;
  }
  return true;
}

void PackageUpdateInFolderOperation::restoreInterruptedUpdates() {
  Interrupted& shared = interrupted();
  std::lock_guard lock(shared.mutex);
  for (const auto& update : shared.updates) {
    if (writeResolved(update.folder, update.previous)) {
      basalt::console::log("quitting: put back the previous Package.resolved of", update.folder.path());
    }
  }
  shared.updates.clear();
}

void PackageUpdateInFolderOperation::main() {
  if (isCancelled() || FetchAvailablePackageUpdatesOperation::isQuitting()) return;
  auto previous = readResolved(packageURL_);
  if (!previous) {
    fail(CheckError::couldNotLoadPins());
    return;
  }
  {
    std::lock_guard lock(lock_);
    previous_ = previous;
  }
  Interrupted& shared = interrupted();
  std::uint64_t id = 0;
  {
    std::lock_guard lock(shared.mutex);
    id = shared.nextID++;
    shared.updates.push_back({id, packageURL_, *previous});
  }
  auto update = std::make_shared<PackageUpdateOperation>(packageURL_);
  {
    std::lock_guard lock(lock_);
    update_ = update;
  }
  if (isCancelled()) update->cancel();
  update->main();
  {
    std::lock_guard lock(lock_);
    update_.reset();
  }
  const bool failed = isCancelled() || update->error() || !update->output();
  {
    std::lock_guard lock(shared.mutex);
    // The quit may have put the file back and cleared the list already.
    auto found = std::find_if(shared.updates.begin(), shared.updates.end(), [&](const auto& e) { return e.id == id; });
    if (found != shared.updates.end()) {
      // An update that did not end well leaves the folder as it found it.
      if (failed && writeResolved(packageURL_, *previous)) {
        basalt::console::log("put back the previous Package.resolved of", packageURL_.path());
      }
      shared.updates.erase(found);
    }
  }
  if (isCancelled()) return;
  if (auto error = update->error()) {
    basalt::console::error("failed to update:", *error);
    fail(CheckError::packageUpdateFailed(*error));
  } else if (auto output = update->output()) {
    finish(std::move(*output));
  } else {
    fail(CheckError::packageUpdateFailed(CheckError::missingPinsAfterUpdate()));
  }
}

}  // namespace wendaro
