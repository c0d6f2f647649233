#pragma once
// The two things the updates page does in a tracked folder itself, because
// the user asked: Fetch resolves the package's dependencies there
// (`swift package resolve`, which writes Package.resolved and `.build`),
// Update applies the update a check found (`swift package update`). Both
// run the tool as a check does (SwiftPackageOperation: its runner, its
// PID namespace, ended by a cancel and at quit), on the service's queue.
//
// Update keeps the folder's previous Package.resolved, byte for byte, in a
// record on disk (PackageUpdateRecord) before `swift` runs: an update that
// fails, or is cancelled, after the file changed puts it back itself, and
// so does the quit (restoreInterruptedUpdates) for an update it
// interrupts; after a crash the record is still there for Undo. Nothing
// else in the folder is touched by the program.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Basalt/Operations/OvOperationProtocols.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/URL.h"
#include "app/Updates/PackagePins.h"
#include "app/Updates/PackageUpdateOperation.h"
#include "app/Updates/PackageUpdateRecord.h"
#include "app/Updates/SwiftPackageOperation.h"

namespace wendaro {

// Synchronous. Output: the folder's pins after the resolve (none when it
// wrote no readable Package.resolved, as for a package without
// dependencies). Fails with the check's error type
// (FetchAvailablePackageUpdatesOperation::UpdateError::packageUpdateFailed
// carrying the tool's error). A cancelled one has neither output nor error.
class PackageResolveOperation : public basalt::OvOutputOperation<std::optional<PackagePins>> {
 public:
  explicit PackageResolveOperation(foundation::URL packageURL) : packageURL_(std::move(packageURL)) {}
  const foundation::URL& packageURL() const { return packageURL_; }

  void main() override;
  void cancel() override;

 private:
  const foundation::URL packageURL_;
  RunningToolSlot tool_;
};

// Synchronous. Output: the pins before and after. Fails with the check's
// error type: couldNotLoadPins when the previous Package.resolved cannot be
// read (nothing runs then), packageUpdateFailed with the update's error.
// Refused (neither output nor error, nothing run or written) when the path
// no longer names the folder the user chose to update, or when the
// previous file cannot be kept on disk first.
class PackageUpdateInFolderOperation : public basalt::OvOutputOperation<PackageUpdateOutput> {
 public:
  enum class Refusal { folderMovedOrRemoved, noSafeKeepingFolder };

  // `folder`: what the path named when the user asked for the update.
  PackageUpdateInFolderOperation(foundation::URL packageURL, std::optional<FolderIdentity> folder)
      : packageURL_(std::move(packageURL)), folder_(folder) {}
  const foundation::URL& packageURL() const { return packageURL_; }
  const std::optional<FolderIdentity>& folder() const { return folder_; }

  std::optional<Refusal> refusal() const;
  // Once ended: the update's record while Undo has something to put back:
  // after an update that finished, and after one that did not whose
  // previous file could not be put back (`folderMoved` tells whether the
  // folder had gone from its path).
  std::optional<PackageUpdateRecord> record() const;
  bool folderMoved() const;

  void main() override;
  void cancel() override;

  // At quit, once the tools have ended: every update still under way has
  // its folder's previous Package.resolved put back; a record whose file
  // cannot be put back stays for the next start.
  static void restoreInterruptedUpdates();

 private:
  const foundation::URL packageURL_;
  const std::optional<FolderIdentity> folder_;
  mutable std::mutex lock_;
  std::shared_ptr<PackageUpdateOperation> update_;
  std::optional<Refusal> refusal_;
  std::optional<PackageUpdateRecord> record_;
  bool folderMoved_ = false;
};

}  // namespace wendaro
