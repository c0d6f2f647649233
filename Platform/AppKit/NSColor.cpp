/*
 * Looks up system colours, resolves them against the current appearance and hands them to the
 * drawing context. Drawing and the component getters go through components(), while copying and
 * comparing use the stored light and dark values directly.
 */
#include "Platform/AppKit/NSColor.h"

#include <cairo.h>

#include <cstdio>

#include "Platform/AppKit/NSAppearance.h"
#include "Platform/AppKit/NSGraphicsContext.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSColor, NSObject)

NSColor::NSColor(std::string name, NSColorComponents light, NSColorComponents dark)
    : red(light.red), green(light.green), blue(light.blue), alpha(light.alpha), name_(std::move(name)), dark_(dark) {}

// Matches the exact name and makes a new object on each call, so compare results with
// isEqualToColor, not by pointer.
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
  // Copies the stored light value, not components(), which under a dark appearance would put the
  // dark value in the light one's place. The copy has no name, so it differs from its original
  // even at the same alpha.
  auto copy = make<NSColor>(red, green, blue, newAlpha);
  if (dark_) {
    copy->dark_ = *dark_;
    copy->dark_->alpha = newAlpha;
  }
  return copy;
}

namespace {
// The context keeps fill and stroke colours apart for paths; text and other
// direct Cairo drawing use Cairo's one source, which takes the colour set
// last.
void useInContext(const NSColor& color, bool fill, bool stroke) {
  auto context = NSGraphicsContext::currentContext();
  if (!context) return;
  NSColorComponents c = color.components();
  if (fill) context->setFillColor({c.red, c.green, c.blue, c.alpha});
  if (stroke) context->setStrokeColor({c.red, c.green, c.blue, c.alpha});
  // After setFill and then setStroke, text is therefore drawn in the stroke colour.
  if (cairo_t* cr = context->cairoForState()) cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
}
}  // namespace

void NSColor::set() const { useInContext(*this, true, true); }
void NSColor::setFill() const { useInContext(*this, true, false); }
void NSColor::setStroke() const { useInContext(*this, false, true); }

bool NSColor::isEqualToColor(const NSColor& other) const {
  // Compares what is stored, not what shows: grayColor and withWhite(0.5, 1) look alike but differ
  // by name.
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
