// Long words and long paragraphs without a display: a word wider than
// Pango's units hold wraps between its characters in full lines, a layout
// without a width stops at the widest the kit lays out, items are cut where
// a line may break or else between clusters (never inside one) and leave
// the lines of ordinary text as they were, a long text measures a few
// lines at a time as in one layout (also past what Pango's units hold), and
// points and ranges of a long word map to the word's own characters.

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "Platform/AppKit/Text/NSAttributedString.h"
#include "Platform/AppKit/Text/NSFont.h"
#include "Platform/AppKit/Text/NSLayoutManager.h"
#include "Platform/AppKit/Text/TextLayout.h"

using namespace appkit;

namespace {

// `count` letters in a row, the alphabet over and over.
std::string lettersInARow(std::size_t count) {
  std::string word(count, 'a');
  for (std::size_t i = 0; i < count; ++i) word[i] = static_cast<char>('a' + i % 26);
  return word;
}

// Words of two to nine letters and their blanks, `bytes` long.
std::string ordinaryWords(std::size_t bytes) {
  std::string text;
  for (std::size_t word = 0; text.size() < bytes; ++word) text += lettersInARow(2 + word * 5 % 8) + ' ';
  text.resize(bytes);
  return text;
}

struct LongWordLine {
  std::size_t start = 0, length = 0;
  int width = 0;  // Pango units
};

std::vector<LongWordLine> longWordLinesOf(PangoLayout* layout) {
  std::vector<LongWordLine> lines;
  for (GSList* item = pango_layout_get_lines_readonly(layout); item; item = item->next) {
    auto* line = static_cast<PangoLayoutLine*>(item->data);
    PangoRectangle logical;
    pango_layout_line_get_extents(line, nullptr, &logical);
    lines.push_back({static_cast<std::size_t>(line->start_index), static_cast<std::size_t>(line->length), logical.width});
  }
  return lines;
}

// The byte offsets inside paragraphs where the text's items are cut.
std::vector<std::size_t> itemCutsOf(PangoAttrList* list, const std::string& text) {
  std::vector<std::size_t> cuts;
  for (const PangoAttribute* attribute : listedAttributes(list)) {
    const std::size_t start = attribute->start_index;
    if (attribute->klass->type == PANGO_ATTR_GRAVITY_HINT && start > 0 && text[start - 1] != '\n') cuts.push_back(start);
  }
  return cuts;
}

}  // namespace

// 20,000 letters at 200 points are some 2.4 million points wide, more than
// 2^31 Pango units: laid out in one item, the word measured a few points
// and was not wrapped.
TEST(LongWords, AWordWiderThanPangosUnitsWrapsInFullLinesAtItsWidth) {
  const std::string word = lettersInARow(20000);
  const auto font = make<NSFont>("DejaVu Sans", 200, 5, false);
  const auto text = NSAttributedString::withString(word, {{NSFontAttributeName, font}});
  const int em = pangoUnits(200);
  PangoLayout* layout = pango_layout_new(sharedMeasuringContext());
  // What the word takes unwrapped, a thousand letters at a time.
  double unwrapped = 0;
  for (std::size_t at = 0; at < word.size(); at += 1000) {
    configureTextLayout(layout, *NSAttributedString::withString(word.substr(at, 1000), {{NSFontAttributeName, font}}), *font, {});
    int width = 0;
    pango_layout_get_size(layout, &width, nullptr);
    unwrapped += width;
  }
  ASSERT_GT(unwrapped, double(INT_MAX)) << "the word is wider than Pango's units hold";

  struct Case {
    const char* name;
    CGFloat width;
    int lineWidth;  // Pango units
  } cases[] = {
      {"a page's width", 750, pangoUnits(750)},
      {"wider", 40000, pangoUnits(40000)},
      {"no width: the widest the kit lays out", 0, pangoUnits(kWidestTextLayout)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextLayoutOptions options;
    options.width = c.width;
    options.wraps = c.width > 0;
    configureTextLayout(layout, *text, *font, options);
    const std::vector<LongWordLine> lines = longWordLinesOf(layout);
    ASSERT_GE(lines.size(), static_cast<std::size_t>(unwrapped / c.lineWidth));
    std::size_t letters = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      letters += lines[i].length;
      // Full lines, each broken with a hyphen; one that ends where an item
      // does may take the hyphen past the width.
      EXPECT_LE(lines[i].width, c.lineWidth + em / 2) << "line " << i;
      if (i + 1 < lines.size()) {
        EXPECT_GE(lines[i].width, c.lineWidth - 2 * em) << "line " << i;
      }
    }
    EXPECT_EQ(letters, word.size()) << "every letter once";
    const NSSize size = textLayoutSize(layout);
    EXPECT_LE(size.width, c.lineWidth / PANGO_SCALE + 100);
    EXPECT_GE(size.height, 200.0 * static_cast<double>(lines.size()));
  }
  // Unwrapped, it is as wide as the widest the kit lays out.
  const int widest = unwrappedLayoutWidth(layout, INT_MAX);
  EXPECT_LE(widest, pangoUnits(kWidestTextLayout));
  EXPECT_GE(widest, pangoUnits(kWidestTextLayout) - 2 * em);
  g_object_unref(layout);
}

// A text without a width that might be wider than the widest layout wraps
// there, but its lines stand as without a width: a right-aligned or
// right-to-left one at the right of its widest line, not at the right of
// the widest layout.
TEST(LongWords, AnUnlimitedTextKeptToTheWidestLayoutIsAlignedAsWithoutAWidth) {
  // Narrow letters, taken to be far wider than they are.
  const std::string narrow(150000, 'i');
  std::string hebrew;
  for (int i = 0; i < 75000; ++i) hebrew += "\xD7\x99";  // yod
  const auto font = make<NSFont>("DejaVu Sans", 12, 5, false);
  struct Case {
    const char* name;
    const std::string& text;
    NSTextAlignment alignment;
  } cases[] = {
      {"left", narrow, NSTextAlignment::left},
      {"centred", narrow, NSTextAlignment::center},
      {"right", narrow, NSTextAlignment::right},
      {"right to left", hebrew, NSTextAlignment::natural},
  };
  PangoLayout* layout = pango_layout_new(sharedMeasuringContext());
  PangoLayout* plain = pango_layout_new(sharedMeasuringContext());
  PangoFontDescription* description = font->newPangoDescription();
  pango_layout_set_font_description(plain, description);
  pango_font_description_free(description);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextLayoutOptions options;
    options.alignment = c.alignment;
    configureTextLayout(layout, *NSAttributedString::withString(c.text), *font, options);
    ASSERT_GT(pango_layout_get_width(layout), 0) << "kept to the widest layout";
    // Pango without a width aligns the line within itself.
    pango_layout_set_text(plain, c.text.c_str(), static_cast<int>(c.text.size()));
    PangoRectangle kit, own;
    pango_layout_get_extents(layout, nullptr, &kit);
    pango_layout_get_extents(plain, nullptr, &own);
    EXPECT_EQ(pango_layout_get_line_count(layout), 1);
    EXPECT_NEAR(kit.width, own.width, PANGO_SCALE);
    EXPECT_LE(kit.x, PANGO_SCALE) << "drawn where it stands without a width";
  }
  g_object_unref(plain);
  g_object_unref(layout);
}

// Items end where the kit's attributes do: a long paragraph is cut where a
// line may break, a long word between clusters of characters, and nothing
// else is cut. Lists merged as GTK merges a label's keep the cuts.
TEST(LongWords, ItemsAreCutWhereLinesMayBreakOrBetweenClusters) {
  std::string accents, families, paragraphs, mediumWords;
  for (int i = 0; i < 2000; ++i) accents += "e\xCC\x81";                                                   // e + U+0301
  const std::string family = "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // 👩‍👩‍👧
  for (int i = 0; i < 300; ++i) families += family;
  for (int i = 0; i < 500; ++i) paragraphs += ordinaryWords(60) + "\n";
  for (int i = 0; i < 12; ++i) mediumWords += lettersInARow(64) + " ";
  struct Case {
    const char* name;
    std::string text;
    std::size_t longestItem;          // bytes
    std::size_t fewestCuts;           // at least
    std::size_t cutsAfterEvery = 0;   // a multiple of this many bytes
    const char* notBefore = nullptr;  // never cut before these bytes
    char after = 0;                   // every cut after this character
  } cases[] = {
      {"a paragraph of words", ordinaryWords(20000), 1024, 19, 0, nullptr, ' '},
      {"a long word", lettersInARow(5000), 64, 78},
      {"letters with their accents", accents, 64, 90, 3, "\xCC\x81"},
      // A line may break between pictographs.
      {"emoji sequences", families, 1024, 5, family.size()},
      {"short paragraphs", paragraphs, 0, 0},
      {"words of 64 letters", mediumWords, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PangoAttrList* list = newPangoAttrList(*NSAttributedString::withString(c.text));
    const std::vector<std::size_t> cuts = itemCutsOf(list, c.text);
    if (c.longestItem == 0) {
      EXPECT_TRUE(cuts.empty()) << cuts.size();
    } else {
      EXPECT_GE(cuts.size(), c.fewestCuts);
    }
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
      EXPECT_LE(cut - from, c.longestItem) << "at " << cut;
      EXPECT_GT(cut, from);
      if (c.cutsAfterEvery) {
        EXPECT_EQ(cut % c.cutsAfterEvery, 0u) << "at " << cut;
      }
      if (c.notBefore) {
        EXPECT_NE(c.text.compare(cut, 2, c.notBefore), 0) << "at " << cut;
      }
      if (c.after) {
        EXPECT_EQ(c.text[cut - 1], c.after) << "at " << cut;
      }
      from = cut;
    }
    // GTK joins equal neighbours of a label's list with ours.
    PangoAttrList* merged = pango_attr_list_new();
    for (const PangoAttribute* attribute : listedAttributes(list)) pango_attr_list_change(merged, pango_attribute_copy(attribute));
    EXPECT_EQ(itemCutsOf(merged, c.text), cuts) << "merged";
    pango_attr_list_unref(merged);
    pango_attr_list_unref(list);
  }
}

// Cut where lines may break, the items of ordinary text break into the
// lines Pango gives the text in one item.
TEST(LongWords, CutItemsLeaveTheLinesOfOrdinaryTextAsTheyWere) {
  const std::string text = ordinaryWords(30000);
  const auto font = make<NSFont>("DejaVu Sans", 13, 5, false);
  PangoLayout* kit = pango_layout_new(sharedMeasuringContext());
  PangoLayout* plain = pango_layout_new(sharedMeasuringContext());
  PangoFontDescription* description = font->newPangoDescription();
  pango_layout_set_font_description(plain, description);
  pango_font_description_free(description);
  pango_layout_set_wrap(plain, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_text(plain, text.c_str(), static_cast<int>(text.size()));
  for (CGFloat width : {40.0, 300.0, 750.0}) {
    SCOPED_TRACE(width);
    TextLayoutOptions options;
    options.width = width;
    options.wraps = true;
    configureTextLayout(kit, *NSAttributedString::withString(text), *font, options);
    ASSERT_FALSE(itemCutsOf(pango_layout_get_attributes(kit), text).empty());
    pango_layout_set_width(plain, pangoUnits(width));
    const std::vector<LongWordLine> cut = longWordLinesOf(kit), whole = longWordLinesOf(plain);
    ASSERT_EQ(cut.size(), whole.size());
    for (std::size_t i = 0; i < cut.size(); ++i) {
      ASSERT_EQ(cut[i].start, whole[i].start) << "line " << i;
      EXPECT_EQ(cut[i].width, whole[i].width) << "line " << i;
    }
  }
  g_object_unref(plain);
  g_object_unref(kit);
}

// The layout manager measures a long text a few lines at a time, which
// give what the whole text in one layout gives, and sums them past what
// Pango's units hold.
TEST(LongWords, LongTextsMeasureInPiecesAsInOneLayout) {
  auto spaced = make<NSParagraphStyle>();
  spaced->paragraphSpacing = 9;
  spaced->firstLineHeadIndent = 30;
  auto mixed = NSMutableAttributedString::withString(lettersInARow(30000) + "\n" + ordinaryWords(30000) + "\n\nRound 1.");
  mixed->addAttribute(NSParagraphStyleAttributeName, spaced, NSRange{0, mixed->length()});
  mixed->addAttribute(NSFontAttributeName, NSFont::boldSystemFontOfSize(15), NSRange{20000, 20000});
  struct Case {
    const char* name;
    std::shared_ptr<NSAttributedString> text;
  } cases[] = {
      {"a word of 60,000 letters", NSAttributedString::withString(lettersInARow(60000))},
      {"a paragraph of 60 KB", NSAttributedString::withString(ordinaryWords(60000))},
      {"a word and words, spaced and indented", mixed},
  };
  for (const Case& c : cases) {
    for (CGFloat width : {300.0, 0.0}) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(width));
      auto storage = make<NSTextStorage>();
      storage->setAttributedString(*c.text);
      auto manager = make<NSLayoutManager>();
      auto container = make<NSTextContainer>(NSSize{width, 0});
      storage->addLayoutManager(manager);
      manager->addTextContainer(container);
      const NSRect pieces = manager->usedRectForTextContainer(*container);
      manager->pangoLayout();  // the whole text in one layout
      EXPECT_EQ(pieces, manager->usedRectForTextContainer(*container));
    }
  }

  // 30,000 letters at 72 points a line each: some 2.5 million points tall.
  const auto large = NSFont::systemFontOfSize(72);
  auto measure = [&](std::size_t letters) {
    auto storage = make<NSTextStorage>(lettersInARow(letters));
    storage->addAttribute(NSFontAttributeName, large, NSRange{0, letters});
    auto manager = make<NSLayoutManager>();
    auto container = make<NSTextContainer>(NSSize{1, 0});
    storage->addLayoutManager(manager);
    manager->addTextContainer(container);
    return manager->usedRectForTextContainer(*container).size.height;
  };
  const CGFloat tenth = measure(3000);
  const CGFloat tall = measure(30000);
  EXPECT_GT(tall, INT_MAX / double(PANGO_SCALE));
  EXPECT_NEAR(tall, 10 * tenth, tenth / 100);
}

// Nothing is added to the text of a long word: points and glyph ranges
// through the layout manager map to the word's own characters (UTF-16
// indexes of letters, accented letters and pictographs).
TEST(LongWords, PointsAndRangesOfALongWordMapToItsOwnCharacters) {
  std::string word;
  for (int i = 0; i < 5000; ++i) word += "a\xC3\xA9\xF0\x9F\x98\x80";  // a, é, 😀
  auto storage = make<NSTextStorage>(word);
  EXPECT_EQ(PangoText(*storage).text(), word);
  auto manager = make<NSLayoutManager>();
  auto container = make<NSTextContainer>(NSSize{300, 0});
  storage->addLayoutManager(manager);
  manager->addTextContainer(container);
  PangoLayout* layout = manager->pangoLayout();
  const int lines = pango_layout_get_line_count(layout);
  ASSERT_GT(lines, 100);
  const foundation::NSString& units = storage->nsString();
  for (int index : {0, 1, lines / 2, lines - 1}) {
    SCOPED_TRACE(index);
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    for (int i = 0; i < index; ++i) pango_layout_iter_next_line(iter);
    int top = 0, bottom = 0;
    pango_layout_iter_get_line_yrange(iter, &top, &bottom);
    const std::size_t start = units.utf16Offset(static_cast<std::size_t>(pango_layout_iter_get_line_readonly(iter)->start_index));
    pango_layout_iter_free(iter);
    const CGFloat middle = (top + bottom) / 2.0 / PANGO_SCALE;
    EXPECT_EQ(manager->characterIndexForPoint(NSPoint{container->lineFragmentPadding() + 0.5, middle}, *container), start);
    const NSRect first = manager->boundingRectForGlyphRange(NSRange{start, 1}, *container);
    EXPECT_NEAR(first.origin.y, top / double(PANGO_SCALE), 0.01);
    EXPECT_NEAR(first.origin.x, container->lineFragmentPadding(), 0.01);
  }
}
