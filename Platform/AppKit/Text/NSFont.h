#pragma once
// Fonts: an installed Linux family, a size in points, a weight on AppKit's
// scale of 0 to 15 and the italic trait. Sizes are absolute: one point is
// one pixel, as the layout engine's lengths are. The text system turns a
// font into a Pango font description.
//
// The platform's family names map to installed families through fontconfig
// (mapFontFamily); any other family must be installed, because fontconfig
// would always substitute something and the callers' own fallbacks would
// never run. The system, bold and label fonts use the desktop's interface
// family (GtkSettings "gtk-font-name"), at AppKit's sizes.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Platform/AppKit/Layout/Geometry.h"
#include "Platform/AppKit/NSObject.h"

typedef struct _PangoFontDescription PangoFontDescription;

namespace appkit {

using NSFontTraitMask = unsigned;
inline constexpr NSFontTraitMask NSItalicFontMask = 0x00000001;
inline constexpr NSFontTraitMask NSBoldFontMask = 0x00000002;
inline constexpr NSFontTraitMask NSUnboldFontMask = 0x00000004;
inline constexpr NSFontTraitMask NSFixedPitchFontMask = 0x00000400;
inline constexpr NSFontTraitMask NSUnitalicFontMask = 0x01000000;

// Pango's weight for each AppKit weight 0 to 15. Weight 0 asks for no
// weight in particular and gets the regular face (fixed-pitch look-ups pass
// 0); 5 is regular and 9 bold, as in AppKit.
inline constexpr std::array<int, 16> kPangoWeightOfAppKitWeight{
    400,   // 0  unspecified: regular
    100,   // 1  ultra light
    200,   // 2  thin
    300,   // 3  light
    350,   // 4  book
    400,   // 5  regular
    500,   // 6  medium
    600,   // 7  demibold
    600,   // 8  semibold
    700,   // 9  bold
    800,   // 10 extra bold
    900,   // 11 heavy
    1000,  // 12 black
    1000,  // 13
    1000,  // 14
    1000,  // 15
};
// Font weights of systemFontOfSize:weight: (-1 ultra light ... 1 black).
inline constexpr double NSFontWeightRegular = 0;
inline constexpr double NSFontWeightMedium = 0.23;
inline constexpr double NSFontWeightSemibold = 0.3;
inline constexpr double NSFontWeightBold = 0.4;

// The AppKit weight (1 to 12) nearest a Pango weight.
int appKitWeightOfPangoWeight(int pangoWeight);

// Where a platform family lives on Linux.
struct FontFamilyMapping {
  std::string family;       // the installed family
  bool forceBold = false;   // a family that only exists as a bold face
};
// The installed family for a platform family name; none when the family is
// neither one of the platform's known families nor installed.
std::optional<FontFamilyMapping> mapFontFamily(const std::string& family);
// Whether fontconfig lists the family (case-insensitive).
bool isFontFamilyInstalled(const std::string& family);
// Whether the installed family is monospaced.
bool isFontFamilyMonospace(const std::string& family);
// The desktop's interface family: GtkSettings "gtk-font-name" when there is
// a display, else the installed sans-serif family.
std::string desktopFontFamily();

using NSFontDescriptorSymbolicTraits = std::uint32_t;
inline constexpr NSFontDescriptorSymbolicTraits NSFontDescriptorTraitItalic = 1u << 0;
inline constexpr NSFontDescriptorSymbolicTraits NSFontDescriptorTraitBold = 1u << 1;
inline constexpr NSFontDescriptorSymbolicTraits NSFontDescriptorTraitMonoSpace = 1u << 10;

// What a font is made from: an installed family, a size, and Pango's weight
// and style. Its bold trait stands for a weight of 700 or more, its italic
// trait for an italic or oblique style.
class NSFontDescriptor : public NSObject {
  APPKIT_CLASS(NSFontDescriptor, NSObject)

  NSFontDescriptor(std::string family, CGFloat pointSize, int pangoWeight, bool italic);

  const std::string& familyName() const { return family_; }
  CGFloat pointSize() const { return pointSize_; }
  int pangoWeight() const { return pangoWeight_; }
  bool isItalic() const { return italic_; }
  NSFontDescriptorSymbolicTraits symbolicTraits() const;

  // The same family and size with exactly the bold and italic traits asked
  // for: gaining bold makes the weight bold (700), losing it regular (400); a
  // weight that already agrees with the request is kept. Other trait bits
  // describe the family and do not change it.
  std::shared_ptr<NSFontDescriptor> fontDescriptorWithSymbolicTraits(NSFontDescriptorSymbolicTraits traits) const;

  std::string description() const override;

 private:
  std::string family_;
  CGFloat pointSize_;
  int pangoWeight_;
  bool italic_;
};

class NSFont : public NSObject {
  APPKIT_CLASS(NSFont, NSObject)

  // `family` is an installed family (see NSFontManager for look-ups).
  NSFont(std::string family, CGFloat pointSize, int weight, bool italic);

  static CGFloat systemFontSize() { return 13; }
  static CGFloat smallSystemFontSize() { return 11; }
  static CGFloat labelFontSize() { return 10; }
  static std::shared_ptr<NSFont> systemFontOfSize(CGFloat size);
  // systemFontOfSize:weight: with a weight from NSFontWeightRegular on.
  static std::shared_ptr<NSFont> systemFontOfSize(CGFloat size, double weight);
  static std::shared_ptr<NSFont> boldSystemFontOfSize(CGFloat size);
  static std::shared_ptr<NSFont> labelFontOfSize(CGFloat size);
  // The user's fixed-pitch font: the family of the desktop's
  // "monospace-font-name" (GSettings "org.gnome.desktop.interface") when
  // that schema is installed and names one, else "Monospace" (fontconfig's
  // alias); always of the given size. Read on every call, so a change of
  // the setting reaches the next font made.
  static std::shared_ptr<NSFont> userFixedPitchFontOfSize(CGFloat size);
  // The font a descriptor describes, at `size` (the descriptor's own size
  // when 0); none without a family.
  static std::shared_ptr<NSFont> fontWithDescriptor(const std::shared_ptr<NSFontDescriptor>& descriptor, CGFloat size);
  // A font by family or PostScript-style name ("Menlo", "Futura-Bold",
  // "HelveticaNeue-Italic"); none for a family that maps nowhere.
  static std::shared_ptr<NSFont> fontWithName(const std::string& name, CGFloat size);

  const std::string& familyName() const { return family_; }
  // The family, and the face when it is not the regular one ("DejaVu Sans Bold").
  std::string fontName() const;
  CGFloat pointSize() const { return pointSize_; }
  int weight() const { return weight_; }
  int pangoWeight() const { return kPangoWeightOfAppKitWeight[static_cast<std::size_t>(weight_)]; }
  bool isItalic() const { return italic_; }
  bool isBold() const { return pangoWeight() >= 700; }
  bool isFixedPitch() const;
  std::shared_ptr<NSFontDescriptor> fontDescriptor() const;

  // A new Pango description (absolute size); the caller frees it.
  PangoFontDescription* newPangoDescription() const;
  // Pango's text form of the description ("DejaVu Sans Bold 13px").
  std::string pangoDescriptionString() const;

  bool isEqualToFont(const NSFont& other) const;
  std::string description() const override;

  // --- Defined in Basalt/UI/Common/Extensions/OvFontAndColor.cpp
  // Look-ups and conversions through the shared font manager.
  static std::shared_ptr<NSFont> fontWithFamily(const std::string& family, int weight, CGFloat pointSize);
  static std::shared_ptr<NSFont> fixedPitchFontWithFamily(const std::string& family, CGFloat pointSize);
  std::shared_ptr<NSFont> bold();
  std::shared_ptr<NSFont> italic();
  std::shared_ptr<NSFont> withTrait(NSFontTraitMask trait);
  std::shared_ptr<NSFont> heavier();
  std::shared_ptr<NSFont> addingPointSize(CGFloat offset);

 private:
  std::string family_;
  CGFloat pointSize_;
  int weight_;
  bool italic_;
};

// Font look-ups and conversions.
class NSFontManager : public NSObject {
  APPKIT_CLASS(NSFontManager, NSObject)

  static std::shared_ptr<NSFontManager> sharedFontManager();

  // fontWithFamily:traits:weight:size: — none when the family maps nowhere
  // or a fixed-pitch font is asked of a proportional family. The bold trait
  // raises the weight to at least 9.
  std::shared_ptr<NSFont> fontWithFamily(const std::string& family, NSFontTraitMask traits, int weight, CGFloat size) const;
  NSFontTraitMask traitsOfFont(const NSFont& font) const;
  int weightOfFont(const NSFont& font) const { return font.weight(); }
  // A font cannot gain a trait its family lacks (fixed pitch): it comes back
  // unchanged, as does one that has the trait already.
  std::shared_ptr<NSFont> convertFontToHaveTrait(const std::shared_ptr<NSFont>& font, NSFontTraitMask trait) const;
  std::shared_ptr<NSFont> convertFontToNotHaveTrait(const std::shared_ptr<NSFont>& font, NSFontTraitMask trait) const;
  // One step heavier (or lighter) to the next weight Pango draws differently;
  // unchanged at the end of the scale.
  std::shared_ptr<NSFont> convertWeight(bool upFlag, const std::shared_ptr<NSFont>& font) const;
  std::shared_ptr<NSFont> convertFontToSize(const std::shared_ptr<NSFont>& font, CGFloat size) const;
};

}  // namespace appkit
