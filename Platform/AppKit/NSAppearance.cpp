#include "Platform/AppKit/NSAppearance.h"

#include <algorithm>
#include <map>

namespace appkit {

APPKIT_DEFINE_CLASS(NSAppearance, NSObject)

namespace {
std::shared_ptr<NSAppearance>& currentAppearanceSlot() {
  static std::shared_ptr<NSAppearance> appearance = NSAppearance::named(NSAppearanceNameAqua);
  return appearance;
}

// Each appearance and the appearances that may stand in for it, nearest first.
const std::map<std::string, std::vector<std::string>>& standIns() {
  static const std::map<std::string, std::vector<std::string>> table{
      {NSAppearanceNameAqua, {NSAppearanceNameAqua}},
      {NSAppearanceNameDarkAqua, {NSAppearanceNameDarkAqua}},
      {NSAppearanceNameVibrantLight, {NSAppearanceNameVibrantLight, NSAppearanceNameAqua}},
      {NSAppearanceNameVibrantDark, {NSAppearanceNameVibrantDark, NSAppearanceNameDarkAqua}},
      {NSAppearanceNameAccessibilityHighContrastAqua, {NSAppearanceNameAccessibilityHighContrastAqua, NSAppearanceNameAqua}},
      {NSAppearanceNameAccessibilityHighContrastDarkAqua,
       {NSAppearanceNameAccessibilityHighContrastDarkAqua, NSAppearanceNameDarkAqua}},
      {NSAppearanceNameAccessibilityHighContrastVibrantLight,
       {NSAppearanceNameAccessibilityHighContrastVibrantLight, NSAppearanceNameVibrantLight,
        NSAppearanceNameAccessibilityHighContrastAqua, NSAppearanceNameAqua}},
      {NSAppearanceNameAccessibilityHighContrastVibrantDark,
       {NSAppearanceNameAccessibilityHighContrastVibrantDark, NSAppearanceNameVibrantDark,
        NSAppearanceNameAccessibilityHighContrastDarkAqua, NSAppearanceNameDarkAqua}},
  };
  return table;
}
}  // namespace

std::shared_ptr<NSAppearance> NSAppearance::named(const std::string& name) {
  static const auto all = [] {
    std::map<std::string, std::shared_ptr<NSAppearance>> made;
    for (const auto& [appearanceName, _] : standIns()) made[appearanceName] = make<NSAppearance>(appearanceName);
    return made;
  }();
  auto it = all.find(name);
  return it == all.end() ? nullptr : it->second;
}

bool NSAppearance::isDarkName() const {
  // For vibrant dark the list is vibrant dark, then dark aqua; the first is not among the two
  // names offered, the second is, so the answer is true. A name outside the table yields no match,
  // which compares unequal and gives false.
  return bestMatchFromAppearancesWithNames({NSAppearanceNameAqua, NSAppearanceNameDarkAqua}) == NSAppearanceNameDarkAqua;
}

bool NSAppearance::allowsVibrancy() const {
  return name_ == NSAppearanceNameVibrantLight || name_ == NSAppearanceNameVibrantDark ||
         name_ == NSAppearanceNameAccessibilityHighContrastVibrantLight ||
         name_ == NSAppearanceNameAccessibilityHighContrastVibrantDark;
}

std::optional<std::string> NSAppearance::bestMatchFromAppearancesWithNames(const std::vector<std::string>& names) const {
  auto it = standIns().find(name_);
  if (it == standIns().end()) return std::nullopt;
  for (const auto& candidate : it->second) {
    if (std::find(names.begin(), names.end(), candidate) != names.end()) return candidate;
  }
  return std::nullopt;
}

std::shared_ptr<NSAppearance> NSAppearance::currentAppearance() { return currentAppearanceSlot(); }

void NSAppearance::setCurrentAppearance(const std::shared_ptr<NSAppearance>& appearance) { currentAppearanceSlot() = appearance; }

std::string NSAppearance::description() const { return "<NSAppearance: " + name_ + ">"; }

}  // namespace appkit
