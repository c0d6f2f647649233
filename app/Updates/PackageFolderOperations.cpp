/*
 * Runs `swift` in the tracked folder itself and sees to it that an update which does not finish
 * can be taken back. An update reads the old Package.resolved, stores a record of it, enters the
 * record in a process-wide list, runs the tool, and then takes the entry out again. Whichever
 * comes first to that entry, the ending `main` or the quit, settles what happens to the file, and
 * the list's mutex keeps the two apart. The operation's own `lock_` guards the results and the
 * running update, which other threads may ask for.
 */
#include "app/Updates/PackageFolderOperations.h"

#include <algorithm>
#include <cstdint>
#include <list>

#include "Basalt/console/Logger.h"
#include "Platform/Foundation/FileManager.h"
#include "app/Updates/FetchAvailablePackageUpdatesOperation.h"

namespace wendaro {

using CheckError = FetchAvailablePackageUpdatesOperation::UpdateError;
using foundation::FileManager;

namespace {

// The updates under way, for the quit: each one's record. Never destroyed:
// the quit may come while one runs.
struct Interrupted {
  struct Update {
    std::uint64_t id;
    PackageUpdateRecord record;
  };
  std::mutex mutex;
  std::uint64_t nextID = 0;
  std::list<Update> updates;
};

// The initialization of a local static is thread-safe, so two updates that start at once get the
// same list.
Interrupted& interrupted() {
  static auto* shared = new Interrupted;
  return *shared;
}

// Puts the previous file back after an update that did not finish; the
// record goes once nothing is left to put back.
PackageUpdateRecord::Undo putBack(const PackageUpdateRecord& record) {
  using Undo = PackageUpdateRecord::Undo;
  const Undo undo = record.undo();
  // With any other result the record stays on disk, so the previous bytes can still be put back
  // later.
  if (undo == Undo::putBack || undo == Undo::unchanged) record.discard();
  return undo;
}

}  // namespace

// --- Fetch

void PackageResolveOperation::cancel() {
  // The operation is marked cancelled before the tool is told. In the other order `main` could see
  // the ended tool first and report its error as a failure.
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
  // Asked before the tool's error, because a tool ended by a cancel may carry an error that must
  // not become the operation's.
  if (isCancelled()) return;
  if (auto error = tool->error()) {
    basalt::console::error("failed to fetch dependencies:", *error);
    fail(CheckError::packageUpdateFailed(*error));
    return;
  }
  const foundation::URL pinsFile = packageURL_.appendingPathComponent("Package.resolved");
  std::optional<PackagePins> pins;
  // A missing file is ordinary here, so it is tested for first and `load` does not log an error
  // about it.
  if (FileManager::default_().isReadableFileAtPath(pinsFile.fileSystemRepresentation())) pins = PackagePins::load(pinsFile);
  finish(std::move(pins));
}

// --- Update

std::optional<PackageUpdateInFolderOperation::Refusal> PackageUpdateInFolderOperation::refusal() const {
  std::lock_guard lock(lock_);
  return refusal_;
}

std::optional<PackageUpdateRecord> PackageUpdateInFolderOperation::record() const {
  std::lock_guard lock(lock_);
  return record_;
}

bool PackageUpdateInFolderOperation::folderMoved() const {
  std::lock_guard lock(lock_);
  return folderMoved_;
}

void PackageUpdateInFolderOperation::cancel() {
  OvOutputOperation::cancel();
  std::shared_ptr<PackageUpdateOperation> running;
  {
    std::lock_guard lock(lock_);
    // The pointer is copied under the lock and used after it. The copy keeps the update alive if
    // `main` resets `update_` meanwhile, and `lock_` is not held during the call.
    running = update_;
  }
  if (running) running->cancel();
}

void PackageUpdateInFolderOperation::restoreInterruptedUpdates() {
  Interrupted& shared = interrupted();
  // Held for the whole walk. An update that ends meanwhile waits here, then finds its entry gone
  // and leaves file and record alone.
  std::lock_guard lock(shared.mutex);
  for (const auto& update : shared.updates) {
    if (putBack(update.record) == PackageUpdateRecord::Undo::putBack) {
      basalt::console::log("quitting: put back the previous Package.resolved of", update.record.path);
    }
  }
  shared.updates.clear();
}

void PackageUpdateInFolderOperation::main() {
  if (isCancelled() || FetchAvailablePackageUpdatesOperation::isQuitting()) return;
  const std::string path = packageURL_.fileSystemRepresentation();
  auto refuse = [&](Refusal refusal) {
    std::lock_guard lock(lock_);
    refusal_ = refusal;
  };
  // Without an identity there is nothing to check the path against, so the update is refused
  // before anything is read.
  if (!folder_) {
    refuse(Refusal::folderMovedOrRemoved);
    return;
  }
  const auto previous = PackageUpdateRecord::readResolved(path, *folder_);
  if (previous.folderMoved) {
    refuse(Refusal::folderMovedOrRemoved);
    return;
  }
  if (previous.failed) {
    fail(CheckError::couldNotLoadPins());
    return;
  }
  PackageUpdateRecord record;
  record.url = packageURL_.absoluteString();
  record.path = path;
  record.folder = *folder_;
  record.previous = previous.bytes;
  record.previousDigest = PackageUpdateRecord::digest(previous.bytes);
  // On disk before `swift` may change the file: a kill loses nothing.
  if (!record.store()) {
    refuse(Refusal::noSafeKeepingFolder);
    return;
  }
  Interrupted& shared = interrupted();
  std::uint64_t id = 0;
  {
    std::lock_guard lock(shared.mutex);
    // The entry is looked up again by this number and not by a kept iterator, which would dangle
    // once the quit clears the list.
    id = shared.nextID++;
    shared.updates.push_back({id, record});
  }
  auto update = std::make_shared<PackageUpdateOperation>(packageURL_);
  {
    std::lock_guard lock(lock_);
    update_ = update;
  }
  // A cancel that came before `update_` was set found no update to pass itself on to; this hands
  // it over.
  if (isCancelled()) update->cancel();
  update->main();
  {
    std::lock_guard lock(lock_);
    update_.reset();
  }
  const bool failed = isCancelled() || update->error() || !update->output();
  {
    // Held while the file is put back or the record stored again, so the quit cannot work on the
    // same folder in between. `lock_` is taken inside this mutex, and nothing here takes the two
    // the other way round.
    std::lock_guard lock(shared.mutex);
    // The quit may have put the file back and cleared the list already.
    auto found = std::find_if(shared.updates.begin(), shared.updates.end(), [&](const auto& e) { return e.id == id; });
    if (found != shared.updates.end()) {
      shared.updates.erase(found);
      if (failed) {
        // An update that did not end well leaves the folder as it found it.
        const auto undo = putBack(record);
        if (undo != PackageUpdateRecord::Undo::putBack && undo != PackageUpdateRecord::Undo::unchanged) {
          std::lock_guard lock(lock_);
          record_ = record;
          folderMoved_ = undo == PackageUpdateRecord::Undo::folderMovedOrRemoved;
        }
      } else {
        // What the update left, for Undo to tell an edit made after it.
        const auto after = PackageUpdateRecord::readResolved(path, *folder_);
        // If the file cannot be read now, the stored record stays as it was, without a digest of
        // the updated file, and is still offered for Undo.
        if (!after.failed && !after.folderMoved) {
          record.updatedDigest = PackageUpdateRecord::digest(after.bytes);
          record.store();
        }
        std::lock_guard lock(lock_);
        record_ = record;
      }
    }
  }
  if (isCancelled()) return;
  if (auto error = update->error()) {
    basalt::console::error("failed to update:", *error);
    fail(CheckError::packageUpdateFailed(*error));
  } else if (auto output = update->output()) {
    finish(std::move(*output));
  } else {
    // The tool reported no error but there are no pins either. The inner error is wrapped like the
    // others, so a reader of the cause finds it in the same place.
    fail(CheckError::packageUpdateFailed(CheckError::missingPinsAfterUpdate()));
  }
}

}  // namespace wendaro
