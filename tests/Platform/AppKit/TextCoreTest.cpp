// The text core without a display: font weights and family mapping, named
// colours under both appearances, attributed text and its Pango attributes
// (UTF-16 ranges as UTF-8 byte offsets), cells and formatters in controls.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Platform/AppKit/NSAppearance.h"
#include "Platform/AppKit/NSColor.h"
#include "Platform/AppKit/NSTextField.h"
#include "Platform/AppKit/Text/NSAttributedString.h"
#include "Platform/AppKit/Text/NSCell.h"
#include "Platform/AppKit/Text/NSFont.h"
#include "Platform/AppKit/Text/NSLayoutManager.h"
#include "Platform/AppKit/Text/NSTextView.h"
#include "Platform/AppKit/Text/TextLayout.h"
#include "tests/support/TestSupport.h"

using namespace appkit;

namespace {

// The Pango attributes of the text, as "START END name ..." lines.
std::string pangoLines(const NSAttributedString& text) {
  // The list is owned here and must be released. The description is a std::string of its own, so
  // it is taken before the unref and outlives the list.
  PangoAttrList* list = newPangoAttrList(text);
  std::string lines = describePangoAttributes(list);
  pango_attr_list_unref(list);
  return lines;
}

// Changes the letters A to Z alone, whatever the locale. The bytes of a multi-byte UTF-8 character
// are left as they are, so a family name outside ASCII is not damaged.
std::string lowercasedForTest(std::string text) {
  for (char& c : text) c = static_cast<char>(g_ascii_tolower(c));
  return text;
}

// Switches the current appearance for one block. The previous one is read by the member
// initializer, which runs before the constructor's body sets the new one; the other way round, the
// destructor would restore the appearance it was meant to end. Restoring in the destructor also
// covers an ASSERT that leaves the test in the middle of the block.
struct AppearanceScope {
  std::shared_ptr<NSAppearance> saved = NSAppearance::currentAppearance();
  explicit AppearanceScope(const std::string& name) { NSAppearance::setCurrentAppearance(NSAppearance::named(name)); }
  ~AppearanceScope() { NSAppearance::setCurrentAppearance(saved); }
};

// A formatter whose effect is easy to see: "settings" becomes "SETTINGS". Text is taken as it is,
// other values by their description, so the number 42 becomes "42", which has no letters to
// change.
class TextCoreUpper : public NSFormatter {
 public:
  std::optional<std::string> stringForObjectValue(const foundation::AnyValue& value) const override {
    // Nil has no text, which is told apart from an empty text by returning no string at all.
    if (value.isNil()) return std::nullopt;
    std::string text = value.asString() ? *value.asString() : value.description();
    for (char& c : text) c = static_cast<char>(g_ascii_toupper(c));
    return text;
  }
};

}  // namespace

// Several AppKit weights share one Pango weight, so the way back is not the plain inverse: 0 and 5
// both give 400, but 400 comes back as 5; 15 gives 1000, but 1000 comes back as 12. A Pango weight
// between two entries goes to a near one: 450 lies halfway between 400 (weight 5) and 500 (weight
// 6) and becomes the heavier, 6.
TEST(FontWeights, TableAndNearestWeightBack) {
  struct Case {
    int appKit;
    int pango;
  } table[] = {{0, 400}, {1, 100}, {3, 300}, {5, 400}, {6, 500}, {8, 600}, {9, 700}, {11, 900}, {15, 1000}};
  for (const auto& c : table) EXPECT_EQ(kPangoWeightOfAppKitWeight[static_cast<std::size_t>(c.appKit)], c.pango) << c.appKit;
  struct Back {
    int pango;
    int appKit;
  } back[] = {{400, 5}, {700, 9}, {600, 8}, {500, 6}, {1000, 12}, {100, 1}, {450, 6}, {360, 4}};
  for (const auto& b : back) EXPECT_EQ(appKitWeightOfPangoWeight(b.pango), b.appKit) << b.pango;
}

// Which families are installed differs between machines, so the expectations are relations and not
// fixed names: the platform's sans names must all lead to the family that Helvetica leads to, and
// the fixed-pitch names to some monospace family.
TEST(FontFamilies, PlatformFamiliesMapToInstalledOnesAndOthersMustBeInstalled) {
  auto sans = mapFontFamily("Helvetica");
  // The later checks read the family through this result, so the test stops here if there is none.
  ASSERT_TRUE(sans);
  EXPECT_TRUE(isFontFamilyInstalled(sans->family)) << sans->family;
  EXPECT_FALSE(isFontFamilyMonospace(sans->family));
  for (const char* name : {"Helvetica Neue", "HelveticaNeue", "Lucida Grande", "SF Pro", ".AppleSystemUIFont"}) {
    auto mapped = mapFontFamily(name);
    ASSERT_TRUE(mapped) << name;
    EXPECT_EQ(mapped->family, sans->family) << name;
    EXPECT_FALSE(mapped->forceBold) << name;
  }
  for (const char* name : {"Menlo", "Monaco"}) {
    auto mapped = mapFontFamily(name);
    ASSERT_TRUE(mapped) << name;
    EXPECT_TRUE(isFontFamilyMonospace(mapped->family)) << name << " -> " << mapped->family;
  }
  // Futura shares the sans family, so the family name alone can't tell it from Helvetica. The
  // difference is carried by forceBold, which the sans names above must leave unset.
  auto futura = mapFontFamily("Futura");
  ASSERT_TRUE(futura);
  EXPECT_EQ(futura->family, sans->family);
  EXPECT_TRUE(futura->forceBold);
  // fontconfig would substitute anything: a family nobody installed is none.
  EXPECT_FALSE(mapFontFamily("Wendaro Imaginary Grotesk"));
  EXPECT_FALSE(NSFont::fontWithName("Wendaro Imaginary Grotesk", 12));
  // An installed family is taken by its own name, in any case.
  auto own = mapFontFamily(lowercasedForTest(sans->family));
  ASSERT_TRUE(own);
  EXPECT_EQ(own->family, sans->family);
  // Both outcomes are right, depending on the machine: with the emoji font installed the name maps
  // to it, without it the mapping must be empty and not fall back to a text font.
  if (isFontFamilyInstalled("Noto Color Emoji")) {
    ASSERT_TRUE(mapFontFamily("AppleColorEmoji"));
    EXPECT_EQ(mapFontFamily("AppleColorEmoji")->family, "Noto Color Emoji");
  } else {
    EXPECT_FALSE(mapFontFamily("AppleColorEmoji")) << "no emoji font: none, so the caller's fallback runs";
  }
}

// The family of the desktop's fixed-pitch setting, read when the font is
// made; a family without the schema is fontconfig's alias.
TEST_CHILD(fixedPitchFamilyWithoutSchemas) {
  // The parent compares the whole standard output with one family name and a line break, so
  // nothing else may be printed here.
  std::printf("%s\n", NSFont::userFixedPitchFontOfSize(9)->familyName().c_str());
}

TEST(FontLookups, UserFixedPitchFontFollowsTheDesktopSetting) {
  // g_settings_new ends the process when its schema is not installed, so the schema is looked up
  // first. The source itself can be null as well, when GLib finds no schemas at all. TRUE makes
  // the lookup go on into the parent sources.
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE) : nullptr;
  if (schema) {
    // The lookup returns a reference of its own. Its presence was the whole question, so it is
    // released at once.
    g_settings_schema_unref(schema);
    // The tests' settings live in memory.
    GSettings* settings = g_settings_new("org.gnome.desktop.interface");
    // The setting holds a full font description, of which the family alone may be used. "Bold" and
    // "11" must be dropped: the font below has the caller's size 15 and the regular weight 5.
    g_settings_set_string(settings, "monospace-font-name", "Wendaro Test Mono Bold 11");
    auto font = NSFont::userFixedPitchFontOfSize(15);
    EXPECT_EQ(font->familyName(), "Wendaro Test Mono");
    EXPECT_EQ(font->pointSize(), 15) << "the size is the caller's, not the setting's";
    EXPECT_EQ(font->weight(), 5);
    // A second value in the same process shows that the setting is read again for each font and
    // not remembered from the first call.
    g_settings_set_string(settings, "monospace-font-name", "Noto Mono 10");
    EXPECT_EQ(NSFont::userFixedPitchFontOfSize(15)->familyName(), "Noto Mono");
    // Puts the key back to its default, so that later tests in this process don't see the family
    // set here.
    g_settings_reset(settings, "monospace-font-name");
    g_object_unref(settings);
  }
  // A directory made for this check and given to the child as its data directory, so that GLib
  // finds no schemas there. Making it again when it already exists is no error.
  const std::string noSchemas = (wendaro::testing::testHome() / "no-schemas").string();
  std::filesystem::create_directories(noSchemas);
  // GLib builds its default schema source once per process, from the environment at that moment.
  // This process has already used it above, so the case without schemas can only be seen in a new
  // one.
  auto child = wendaro::testing::runTestChild("fixedPitchFamilyWithoutSchemas",
                                              {{"XDG_DATA_DIRS", noSchemas}, {"GSETTINGS_SCHEMA_DIR", std::nullopt}});
  EXPECT_EQ(child.exitCode, 0) << child.err;
  EXPECT_EQ(child.out, "Monospace\n") << child.err;
}

// Goes from names to fonts, then through the font manager's conversions. Where a conversion has
// nothing to change, the same font object must come back: EXPECT_EQ on two shared pointers
// compares the objects' addresses, not how the fonts look.
TEST(FontLookups, NamesTraitsAndConversions) {
  auto manager = NSFontManager::sharedFontManager();
  // The part after the hyphen names a face. "Bold" and "Italic" become traits of the font; a face
  // that isn't known, such as "Wobbly" below, makes the whole lookup fail instead of giving the
  // regular face.
  auto futuraBold = NSFont::fontWithName("Futura-Bold", 12);
  ASSERT_TRUE(futuraBold);
  EXPECT_TRUE(futuraBold->isBold());
  EXPECT_EQ(futuraBold->pointSize(), 12);
  auto menlo = NSFont::fontWithName("Menlo", 11);
  ASSERT_TRUE(menlo);
  EXPECT_TRUE(menlo->isFixedPitch());
  EXPECT_TRUE(manager->traitsOfFont(*menlo) & NSFixedPitchFontMask);
  auto italic = NSFont::fontWithName("HelveticaNeue-Italic", 13);
  ASSERT_TRUE(italic);
  EXPECT_TRUE(italic->isItalic());
  EXPECT_FALSE(NSFont::fontWithName("Helvetica-Wobbly", 13)) << "an unknown face is no font";
  // A trait in the mask is a demand. Helvetica maps to a proportional family, so asking it for
  // fixed pitch gives no font, while the same mask with Menlo succeeds.
  EXPECT_FALSE(manager->fontWithFamily("Helvetica", NSFixedPitchFontMask, 0, 12)) << "sans has no fixed-pitch face";

  auto fixed = manager->fontWithFamily("Menlo", NSFixedPitchFontMask, 0, 12);
  ASSERT_TRUE(fixed);
  EXPECT_EQ(fixed->pangoWeight(), 400) << "weight 0 asks for the regular face";

  auto regular = manager->fontWithFamily("Helvetica", 0, 5, 13);
  ASSERT_TRUE(regular);
  // The mask keeps just the bold and italic bits, so other traits the installed family may report
  // don't matter here.
  EXPECT_EQ(manager->traitsOfFont(*regular) & (NSBoldFontMask | NSItalicFontMask), 0u);
  // Bold is weight 9 and taking bold away gives 5, the regular weight. The way back doesn't depend
  // on the weight the font had before it was made bold.
  auto bold = manager->convertFontToHaveTrait(regular, NSBoldFontMask);
  EXPECT_EQ(bold->weight(), 9);
  EXPECT_TRUE(manager->traitsOfFont(*bold) & NSBoldFontMask);
  EXPECT_EQ(manager->convertFontToHaveTrait(bold, NSUnboldFontMask)->weight(), 5);
  EXPECT_EQ(manager->convertFontToHaveTrait(menlo, NSFixedPitchFontMask), menlo) << "a trait it has: unchanged";
  // One step heavier than 5 is 6, and the lighter step below gives 4. A step is meant to be
  // visible, so weights that draw alike are passed over.
  EXPECT_EQ(manager->convertWeight(true, regular)->weight(), 6);
  // 7 and 8 draw alike: one step up from 7 is bold.
  EXPECT_EQ(manager->convertWeight(true, make<NSFont>(regular->familyName(), 13, 7, false))->weight(), 9);
  EXPECT_EQ(manager->convertWeight(false, regular)->weight(), 4);
  // 15 is the heaviest weight, so there is no step up from it and the very same font object is
  // returned.
  auto heaviest = make<NSFont>(regular->familyName(), 13, 15, false);
  EXPECT_EQ(manager->convertWeight(true, heaviest), heaviest);
  EXPECT_EQ(manager->convertFontToSize(regular, 20)->pointSize(), 20);
  // The "px" suffix makes the size absolute for Pango, so it isn't scaled by a resolution as a
  // size in points would be. The regular weight is left out of the description; bold is written
  // between the family and the size.
  EXPECT_EQ(regular->pangoDescriptionString(), regular->familyName() + " 13px");
  EXPECT_EQ(bold->pangoDescriptionString(), regular->familyName() + " Bold 13px");

  auto system = NSFont::systemFontOfSize(NSFont::systemFontSize());
  // The family comes from the desktop and can differ between machines, so it is compared with the
  // function that reads it. The sizes are fixed numbers.
  EXPECT_EQ(system->familyName(), desktopFontFamily());
  EXPECT_EQ(system->pointSize(), 13);
  EXPECT_EQ(NSFont::smallSystemFontSize(), 11);
  EXPECT_EQ(NSFont::labelFontSize(), 10);
  EXPECT_TRUE(NSFont::boldSystemFontOfSize(13)->isBold());
}

// Each colour is looked up once, before an appearance is set, and then asked for its components
// under a light and a dark one. The value must therefore be chosen when the components are read,
// not when the colour is made. lightGrayColor has the same value in both and shows that a named
// colour need not change.
TEST(NamedColors, LightAndDarkValuesFollowTheCurrentAppearance) {
  struct Case {
    const char* name;
    NSColorComponents light, dark;
  } table[] = {
      {"labelColor", {0, 0, 0, 0.85}, {1, 1, 1, 0.85}},
      {"textBackgroundColor", {1, 1, 1, 1}, {30 / 255.0, 30 / 255.0, 30 / 255.0, 1}},
      {"linkColor", {0, 104 / 255.0, 218 / 255.0, 1}, {65 / 255.0, 156 / 255.0, 1, 1}},
      {"separatorColor", {0, 0, 0, 0.1}, {1, 1, 1, 0.1}},
      {"lightGrayColor", {2 / 3.0, 2 / 3.0, 2 / 3.0, 1}, {2 / 3.0, 2 / 3.0, 2 / 3.0, 1}},
  };
  for (const auto& c : table) {
    auto color = NSColor::named(c.name);
    ASSERT_TRUE(color) << c.name;
    {
      // The inner blocks end one scope before the next begins, so the dark case starts from the
      // appearance that was current before the test and not from Aqua.
      AppearanceScope scope(NSAppearanceNameAqua);
      EXPECT_EQ(color->components(), c.light) << c.name;
    }
    {
      // A vibrant dark appearance, not the plain one: the dark values must be chosen for each dark
      // appearance, not just for DarkAqua.
      AppearanceScope scope(NSAppearanceNameVibrantDark);
      EXPECT_EQ(color->components(), c.dark) << c.name << ": a colour kept from before follows the appearance";
      // The new alpha replaces the old one and isn't multiplied with it: labelColor has 0.85 and
      // becomes 0.5, not 0.425. The red component still is the dark value.
      EXPECT_EQ(color->colorWithAlphaComponent(0.5)->alphaComponent(), 0.5);
      EXPECT_EQ(color->colorWithAlphaComponent(0.5)->redComponent(), c.dark.red);
    }
  }
  // Every named colour of the table is reachable and the unknown is none.
  for (const auto& entry : kNSNamedColors) EXPECT_TRUE(NSColor::named(entry.name)) << entry.name;
  EXPECT_FALSE(NSColor::named("mauveColor"));
  // One white value fills all three channels: 0.25 becomes red, green and blue 0.25, with alpha
  // 0.5. The colour is made before the dark appearance is set, so a dependence on the appearance
  // would show.
  auto white = NSColor::colorWithCalibratedWhite(0.25, 0.5);
  AppearanceScope scope(NSAppearanceNameDarkAqua);
  EXPECT_EQ(white->components(), (NSColorComponents{0.25, 0.25, 0.25, 0.5})) << "a fixed colour has one value";
}

// Offered just the two plain names, each appearance falls back to the one of its own brightness:
// the four light ones to Aqua, the four dark ones to DarkAqua. Vibrancy is a separate property,
// kept whatever the best match is.
TEST(Appearances, BestMatchesOfTheEightNames) {
  const std::vector<std::string> plain{NSAppearanceNameAqua, NSAppearanceNameDarkAqua};
  struct Case {
    const std::string& name;
    std::string match;
    bool vibrant;
  } table[] = {
      {NSAppearanceNameAqua, NSAppearanceNameAqua, false},
      {NSAppearanceNameDarkAqua, NSAppearanceNameDarkAqua, false},
      {NSAppearanceNameVibrantLight, NSAppearanceNameAqua, true},
      {NSAppearanceNameVibrantDark, NSAppearanceNameDarkAqua, true},
      {NSAppearanceNameAccessibilityHighContrastAqua, NSAppearanceNameAqua, false},
      {NSAppearanceNameAccessibilityHighContrastDarkAqua, NSAppearanceNameDarkAqua, false},
      {NSAppearanceNameAccessibilityHighContrastVibrantLight, NSAppearanceNameAqua, true},
      {NSAppearanceNameAccessibilityHighContrastVibrantDark, NSAppearanceNameDarkAqua, true},
  };
  for (const auto& c : table) {
    auto appearance = NSAppearance::appearanceNamed(c.name);
    ASSERT_TRUE(appearance) << c.name;
    EXPECT_EQ(appearance->bestMatchFromAppearancesWithNames(plain), c.match) << c.name;
    EXPECT_EQ(appearance->allowsVibrancy(), c.vibrant) << c.name;
  }
  // This appearance got DarkAqua from the plain list. With a vibrant dark name on offer as well,
  // it takes that one, so the closer relative wins over the plain fallback.
  EXPECT_EQ(NSAppearance::named(NSAppearanceNameAccessibilityHighContrastVibrantDark)
                ->bestMatchFromAppearancesWithNames({NSAppearanceNameVibrantDark, NSAppearanceNameDarkAqua}),
            NSAppearanceNameVibrantDark);
  // No match is an empty result and not some default name, so a caller has to handle it.
  EXPECT_FALSE(NSAppearance::named(NSAppearanceNameDarkAqua)->bestMatchFromAppearancesWithNames({NSAppearanceNameAqua}))
      << "light never stands in for dark";
  EXPECT_FALSE(NSAppearance::named("NSAppearanceNameGraphite"));
}

TEST(AttributedText, Utf16RangesBecomeUtf8ByteOffsets) {
  // a, U+1F600 (two units, four bytes), e + U+0301 (two units, three bytes), b
  const std::string text = "a\xF0\x9F\x98\x80" "e\xCC\x81" "b";
  // Ranges count UTF-16 units, Pango counts bytes. In this text the units are a = 0, the emoji = 1
  // and 2, e = 3, the mark = 4, b = 5; the bytes begin at 0, 1, 5, 6 and 8, and the text ends at
  // 9. Range {3, 2} is thus e with its mark, bytes 5 to 8.
  struct Case {
    NSRange range;
    std::string line;  // the attribute's first line, "" for none
  } table[] = {
      {{0, 1}, "0 1 "},
      {{1, 2}, "1 5 "},   // the surrogate pair
      {{1, 1}, "1 5 "},   // half a pair rounds up to its end
      {{3, 2}, "5 8 "},   // base letter and combining mark
      {{4, 1}, "6 8 "},   // the combining mark alone
      {{5, 1}, "8 9 "},
      {{0, 6}, "0 9 "},
  };
  for (const auto& c : table) {
    auto string = NSMutableAttributedString::withString(text);
    string->addAttribute(NSUnderlineStyleAttributeName, NSUnderlineStyleSingle, c.range);
    // Only the offsets are compared, as the beginning of the line. The space that ends each
    // expected value is part of the comparison: without it, an end of 5 would also match one of
    // 50.
    EXPECT_EQ(pangoLines(*string).substr(0, c.line.size()), c.line) << c.range.description();
  }
  auto string = NSMutableAttributedString::withString(text);
  EXPECT_EQ(string->length(), 6u);
  // The colour is added before the font, yet the font's line comes first below: the list is
  // ordered by where attributes start, byte 1 before byte 5. Red 1.0 becomes ffff, as Pango's
  // colour channels have 16 bits.
  string->addAttribute(NSForegroundColorAttributeName, NSColor::withRed(1, 0, 0, 1), NSRange{3, 2});
  string->addAttribute(NSFontAttributeName, make<NSFont>("DejaVu Sans", 12, 9, false), NSRange{1, 2});
  EXPECT_EQ(pangoLines(*string), "1 5 font DejaVu Sans Bold 12px\n5 8 foreground #ffff00000000\n");
}

TEST(AttributedText, BadBytesAndStaleRangesAreMended) {
  // The literal is split because b is a hexadecimal digit: written together, "\xFEb" would be read
  // as one escape. Neither byte can occur in UTF-8, so each becomes U+FFFD, which is one UTF-16
  // unit and three bytes. The length is then 1 + 1 + 1 + 1 = 4.
  auto string = NSMutableAttributedString::withString("a\xFF\xFE" "b");
  EXPECT_EQ(string->string(), "a\xEF\xBF\xBD\xEF\xBF\xBD" "b") << "one U+FFFD per byte";
  EXPECT_EQ(string->length(), 4u);

  // The warning goes to standard error. The capture encloses just the one call, so the log holds
  // nothing from the other steps.
  testing::internal::CaptureStderr();
  // The range ends at 12 in a text of length 4. Its location is kept and its length cut to 4 - 2 =
  // 2, so the attribute still reaches the part that exists.
  string->addAttribute(NSLinkAttributeName, "https://example.org", NSRange{2, 10});
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("WARN: addAttributes: range {2, 10} lies beyond the text of length 4; clamped to {2, 2}"),
            std::string::npos)
      << log;
  // Receives the range over which the link holds, which starts before the index asked for: index 3
  // lies in {2, 2}. Index 1, just before it, has no link and gives nil.
  NSRange effective;
  EXPECT_EQ(*string->attributeAtIndex(NSLinkAttributeName, 3, &effective).asString(), "https://example.org");
  EXPECT_EQ(effective, (NSRange{2, 2}));
  EXPECT_TRUE(string->attributeAtIndex(NSLinkAttributeName, 1).isNil());
}

TEST(AttributedText, EditsKeepRunsAndEnumerationMergesThem) {
  auto font = NSFont::systemFontOfSize(13);
  auto string = NSMutableAttributedString::withString("hello world", {{NSFontAttributeName, font}});
  // {6, 5} is "world". The replacement of the same range must keep the underline without being
  // given any attributes.
  string->addAttribute(NSUnderlineStyleAttributeName, 1, NSRange{6, 5});
  // New plain characters take the attributes of the first one they replace.
  string->replaceCharactersInRange(NSRange{6, 5}, "there");
  EXPECT_EQ(string->string(), "hello there");
  EXPECT_EQ(string->attributeAtIndex(NSUnderlineStyleAttributeName, 8).numberAsInt64(), 1);
  // Inserted at an empty range: those of the character before.
  string->replaceCharactersInRange(NSRange{11, 0}, "!");
  // The insertion was at 11, the end of the text, where there is no following character. The
  // underline can only come from the one before it, at 10.
  EXPECT_EQ(string->attributeAtIndex(NSUnderlineStyleAttributeName, 11).numberAsInt64(), 1);
  // Removes "hello " with its space, six units, so the text that stays has to move its attributes
  // from 6 down to 0.
  string->deleteCharactersInRange(NSRange{0, 6});
  EXPECT_EQ(string->string(), "there!");

  std::vector<NSRange> ranges;
  string->enumerateAttribute(NSFontAttributeName, NSRange{0, string->length()}, 0,
                             [&](const foundation::AnyValue& value, NSRange range, bool&) {
                               EXPECT_EQ(value.object<NSFont>(), font);
                               ranges.push_back(range);
                             });
  EXPECT_EQ(ranges, (std::vector<NSRange>{{0, 6}})) << "the font is one range over two runs";

  auto other = NSMutableAttributedString::withString("ab");
  // The second character gets its kern first, so the later change at 0 has to join with a run
  // behind it. Enumerating in reverse must still report the joined range {0, 2} once.
  other->addAttribute(NSKernAttributeName, 2.0, NSRange{1, 1});
  other->addAttribute(NSKernAttributeName, 2.0, NSRange{0, 1});
  std::vector<NSRange> runs;
  other->enumerateAttributesInRange(NSRange{0, 2}, NSAttributedStringEnumerationReverse,
                                    [&](const NSAttributes&, NSRange range, bool&) { runs.push_back(range); });
  EXPECT_EQ(runs, (std::vector<NSRange>{{0, 2}})) << "equal neighbours coalesce";
  EXPECT_TRUE(other->isEqualToAttributedString(*NSAttributedString::withString("ab", {{NSKernAttributeName, 2.0}})));
  EXPECT_EQ(other->attributedSubstringFromRange(NSRange{1, 1})->string(), "b");

  // A change merges the runs it touches with their neighbours on both sides.
  auto striped = NSMutableAttributedString::withString("abcde");
  // Kern on b and d alone gives five runs in "abcde", each unlike its neighbours. The steps below
  // remove the differences one after another.
  striped->addAttribute(NSKernAttributeName, 1.0, NSRange{1, 1});
  striped->addAttribute(NSKernAttributeName, 1.0, NSRange{3, 1});
  auto stripes = [&] {
    std::vector<NSRange> found;
    // This option hands out the runs as they are stored. Without it the enumeration may join equal
    // neighbours itself, and runs the storage had failed to merge would go unnoticed.
    striped->enumerateAttributesInRange(striped->fullRange(), NSAttributedStringEnumerationLongestEffectiveRangeNotRequired,
                                        [&](const NSAttributes&, NSRange range, bool&) { found.push_back(range); });
    return found;
  };
  EXPECT_EQ(stripes(), (std::vector<NSRange>{{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}));
  // c was the gap between b and d. With the same kern, it joins both sides at once: {1, 1}, {2, 1}
  // and {3, 1} become {1, 3}.
  striped->addAttribute(NSKernAttributeName, 1.0, NSRange{2, 1});
  EXPECT_EQ(stripes(), (std::vector<NSRange>{{0, 1}, {1, 3}, {4, 1}}));
  striped->setAttributes({{NSKernAttributeName, 1.0}}, NSRange{0, 1});
  EXPECT_EQ(stripes(), (std::vector<NSRange>{{0, 4}, {4, 1}}));
  // a to d lose the kern, so they equal e, which never had one. The merge has to reach past the
  // end of the changed range to give {0, 5}.
  striped->removeAttribute(NSKernAttributeName, NSRange{0, 4});
  EXPECT_EQ(stripes(), (std::vector<NSRange>{{0, 5}}));
}

TEST(TextCells, InsetsAndSizesOfTextFieldCells) {
  auto cell = make<NSTextFieldCell>("The quick brown fox jumps over the lazy dog");
  NSRect bounds = NSMakeRect(10, 20, 100, 40);
  // A plain cell leaves 2 points on the left and the right and none above and below: x is 10 + 2 =
  // 12, the width 100 - 4 = 96.
  EXPECT_EQ(cell->drawingRectForBounds(bounds), NSMakeRect(12, 20, 96, 40));
  cell->setBezeled(true);
  // A bezel takes 3 more points on all four sides: x is 10 + 2 + 3 = 15, y is 20 + 3 = 23, the
  // width 100 - 10 = 90 and the height 40 - 6 = 34.
  EXPECT_EQ(cell->drawingRectForBounds(bounds), NSMakeRect(15, 23, 90, 34));
  cell->setBezeled(false);

  NSSize line = cell->cellSize();
  // More than 200 wide on one line means that two lines of 100 can't hold the text, which is why
  // three lines are expected as the least once it wraps.
  EXPECT_GT(line.width, 200);
  NSSize narrow = cell->cellSizeForBounds(NSMakeRect(0, 0, 100, 1000));
  EXPECT_EQ(narrow.height, line.height) << "no wrapping: one line at any width";
  cell->setWraps(true);
  NSSize wrapped = cell->cellSizeForBounds(NSMakeRect(0, 0, 100, 1000));
  EXPECT_LE(wrapped.width, 100);
  EXPECT_GE(wrapped.height, 3 * line.height);
  cell->setUsesSingleLineMode(true);
  EXPECT_EQ(cell->cellSizeForBounds(NSMakeRect(0, 0, 100, 1000)).height, line.height) << "single-line mode wins";

  // The edit goes where the text is drawn; the rectangle is kept for
  // whoever places the editing widget.
  cell->editWithFrame(bounds, nullptr, nullptr, nullptr, nullptr);
  // The same inset as for drawing without a bezel, so the text doesn't jump when editing begins.
  // The bezel was switched off above; with it, the rectangle would be the smaller one.
  EXPECT_EQ(cell->fieldEditorFrame(), NSMakeRect(12, 20, 96, 40));
  cell->endEditing(nullptr);
  // The frame exists only while an edit is under way, so its absence tells that there is nothing
  // to place.
  EXPECT_FALSE(cell->fieldEditorFrame());
}

TEST(TextCells, ALabelShowsAtMostItsMaximumNumberOfLines) {
  // Holds both kinds of line break on purpose: "\r\n" has to count as one break, and both of its
  // characters must go when the text is cut after "two".
  auto label = NSTextField::labelWithString("one\ntwo\r\nthree\nfour\n");
  // Single-line mode wins over several lines, so it is turned off here and on the label compared
  // with, or the heights would say nothing about the limit.
  label->setUsesSingleLineMode(false);
  NSSize whole = label->intrinsicContentSize();
  label->setMaximumNumberOfLines(2);
  EXPECT_EQ(label->displayedAttributedString()->string(), "one\ntwo\u2026") << "cut after the second line, its line break too";
  EXPECT_EQ(label->stringValue(), "one\ntwo\r\nthree\nfour\n") << "the value stays whole";
  // A label whose own text is what the limited one should show. Comparing the two heights avoids a
  // fixed number that would depend on the installed font.
  auto twoLines = NSTextField::labelWithString("one\ntwo\u2026");
  twoLines->setUsesSingleLineMode(false);
  EXPECT_EQ(label->intrinsicContentSize().height, twoLines->intrinsicContentSize().height);
  EXPECT_LT(label->intrinsicContentSize().height, whole.height);

  // A text within the limit, a trailing line break included, is shown as it is.
  for (const char* text : {"", "one", "one\ntwo", "one\ntwo\n"}) {
    // The limit of 2 is still set. "one\ntwo\n" is the border case: its last break has no text
    // after it, so it doesn't count as a third line that would have to be cut.
    label->setStringValue(text);
    EXPECT_EQ(label->displayedAttributedString()->string(), text);
  }
  // The ellipsis takes the attributes of the line it ends.
  auto bold = NSMutableAttributedString::withString("a\nb\nc");
  // {2, 1} is the b in "a\nb\nc". The ellipsis lands at index 3 of the shown text and must have
  // b's size, 20, not that of the line before.
  bold->addAttribute(NSFontAttributeName, NSFont::boldSystemFontOfSize(20), NSRange{2, 1});
  label->setAttributedStringValue(bold);
  auto shown = label->displayedAttributedString();
  // The next check reads the character at index 3, so the test stops here if the shown text is
  // shorter.
  ASSERT_EQ(shown->string(), "a\nb\u2026");
  EXPECT_EQ(shown->attributeAtIndex(NSFontAttributeName, 3).object<NSFont>()->pointSize(), 20);
  // Zero means no limit, and the whole text is shown again: the earlier cut changed what was
  // displayed, not the value.
  label->setMaximumNumberOfLines(0);
  EXPECT_EQ(label->displayedAttributedString()->string(), "a\nb\nc");
}

// Wrapping and scrolling exclude each other, and the one turned on last wins. Turning scrolling
// off at the end, when it is off already, must not disturb the wrapping.
TEST(TextCells, ACellThatWrapsDoesNotScroll) {
  auto cell = make<NSTextFieldCell>();
  cell->setWraps(true);
  cell->setScrollable(true);
  EXPECT_TRUE(cell->isScrollable());
  EXPECT_FALSE(cell->wraps()) << "scrolling turns wrapping off";
  cell->setWraps(true);
  EXPECT_FALSE(cell->isScrollable()) << "wrapping turns scrolling off";
  cell->setScrollable(false);
  EXPECT_TRUE(cell->wraps());
}

TEST(TextCells, AWrappingLabelCountsTheLinesItsTextWrapsInto) {
  // The height of n lines: a label of n short lines of its own.
  auto linesHigh = [](int n) {
    // For n = 3 the text is "x\nx\nx". These lines come from line breaks, not from wrapping, so
    // the expected height doesn't rest on the wrapping that is being tested.
    std::string text = "x";
    for (int i = 1; i < n; ++i) text += "\nx";
    auto label = NSTextField::labelWithString(text);
    label->setUsesSingleLineMode(false);
    return label->intrinsicContentSize().height;
  };
  std::string paragraph;
  for (int i = 0; i < 40; ++i) paragraph += i ? " words" : "Words";
  struct Case {
    std::string text;
    std::size_t limit;
    int lines;  // shown at a width of 120 points
  };
  const Case cases[] = {
      {paragraph, 3, 3},
      {paragraph, 1, 1},
      {"Short", 3, 1},
      // The limit counts every paragraph's lines together.
      {"Two words\n" + paragraph, 3, 3},
      {"One\nTwo\nThree\nFour", 3, 3},
  };
  for (const auto& c : cases) {
    auto label = NSTextField::wrappingLabelWithString(c.text);
    label->setMaximumNumberOfLines(c.limit);
    // The width is passed in because the height of a wrapping label depends on it: at 120 points
    // the long paragraph needs more lines than the limit allows, and the height must stop at the
    // limit.
    EXPECT_EQ(label->intrinsicContentSizeForWidth(120).height, linesHigh(c.lines)) << c.text << " / " << c.limit;
    EXPECT_EQ(label->stringValue(), c.text) << "the value stays whole";
  }
  auto unlimited = NSTextField::wrappingLabelWithString(paragraph);
  EXPECT_GT(unlimited->intrinsicContentSizeForWidth(120).height, linesHigh(6)) << "without a limit every line counts";

  // A paragraph cut short ends with an ellipsis where it is cut: its last
  // line shown, truncated, in place of the wrapped one.
  PangoLayout* layout = pango_layout_new(sharedMeasuringContext());
  TextLayoutOptions options;
  options.width = 120;
  options.wraps = true;
  // The limit is part of the options, but the layout itself still wraps the whole text. The cut is
  // made apart from it by TruncatedLine, which the block below compares with the third wrapped
  // line.
  options.maximumNumberOfLines = 3;
  configureTextLayout(layout, *NSAttributedString::withString(paragraph), *NSFont::systemFontOfSize(13), options);
  EXPECT_FALSE(pango_layout_is_ellipsized(layout)) << "the layout wraps all its lines";
  {
    TruncatedLine cut(layout, 3);
    ASSERT_TRUE(cut.layout());
    EXPECT_TRUE(pango_layout_is_ellipsized(cut.layout()));
    EXPECT_EQ(pango_layout_get_line_count(cut.layout()), 1);
    // The iterator starts on the first line, so two steps bring it to the third. Its top is read
    // in Pango units from the top of the layout, the measure cut.top() has to use too.
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    pango_layout_iter_next_line(iter);
    pango_layout_iter_next_line(iter);
    int top = 0;
    pango_layout_iter_get_line_yrange(iter, &top, nullptr);
    pango_layout_iter_free(iter);
    EXPECT_EQ(cut.top(), top) << "it stands in the third line's place";
  }
  for (const auto& [text, limit] : std::vector<std::pair<std::string, std::size_t>>{
           {paragraph, 0}, {"Short", 3}, {"Two words\n" + paragraph, 3}, {"One\nTwo\nThree\nFour", 3}}) {
    configureTextLayout(layout, *NSAttributedString::withString(text), *NSFont::systemFontOfSize(13), options);
    EXPECT_FALSE(TruncatedLine(layout, limit).layout()) << text << ": no paragraph goes on past the limit's last line";
  }
  g_object_unref(layout);
}

// A long text shown in a few lines is laid out only as far as those lines
// take: its first lines, their height, the truncated last line and the
// first baseline are what the whole text's layout has; a short text is laid
// out whole; the unwrapped width is exact below the asked bound.
TEST(TextLayoutStart, TheFirstLinesOfALongTextAreThoseOfTheWholeText) {
  auto runs = [](const std::string& word, std::size_t count, bool newlines) {
    std::string text;
    // With newlines, every seventh word (i = 6, 13, ...) ends a paragraph; the other words are
    // followed by a space.
    for (std::size_t i = 0; i < count; ++i) text += word + (newlines && i % 7 == 6 ? "\n" : " ");
    auto string = NSMutableAttributedString::withString(text, {{NSFontAttributeName, NSFont::systemFontOfSize(13)}});
    // Emphasis and larger type now and then (every few characters, the
    // whole text's layouts that this compares with would take minutes).
    for (std::size_t at = 0; at + 4 < string->length(); at += 61) {
      // The step of 61 is odd, so the positions alternate between even and odd: 0 gets the larger
      // type, 61 bold, 122 the larger type again. The loop's condition keeps each range of four
      // inside the text.
      string->addAttribute(NSFontAttributeName, at % 2 ? NSFont::boldSystemFontOfSize(13) : NSFont::systemFontOfSize(17),
                           NSRange{at, 4});
    }
    return string;
  };
  struct Case {
    const char* name;
    std::shared_ptr<NSAttributedString> text;
    // Pango shapes the rest of a word again for each line it breaks it
    // into: a long word's whole layout at every break takes seconds.
    bool narrowToo = true;
  } cases[] = {
      {"one paragraph of many runs", runs("a", 20000, false)},
      {"paragraphs", runs("words", 4000, true)},
      {"characters of three and four bytes", runs("\u6F22\u5B57\U0001F600", 2000, false)},
      {"right to left", runs("\u05E9\u05DC\u05D5\u05DD", 2500, false)},
      {"one word, broken between characters", NSAttributedString::withString(std::string(6000, 'x')), false},
      {"short", runs("a", 10, false)},
  };
  // The limits and widths are tried in all combinations: one line, a few, and more than some of
  // the texts fill; widths from 0, which leaves about one character to a line, up to 810, which
  // takes in many words.
  const std::size_t limits[] = {1, 3, 100};
  const int widths[] = {0, 1, 120, 810};
  for (const Case& c : cases) {
    PangoLayout* layout = pango_layout_new(sharedMeasuringContext());
    TextLayoutOptions options;
    options.wraps = true;
    // Set up once per text without a width to wrap at. Each round below copies it and gives the
    // copy its width, so no round sees the settings of another.
    configureTextLayout(layout, *c.text, *NSFont::systemFontOfSize(13), options);
    for (std::size_t limit : limits) {
      for (int width : widths) {
        if (width < 120 && !c.narrowToo) continue;
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(limit) + " lines at " + std::to_string(width));
        PangoLayout* whole = pango_layout_copy(layout);
        pango_layout_set_width(whole, pangoUnits(width));
        // The whole layout is the reference and this one is under test: it gets the untouched
        // layout and the width separately. Both are new objects, released at the end of the round.
        PangoLayout* start = newLayoutOfFirstLines(layout, limit, pangoUnits(width));
        const int wholeLines = pango_layout_get_line_count(whole), startLines = pango_layout_get_line_count(start);
        if (startLines < wholeLines) {
          // When the text was cut, at least two lines beyond the limit must be there, 5 for a
          // limit of 3. So none of the lines compared below is the last one, which ends where the
          // text was cut.
          EXPECT_GE(startLines, static_cast<int>(limit) + 2);
          // Not thousands of lines where a line holds a character (a
          // label's narrowest layout, its least width).
          if (width < 120) {
            // The bound for narrow widths is four times the larger of limit + 2 and 64: for the
            // limits 1 and 3 that is 4 * 64 = 256 lines, for 100 it is 4 * 102 = 408.
            EXPECT_LE(startLines, 4 * std::max(static_cast<int>(limit) + 2, 64));
          }
        } else {
          EXPECT_STREQ(pango_layout_get_text(start), pango_layout_get_text(whole)) << "a text too short is laid out whole";
        }
        EXPECT_EQ(pangoHeightOfFirstLines(start, limit), pangoHeightOfFirstLines(whole, limit));
        EXPECT_EQ(pango_layout_get_baseline(start), pango_layout_get_baseline(whole));
        // A text may have fewer lines than the limit, so the loop stops at whichever is smaller.
        // The line indexes are offsets in bytes from the start of the text, which both layouts
        // share, so they can be compared directly.
        for (std::size_t line = 0; line < std::min<std::size_t>(limit, static_cast<std::size_t>(wholeLines)); ++line) {
          PangoLayoutLine* a = pango_layout_get_line_readonly(start, static_cast<int>(line));
          PangoLayoutLine* b = pango_layout_get_line_readonly(whole, static_cast<int>(line));
          EXPECT_EQ(a->start_index, b->start_index) << "line " << line;
          EXPECT_EQ(a->length, b->length) << "line " << line;
        }
        TruncatedLine startCut(start, limit), wholeCut(whole, limit);
        // Either both layouts need a truncated line or neither does. Stopping here otherwise lets
        // the block below use both after testing just one.
        ASSERT_EQ(startCut.layout() != nullptr, wholeCut.layout() != nullptr);
        if (wholeCut.layout()) {
          EXPECT_EQ(startCut.top(), wholeCut.top());
          PangoRectangle a, b;
          pango_layout_get_extents(startCut.layout(), nullptr, &a);
          pango_layout_get_extents(wholeCut.layout(), nullptr, &b);
          EXPECT_EQ(a.width, b.width);
          EXPECT_EQ(a.height, b.height);
        }
        g_object_unref(start);
        g_object_unref(whole);
      }
    }
    PangoLayout* unwrapped = pango_layout_copy(layout);
    // A width of -1 turns wrapping off for Pango, so the size is that of the widest paragraph on a
    // single line.
    pango_layout_set_width(unwrapped, -1);
    int wholeWidth = 0;
    pango_layout_get_size(unwrapped, &wholeWidth, nullptr);
    g_object_unref(unwrapped);
    EXPECT_EQ(unwrappedLayoutWidth(layout, INT_MAX), wholeWidth) << c.name << ": exact when asked past it";
    const int bound = pangoUnits(2000);
    // The bound lets the measuring stop early. From the bound on, the answer need only lie between
    // the bound and the true width, enough to know the text is too wide; below it, the answer has
    // to be exact.
    const int bounded = unwrappedLayoutWidth(layout, bound);
    if (wholeWidth >= bound) {
      EXPECT_GE(bounded, bound) << c.name;
      EXPECT_LE(bounded, wholeWidth) << c.name;
    } else {
      EXPECT_EQ(bounded, wholeWidth) << c.name;
    }
    g_object_unref(layout);
  }
}

TEST(TextViews, AttributedTextFontsAndMeasuringByTheTextSystem) {
  auto view = make<NSTextView>();
  view->setFont(NSFont::systemFontOfSize(13));
  view->setString("one two three four five six");
  EXPECT_EQ(view->textStorage()->attributeAtIndex(NSFontAttributeName, 0).object<NSFont>(), view->font())
      << "plain text takes the view's font";

  // Measured by the view's own layout manager: wrapping at the container
  // width, larger for a larger run, and as the shared measurer says.
  CGFloat oneLine = view->usedHeightForWidth(1000);
  // The wrapped height is compared with the height at 1000 points, where the text fits on one
  // line, and again no fixed number depends on the font.
  CGFloat wrapped = view->usedHeightForWidth(60);
  EXPECT_GE(wrapped, 3 * oneLine);
  EXPECT_EQ(oneLine, NSTextView::usedHeight(view->string(), *view->font(), 1000));
  EXPECT_EQ(NSTextView::usedHeight("", *view->font(), 1000), oneLine) << "an empty text is one line high";
  auto text = NSMutableAttributedString::withString("one two three four five six");
  // {4, 3} is the word "two". The rest of the text has no font of its own and gets the view's when
  // it is set, while this word keeps its 30 points.
  text->addAttribute(NSFontAttributeName, NSFont::systemFontOfSize(30), NSRange{4, 3});
  view->setAttributedString(*text);
  EXPECT_EQ(view->textStorage()->attributeAtIndex(NSFontAttributeName, 4).object<NSFont>()->pointSize(), 30);
  EXPECT_EQ(view->textStorage()->attributeAtIndex(NSFontAttributeName, 0).object<NSFont>(), view->font());
  EXPECT_GT(view->usedHeightForWidth(1000), oneLine);

  // Edits keep the runs around them; new text takes its neighbour's.
  view->setSelectedRange(NSRange{5, 0});
  // Inserted after the t of "two", inside the 30-point run, so the emoji takes that size. The
  // insertion point moves from 5 to 7.
  view->insertText("\xF0\x9F\x98\x80");
  EXPECT_EQ(view->selectedRange(), (NSRange{7, 0})) << "a character outside the BMP is two UTF-16 units";
  EXPECT_EQ(view->textStorage()->attributeAtIndex(NSFontAttributeName, 5).object<NSFont>()->pointSize(), 30);
  // Only the whole new text is passed, without a range, so the view has to keep the attributes of
  // what didn't change. The X at index 6 lies inside the 30-point word and must have its size;
  // index 9 is the t of "three", which has the view's font.
  view->userChangedText("one twXo three four five six");
  EXPECT_EQ(view->string(), "one twXo three four five six");
  EXPECT_EQ(view->textStorage()->attributeAtIndex(NSFontAttributeName, 6).object<NSFont>()->pointSize(), 30);
  EXPECT_EQ(view->textStorage()->attributeAtIndex(NSFontAttributeName, 9).object<NSFont>(), view->font());
  view->setFont(NSFont::boldSystemFontOfSize(14));
  EXPECT_TRUE(view->textStorage()->attributeAtIndex(NSFontAttributeName, 5).object<NSFont>()->isBold()) << "setFont covers the whole text";
}

TEST(TextControls, FormatterFontAndCellReachTheShownText) {
  auto label = NSTextField::labelWithString("settings");
  ASSERT_TRUE(label->cell());
  EXPECT_EQ(label->cell()->controlView(), label);
  // Read before the formatter and the value change, as the measure for the larger label below: at
  // 26 points its height has to exceed 1.6 times this one.
  NSSize plain = label->frame().size;
  label->setFormatter(std::make_shared<TextCoreUpper>());
  EXPECT_EQ(label->stringValue(), "SETTINGS") << "a new formatter shows the value again";
  EXPECT_EQ(label->cell()->stringValue(), "SETTINGS");
  // The label shows text but keeps the number: stringValue is what the formatter makes of it,
  // objectValue still gives 42 as an integer.
  label->setObjectValue(42);
  EXPECT_EQ(label->stringValue(), "42");
  EXPECT_EQ(label->objectValue().numberAsInt64(), 42);

  auto big = NSTextField::labelWithString("settings");
  big->setFont(NSFont::systemFontOfSize(26));
  EXPECT_GT(big->intrinsicContentSize().height, plain.height * 1.6);
  // Bold changes the weight and leaves the size at 26. The attributed value must carry the label's
  // current font, not the one from before this call.
  big->setBoldFont(true);
  EXPECT_TRUE(big->font()->isBold());
  EXPECT_EQ(big->fontSize(), 26);
  auto attributes = big->attributedStringValue()->attributesAtIndex(0);
  EXPECT_EQ(attributes[NSFontAttributeName].object<NSFont>(), big->font());

  // Without a cell the line settings read as a plain label's and measuring still works.
  big->setCell(nullptr);
  EXPECT_FALSE(big->wraps());
  EXPECT_EQ(big->lineBreakMode(), NSLineBreakMode::byClipping);
  EXPECT_GT(big->intrinsicContentSize().width, 0);
}

// A substring keeps the attributes of its range, and only those.
TEST(AttributedText, ASubstringKeepsTheAttributesOfItsRange) {
  // The kerned word is at 6 to 12 and the substring takes 3 to 15, so the run begins at 6 - 3 = 3
  // in the part, with three plain characters before it and three after it.
  auto mixed = NSMutableAttributedString::withString("plain kerned plain");
  mixed->addAttribute(NSKernAttributeName, 2.0, NSRange{6, 6});
  auto part = mixed->attributedSubstringFromRange(NSRange{3, 12});
  EXPECT_EQ(part->string(), "in kerned pl");
  std::vector<std::pair<NSRange, bool>> parts;
  part->enumerateAttributesInRange(part->fullRange(), 0, [&](const NSAttributes& attributes, NSRange range, bool&) {
    parts.push_back({range, attributes.count(NSKernAttributeName) > 0});
  });
  EXPECT_EQ(parts, (std::vector<std::pair<NSRange, bool>>{{{0, 3}, false}, {{3, 6}, true}, {{9, 3}, false}}));
}

// The runs are found from where the last edit was: edits front to back (as
// fonts are fixed run by run), back to front and anywhere, with characters
// replaced in between, leave every character the attributes a plain
// per-character model gives it, and no two neighbouring runs alike.
TEST(AttributedText, EditsInAnyOrderKeepEveryCharactersAttributes) {
  // A fixed seed gives the same edits on each run with the same standard library, so a failure
  // named by walk and step can be repeated.
  std::mt19937 random(58);
  auto text = NSMutableAttributedString::withString(std::string(120, 'x'));
  // The model: one set of attributes per UTF-16 unit, with no runs at all. The text holds nothing
  // but x, y and z, so a unit is a whole character and both sides can use the same indexes.
  std::vector<NSAttributes> expected(120);
  auto check = [&](const std::string& step) {
    ASSERT_EQ(text->length(), expected.size()) << step;
    for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(text->attributesAtIndex(i), expected[i]) << step << " at " << i;
    // Keeps the address of the attributes handed to the callback and reads it at the next run, so
    // those have to stay in place for the whole enumeration.
    const NSAttributes* previous = nullptr;
    text->enumerateAttributesInRange(text->fullRange(), NSAttributedStringEnumerationLongestEffectiveRangeNotRequired,
                                     [&](const NSAttributes& attributes, NSRange, bool&) {
                                       EXPECT_FALSE(previous && *previous == attributes) << step << ": equal neighbours";
                                       previous = &attributes;
                                     });
  };
  // The walks differ in where the next edit lies from the last one: just after it, just before it,
  // or anywhere. Each returns a location below the length. That needs a text that isn't empty,
  // which holds because a replacement puts two characters in place of one to three.
  struct Walk {
    const char* name;
    std::function<std::size_t(std::size_t step, std::size_t length)> location;
  } walks[] = {{"front to back", [](std::size_t step, std::size_t length) { return step % length; }},
               {"back to front", [](std::size_t step, std::size_t length) { return length - 1 - step % length; }},
               {"anywhere", [&](std::size_t, std::size_t length) { return std::uniform_int_distribution<std::size_t>(0, length - 1)(random); }}};
  for (const Walk& walk : walks) {
    for (std::size_t step = 0; step < 300; ++step) {
      const std::size_t location = walk.location(step, expected.size());
      // One to three characters, cut at the end of the text. The range is never empty and never
      // reaches past the end, so clamping plays no part here.
      const std::size_t length = std::min<std::size_t>(1 + random() % 3, expected.size() - location);
      const NSRange range{location, length};
      // Three possible values are few enough that neighbours often become equal, which makes the
      // runs merge again and again and not just split.
      const double value = static_cast<double>(random() % 3);
      const std::string name = std::string(walk.name) + " step " + std::to_string(step);
      switch (random() % 5) {
        case 0:
          text->addAttribute(NSKernAttributeName, value, range);
          for (std::size_t i = location; i < location + length; ++i) expected[i][NSKernAttributeName] = value;
          break;
        case 1:
          text->removeAttribute(NSKernAttributeName, range);
          for (std::size_t i = location; i < location + length; ++i) expected[i].erase(NSKernAttributeName);
          break;
        case 2:
          // Setting replaces the whole set, so the model assigns a new one and a kern or underline
          // from earlier steps is gone. The adding cases above and below change their own keys and
          // leave the rest.
          text->setAttributes({{NSBaselineOffsetAttributeName, value}}, range);
          for (std::size_t i = location; i < location + length; ++i) expected[i] = {{NSBaselineOffsetAttributeName, value}};
          break;
        case 3:
          text->addAttributes({{NSUnderlineStyleAttributeName, 1}, {NSKernAttributeName, value}}, range);
          for (std::size_t i = location; i < location + length; ++i) {
            expected[i][NSUnderlineStyleAttributeName] = 1;
            expected[i][NSKernAttributeName] = value;
          }
          break;
        default: {
          // Two characters in place of the range, with the attributes of
          // its first one; the text keeps about its length.
          NSAttributes inherited = expected[location];
          text->replaceCharactersInRange(range, "yz");
          // The inherited attributes were copied first, since this erase can destroy the entry
          // they came from. It also makes iterators into the vector invalid, so the insertion
          // below computes its position anew.
          expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(location),
                         expected.begin() + static_cast<std::ptrdiff_t>(location + length));
          expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(location), 2, inherited);
          break;
        }
      }
      check(name);
      // A failed ASSERT inside check leaves just that lambda. Without this test, the loops would
      // go on with a model and a text that no longer agree.
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

// Pango walks a layout's attributes again for every run of glyphs it makes,
// so a text of many runs must not give it an attribute per run: each kind
// of attribute comes where its value changes (equal values of distinct
// objects are one value), the base font is given once, and runs in it get
// none. The layout shows what one attribute per run showed.
TEST(AttributedText, PangoGetsEachKindOfAttributeOnlyWhereItChanges) {
  // The italic flag alternates, so the font changes at every character while the colour has one
  // value throughout. That gives 5000 upright and 5000 italic runs.
  const std::size_t runs = 10000;
  auto regular = make<NSFont>("DejaVu Sans", 12, 5, false);
  auto text = NSMutableAttributedString::withString(std::string(runs, 'a'));
  for (std::size_t i = 0; i < runs; ++i) {
    // Every run its own font and colour objects.
    text->addAttributes({{NSFontAttributeName, make<NSFont>("DejaVu Sans", 12, 5, i % 2 == 1)},
                         {NSForegroundColorAttributeName, NSColor::withRed(0.2, 0.4, 0.6, 1)}},
                        NSRange{i, 1});
  }
  auto countOf = [](PangoAttrList* list, PangoAttrType type) {
    auto listed = listedAttributes(list);
    // Checks the order of the attributes by their start besides counting them, so each caller
    // below tests both.
    EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end(),
                               [](const PangoAttribute* a, const PangoAttribute* b) { return a->start_index < b->start_index; }));
    return std::count_if(listed.begin(), listed.end(), [&](const PangoAttribute* a) { return a->klass->type == type; });
  };
  {
    // A label's list: the base font over everything, then the italic runs.
    TextLayoutOptions options;
    // The options hold a plain pointer to the font and don't own it; regular has to live as long
    // as they are used.
    options.baseFont = regular.get();
    PangoAttrList* list = newPangoAttrList(*text, options);
    // One base font over the whole text plus 10000 / 2 = 5000 italic runs. The upright runs look
    // like the base font and add nothing.
    EXPECT_EQ(countOf(list, PANGO_ATTR_FONT_DESC), static_cast<std::ptrdiff_t>(1 + runs / 2));
    EXPECT_EQ(countOf(list, PANGO_ATTR_FOREGROUND), 1);
    // 4294967295 is the largest end index and means up to the end of the text. The base font has
    // to come first so that the italic runs after it take precedence.
    EXPECT_EQ(describePangoAttributes(list).substr(0, 28), "0 4294967295 font DejaVu San") << "the base font first";
    pango_attr_list_unref(list);
  }
  {
    // A layout in the base font: the italic runs alone.
    PangoLayout* layout = pango_layout_new(sharedMeasuringContext());
    configureTextLayout(layout, *text, *regular, {});
    EXPECT_EQ(countOf(pango_layout_get_attributes(layout), PANGO_ATTR_FONT_DESC), static_cast<std::ptrdiff_t>(runs / 2));
    EXPECT_EQ(countOf(pango_layout_get_attributes(layout), PANGO_ATTR_FOREGROUND), 1);
    g_object_unref(layout);
  }
  {
    // Runs of one look are one attribute, however many objects they hold
    // (in a paragraph of short words no longer than an item, which gets
    // nothing more).
    const std::size_t letters = 1000;
    std::string words(letters, 'b');
    // Puts a space at 9, 19, 29 and so on: words of nine letters, each followed by a space.
    for (std::size_t i = 9; i < letters; i += 10) words[i] = ' ';
    auto plain = NSMutableAttributedString::withString(words);
    for (std::size_t i = 0; i < letters; ++i) {
      // The underline alternates between the integer 1 and the floating-point 1.0, and each font
      // is a new object. All of these are equal in value, so one font and one underline must come
      // out for the 1000 characters.
      plain->addAttributes({{NSFontAttributeName, make<NSFont>("DejaVu Sans", 14, 9, false)},
                            {NSUnderlineStyleAttributeName, i % 2 ? foundation::AnyValue(1) : foundation::AnyValue(1.0)}},
                           NSRange{i, 1});
    }
    PangoAttrList* list = newPangoAttrList(*plain);
    EXPECT_EQ(describePangoAttributes(list), "0 1000 font DejaVu Sans Bold 14px\n0 1000 underline 1\n");
    pango_attr_list_unref(list);
  }

  // Drawn as with one attribute of each kind per run.
  auto words = NSMutableAttributedString::withString("");
  // The reference is built by hand, with a font and a colour for each run and nothing joined. It
  // must draw the same as the shorter list does.
  PangoAttrList* perRun = pango_attr_list_new();
  for (int i = 0; i < 300; ++i) {
    // Pango's attribute indexes are bytes, so the size of the UTF-8 string before and after the
    // append gives the run's start and end.
    std::size_t start = words->string().size();
    words->appendAttributedString(*NSAttributedString::withString(
        i % 7 == 0 ? "wordy " : "ab ", {{NSFontAttributeName, make<NSFont>("DejaVu Sans", 13, i % 3 == 0 ? 9 : 5, i % 2 == 1)},
                                        {NSForegroundColorAttributeName, NSColor::withRed(i % 5 == 0 ? 1 : 0, 0, 0, 1)}}));
    // Made from the same size, weight and slant as the run's font. The attribute copies the
    // description, which is therefore freed right after.
    PangoFontDescription* description = make<NSFont>("DejaVu Sans", 13, i % 3 == 0 ? 9 : 5, i % 2 == 1)->newPangoDescription();
    PangoAttribute* font = pango_attr_font_desc_new(description);
    pango_font_description_free(description);
    PangoAttribute* color = pango_attr_foreground_new(i % 5 == 0 ? 65535 : 0, 0, 0);
    for (PangoAttribute* attribute : {font, color}) {
      attribute->start_index = static_cast<guint>(start);
      attribute->end_index = static_cast<guint>(words->string().size());
      // The list takes over the attribute, so it isn't destroyed here.
      pango_attr_list_insert(perRun, attribute);
    }
  }
  auto draw = [&](PangoLayout* layout) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 420, 600);
    cairo_t* cr = cairo_create(surface);
    drawTextLayout(cr, layout, 0, 0);
    cairo_destroy(cr);
    // Drawing may still be pending, so the surface is flushed before its bytes are read. They are
    // copied before the surface is destroyed, which would free them. The stride counts the bytes
    // of a row, padding included.
    cairo_surface_flush(surface);
    const auto* data = cairo_image_surface_get_data(surface);
    std::vector<unsigned char> pixels(data, data + cairo_image_surface_get_stride(surface) * 600);
    cairo_surface_destroy(surface);
    return pixels;
  };
  TextLayoutOptions wrapping;
  wrapping.width = 400;
  wrapping.wraps = true;
  PangoLayout* kit = pango_layout_new(sharedMeasuringContext());
  configureTextLayout(kit, *words, *regular, wrapping);
  PangoLayout* bare = pango_layout_new(sharedMeasuringContext());
  pango_layout_set_text(bare, words->string().c_str(), -1);
  pango_layout_set_attributes(bare, perRun);
  // Width and wrap mode have to be those the options above lead to, 400 points with breaks between
  // words or, if need be, characters. Otherwise the lines would differ for reasons that have
  // nothing to do with the attributes.
  pango_layout_set_width(bare, 400 * PANGO_SCALE);
  pango_layout_set_wrap(bare, PANGO_WRAP_WORD_CHAR);
  // Makes sure that the text really wraps into many lines, so that equal line counts and pixels
  // mean something.
  EXPECT_GT(pango_layout_get_line_count(kit), 10);
  EXPECT_EQ(pango_layout_get_line_count(kit), pango_layout_get_line_count(bare));
  EXPECT_TRUE(draw(kit) == draw(bare)) << "the same pixels";
  g_object_unref(kit);
  g_object_unref(bare);
  // The layout holds a reference of its own to the list, so the one from its creation is released
  // here.
  pango_attr_list_unref(perRun);
}

// Pango takes widths in units of 1/1024 point in an int: a width past about
// 2.1 million points is as wide as Pango lays out (was a narrow one), as is
// any width past that, however huge; a non-number is no width.
TEST(TextLayoutWidth, AWidthPastWhatPangoHoldsIsTheWidestItCanLayOut) {
  // 10.5 * 1024 = 10752. Values too large for an int must be clamped before the conversion, which
  // is undefined in C++ for a number out of range; a NaN passes no comparison, so it needs a case
  // of its own and becomes 0.
  EXPECT_EQ(pangoUnits(10.5), 10752);
  EXPECT_EQ(pangoUnits(1e18), INT_MAX);
  EXPECT_EQ(pangoUnits(-1e18), INT_MIN);
  EXPECT_EQ(pangoUnits(std::numeric_limits<CGFloat>::infinity()), INT_MAX);
  EXPECT_EQ(pangoUnits(std::numeric_limits<CGFloat>::quiet_NaN()), 0);

  auto storage = make<NSTextStorage>("A line long enough to wrap when laid out narrowly, with many words in it.");
  auto manager = make<NSLayoutManager>();
  auto container = make<NSTextContainer>(NSSize{0, 0});
  // The text reaches the container through the manager, so both links are needed before anything
  // can be measured.
  storage->addLayoutManager(manager);
  manager->addTextContainer(container);
  // The container still has width 0, which means no limit, so this is the size of the text on one
  // line and the measure for the huge widths below.
  const NSSize unlimited = manager->usedRectForTextContainer(*container).size;
  // The limit is INT_MAX / 1024, about 2.097 million points. 3e6 lies just past it; the others are
  // far beyond, up to near the largest double, where multiplying by 1024 gives infinity.
  for (CGFloat width : {3e6, 1e9, 1e18, 1e308}) {
    container->setSize(NSSize{width, 0});
    EXPECT_EQ(manager->usedRectForTextContainer(*container).size, unlimited) << width;
  }
  container->setSize(NSSize{100, 0});
  // The counterpart: at 100 points the same container does wrap, so the equal sizes above don't
  // come from a width that is ignored.
  EXPECT_GT(manager->usedRectForTextContainer(*container).size.height, 3 * unlimited.height) << "a narrow one wraps";
}
