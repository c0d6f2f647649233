#pragma once
// Appearances by name; the current appearance is the one drawing code sees.
// There are eight: light and dark, each plain, vibrant, high-contrast and
// both.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AppKit/NSObject.h"

namespace appkit {

inline const std::string NSAppearanceNameAqua = "NSAppearanceNameAqua";
inline const std::string NSAppearanceNameDarkAqua = "NSAppearanceNameDarkAqua";
inline const std::string NSAppearanceNameVibrantLight = "NSAppearanceNameVibrantLight";
inline const std::string NSAppearanceNameVibrantDark = "NSAppearanceNameVibrantDark";
inline const std::string NSAppearanceNameAccessibilityHighContrastAqua = "NSAppearanceNameAccessibilityHighContrastAqua";
inline const std::string NSAppearanceNameAccessibilityHighContrastDarkAqua = "NSAppearanceNameAccessibilityHighContrastDarkAqua";
inline const std::string NSAppearanceNameAccessibilityHighContrastVibrantLight =
    "NSAppearanceNameAccessibilityHighContrastVibrantLight";
inline const std::string NSAppearanceNameAccessibilityHighContrastVibrantDark =
    "NSAppearanceNameAccessibilityHighContrastVibrantDark";

class NSAppearance : public NSObject {
  APPKIT_CLASS(NSAppearance, NSObject)

  explicit NSAppearance(std::string name) : name_(std::move(name)) {}
  // The shared appearance of that name; null for a name that is no appearance.
  static std::shared_ptr<NSAppearance> named(const std::string& name);
  static std::shared_ptr<NSAppearance> appearanceNamed(const std::string& name) { return named(name); }

  const std::string& name() const { return name_; }
  // Whether the appearance belongs to the dark family.
  bool isDarkName() const;
  // The vibrant appearances.
  bool allowsVibrancy() const;
  // The name among `names` that comes closest to this appearance: the
  // appearance itself, then (for vibrant or high-contrast ones) the plain
  // appearances of the same family, light never standing in for dark.
  // None when no name fits.
  std::optional<std::string> bestMatchFromAppearancesWithNames(const std::vector<std::string>& names) const;

  // The appearance drawing code runs under (main thread).
  static std::shared_ptr<NSAppearance> currentAppearance();
  static void setCurrentAppearance(const std::shared_ptr<NSAppearance>& appearance);

  std::string description() const override;

  // --- Defined in Basalt/UI/Common/Extensions/OvFontAndColor.cpp
  // Dark exactly when the best match among aqua and dark aqua is dark aqua.
  bool isDark() const;
  // The non-vibrant counterpart (the receiver when it is not vibrant or has none).
  std::shared_ptr<NSAppearance> nonVibrant();

 private:
  std::string name_;
};

}  // namespace appkit
