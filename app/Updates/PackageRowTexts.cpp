#include "app/Updates/PackageRowTexts.h"

namespace wendaro {

namespace {

constexpr const char* upToDateText = "\xF0\x9F\x8E\x89 The package is up to date!";  // 🎉
constexpr const char* openQuote = "\xE2\x80\x9C";                                  // “
constexpr const char* closeQuote = "\xE2\x80\x9D";                                 // ”

}  // namespace

std::string PackageRowTexts::changeMessage(const std::vector<PackagePins::Pin>& added,
                                           const std::vector<PackagePins::Update>& updated,
                                           const std::vector<PackagePins::Pin>& removed) {
  std::size_t count = added.size() + updated.size() + removed.size();
  if (count == 0) return upToDateText;
  if (count > 1) return std::to_string(count) + " changes are available!";
  if (!added.empty()) return std::string("Package ") + openQuote + added[0].package + closeQuote + " was added.";
  if (!removed.empty()) return std::string("Package ") + openQuote + removed[0].package + closeQuote + " was removed.";
  const PackagePins::Update& update = updated[0];
  std::string text = std::string("Package ") + openQuote + update.old.package + closeQuote;
  if (update.old.version && update.new_.version && *update.old.version != *update.new_.version) {
    return text + " version " + *update.new_.version + " is now available (@" + *update.old.version + ").";
  }
  return text + " has an update available.";
}

PackageRowTexts PackageRowTexts::of(const LocalPackageInfo& package) {
  using Case = LocalPackageInfo::State::Case;
  const LocalPackageInfo::State& state = package.state();
  switch (state.kind()) {
    case Case::loading: return {"Loading ...", "Cancel", "cancelOperation:"};
    case Case::failed:
      return {state.error() ? "\xE2\x9A\xA0\xEF\xB8\x8F Failed to fetch package dependencies."
                            : "\xE2\x9A\xA0\xEF\xB8\x8F Failed for mysterical reasons?",  // ⚠️
              "Retry", "checkPackage:"};
    case Case::updatesAvailable: {
      auto changes = PackagePins::changes(package.pins(), *state.newPins());
      return {changeMessage(changes.added, changes.updated, changes.removed), "Update", "updatePackage:"};
    }
    case Case::notResolved: return {"Package dependencies not fetched yet.", "Fetch", "fetchPackage:"};
    case Case::cancelled: return {"Fetch operation was cancelled.", "Check", "checkPackage:"};
    case Case::upToDate: return {upToDateText, "Check", "checkPackage:"};
  }
  return {};
}

}  // namespace wendaro
