#pragma once
// A colour as device RGBA components (0...1). A named colour of the system
// has a light and a dark value and answers the one of the current
// appearance whenever its components are read, so a colour kept by a view
// follows an appearance change.

#include <memory>
#include <optional>
#include <string>

#include "Platform/AppKit/Layout/Geometry.h"
#include "Platform/AppKit/NSObject.h"

namespace appkit {

struct NSColorComponents {
  CGFloat red = 0, green = 0, blue = 0, alpha = 1;
  friend bool operator==(const NSColorComponents&, const NSColorComponents&) = default;
};

// The system's named colours: light and dark values.
struct NSNamedColorValues {
  const char* name;
  NSColorComponents light;
  NSColorComponents dark;
};
inline constexpr NSNamedColorValues kNSNamedColors[] = {
    // Text
    {"labelColor", {0, 0, 0, 0.85}, {1, 1, 1, 0.85}},
    // Darker than the platform's half black: 4.5:1 at least on the
    // window's and the controls' grounds, as text must read.
    {"secondaryLabelColor", {0, 0, 0, 0.58}, {1, 1, 1, 0.55}},
    {"tertiaryLabelColor", {0, 0, 0, 0.26}, {1, 1, 1, 0.25}},
    {"quaternaryLabelColor", {0, 0, 0, 0.1}, {1, 1, 1, 0.1}},
    {"textColor", {0, 0, 0, 1}, {1, 1, 1, 1}},
    {"textBackgroundColor", {1, 1, 1, 1}, {30 / 255.0, 30 / 255.0, 30 / 255.0, 1}},
    {"placeholderTextColor", {0, 0, 0, 0.25}, {1, 1, 1, 0.25}},
    {"linkColor", {0, 104 / 255.0, 218 / 255.0, 1}, {65 / 255.0, 156 / 255.0, 1, 1}},
    // Controls
    {"controlColor", {1, 1, 1, 1}, {1, 1, 1, 0.25}},
    {"controlBackgroundColor", {1, 1, 1, 1}, {30 / 255.0, 30 / 255.0, 30 / 255.0, 1}},
    {"controlTextColor", {0, 0, 0, 0.85}, {1, 1, 1, 0.85}},
    {"disabledControlTextColor", {0, 0, 0, 0.25}, {1, 1, 1, 0.25}},
    {"controlShadowColor", {0.5, 0.5, 0.5, 1}, {0, 0, 0, 1}},
    {"controlHighlightColor", {1, 1, 1, 1}, {0.28, 0.28, 0.28, 1}},
    {"highlightColor", {1, 1, 1, 1}, {180 / 255.0, 180 / 255.0, 180 / 255.0, 1}},
    {"shadowColor", {0, 0, 0, 1}, {0, 0, 0, 1}},
    // Selection
    {"selectedTextColor", {0, 0, 0, 1}, {1, 1, 1, 1}},
    {"selectedTextBackgroundColor", {179 / 255.0, 215 / 255.0, 1, 1}, {63 / 255.0, 99 / 255.0, 139 / 255.0, 1}},
    {"unemphasizedSelectedTextBackgroundColor", {220 / 255.0, 220 / 255.0, 220 / 255.0, 1}, {70 / 255.0, 70 / 255.0, 70 / 255.0, 1}},
    {"selectedControlColor", {179 / 255.0, 215 / 255.0, 1, 1}, {63 / 255.0, 99 / 255.0, 139 / 255.0, 1}},
    {"selectedContentBackgroundColor", {0, 99 / 255.0, 225 / 255.0, 1}, {0, 88 / 255.0, 208 / 255.0, 1}},
    {"unemphasizedSelectedContentBackgroundColor", {220 / 255.0, 220 / 255.0, 220 / 255.0, 1}, {70 / 255.0, 70 / 255.0, 70 / 255.0, 1}},
    // Lines and backgrounds
    {"gridColor", {230 / 255.0, 230 / 255.0, 230 / 255.0, 1}, {26 / 255.0, 26 / 255.0, 26 / 255.0, 1}},
    {"separatorColor", {0, 0, 0, 0.1}, {1, 1, 1, 0.1}},
    {"windowBackgroundColor", {236 / 255.0, 236 / 255.0, 236 / 255.0, 1}, {50 / 255.0, 50 / 255.0, 50 / 255.0, 1}},
    {"underPageBackgroundColor", {150 / 255.0, 150 / 255.0, 150 / 255.0, 1}, {40 / 255.0, 40 / 255.0, 40 / 255.0, 1}},
    // Fixed greys
    {"blackColor", {0, 0, 0, 1}, {0, 0, 0, 1}},
    {"darkGrayColor", {1 / 3.0, 1 / 3.0, 1 / 3.0, 1}, {1 / 3.0, 1 / 3.0, 1 / 3.0, 1}},
    {"grayColor", {0.5, 0.5, 0.5, 1}, {0.5, 0.5, 0.5, 1}},
    {"lightGrayColor", {2 / 3.0, 2 / 3.0, 2 / 3.0, 1}, {2 / 3.0, 2 / 3.0, 2 / 3.0, 1}},
    {"whiteColor", {1, 1, 1, 1}, {1, 1, 1, 1}},
    {"clearColor", {0, 0, 0, 0}, {0, 0, 0, 0}},
};

class NSColor : public NSObject {
  APPKIT_CLASS(NSColor, NSObject)

  NSColor() = default;
  NSColor(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha) : red(red), green(green), blue(blue), alpha(alpha) {}
  NSColor(std::string name, NSColorComponents light, NSColorComponents dark);

  static std::shared_ptr<NSColor> withRed(CGFloat r, CGFloat g, CGFloat b, CGFloat a) { return make<NSColor>(r, g, b, a); }
  static std::shared_ptr<NSColor> withWhite(CGFloat white, CGFloat a) { return make<NSColor>(white, white, white, a); }
  static std::shared_ptr<NSColor> colorWithCalibratedWhite(CGFloat white, CGFloat a) { return withWhite(white, a); }
  static std::shared_ptr<NSColor> colorWithCalibratedRed(CGFloat r, CGFloat g, CGFloat b, CGFloat a) { return withRed(r, g, b, a); }

  // The system colour of that name ("labelColor"), or none.
  static std::shared_ptr<NSColor> named(const std::string& name);
  static std::shared_ptr<NSColor> labelColor() { return named("labelColor"); }
  static std::shared_ptr<NSColor> secondaryLabelColor() { return named("secondaryLabelColor"); }
  static std::shared_ptr<NSColor> tertiaryLabelColor() { return named("tertiaryLabelColor"); }
  static std::shared_ptr<NSColor> quaternaryLabelColor() { return named("quaternaryLabelColor"); }
  static std::shared_ptr<NSColor> textColor() { return named("textColor"); }
  static std::shared_ptr<NSColor> textBackgroundColor() { return named("textBackgroundColor"); }
  static std::shared_ptr<NSColor> placeholderTextColor() { return named("placeholderTextColor"); }
  static std::shared_ptr<NSColor> linkColor() { return named("linkColor"); }
  static std::shared_ptr<NSColor> controlColor() { return named("controlColor"); }
  static std::shared_ptr<NSColor> controlBackgroundColor() { return named("controlBackgroundColor"); }
  static std::shared_ptr<NSColor> controlTextColor() { return named("controlTextColor"); }
  static std::shared_ptr<NSColor> disabledControlTextColor() { return named("disabledControlTextColor"); }
  static std::shared_ptr<NSColor> controlShadowColor() { return named("controlShadowColor"); }
  static std::shared_ptr<NSColor> controlHighlightColor() { return named("controlHighlightColor"); }
  static std::shared_ptr<NSColor> highlightColor() { return named("highlightColor"); }
  static std::shared_ptr<NSColor> shadowColor() { return named("shadowColor"); }
  static std::shared_ptr<NSColor> selectedTextColor() { return named("selectedTextColor"); }
  static std::shared_ptr<NSColor> selectedTextBackgroundColor() { return named("selectedTextBackgroundColor"); }
  static std::shared_ptr<NSColor> unemphasizedSelectedTextBackgroundColor() { return named("unemphasizedSelectedTextBackgroundColor"); }
  static std::shared_ptr<NSColor> selectedControlColor() { return named("selectedControlColor"); }
  static std::shared_ptr<NSColor> selectedContentBackgroundColor() { return named("selectedContentBackgroundColor"); }
  static std::shared_ptr<NSColor> unemphasizedSelectedContentBackgroundColor() { return named("unemphasizedSelectedContentBackgroundColor"); }
  static std::shared_ptr<NSColor> gridColor() { return named("gridColor"); }
  static std::shared_ptr<NSColor> separatorColor() { return named("separatorColor"); }
  static std::shared_ptr<NSColor> windowBackgroundColor() { return named("windowBackgroundColor"); }
  static std::shared_ptr<NSColor> underPageBackgroundColor() { return named("underPageBackgroundColor"); }
  static std::shared_ptr<NSColor> blackColor() { return named("blackColor"); }
  static std::shared_ptr<NSColor> darkGrayColor() { return named("darkGrayColor"); }
  static std::shared_ptr<NSColor> grayColor() { return named("grayColor"); }
  static std::shared_ptr<NSColor> lightGrayColor() { return named("lightGrayColor"); }
  static std::shared_ptr<NSColor> whiteColor() { return named("whiteColor"); }
  static std::shared_ptr<NSColor> clearColor() { return named("clearColor"); }

  // The system colour's name, none for a colour made from components.
  const std::optional<std::string>& colorName() const { return name_; }
  // The components under the current appearance.
  NSColorComponents components() const;
  CGFloat redComponent() const { return components().red; }
  CGFloat greenComponent() const { return components().green; }
  CGFloat blueComponent() const { return components().blue; }
  CGFloat alphaComponent() const { return components().alpha; }
  // The same colour with another alpha (a named colour keeps both values).
  std::shared_ptr<NSColor> colorWithAlphaComponent(CGFloat alpha) const;

  // Make the colour the current drawing context's fill and stroke colour,
  // its fill colour, its stroke colour (nothing outside drawing).
  void set() const;
  void setFill() const;
  void setStroke() const;

  bool isEqualToColor(const NSColor& other) const;
  std::string description() const override;

  // The light value (the only value of a colour made from components).
  CGFloat red = 0, green = 0, blue = 0, alpha = 1;

  // --- Defined in Basalt/UI/Common/Extensions/OvFontAndColor.cpp
  // Components from the three low bytes of 0xRRGGBB (higher bits ignored),
  // each over 255 and not clamped.
  static std::shared_ptr<NSColor> withRGB(long long rgb, CGFloat alpha);
  static std::shared_ptr<NSColor> withRedByte(long long red, long long green, long long blue, CGFloat alpha);
  // Six hex digits, with any non-alphanumeric characters around them.
  static std::optional<long long> rgbFromHexString(const std::optional<std::string>& text);
  static std::shared_ptr<NSColor> withHexString(const std::optional<std::string>& text);
  // Dark grey under a dark current appearance, light grey otherwise.
  static std::shared_ptr<NSColor> currentAppearanceGrey();

 private:
  std::optional<std::string> name_;
  std::optional<NSColorComponents> dark_;
};

}  // namespace appkit
