#pragma once
// The `swift` tool's "package update" in one package folder, with the
// folder's pins before and after. The update check runs it in a temporary
// copy, so only the copy changes.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Basalt/Operations/OvOperationProtocols.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/URL.h"
#include "app/Updates/PackagePins.h"
#include "app/Updates/SwiftPackageOperation.h"

namespace wendaro {

struct PackageUpdateOutput {
  // None when the folder had no readable pins before the update.
  std::optional<PackagePins> old;
  PackagePins new_;
};

// Synchronous: its work is done when `main` returns. Cancelling it is seen
// before and after the tool runs, and a running tool is terminated
// (foundation::Process::terminate); a cancelled update ends with neither
// output nor error.
class PackageUpdateOperation : public basalt::OvOutputOperation<PackageUpdateOutput> {
 public:
  class UpdateError : public foundation::ErrorType {
   public:
    enum class Case { packageUpdateFailed, missingPinsAfterUpdate };

    // Carries the tool operation's error.
    static UpdateError packageUpdateFailed(foundation::Error error);
    // After the update the folder has no readable pins.
    static UpdateError missingPinsAfterUpdate() { return UpdateError(Case::missingPinsAfterUpdate, std::nullopt); }

    Case kind() const { return kind_; }
    const std::optional<foundation::Error>& error() const { return error_; }

    std::string_view caseName() const;
    // "packageUpdateFailed(callFailed(…))", "missingPinsAfterUpdate"
    std::string description() const override;
    // The same case; the carried errors are not compared.
    friend bool operator==(const UpdateError& a, const UpdateError& b) { return a.kind_ == b.kind_; }

   private:
    UpdateError(Case kind, std::optional<foundation::Error> error) : kind_(kind), error_(std::move(error)) {}
    Case kind_;
    std::optional<foundation::Error> error_;
  };

  explicit PackageUpdateOperation(foundation::URL packageURL) : packageURL_(std::move(packageURL)) {}

  const foundation::URL& packageURL() const { return packageURL_; }

  void main() override;
  void cancel() override;

 private:
  const foundation::URL packageURL_;
  RunningToolSlot tool_;
};

}  // namespace wendaro
