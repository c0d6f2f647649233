#pragma once
// The two things the updates page does in a tracked folder itself, because
// the user asked: Fetch resolves the package's dependencies there
// (`swift package resolve`, which writes Package.resolved and `.build`),
// Update applies the update a check found (`swift package update`). Both
// run the tool as a check does (SwiftPackageOperation: its runner, its
// PID namespace, ended by a cancel and at quit), on the service's queue.
//
// Update keeps the folder's previous Package.resolved, byte for byte: an
// update that fails, or is cancelled, after the file changed puts it back
// itself, and so does the quit (restoreInterruptedUpdates) for an update
// it interrupts. Nothing else in the folder is touched by the program.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Basalt/Operations/OvOperationProtocols.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/URL.h"
#include "app/Updates/PackagePins.h"
#include "app/Updates/PackageUpdateOperation.h"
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
class PackageUpdateInFolderOperation : public basalt::OvOutputOperation<PackageUpdateOutput> {
 public:
  explicit PackageUpdateInFolderOperation(foundation::URL packageURL) : packageURL_(std::move(packageURL)) {}
  const foundation::URL& packageURL() const { return packageURL_; }
  // The folder's Package.resolved as it was before the update; set once
  // the operation has read it.
  std::optional<foundation::Data> previousResolved() const;

  void main() override;
  void cancel() override;

  // Writes the bytes as the folder's Package.resolved (a new file put in
  // its place, with the old one's permissions); false after an error line.
  // Bytes it holds already are left alone.
  static bool writeResolved(const foundation::URL& packageURL, const foundation::Data& bytes);
  // At quit, once the tools have ended: every update still under way has
  // its folder's previous Package.resolved put back.
  static void restoreInterruptedUpdates();

 private:
  const foundation::URL packageURL_;
  mutable std::mutex lock_;
  std::shared_ptr<PackageUpdateOperation> update_;
  std::optional<foundation::Data> previous_;
};

}  // namespace wendaro
