#pragma once
// What a tracked package's row says: the state line, the action button's
// title and the action it sends. Kept apart from the row's views so that the
// package tool prints exactly what the row shows.

#include <string>
#include <vector>

#include "app/Updates/LocalPackageInfo.h"

namespace wendaro {

struct PackageRowTexts {
  std::string state;
  std::string buttonTitle;
  // The action's selector: "cancelOperation:", "checkPackage:",
  // "fetchPackage:" or "updatePackage:".
  std::string buttonAction;
  // Why a failed package failed, in one line a person understands, or why
  // its last Update or Undo was refused or put nothing back; empty
  // otherwise.
  std::string reason = {};
  // What an update that makes several changes changes, a line each in the
  // words the state line has for a single change; empty otherwise.
  std::vector<std::string> changes = {};

  static PackageRowTexts of(const LocalPackageInfo& package);
  // The line for the package's note; empty for none.
  static std::string noteText(LocalPackageInfo::Note note);

  // The line for the error a check (or a fetch or update) failed with: the
  // cause the error carries, the tool's own last error line (cut to one
  // line of at most `reasonLength` characters), or a sentence for the case.
  static std::string failureReason(const foundation::Error& error);
  static constexpr std::size_t reasonLength = 160;

  // One sentence for what an update changes: up to date, the one pin added,
  // removed or updated, or the number of changes.
  static std::string changeMessage(const std::vector<PackagePins::Pin>& added,
                                   const std::vector<PackagePins::Update>& updated,
                                   const std::vector<PackagePins::Pin>& removed);
  // Each change as one sentence: the pins added, then those removed, then
  // those updated.
  static std::vector<std::string> changeLines(const std::vector<PackagePins::Pin>& added,
                                              const std::vector<PackagePins::Update>& updated,
                                              const std::vector<PackagePins::Pin>& removed);

 private:
  // The texts of the package's state alone.
  static PackageRowTexts ofState(const LocalPackageInfo& package);
};

}  // namespace wendaro
