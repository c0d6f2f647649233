// Paragraph spacing and head indents of attributed text as Pango shows it:
// the shown text and its attributes, the height the spacing adds, offsets
// between model and shown text, and hit testing below spaced paragraphs.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Platform/AppKit/NSControl.h"
#include "Platform/AppKit/Text/NSAttributedString.h"
#include "Platform/AppKit/Text/NSFont.h"
#include "Platform/AppKit/Text/NSLayoutManager.h"
#include "Platform/AppKit/Text/TextLayout.h"

using namespace appkit;

namespace {

// The indent's stand-in in the shown text (a word joiner).
const std::string kJoiner = "\xE2\x81\xA0";

// Both head indents get the same value, so the first line and any wrapped lines of a paragraph are
// asked to start at one x. With the default of 0 the style carries spacing alone.
std::shared_ptr<NSParagraphStyle> roomyStyle(CGFloat spacing, CGFloat indent = 0) {
  auto style = make<NSParagraphStyle>();
  style->paragraphSpacing = spacing;
  style->firstLineHeadIndent = indent;
  style->headIndent = indent;
  return style;
}

// The family and size are named outright because the expected attribute strings below spell them
// out; changing either here means changing `plainFont` too.
std::shared_ptr<NSFont> paragraphTestFont() { return make<NSFont>("DejaVu Sans", 12, 5, false); }

// The text with the font throughout and the styles over their ranges.
std::shared_ptr<NSMutableAttributedString> styledText(
    const std::string& text, const std::vector<std::pair<NSRange, std::shared_ptr<NSParagraphStyle>>>& styles) {
  auto string = NSMutableAttributedString::withString(text, {{NSFontAttributeName, paragraphTestFont()}});
  // Ranges count UTF-16 units, not bytes: a bullet followed by " Item" is six units long though it
  // takes eight bytes of UTF-8.
  for (const auto& [range, style] : styles) string->addAttribute(NSParagraphStyleAttributeName, style, range);
  return string;
}

// The layout manager of a text in a container of the width.
struct LaidOutText {
  // The member initialisers below have run before this body, so all three objects exist when they
  // are joined. The struct keeps no reference to `text` itself, and callers do pass temporaries.
  LaidOutText(const NSAttributedString& text, CGFloat width) {
    container->setSize(NSSize{width, 0});
    storage->setAttributedString(text);
    storage->addLayoutManager(manager);
    manager->addTextContainer(container);
  }
  // Sharing ownership of all three here keeps them alive for as long as a test queries them,
  // whichever of them own each other.
  std::shared_ptr<NSTextStorage> storage = make<NSTextStorage>();
  std::shared_ptr<NSLayoutManager> manager = make<NSLayoutManager>();
  std::shared_ptr<NSTextContainer> container = make<NSTextContainer>();
};

}  // namespace

// Compares the shown text and a printed form of its attribute list with literal expectations, then
// builds both again with insertion turned off.
TEST(ParagraphRoom, ShownTextAndAttributesOfSpacedAndIndentedParagraphs) {
  const std::string plainFont = "font DejaVu Sans 12px";
  // Each line of `attributes` starts with a start and an end byte offset in the shown text, not
  // the model's. In the list item case the joiner fills bytes 6 to 9, and the eight bytes of the
  // item follow up to 17. Line heights are in Pango units, so 10 points read 10240. In the last
  // case the empty paragraph carries an indent too, yet no joiner is expected for it.
  struct Case {
    const char* name;
    std::shared_ptr<NSMutableAttributedString> text;
    std::string shown;
    std::string attributes;
  } table[] = {
      {"no paragraph style: as it stands", styledText("One\nTwo", {}), "One\nTwo", "0 7 " + plainFont + "\n"},
      {"a style without room: as it stands", styledText("One\nTwo", {{{0, 7}, make<NSParagraphStyle>()}}), "One\nTwo",
       "0 7 " + plainFont + "\n"},
      {"spacing 10: one line of 10 points after the first paragraph",
       styledText("One\nTwo", {{{0, 7}, roomyStyle(10)}}), "One\n\nTwo",
       "0 4 " + plainFont + "\n4 5 PANGO_ATTR_ABSOLUTE_LINE_HEIGHT 10240\n5 8 " + plainFont + "\n"},
      {"spacing on the last paragraph only: nothing",
       styledText("One\nTwo", {{{4, 3}, roomyStyle(10)}}), "One\nTwo", "0 7 " + plainFont + "\n"},
      {"a final line feed ends no spaced paragraph", styledText("One\n", {{{0, 4}, roomyStyle(10)}}), "One\n",
       "0 4 " + plainFont + "\n"},
      {"an indented list item: a blank shape before its bullet",
       styledText("Intro\n\xE2\x80\xA2 Item", {{{6, 6}, roomyStyle(0, 20)}}), "Intro\n" + kJoiner + "\xE2\x80\xA2 Item",
       "0 6 " + plainFont + "\n6 9 shape 20x0\n9 17 " + plainFont + "\n"},
      {"spacing and indent at one place: the line, then the indent",
       styledText("One\nTwo\n\nThree", {{{0, 4}, roomyStyle(6)}, {{4, 4}, roomyStyle(0, 8)}, {{8, 6}, roomyStyle(0, 8)}}),
       "One\n\n" + kJoiner + "Two\n\n" + kJoiner + "Three",
       "0 4 " + plainFont + "\n4 5 PANGO_ATTR_ABSOLUTE_LINE_HEIGHT 6144\n5 8 shape 8x0\n8 13 " + plainFont +
           "\n13 16 shape 8x0\n16 21 " + plainFont + "\n"},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.name);
    PangoText shown(*c.text);
    EXPECT_EQ(shown.text(), c.shown);
    // The flag has to agree with the text: true exactly when the shown string equals the model's,
    // as for a style without room or spacing on the last paragraph only.
    EXPECT_EQ(shown.insertsNothing(), c.shown == c.text->string());
    PangoAttrList* list = newPangoAttrList(*c.text);
    EXPECT_EQ(describePangoAttributes(list), c.attributes);
    // The list belongs to the caller, and the variable is reused below, so it is released before
    // the next one is assigned.
    pango_attr_list_unref(list);
    // A text view's buffer and a one-line text keep the model's text.
    TextLayoutOptions asItStands;
    asItStands.asItStands = true;
    list = newPangoAttrList(*c.text, asItStands);
    // A shape covers the bytes of an inserted joiner. Without the joiner the same range would fall
    // on the text's own characters, so no shape may remain.
    EXPECT_EQ(describePangoAttributes(list).find("shape"), std::string::npos);
    pango_attr_list_unref(list);
    EXPECT_EQ(PangoText(*c.text, true).text(), c.text->string());
  }
}

// Compares each styled text with the same text unstyled, so the expected differences hold whatever
// height and widths the font gives.
TEST(ParagraphRoom, SpacingAddsItsHeightAndIndentsItsWidth) {
  auto font = paragraphTestFont();
  const std::string text = "First paragraph\nSecond paragraph\nThird";
  const CGFloat plain = measureText(*styledText(text, {}), *font).size.height;
  for (CGFloat spacing : {4.0, 10.0, 23.5}) {
    SCOPED_TRACE(spacing);
    // The first paragraph with its line feed takes 16 units and the second 17, so 33 covers both
    // and leaves out "Third". A spacing of 23.5 should therefore add 47 points.
    CGFloat spaced = measureText(*styledText(text, {{{0, 33}, roomyStyle(spacing)}}), *font).size.height;
    EXPECT_NEAR(spaced - plain, 2 * spacing, 1) << "two gaps: none after the last paragraph";
  }
  // An indented paragraph moves right by the indent, the others stay.
  auto indented = styledText(text, {{{16, 17}, roomyStyle(0, 30)}});
  LaidOutText laidOut(*indented, 400);
  LaidOutText plainLaidOut(*styledText(text, {}), 400);
  // These are the starts of the three paragraphs and one character inside the second. Only indexes
  // 16 and 20 lie in the indented range, which ends before 33.
  for (std::size_t index : {0u, 16u, 20u, 33u}) {
    NSRect shifted = laidOut.manager->boundingRectForGlyphRange(NSRange{index, 1}, *laidOut.container);
    NSRect unshifted = plainLaidOut.manager->boundingRectForGlyphRange(NSRange{index, 1}, *plainLaidOut.container);
    EXPECT_NEAR(shifted.origin.x - unshifted.origin.x, index >= 16 && index < 33 ? 30 : 0, 0.5) << index;
    // The indent must move a character's rectangle without widening it, not even that of the first
    // character, which stands right after the blank shape.
    EXPECT_NEAR(shifted.size.width, unshifted.size.width, 0.01) << index;
  }
}

// Walks every whole character from model index to shown byte and back, then checks the offsets
// that have no exact counterpart: half a surrogate pair and inserted bytes.
TEST(ParagraphRoom, ModelIndexesAndShownOffsetsMapBothWays) {
  // U+1F600 is a surrogate pair: two UTF-16 units, four bytes.
  const std::string grin = "\xF0\x9F\x98\x80";
  auto text = styledText("A" + grin + "\nB" + grin + "\n\nC", {{{0, 4}, roomyStyle(8, 12)}, {{4, 5}, roomyStyle(8, 12)}});
  PangoText shown(*text);
  ASSERT_EQ(shown.text(), kJoiner + "A" + grin + "\n\n" + kJoiner + "B" + grin + "\n\n\n\nC")
      << "the empty paragraph gets its line but no indent";
  const foundation::NSString& units = text->nsString();
  // The index equal to the length is included, since a range may end there; it has no character to
  // compare, hence the second check on the length.
  for (std::size_t index = 0; index <= units.length(); ++index) {
    // Low surrogates are skipped because they cannot come back to themselves: index 2, inside the
    // first pair, and index 3, the line feed, both map to byte 8.
    if (index < units.length() && units.utf16()[index] >= 0xDC00 && units.utf16()[index] < 0xE000) continue;
    std::size_t byte = shown.byteOffsetOfIndex(units, index);
    EXPECT_EQ(shown.indexOfByteOffset(units, byte), index) << index;
    if (index < units.length()) {
      // Comparing the first byte is enough to notice an offset that lands on a joiner, as no
      // character of this text begins with the joiner's first byte.
      EXPECT_EQ(shown.text().substr(byte, 1), text->string().substr(byteOffsetOfIndex(units, index), 1)) << index;
    }
  }
  EXPECT_EQ(shown.byteOffsetOfIndex(units, 2), 8u) << "half a pair rounds up to its end";
  // Inserted bytes read as the paragraph's line feed above, or its first
  // character.
  EXPECT_EQ(shown.indexOfByteOffset(units, 9), 3u) << "the line below the first paragraph";
  // The second joiner takes bytes 10 to 12, so 10 is its first byte and 11 lies inside it; both
  // read as "B", index 4.
  EXPECT_EQ(shown.indexOfByteOffset(units, 10), 4u) << "the second paragraph's indent";
  EXPECT_EQ(shown.indexOfByteOffset(units, 11), 4u);
  // Model byte 6 is the start of "B", after one byte for "A", four for the pair and one for the
  // line feed. As the end of a range it stays at 9, before the inserted line and joiner; as a
  // start it skips those four bytes to 13.
  EXPECT_EQ(shown.shownOffset(6, true), 9u) << "a range ending at the paragraph ends before what is inserted";
  EXPECT_EQ(shown.shownOffset(6), 13u);
}

// Takes rectangles from the layout manager and feeds points in them back to hit testing, which
// must return the same character although blank lines and an indent were inserted above it.
TEST(ParagraphRoom, HitTestingFindsCharactersBelowSpacedParagraphs) {
  std::string text;
  for (int i = 0; i < 4; ++i) text += "Paragraph " + std::to_string(i) + "\n";
  text += "\xE2\x80\xA2 item\nlink";
  // Each "Paragraph N" line is 12 units with its line feed, so four end at 48; the bullet, " item"
  // and its line feed make the next 7.
  auto string = styledText(text, {{{0, static_cast<std::size_t>(4 * 12)}, roomyStyle(12)},
                                  {{48, 7}, roomyStyle(12, 24)}});
  LaidOutText laidOut(*string, 400);
  const NSTextContainer& container = *laidOut.container;
  // Three from the end is the "i" of "link", index 56, so the hit is tested inside a word and not
  // at a line's edge.
  const std::size_t link = string->length() - 3;
  NSRect glyph = laidOut.manager->boundingRectForGlyphRange(NSRange{link, 1}, container);
  NSRect first = laidOut.manager->boundingRectForGlyphRange(NSRange{0, 1}, container);
  EXPECT_GT(glyph.origin.y, 5 * first.size.height + 5 * 12 - 1) << "below five lines and their gaps";
  EXPECT_EQ(laidOut.manager->characterIndexForPoint(NSPoint{glyph.midX(), glyph.midY()}, container), link);
  NSRect item = laidOut.manager->boundingRectForGlyphRange(NSRange{48, 1}, container);
  EXPECT_NEAR(item.origin.x, container.lineFragmentPadding() + 24, 0.5) << "the bullet sits at the indent";
  EXPECT_EQ(laidOut.manager->characterIndexForPoint(NSPoint{item.midX(), item.midY()}, container), 48u);
  // Twelve points left of the bullet is the middle of its 24 point indent.
  EXPECT_EQ(laidOut.manager->characterIndexForPoint(NSPoint{item.origin.x - 12, item.midY()}, container), 48u)
      << "the indent is its paragraph's";
  // In the gap below the first paragraph: its line feed, no character of
  // the next paragraph.
  EXPECT_EQ(laidOut.manager->characterIndexForPoint(NSPoint{first.midX(), first.maxY() + 6}, container), 11u);
  NSRect line = laidOut.manager->lineFragmentRectForGlyphAtIndex(link);
  EXPECT_NEAR(line.origin.y, glyph.origin.y, 1);
  // The text ends in "link" without a line feed or a gap after it, so the bottom of that line is
  // the bottom of the used rectangle.
  EXPECT_NEAR(laidOut.manager->usedRectForTextContainer(container).size.height, line.maxY(), 1);
}

// Measures one text twice through the same manager. The order matters: the height in pieces has to
// be read before any call that lays out the whole text.
TEST(ParagraphRoom, ALongTextMeasuredInPiecesKeepsItsGaps) {
  // Far beyond the size measured a piece at a time.
  std::string text;
  while (text.size() < 20 * 1024) text += "A paragraph of some length that is long enough to wrap in a narrow box.\n";
  text += "End";
  // The text is plain ASCII, so its byte count serves as a length in UTF-16 units; taking off 3
  // leaves "End" unstyled.
  auto string = styledText(text, {{{0, text.size() - 3}, roomyStyle(7, 10)}});
  LaidOutText laidOut(*string, 300);
  const CGFloat inPieces = laidOut.manager->usedRectForTextContainer(*laidOut.container).size.height;
  // Asked again, the whole text laid out at once.
  laidOut.manager->boundingRectForGlyphRange(NSRange{0, 1}, *laidOut.container);
  const CGFloat whole = laidOut.manager->usedRectForTextContainer(*laidOut.container).size.height;
  EXPECT_NEAR(inPieces, whole, 1);
}
