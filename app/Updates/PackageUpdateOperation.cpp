/*
 * Loads the folder's pins, runs the package tool's update there and loads the pins again, so the
 * output pairs the state before with the state after. `main` ends with `finish`, with `fail`
 * carrying an UpdateError, or with a bare return once cancelled. `cancel` reaches a running tool
 * through the slot that `main` runs it in.
 */
#include "app/Updates/PackageUpdateOperation.h"

#include <algorithm>
#include <chrono>

#include "Basalt/console/Logger.h"
#include "Platform/Foundation/FileManager.h"
#include "app/Updates/SwiftPackageOperation.h"

namespace wendaro {

using foundation::AnyValue;

PackageUpdateOperation::UpdateError PackageUpdateOperation::UpdateError::packageUpdateFailed(foundation::Error error) {
  return UpdateError(Case::packageUpdateFailed, std::move(error));
}

std::string_view PackageUpdateOperation::UpdateError::caseName() const {
  return kind_ == Case::packageUpdateFailed ? "packageUpdateFailed" : "missingPinsAfterUpdate";
}

std::string PackageUpdateOperation::UpdateError::description() const {
  // missingPinsAfterUpdate carries no error, so its bare name is the whole text.
  if (!error_) return std::string(caseName());
  return std::string(caseName()) + "(" + error_->description() + ")";
}

void PackageUpdateOperation::cancel() {
  // The operation is marked cancelled before its tool is ended, so `main` finds the mark when the
  // run returns and does not report the ended tool as a failure.
  OvOutputOperation::cancel();
  tool_.cancel();
}

void PackageUpdateOperation::main() {
  if (isCancelled()) return;
  const foundation::URL pinsFile = packageURL_.appendingPathComponent("Package.resolved");
  std::optional<PackagePins> old;
  // Must come before the tool runs, which may rewrite this same file. Without a readable file
  // `old` stays empty and the update still goes ahead.
  if (foundation::FileManager::default_().isReadableFileAtPath(pinsFile.fileSystemRepresentation())) {
    old = PackagePins::load(pinsFile);
  }
  if (isCancelled()) return;

  auto tool = std::make_shared<SwiftPackageOperation>(packageURL_, std::string(SwiftPackageOperation::updateCall),
                                                      SwiftPackageOperation::swiftToolPath(),
                                                      SwiftPackageOperation::Format::lines);
  const auto start = std::chrono::steady_clock::now();
  tool_.run(tool, [this] { return isCancelled(); });
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  basalt::console::log("resolve duration:", static_cast<long long>(elapsed.count()), "ms");
  // A tool ended by the cancel failed because of it: no result, no error.
  if (isCancelled()) return;

  if (auto error = tool->error()) {
    fail(UpdateError::packageUpdateFailed(*error));
    return;
  }
  auto output = tool->output();
  const foundation::AnyArray* lines = output ? output->asArray() : nullptr;
  // Only the shape is checked, the text is not used further; an empty list passes, so a tool that
  // prints nothing is no failure.
  if (!lines || !std::all_of(lines->begin(), lines->end(), [](const AnyValue& line) { return line.asString(); })) {
    fail(UpdateError::packageUpdateFailed(SwiftPackageOperation::SwiftPackageError::couldNotMapJSON()));
    return;
  }
  if (isCancelled()) return;
  // Unlike before the update, having no pins here is an error.
  auto pins = PackagePins::load(pinsFile);
  if (!pins) {
    fail(UpdateError::missingPinsAfterUpdate());
    return;
  }
  finish(PackageUpdateOutput{std::move(old), std::move(*pins)});
}

}  // namespace wendaro
