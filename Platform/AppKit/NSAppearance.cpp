#include "Platform/AppKit/NSAppearance.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSAppearance, NSObject)

namespace {
std::shared_ptr<NSAppearance>& currentAppearanceSlot() {
  static std::shared_ptr<NSAppearance> appearance = NSAppearance::named(NSAppearanceNameAqua);
  return appearance;
}
}  // namespace

std::shared_ptr<NSAppearance> NSAppearance::named(const std::string& name) {
  static const auto aqua = make<NSAppearance>(NSAppearanceNameAqua);
  static const auto dark = make<NSAppearance>(NSAppearanceNameDarkAqua);
  if (name == NSAppearanceNameAqua) return aqua;
  if (name == NSAppearanceNameDarkAqua) return dark;
  return nullptr;
}

std::shared_ptr<NSAppearance> NSAppearance::currentAppearance() { return currentAppearanceSlot(); }

void NSAppearance::setCurrentAppearance(const std::shared_ptr<NSAppearance>& appearance) { currentAppearanceSlot() = appearance; }

std::string NSAppearance::description() const { return "<NSAppearance: " + name_ + ">"; }

}  // namespace appkit
