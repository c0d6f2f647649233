#pragma once
// Which dependency pins would the `swift` tool's package update change in a
// tracked package folder? The check reads the folder's current pins, copies
// the folder into a fresh private temporary folder on its volume, runs the
// package update in the copy and hands back the pins before and after. The
// tracked folder itself is never written, nor anything else outside the
// copy: the copy holds no link that leads out of it
// (FileManager::copyItemAtPath; what it leaves out is logged as a warning).
// It holds what the update reads: everything but the build products under
// `.build` (its repositories, checkouts, artifacts and workspace state
// stay). It is bounded: it allocates at most 4 GiB and never leaves its file
// system with less free than FileManager::freeSpaceFloor; past either it
// fails (couldNotCopyToTemporaryDirectory carrying the copyBound error,
// which names the folder, the bound and the sizes); a copy that would pass
// the floor only while a removal of another copy is under way waits for it.
// The copy is always removed again, after whatever the tool started and left
// running is ended, on a thread of its own: the check reports, and the next
// one starts, without waiting for the removal.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Basalt/Operations/OvOperationProtocols.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/URL.h"
#include "app/Updates/PackagePins.h"

namespace wendaro {

class PackageUpdateOperation;

struct AvailablePackageUpdates {
  // The folder's pins, and the pins the update made in the copy.
  PackagePins old;
  PackagePins new_;
};

// Synchronous: its work is done when `main` returns, but for the removal of
// its copy, which goes on on a thread of the global queue. Cancellation is
// looked at before the pins are read, before the temporary folder is made,
// during the copy (between items and between chunks of a file: it stops,
// also while it waits for space) and before the update; a running update is
// cancelled with the check (its `swift` is ended). A check stopped by
// cancellation has neither output nor error, also when its copy failed after
// the cancel. Quitting (beginQuitting, or the process's exit) stops a running
// copy the same way, and no check starts after it.
class FetchAvailablePackageUpdatesOperation : public basalt::OvOutputOperation<AvailablePackageUpdates> {
 public:
  class UpdateError : public foundation::ErrorType {
   public:
    enum class Case {
      couldNotCopyToTemporaryDirectory,
      packageUpdateFailed,
      notResolvedYet,
      couldNotLoadPins,
      couldNotCreateTemporaryDirectory,
      missingPinsAfterUpdate,
    };

    // Carries the copy's error.
    static UpdateError couldNotCopyToTemporaryDirectory(foundation::Error error);
    // Carries the update's error, or missingPinsAfterUpdate.
    static UpdateError packageUpdateFailed(foundation::Error error);
    static UpdateError notResolvedYet() { return UpdateError(Case::notResolvedYet); }
    static UpdateError couldNotLoadPins() { return UpdateError(Case::couldNotLoadPins); }
    static UpdateError couldNotCreateTemporaryDirectory() { return UpdateError(Case::couldNotCreateTemporaryDirectory); }
    static UpdateError missingPinsAfterUpdate() { return UpdateError(Case::missingPinsAfterUpdate); }

    Case kind() const { return kind_; }
    const std::optional<foundation::Error>& error() const { return error_; }

    std::string_view caseName() const;
    // "notResolvedYet", "packageUpdateFailed(callFailed(…))", …
    std::string description() const override;
    // The same case; the carried errors are not compared.
    friend bool operator==(const UpdateError& a, const UpdateError& b) { return a.kind_ == b.kind_; }

   private:
    explicit UpdateError(Case kind, std::optional<foundation::Error> error = std::nullopt)
        : kind_(kind), error_(std::move(error)) {}
    Case kind_;
    std::optional<foundation::Error> error_;
  };

  // The most a check's copy may allocate: 4 GiB.
  static constexpr std::uint64_t copyAllocationLimit = std::uint64_t(4) << 30;

  explicit FetchAvailablePackageUpdatesOperation(foundation::URL packageURL) : packageURL_(std::move(packageURL)) {}

  const foundation::URL& packageURL() const { return packageURL_; }

  void main() override;
  // Marks the check cancelled and cancels the update it runs.
  void cancel() override;

  // Why the check of the folder fails before it starts: the folder is
  // missing, no folder, or cannot be read (couldNotCopyToTemporaryDirectory
  // with the reason); none for a readable folder.
  static std::optional<UpdateError> unreadableFolderError(const foundation::URL& packageURL);

  // A new, empty, private folder on the file system of `appropriateFor`
  // (FileManager's item-replacement folder), kept in the live set; none
  // after the log line "failed to create temporary directory:". The first
  // call registers the exit handler.
  static std::optional<foundation::URL> createTemporaryFolder(const foundation::URL& appropriateFor);
  // Removes the folder with everything in it and takes it out of the live
  // set; a failure logs "could not delete tmpdir:" and leaves it in the set.
  // A folder no longer in the set (the exit handler removed it), or that
  // another thread is removing, is left alone.
  static void removeTemporaryFolder(const foundation::URL& folder);
  // The same on a thread of the global queue: a copy, which may hold many
  // items, does not hold up its check's report nor the next check. It counts
  // as a removal under way from the call on.
  static void removeTemporaryFolderSoon(const foundation::URL& folder);
  // Blocks until no removal is under way (of this run's copies or of those
  // an earlier run left).
  static void waitForRemovals();
  // Quitting: from now on no check starts, a running copy stops, and
  // removals stop a quarter of a second from now, leaving the rest to a
  // later start (its owner is gone then). The exit handler calls it too.
  static void beginQuitting();
  static bool isQuitting();
  // The exit handler's removal: every folder of the live set, each removed
  // one taken out; a failure logs "could not delete tmpdir:". It ends within
  // quitting's time: what it, or a removal under way on another thread, has
  // not removed by then is left to a later start.
  static void removeRemainingTemporaryFolders();
  // For tests: while held, removals wait before they begin (on their own
  // threads, counting as under way). Quitting releases them.
  static void holdRemovals(bool held);
  // The temporary folders made and not yet removed.
  static std::vector<foundation::URL> liveTemporaryFolders();
  // Removes the temporary folders of earlier runs that ended before they
  // could remove them (killed, or a crash): those whose recorded owner no
  // longer runs, in the caches and temporary folders and beside the
  // package folders; they count as removals under way meanwhile. What the
  // tool of such a run started and left running is ended first
  // (Process::endAbandonedGroups: only processes that hold its run's token),
  // and a record that names others is logged, as is each removal.
  static void removeAbandonedTemporaryFolders(const std::vector<foundation::URL>& packageFolders);

 private:
  const foundation::URL packageURL_;
  std::mutex updateLock_;
  std::shared_ptr<PackageUpdateOperation> update_;
};

}  // namespace wendaro
