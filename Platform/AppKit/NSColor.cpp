#include "Platform/AppKit/NSColor.h"

#include <cairo.h>

#include <cstdio>

#include "Platform/AppKit/NSAppearance.h"
#include "Platform/AppKit/NSGraphicsContext.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSColor, NSObject)

NSColor::NSColor(std::string name, NSColorComponents light, NSColorComponents dark)
    : red(light.red), green(light.green), blue(light.blue), alpha(light.alpha), name_(std::move(name)), dark_(dark) {}

std::shared_ptr<NSColor> NSColor::named(const std::string& name) {
  for (const auto& entry : kNSNamedColors) {
    if (name == entry.name) return make<NSColor>(name, entry.light, entry.dark);
  }
  return nullptr;
}

NSColorComponents NSColor::components() const {
  if (dark_) {
    auto appearance = NSAppearance::currentAppearance();
    if (appearance && appearance->isDarkName()) return *dark_;
  }
  return {red, green, blue, alpha};
}

std::shared_ptr<NSColor> NSColor::colorWithAlphaComponent(CGFloat newAlpha) const {
  auto copy = make<NSColor>(red, green, blue, newAlpha);
  if (dark_) {
    copy->dark_ = *dark_;
    copy->dark_->alpha = newAlpha;
  }
  return copy;
}

namespace {
RGBAColor drawingColor(const NSColor& color) {
  NSColorComponents c = color.components();
  return {c.red, c.green, c.blue, c.alpha};
}
}  // namespace

// The graphics state keeps the fill and the stroke colour apart; a named
// colour gives the value of the appearance current when it is set.
void NSColor::set() const {
  setFill();
  setStroke();
}
void NSColor::setFill() const {
  if (auto context = NSGraphicsContext::currentContext()) context->setFillColor(drawingColor(*this));
}
void NSColor::setStroke() const {
  if (auto context = NSGraphicsContext::currentContext()) context->setStrokeColor(drawingColor(*this));
}

bool NSColor::isEqualToColor(const NSColor& other) const {
  return name_ == other.name_ && NSColorComponents{red, green, blue, alpha} == NSColorComponents{other.red, other.green, other.blue, other.alpha} &&
         dark_ == other.dark_;
}

std::string NSColor::description() const {
  if (name_) return "NSNamedColorSpace System " + *name_;
  char text[96];
  std::snprintf(text, sizeof text, "sRGB IEC61966-2.1 colorspace %g %g %g %g", red, green, blue, alpha);
  return text;
}

}  // namespace appkit
