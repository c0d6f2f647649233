// Font look-ups and conversions through the shared font manager, colours
// from bytes and hex text, the appearance-following grey and the dark and
// non-vibrant tests of appearances.

#include <glib.h>

#include <cctype>

#include "Basalt/console/Logger.h"
#include "Platform/AppKit/NSAppearance.h"
#include "Platform/AppKit/NSColor.h"
#include "Platform/AppKit/NSView.h"
#include "Platform/AppKit/Text/NSFont.h"

namespace appkit {

// --- Fonts

std::shared_ptr<NSFont> NSFont::fontWithFamily(const std::string& family, int weight, CGFloat pointSize) {
  return NSFontManager::sharedFontManager()->fontWithFamily(family, 0, weight, pointSize);
}

std::shared_ptr<NSFont> NSFont::fixedPitchFontWithFamily(const std::string& family, CGFloat pointSize) {
  // Here the fixed-pitch trait picks the font and the weight is passed as 0; fontWithFamily does
  // the reverse, with a weight and no traits.
  return NSFontManager::sharedFontManager()->fontWithFamily(family, NSFixedPitchFontMask, 0, pointSize);
}

std::shared_ptr<NSFont> NSFont::withTrait(NSFontTraitMask trait) {
  return NSFontManager::sharedFontManager()->convertFontToHaveTrait(sharedAs<NSFont>(), trait);
}

std::shared_ptr<NSFont> NSFont::bold() { return withTrait(NSBoldFontMask); }
std::shared_ptr<NSFont> NSFont::italic() { return withTrait(NSItalicFontMask); }

// The `true` asks for a step up in weight; false would ask for a lighter font.
std::shared_ptr<NSFont> NSFont::heavier() { return NSFontManager::sharedFontManager()->convertWeight(true, sharedAs<NSFont>()); }

// The offset is relative and may be negative: -2 on a 12 point font asks for 10. The sum is not
// checked here.
std::shared_ptr<NSFont> NSFont::addingPointSize(CGFloat offset) {
  return NSFontManager::sharedFontManager()->convertFontToSize(sharedAs<NSFont>(), pointSize() + offset);
}

// --- Colours

std::shared_ptr<NSColor> NSColor::withRGB(long long rgb, CGFloat alpha) {
  // Takes the bytes as 0xRRGGBB: 0x336699 gives 51, 102 and 153. The masks drop whatever lies
  // above the low 24 bits.
  return withRedByte((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, alpha);
}

std::shared_ptr<NSColor> NSColor::withRedByte(long long red, long long green, long long blue, CGFloat alpha) {
  // Dividing by 255.0 keeps the fraction, so 51 becomes 0.2; an integer division would give 0 for
  // all but 255 and up.
  return withRed(red / 255.0, green / 255.0, blue / 255.0, alpha);
}

std::optional<long long> NSColor::rgbFromHexString(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  // The cast matters: isalnum is undefined for negative values, which a plain char may hold.
  auto alphanumeric = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  std::size_t begin = 0, end = text->size();
  while (begin < end && !alphanumeric((*text)[begin])) ++begin;
  while (end > begin && !alphanumeric((*text)[end - 1])) --end;
  // Only punctuation and spaces at the ends have been dropped, so "#FF8000" passes, while "#FFF"
  // and "0xFF8000" fail on their length.
  if (end - begin != 6) return std::nullopt;
  long long value = 0;
  for (std::size_t i = begin; i < end; ++i) {
    int digit = g_ascii_xdigit_value((*text)[i]);
    // Letters beyond F survive the trimming and the length test, as in "GG0000", and are refused
    // here.
    if (digit < 0) return std::nullopt;
    value = value * 16 + digit;
  }
  return value;
}

std::shared_ptr<NSColor> NSColor::withHexString(const std::optional<std::string>& text) {
  auto rgb = rgbFromHexString(text);
  return rgb ? withRGB(*rgb, 1) : nullptr;
}

std::shared_ptr<NSColor> NSColor::currentAppearanceGrey() {
  auto current = NSAppearance::currentAppearance();
  // Goes by the exact name, not by best match as isDark does: other names, or no current
  // appearance, get the light grey.
  if (current && current->name() == NSAppearanceNameDarkAqua) return withRedByte(56, 57, 61, 1);
  return withRedByte(226, 226, 226, 1);
}

// --- Appearances

bool NSAppearance::isDark() const {
  // The best match also sorts appearances with other names, such as the vibrant ones, to the
  // nearer of the two.
  return bestMatchFromAppearancesWithNames({NSAppearanceNameAqua, NSAppearanceNameDarkAqua}) == NSAppearanceNameDarkAqua;
}

bool NSView::hasDarkAppearance() const {
  auto appearance = effectiveAppearance();
  // A view without an effective appearance counts as not dark.
  return appearance && appearance->isDark();
}

std::shared_ptr<NSAppearance> NSAppearance::nonVibrant() {
  auto self = sharedAs<NSAppearance>();
  if (!allowsVibrancy()) return self;
  static const std::pair<const std::string*, const std::string*> counterparts[] = {
      {&NSAppearanceNameVibrantDark, &NSAppearanceNameDarkAqua},
      {&NSAppearanceNameVibrantLight, &NSAppearanceNameAqua},
      {&NSAppearanceNameAccessibilityHighContrastVibrantDark, &NSAppearanceNameAccessibilityHighContrastDarkAqua},
      {&NSAppearanceNameAccessibilityHighContrastVibrantLight, &NSAppearanceNameAccessibilityHighContrastAqua},
  };
  for (const auto& [from, to] : counterparts) {
    if (name() == *from) {
      auto counterpart = NSAppearance::named(*to);
      // If the plain counterpart cannot be had, the vibrant appearance itself is returned, as it
      // is for an unknown name below. Callers may therefore still get a vibrant one.
      return counterpart ? counterpart : self;
    }
  }
  basalt::console::log("unknown appearance when trying to create non-vibrant:", name(), description());
  return self;
}

}  // namespace appkit
