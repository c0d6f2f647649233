#pragma once
// Appearances by name; the current appearance is the one drawing code sees.

#include <memory>
#include <string>

#include "Platform/AppKit/NSObject.h"

namespace appkit {

inline const std::string NSAppearanceNameAqua = "NSAppearanceNameAqua";
inline const std::string NSAppearanceNameDarkAqua = "NSAppearanceNameDarkAqua";

class NSAppearance : public NSObject {
  APPKIT_CLASS(NSAppearance, NSObject)

  explicit NSAppearance(std::string name) : name_(std::move(name)) {}
  // The shared appearance of that name; null for a name that is no appearance.
  static std::shared_ptr<NSAppearance> named(const std::string& name);

  const std::string& name() const { return name_; }
  bool isDarkName() const { return name_ == NSAppearanceNameDarkAqua; }

  // The appearance drawing code runs under (main thread).
  static std::shared_ptr<NSAppearance> currentAppearance();
  static void setCurrentAppearance(const std::shared_ptr<NSAppearance>& appearance);

  std::string description() const override;

 private:
  std::string name_;
};

}  // namespace appkit
