/*
 * Turns font requests made with the platform's names, weights and traits into families installed
 * on the desktop, and describes the results to Pango. Names pass through mapFontFamily, which
 * tries a fixed table of known families before the installed list; NSFontManager builds fonts from
 * that mapping, and fontWithName goes through the manager. The system fonts take the desktop's
 * family instead. Fonts are not changed by the conversions here: these return the same object when
 * nothing differs and a new one otherwise. The installed list, the generic families and the
 * desktop family are looked up once and kept, and only the last is forgotten on a settings change.
 */
#include "Platform/AppKit/Text/NSFont.h"

#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace appkit {

APPKIT_DEFINE_CLASS(NSFontDescriptor, NSObject)
APPKIT_DEFINE_CLASS(NSFont, NSObject)
APPKIT_DEFINE_CLASS(NSFontManager, NSObject)

namespace {

std::string lowercased(std::string text) {
  // Folds ASCII letters only and ignores the locale, so the keys compare the same under every
  // language setting.
  for (char& c : text) c = static_cast<char>(g_ascii_tolower(c));
  return text;
}

// Installed families by lower-case name: the real name and whether it is
// monospaced. Listed once; fonts installed while the program runs are seen
// at the next launch.
struct FamilyInfo {
  std::string name;
  bool monospace = false;
};
const std::map<std::string, FamilyInfo>& installedFamilies() {
  // The static is filled on the first call and never changed after, so references and iterators
  // into it stay valid.
  static const std::map<std::string, FamilyInfo> families = [] {
    std::map<std::string, FamilyInfo> all;
    PangoFontFamily** list = nullptr;
    int count = 0;
    pango_font_map_list_families(pango_cairo_font_map_get_default(), &list, &count);
    for (int i = 0; i < count; ++i) {
      std::string name = pango_font_family_get_name(list[i]);
      // Two families whose names differ only in case share one key, and the one listed later wins.
      all[lowercased(name)] = FamilyInfo{name, pango_font_family_is_monospace(list[i]) != FALSE};
    }
    // Frees the array alone; the families in it belong to the font map.
    g_free(list);
    return all;
  }();
  return families;
}

// The family of a font name as desktop settings give it ("Cantarell 11");
// empty when it names none.
std::string familyOfFontName(const char* name) {
  PangoFontDescription* description = pango_font_description_from_string(name);
  const char* family = pango_font_description_get_family(description);
  // The family string belongs to the description, so it is copied before the description is freed.
  std::string result = family ? family : "";
  pango_font_description_free(description);
  return result;
}

// The family fontconfig picks for a generic name ("sans-serif", "monospace").
std::string resolvedGeneric(const char* generic) {
  PangoFontMap* map = pango_cairo_font_map_get_default();
  PangoContext* context = pango_font_map_create_context(map);
  PangoFontDescription* wanted = pango_font_description_from_string(generic);
  // The generic name itself is the answer when no font can be loaded, so the result is not empty
  // for the names passed here.
  std::string family = generic;
  if (PangoFont* font = pango_font_map_load_font(map, context, wanted)) {
    // Describes the font that was really loaded, which is how the generic name becomes a concrete
    // family.
    PangoFontDescription* got = pango_font_describe(font);
    if (const char* name = pango_font_description_get_family(got)) family = name;
    pango_font_description_free(got);
    g_object_unref(font);
  }
  pango_font_description_free(wanted);
  g_object_unref(context);
  return family;
}

const std::string& installedSans() {
  // Resolved once, since loading a font is costly and mapFontFamily asks for this on each
  // sans-serif name.
  static const std::string family = resolvedGeneric("sans-serif");
  return family;
}
const std::string& installedMonospace() {
  static const std::string family = resolvedGeneric("monospace");
  return family;
}

// The platform's families by their name without blanks, lower case.
enum class Known { sans, monospace, boldSans, emoji };
// Drops blanks and case before the lookup, so "Helvetica Neue" and "HelveticaNeue" both become
// "helveticaneue". Other characters stay, such as the leading dot of the system font's name.
std::optional<Known> knownFamily(const std::string& family) {
  std::string key;
  for (char c : family) {
    if (c != ' ') key += static_cast<char>(g_ascii_tolower(c));
  }
  static const std::map<std::string, Known> known{
      {"helveticaneue", Known::sans},    {"helvetica", Known::sans},        {"lucidagrande", Known::sans},
      {"sfpro", Known::sans},            {"sfprotext", Known::sans},        {"sfprodisplay", Known::sans},
      {".applesystemuifont", Known::sans}, {"menlo", Known::monospace},     {"monaco", Known::monospace},
      {"futura", Known::boldSans},       {"applecoloremoji", Known::emoji},
  };
  auto it = known.find(key);
  if (it == known.end()) return std::nullopt;
  return it->second;
}

// Keeps weights inside 0 to 15, the range that fontName uses as an index into its 16 face names.
int clampedWeight(int weight) { return std::clamp(weight, 0, 15); }

}  // namespace

// Finds the nearest AppKit weight by distance in the table. The search starts at regular (5) and
// covers 1 to 12, so 13 to 15 are never returned.
int appKitWeightOfPangoWeight(int pangoWeight) {
  int best = 5;
  int bestDistance = std::abs(pangoWeight - kPangoWeightOfAppKitWeight[5]);
  for (int i = 1; i <= 12; ++i) {
    int distance = std::abs(pangoWeight - kPangoWeightOfAppKitWeight[static_cast<std::size_t>(i)]);
    // Ties go to the later weight, so 600 is semibold (8) and 400 regular (5).
    if (distance < bestDistance || (distance == bestDistance && i > best)) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

bool isFontFamilyInstalled(const std::string& family) { return installedFamilies().count(lowercased(family)) > 0; }

bool isFontFamilyMonospace(const std::string& family) {
  const auto& all = installedFamilies();
  auto it = all.find(lowercased(family));
  // A family that is not installed counts as not monospaced.
  return it != all.end() && it->second.monospace;
}

// Gives the installed family to use for a name, or nothing when there is none. Table names are
// handled first, so "Helvetica" gives the desktop's sans-serif even where a family of that name is
// installed. The installed list is matched with its blanks, ignoring case only.
std::optional<FontFamilyMapping> mapFontFamily(const std::string& family) {
  if (auto known = knownFamily(family)) {
    switch (*known) {
      case Known::sans:
        return FontFamilyMapping{installedSans()};
      case Known::monospace:
        return FontFamilyMapping{installedMonospace()};
      case Known::boldSans:
        // The second field is forceBold, which fontWithFamily reads: "Futura" asked for at weight
        // 5 becomes the sans-serif family at weight 9.
        return FontFamilyMapping{installedSans(), true};
      case Known::emoji:
        // Without the emoji font the name counts as unknown, so callers can try another family.
        if (!isFontFamilyInstalled("Noto Color Emoji")) return std::nullopt;
        return FontFamilyMapping{"Noto Color Emoji"};
    }
  }
  const auto& all = installedFamilies();
  auto it = all.find(lowercased(family));
  if (it == all.end()) return std::nullopt;
  // Returns the name as the font map spells it, not as the caller wrote it.
  return FontFamilyMapping{it->second.name};
}

namespace {
// The family GtkSettings last named; forgotten when the setting changes.
std::optional<std::string>& cachedDesktopFamily() {
  static std::optional<std::string> family;
  return family;
}
}  // namespace

// Names the family for the system fonts. With a display it comes from GtkSettings and is cached;
// without one it is the generic sans-serif, returned uncached.
std::string desktopFontFamily() {
  auto& cached = cachedDesktopFamily();
  if (cached) return *cached;
  std::string family;
  if (gdk_display_get_default()) {
    if (GtkSettings* settings = gtk_settings_get_default()) {
      // The static makes the connection happen once, however often the cache is emptied. The
      // handler only clears the cache, and the next call reads the new name.
      static const bool watching = [settings] {
        g_signal_connect(settings, "notify::gtk-font-name",
                         G_CALLBACK(+[](GObject*, GParamSpec*, gpointer) { cachedDesktopFamily().reset(); }), nullptr);
        return true;
      }();
      (void)watching;
      gchar* name = nullptr;
      // Hands over a copy of the string, which is freed below.
      g_object_get(settings, "gtk-font-name", &name, nullptr);
      if (name) {
        family = familyOfFontName(name);
        g_free(name);
      }
    }
    // Covers both missing settings and a font name without a family.
    if (family.empty()) family = installedSans();
    // Only a display's setting is kept: without one, a display opened later
    // still gets asked.
    cached = family;
    return family;
  }
  return installedSans();
}

// --- NSFontDescriptor

NSFontDescriptor::NSFontDescriptor(std::string family, CGFloat pointSize, int pangoWeight, bool italic)
    : family_(std::move(family)), pointSize_(pointSize), pangoWeight_(std::clamp(pangoWeight, 100, 1000)), italic_(italic) {}

// Bold starts at Pango weight 700, so a semibold 600 is not reported as bold. The monospace trait
// is looked up from the installed family, not stored.
NSFontDescriptorSymbolicTraits NSFontDescriptor::symbolicTraits() const {
  NSFontDescriptorSymbolicTraits traits = 0;
  if (pangoWeight_ >= PANGO_WEIGHT_BOLD) traits |= NSFontDescriptorTraitBold;
  if (italic_) traits |= NSFontDescriptorTraitItalic;
  if (isFontFamilyMonospace(family_)) traits |= NSFontDescriptorTraitMonoSpace;
  return traits;
}

// The mask is the full wanted state, so a missing bold or italic bit removes that trait. Weight
// moves only when it is on the wrong side of 700: with bold asked for, 400 becomes 700 and 900
// stays; without it, 900 becomes 400 and 600 stays. The family is kept, so the monospace bit has
// no effect.
std::shared_ptr<NSFontDescriptor> NSFontDescriptor::fontDescriptorWithSymbolicTraits(NSFontDescriptorSymbolicTraits traits) const {
  bool bold = (traits & NSFontDescriptorTraitBold) != 0;
  int weight = pangoWeight_;
  if (bold && weight < PANGO_WEIGHT_BOLD) weight = PANGO_WEIGHT_BOLD;
  if (!bold && weight >= PANGO_WEIGHT_BOLD) weight = PANGO_WEIGHT_NORMAL;
  return make<NSFontDescriptor>(family_, pointSize_, weight, (traits & NSFontDescriptorTraitItalic) != 0);
}

std::string NSFontDescriptor::description() const {
  char size[32];
  // Formats with a decimal point in every locale, where printf could write a comma.
  g_ascii_formatd(size, sizeof size, "%.2f", pointSize_);
  return "{family " + family_ + ", size " + size + ", weight " + std::to_string(pangoWeight_) + (italic_ ? ", italic}" : "}");
}

// --- NSFont

NSFont::NSFont(std::string family, CGFloat pointSize, int weight, bool italic)
    : family_(std::move(family)), pointSize_(pointSize), weight_(clampedWeight(weight)), italic_(italic) {}

std::shared_ptr<NSFont> NSFont::systemFontOfSize(CGFloat size) { return make<NSFont>(desktopFontFamily(), size, 5, false); }
std::shared_ptr<NSFont> NSFont::systemFontOfSize(CGFloat size, double weight) {
  // Rounds down to the highest step reached: a value between semibold and bold gives 8. Everything
  // below medium, light values included, gives regular.
  int appKitWeight = weight >= NSFontWeightBold ? 9 : weight >= NSFontWeightSemibold ? 8 : weight >= NSFontWeightMedium ? 6 : 5;
  return make<NSFont>(desktopFontFamily(), size, appKitWeight, false);
}
std::shared_ptr<NSFont> NSFont::boldSystemFontOfSize(CGFloat size) { return make<NSFont>(desktopFontFamily(), size, 9, false); }
std::shared_ptr<NSFont> NSFont::labelFontOfSize(CGFloat size) { return make<NSFont>(desktopFontFamily(), size, 5, false); }

// Reads the desktop's monospace font from GSettings and falls back to "Monospace" when the schema,
// the key or the family is missing.
std::shared_ptr<NSFont> NSFont::userFixedPitchFontOfSize(CGFloat size) {
  std::string family;
  // Without the schema, g_settings_new would abort the program.
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (GSettingsSchema* schema =
          source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE) : nullptr) {
    // Reading a key the schema lacks would abort too, so the key is checked first.
    if (g_settings_schema_has_key(schema, "monospace-font-name")) {
      GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
      gchar* name = g_settings_get_string(settings, "monospace-font-name");
      family = familyOfFontName(name);
      g_free(name);
      g_object_unref(settings);
    }
    // The lookup returned a reference of our own, which is released whether or not the key was
    // there.
    g_settings_schema_unref(schema);
  }
  if (family.empty()) family = "Monospace";
  return make<NSFont>(std::move(family), size, 5, false);
}

std::shared_ptr<NSFont> NSFont::fontWithDescriptor(const std::shared_ptr<NSFontDescriptor>& descriptor, CGFloat size) {
  // The descriptor's family is used as it stands, without mapFontFamily, so an uninstalled family
  // is not rejected here.
  if (!descriptor || descriptor->familyName().empty()) return nullptr;
  // A size of zero or less means the descriptor's own size.
  return make<NSFont>(descriptor->familyName(), size > 0 ? size : descriptor->pointSize(),
                      appKitWeightOfPangoWeight(descriptor->pangoWeight()), descriptor->isItalic());
}

// Finds a font by family name, then by family and face. "Menlo-BoldItalic" fails as a family, so
// "bolditalic" is split off: "bold" gives weight 9, "italic" gives the slant, and "Menlo" goes to
// the manager.
std::shared_ptr<NSFont> NSFont::fontWithName(const std::string& name, CGFloat size) {
  auto manager = NSFontManager::sharedFontManager();
  // The whole name goes first because a family's own name may contain a dash.
  if (auto font = manager->fontWithFamily(name, 0, 5, size)) return font;
  // "Family-Face": the face names the weight and the slant.
  auto dash = name.rfind('-');
  // A dash in first place leaves no family in front of it.
  if (dash == std::string::npos || dash == 0) return nullptr;
  std::string face = lowercased(name.substr(dash + 1));
  NSFontTraitMask traits = 0;
  int weight = 5;
  static const std::pair<const char*, int> weights[] = {
      {"ultralight", 1}, {"thin", 2}, {"light", 3}, {"book", 4},  {"regular", 5}, {"medium", 6},
      {"demibold", 7},   {"semibold", 8}, {"bold", 9}, {"heavy", 11}, {"black", 12},
  };
  for (const auto& [word, value] : weights) {
    // Tests for the word at the very start of the face. No word in the table begins another, so
    // the order of the entries does not decide the match.
    if (face.rfind(word, 0) == 0) {
      weight = value;
      face = face.substr(std::string(word).size());
      break;
    }
  }
  // What is left after the weight word must be a slant or nothing. A face such as "sans" is
  // rejected, so an unknown name is not taken for a regular font.
  if (face == "italic" || face == "oblique") {
    traits |= NSItalicFontMask;
  } else if (!face.empty()) {
    return nullptr;
  }
  return manager->fontWithFamily(name.substr(0, dash), traits, weight, size);
}

std::string NSFont::fontName() const {
  std::string face;
  // Weights 0 and 5 add no face word, so a plain upright font is named by its family alone. Weight
  // 9 with a slant gives the family followed by "BoldItalic".
  if (weight_ != 5 && weight_ != 0) {
    static const char* const names[] = {"", "UltraLight", "Thin", "Light", "Book", "", "Medium", "DemiBold",
                                        "SemiBold", "Bold", "ExtraBold", "Heavy", "Black", "Black", "Black", "Black"};
    face = names[weight_];
  }
  if (italic_) face += "Italic";
  return face.empty() ? family_ : family_ + " " + face;
}

bool NSFont::isFixedPitch() const { return isFontFamilyMonospace(family_); }

std::shared_ptr<NSFontDescriptor> NSFont::fontDescriptor() const {
  return make<NSFontDescriptor>(family_, pointSize_, pangoWeight(), italic_);
}

// The caller owns the description and frees it with pango_font_description_free, as
// pangoDescriptionString does.
PangoFontDescription* NSFont::newPangoDescription() const {
  PangoFontDescription* description = pango_font_description_new();
  pango_font_description_set_family(description, family_.c_str());
  pango_font_description_set_weight(description, static_cast<PangoWeight>(pangoWeight()));
  pango_font_description_set_style(description, italic_ ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  // An absolute size is in device units, so the screen's font resolution does not scale it. Pango
  // counts in 1/1024 units: size 13 is passed as 13312.
  pango_font_description_set_absolute_size(description, pointSize_ * PANGO_SCALE);
  return description;
}

std::string NSFont::pangoDescriptionString() const {
  PangoFontDescription* description = newPangoDescription();
  char* text = pango_font_description_to_string(description);
  std::string result = text;
  g_free(text);
  pango_font_description_free(description);
  return result;
}

bool NSFont::isEqualToFont(const NSFont& other) const {
  // Sizes are compared exactly. NSCell relies on this test to decide whether a measured layout can
  // be reused.
  return family_ == other.family_ && pointSize_ == other.pointSize_ && weight_ == other.weight_ && italic_ == other.italic_;
}

std::string NSFont::description() const {
  char size[32];
  g_ascii_formatd(size, sizeof size, "%.2f", pointSize_);
  return "\"" + fontName() + " " + size + " pt.\"";
}

// --- NSFontManager

std::shared_ptr<NSFontManager> NSFontManager::sharedFontManager() {
  // One manager for the whole program, made on first use.
  static const auto manager = make<NSFontManager>();
  return manager;
}

// Builds a font from a mapped family, or returns null when the name maps to nothing. The family in
// the result can differ from the one asked for.
std::shared_ptr<NSFont> NSFontManager::fontWithFamily(const std::string& family, NSFontTraitMask traits, int weight,
                                                      CGFloat size) const {
  auto mapping = mapFontFamily(family);
  if (!mapping) return nullptr;
  // Checks the mapped family, since that is the one the text will be drawn in.
  if ((traits & NSFixedPitchFontMask) && !isFontFamilyMonospace(mapping->family)) return nullptr;
  weight = clampedWeight(weight);
  // Bold raises the weight to at least 9 but does not lower a heavier one: 5 becomes 9, and 11
  // stays 11.
  if ((traits & NSBoldFontMask) || mapping->forceBold) weight = std::max(weight, 9);
  return make<NSFont>(mapping->family, size, weight, (traits & NSItalicFontMask) != 0);
}

NSFontTraitMask NSFontManager::traitsOfFont(const NSFont& font) const {
  NSFontTraitMask traits = 0;
  // Reports one of each opposing pair, so a caller can test for unbold or unitalic directly.
  traits |= font.isBold() ? NSBoldFontMask : NSUnboldFontMask;
  traits |= font.isItalic() ? NSItalicFontMask : NSUnitalicFontMask;
  if (font.isFixedPitch()) traits |= NSFixedPitchFontMask;
  return traits;
}

std::shared_ptr<NSFont> NSFontManager::convertFontToHaveTrait(const std::shared_ptr<NSFont>& font,
                                                              NSFontTraitMask trait) const {
  if (!font) return nullptr;
  int weight = font->weight();
  bool italic = font->isItalic();
  if (trait & NSBoldFontMask) weight = std::max(weight, 9);
  // Only a font that is bold goes back to regular; a light font at weight 3 stays light.
  if ((trait & NSUnboldFontMask) && font->isBold()) weight = 5;
  if (trait & NSItalicFontMask) italic = true;
  if (trait & NSUnitalicFontMask) italic = false;
  // Returns the same object when nothing changed. Traits other than weight and slant are not
  // handled and end here too.
  if (weight == font->weight() && italic == font->isItalic()) return font;
  return make<NSFont>(font->familyName(), font->pointSize(), weight, italic);
}

std::shared_ptr<NSFont> NSFontManager::convertFontToNotHaveTrait(const std::shared_ptr<NSFont>& font,
                                                                 NSFontTraitMask trait) const {
  NSFontTraitMask opposite = 0;
  if (trait & NSBoldFontMask) opposite |= NSUnboldFontMask;
  if (trait & NSItalicFontMask) opposite |= NSUnitalicFontMask;
  // Removing a trait means applying its opposite. A trait without one here leaves the mask empty,
  // and the font comes back unchanged.
  return convertFontToHaveTrait(font, opposite);
}

// Moves to the next weight that looks different. Neighbouring AppKit weights can share a Pango
// weight, so steps that would draw the same are skipped.
std::shared_ptr<NSFont> NSFontManager::convertWeight(bool upFlag, const std::shared_ptr<NSFont>& font) const {
  if (!font) return nullptr;
  int step = upFlag ? 1 : -1;
  int from = font->pangoWeight();
  for (int weight = font->weight() + step; weight >= 1 && weight <= 15; weight += step) {
    if (kPangoWeightOfAppKitWeight[static_cast<std::size_t>(weight)] != from) {
      return make<NSFont>(font->familyName(), font->pointSize(), weight, font->isItalic());
    }
  }
  // No different weight is left in that direction up to 1 or 15, so the font stays as it is.
  return font;
}

std::shared_ptr<NSFont> NSFontManager::convertFontToSize(const std::shared_ptr<NSFont>& font, CGFloat size) const {
  if (!font) return nullptr;
  if (font->pointSize() == size) return font;
  // The family was mapped when the font was made, so it is reused without another lookup.
  return make<NSFont>(font->familyName(), size, font->weight(), font->isItalic());
}

}  // namespace appkit
