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

  static PackageRowTexts of(const LocalPackageInfo& package);

  // One sentence for what an update changes: up to date, the one pin added,
  // removed or updated, or the number of changes.
  static std::string changeMessage(const std::vector<PackagePins::Pin>& added,
                                   const std::vector<PackagePins::Update>& updated,
                                   const std::vector<PackagePins::Pin>& removed);
};

}  // namespace wendaro
