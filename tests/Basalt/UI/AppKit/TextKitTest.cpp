// The kit's text pieces without a display: formatters, links, the aligned
// text-field cell, the text sizer and the character at a point, the label
// rows of the factory, and the font, colour and appearance helpers.

#include <gtest/gtest.h>

#include <string>

#include "Basalt/UI/AppKit/Views/OvFormatter.h"
#include "Basalt/UI/AppKit/Views/OvTextFieldCell.h"
#include "Basalt/UI/AppKit/Views/OvTextSizer.h"
#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Platform/AppKit/NSAppearance.h"
#include "Platform/AppKit/Text/NSTextAttachment.h"
#include "Platform/Foundation/URL.h"
#include "tests/Basalt/Foundation/LogCapture.h"

using namespace appkit;
using basalt::OvTextFieldCell;
using basalt::OvTextSizer;
using basalt::OvUppercaseFormatter;

namespace {

auto factory() { return basalt::OvViewFactoryAppKitImp::shared(); }

// The font is set explicitly so that the sizer checks measure a known 13-point system font and two
// texts made here have the same line height; one check below reuses a height taken from another
// text.
std::shared_ptr<NSAttributedString> textKitPlain(const std::string& text) {
  return NSAttributedString::withString(text, {{NSFontAttributeName, NSFont::systemFontOfSize(13)}});
}

}  // namespace

// A missing value gives no text at all, while a number is shown as its digits. Upper-casing can
// lengthen a text: the six letters of "straße" become the seven of "STRASSE", so positions in the
// source need not match positions in the result.
TEST(KitFormatters, UppercaseTextsAttributesAndTypedText) {
  OvUppercaseFormatter upper;
  EXPECT_FALSE(upper.stringForObjectValue(foundation::AnyValue()));
  EXPECT_EQ(upper.stringForObjectValue("Settings"), "SETTINGS");
  EXPECT_EQ(upper.stringForObjectValue("straße"), "STRASSE");
  EXPECT_EQ(upper.stringForObjectValue(42), "42");

  // Only the M at 0 gets the kern. Reading it back at 4, on the D, therefore shows that the result
  // took its attributes from the first character and not from the character at the same place.
  auto mixed = NSMutableAttributedString::withString("Mixed");
  mixed->addAttribute(NSKernAttributeName, 1.5, NSRange{0, 1});
  auto shown = upper.attributedStringForObjectValue(mixed, nullptr);
  EXPECT_EQ(shown->string(), "MIXED");
  EXPECT_EQ(shown->attributeAtIndex(NSKernAttributeName, 4).numberAsDouble(), 1.5) << "the first character's attributes, all over";

  basalt::OvFormatter plain;
  EXPECT_EQ(plain.attributedStringForObjectValue(mixed, nullptr), mixed) << "same characters: the very same object";
  // An empty text has no first character to take attributes from. Both formatters are given
  // defaults here and must still answer with an empty text.
  NSAttributes defaults{{NSKernAttributeName, 3.0}};
  auto empty = plain.attributedStringForObjectValue(NSAttributedString::withString(""), &defaults);
  EXPECT_EQ(empty->string(), "");
  auto fromEmpty = upper.attributedStringForObjectValue(NSAttributedString::withString(""), &defaults);
  EXPECT_EQ(fromEmpty->length(), 0u);

  // The error starts out as "stale", so the empty text found afterwards proves that a successful
  // call clears it.
  foundation::AnyValue value;
  std::string error = "stale";
  EXPECT_TRUE(upper.getObjectValue(value, "abc", &error));
  EXPECT_EQ(*value.asString(), "abc") << "typed text is not upper-cased";
  EXPECT_EQ(error, "");
}

// The offsets used below count from the label's text: "Orvane" starts at 8, the first "Ann" covers
// 26 to 28 and the second 34 to 36.
TEST(KitLinks, AddLinkAndFirstLinkURL) {
  auto field = factory()->makeLabel("Made by Orvane. Thanks to Ann and Ann.");
  field->setFont(NSFont::systemFontOfSize(13));
  EXPECT_FALSE(field->firstLinkURL());
  // This snapshot is what the value must still equal after each of the three calls that may not
  // add a link: a text that does not occur, an empty text and an unusable URL.
  auto before = field->attributedStringValue();

  field->addLink("Zed", "https://example.org/zed", NSColor::linkColor());
  field->addLink("", "https://example.org/empty", NSColor::linkColor());
  EXPECT_TRUE(field->attributedStringValue()->isEqualToAttributedString(*before)) << "nothing to link: unchanged";

  // The global logger is shared by the whole process. It is put back right after the one call
  // under test and before any check, so that a failing ASSERT, which leaves the test at once,
  // cannot keep the capture installed for later tests.
  auto capture = std::make_shared<basalt::testing::CapturingLogger>();
  auto previous = basalt::globalLogger();
  basalt::setGlobalLogger(capture);
  field->addLink("Orvane", "http://exa mple.org/bad link", NSColor::linkColor());
  basalt::setGlobalLogger(previous);
  EXPECT_TRUE(field->attributedStringValue()->isEqualToAttributedString(*before)) << "a URL text that forms no URL";
  ASSERT_EQ(capture->lines().size(), 1u);
  EXPECT_NE(capture->lines()[0].find("forms no URL"), std::string::npos) << capture->lines()[0];

  // The links are added against their order in the text: "Ann" at 26 goes first, then "Orvane" at
  // 8. A lookup that went by the order of adding would answer with Ann's URL.
  field->addLink("Ann", "https://example.org/ann", NSColor::linkColor());
  field->addLink("Orvane", "https://orvane.example/", NSColor::linkColor());
  EXPECT_EQ(field->firstLinkURL(), "https://orvane.example/") << "the first link in text order";
  auto value = field->attributedStringValue();
  NSRange range;
  // The call also reports the extent of the run around 26. The run has to end at 29, before " and
  // Ann."; a run of any other extent would mean that the attributes had spread beyond the linked
  // word.
  auto attributes = value->attributesAtIndex(26, &range);
  EXPECT_EQ(range, (NSRange{26, 3})) << "only the first Ann";
  EXPECT_EQ(attributes.size(), 3u) << "colour, underline and link only: the font is gone";
  EXPECT_EQ(attributes[NSUnderlineStyleAttributeName].numberAsInt64(), 1);
  // Offset 35 lies inside the second "Ann", which must stay unlinked.
  EXPECT_TRUE(value->attributeAtIndex(NSLinkAttributeName, 35).isNil());

  // An empty attributed value takes the field's own attributes.
  auto empty = factory()->makeLabel(foundation::AnyValue());
  // The label is empty, so {0, 3} reaches past its end, and the next range has no location at all.
  // Neither may leave a link or any text behind.
  empty->addLinkInRange(NSRange{0, 3}, "https://example.org", NSColor::linkColor());
  EXPECT_FALSE(empty->firstLinkURL());
  empty->addLinkInRange(NSRange{NSRange::notFound, 2}, "https://example.org", NSColor::linkColor());
  EXPECT_EQ(empty->stringValue(), "");

  // The link attribute may hold a plain text instead of a URL object; it is then returned as it
  // stands, without being checked as a URL.
  auto text = factory()->makeLabel(NSAttributedString::withString("see here", {{NSLinkAttributeName, "plain text link"}}));
  EXPECT_EQ(text->firstLinkURL(), "plain text link");
}

TEST(KitTextFieldCell, TopMiddleAndBottomDrawingRects) {
  auto cell = appkit::make<OvTextFieldCell>("Hi");
  NSRect bounds = NSMakeRect(0, 0, 100, 60);
  // The expected rectangles are derived from the measured text height, since that depends on the
  // font. Were the text 16 high, spare would be 44: middle starts at 22, bottom at 44, both 16
  // high, while top keeps the full 60. The sides lose 2 points each, which leaves 96 of 100.
  CGFloat text = cell->cellSizeForBounds(bounds).height;
  ASSERT_LT(text, 60);
  CGFloat spare = 60 - text;
  struct Case {
    NSTextBlockVerticalAlignment alignment;
    NSRect expected;
  } table[] = {
      {NSTextBlockVerticalAlignment::top, NSMakeRect(2, 0, 96, 60)},
      {NSTextBlockVerticalAlignment::middle, NSMakeRect(2, spare * 0.5, 96, text)},
      {NSTextBlockVerticalAlignment::bottom, NSMakeRect(2, spare, 96, text)},
  };
  for (const auto& c : table) {
    cell->verticalAlignment = c.alignment;
    EXPECT_EQ(cell->drawingRectForBounds(bounds), c.expected) << static_cast<int>(c.alignment);
    // Text that needs the whole height or more: the platform's rectangle.
    EXPECT_EQ(cell->drawingRectForBounds(NSMakeRect(0, 0, 100, text)), NSMakeRect(2, 0, 96, text));
  }

  cell->verticalAlignment = NSTextBlockVerticalAlignment::baseline;
  // An alignment the cell does not handle is reported on standard output and drawn like top. Two
  // calls must print two lines: the report is repeated for each call, not given once.
  testing::internal::CaptureStdout();
  EXPECT_EQ(cell->drawingRectForBounds(bounds), NSMakeRect(2, 0, 96, 60));
  cell->drawingRectForBounds(bounds);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "drawingRect(forBounds:): unsupported alignment: 3\ndrawingRect(forBounds:): unsupported alignment: 3\n");

  // The field editor goes to the aligned rectangle, which is not aligned again.
  cell->verticalAlignment = NSTextBlockVerticalAlignment::middle;
  // The bounds go in unaligned and the editor's frame must come out inset and centred just once.
  // Going through the drawing rectangle twice would also narrow the sides twice. The flag checked
  // below must be false once the call has returned, or the cell would still count as being edited.
  cell->editWithFrame(bounds, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(cell->fieldEditorFrame(), NSMakeRect(2, spare * 0.5, 96, text));
  EXPECT_FALSE(cell->isEditingOrSelecting);

  // The field has no alignment of its own: it asks its cell. The value written to the plain cell
  // is lost, and once the other cell is set the field reads the middle that was given to that cell
  // above.
  auto field = factory()->makeLabel("plain");
  field->setVerticalAlignment(NSTextBlockVerticalAlignment::bottom);
  EXPECT_EQ(field->verticalAlignment(), NSTextBlockVerticalAlignment::top) << "a plain cell reads top, ignores writes";
  field->setCell(cell);
  EXPECT_EQ(field->verticalAlignment(), NSTextBlockVerticalAlignment::middle);
}

TEST(KitTextSizer, MeasuresFromZeroByZeroAndFindsCharacters) {
  // The sizer is one object shared by the whole process, and its container keeps the size it was
  // last given. This first check thus relies on nobody having left another size behind, which is
  // why the test ends by setting 0 x 0 again.
  auto& sizer = OvTextSizer::shared();
  EXPECT_EQ(sizer.textContainer->size(), (NSSize{0, 0}));
  auto text = textKitPlain("Hello world");
  // A length of zero or less gives the zero rectangle instead of measuring anything.
  EXPECT_EQ(sizer.boundingRect(0, 0, *text), NSZeroRect);
  EXPECT_EQ(sizer.boundingRect(0, -3, *text), NSZeroRect);
  NSRect all = sizer.boundingRect(0, 11, *text);
  EXPECT_GT(all.size.width, 40) << "a 0 x 0 container is unlimited: the text still measures";
  EXPECT_GT(all.size.height, 10);
  EXPECT_EQ(all.origin.x, 5) << "after the line fragment padding";
  EXPECT_EQ(sizer.textStorage->length(), 0u) << "the storage is emptied again";
  NSRect h = sizer.glyphRect(0, *text);
  EXPECT_GT(h.size.width, 0);
  EXPECT_LT(h.size.width, all.size.width / 4);

  // Half the line's height puts every point on the one line there is, so only x decides. The first
  // two points lie 1 point inside the left edge of the first and last glyph. The tolerance counts
  // from the last glyph's right edge: with 3 allowed, 2 beyond still finds character 10 and 4
  // beyond finds nothing.
  CGFloat y = all.size.height / 2;
  NSRect last = sizer.glyphRect(10, *text);
  EXPECT_EQ(sizer.characterIndex(*text, NSPoint{h.origin.x + 1, y}, NSSize{0, 0}, 0), 0u);
  EXPECT_EQ(sizer.characterIndex(*text, NSPoint{last.origin.x + 1, y}, NSSize{0, 0}, 0), 10u);
  EXPECT_EQ(sizer.characterIndex(*text, NSPoint{last.maxX() + 2, y}, NSSize{0, 0}, 3), 10u) << "within the tolerance";
  EXPECT_FALSE(sizer.characterIndex(*text, NSPoint{last.maxX() + 4, y}, NSSize{0, 0}, 3)) << "past the last glyph";
  // An empty text has no character to find, wherever the point is.
  EXPECT_FALSE(sizer.characterIndex(*textKitPlain(""), NSPoint{1, 1}, NSSize{0, 0}, 0));

  // Right of an earlier line's end finds that line's last character.
  auto lines = textKitPlain("ab\nlonger line");
  // A height of 0 sets no limit. The y from above still falls on the first line because the font
  // is the same, and x 200 is well past "ab" but inside the 300 points. The line owns the offsets
  // 0 to 2, its line feed included, so any of these is accepted.
  NSSize box{300, 0};
  auto index = sizer.characterIndex(*lines, NSPoint{200, y}, box, 0);
  ASSERT_TRUE(index);
  EXPECT_LE(*index, 2u);
  EXPECT_EQ(sizer.textContainer->size(), box) << "the container keeps the last size";
  // Gives the shared sizer back with the unlimited container that the start of this test expects.
  sizer.textContainer->setSize(NSSize{0, 0});
}

TEST(KitTextSizer, LayoutManagerWrapsAtTheContainerWidth) {
  auto storage = appkit::make<NSTextStorage>(std::string(40, 'x') + " " + std::string(40, 'y'));
  auto manager = appkit::make<NSLayoutManager>();
  auto container = appkit::make<NSTextContainer>(NSSize{0, 0});
  storage->addLayoutManager(manager);
  manager->addTextContainer(container);
  NSRect unlimited = manager->usedRectForTextContainer(*container);
  // Half the unlimited width plus 20 points has room for one of the 40-letter words but not for
  // both, so the text must break at the space between them.
  container->setSize(NSSize{unlimited.size.width / 2 + 20, 0});
  NSRect wrapped = manager->usedRectForTextContainer(*container);
  EXPECT_GE(wrapped.size.height, unlimited.size.height * 2) << "a new container width lays the text out again";
  EXPECT_LE(wrapped.size.width, container->size().width);
  // Removes the space at 40 and the 40 letters after it. What remains is the first word, which
  // fits the narrowed container on one line and has one glyph for each of its 40 characters.
  storage->deleteCharactersInRange(NSRange{40, 41});
  EXPECT_EQ(manager->usedRectForTextContainer(*container).size.height, unlimited.size.height) << "an edit lays out again";
  EXPECT_EQ(manager->numberOfGlyphs(), 40u);
}

// A long text is measured a few paragraphs at a time: the same area as the
// whole layout gives, whatever its line ends, wide characters and runs.
TEST(KitTextSizer, LongTextsMeasureAsTheWholeLayout) {
  std::string text;
  // The remainders mix the cases independently of each other: paragraph lengths from short to
  // long, CR LF at every fifth, an extra blank line at every eleventh. Every seventh holds a
  // character of four UTF-8 bytes but two UTF-16 units, so that byte and UTF-16 offsets drift
  // apart. Paragraph 0 meets all three conditions at once.
  for (int i = 0; text.size() < 70 * 1024; ++i) {
    text += "Paragraph " + std::to_string(i) + (i % 7 == 0 ? " \xF0\x9F\x93\xA6 wide" : "") +
            std::string(static_cast<std::size_t>(i % 90), 'w') + (i % 5 == 0 ? "\r\n" : "\n");
    if (i % 11 == 0) text += "\n";
  }
  // The text is tried with and without a line end after "last", because a final line end opens one
  // more, empty line that both ways of measuring have to treat alike.
  for (const std::string& ending : {std::string(), std::string("\n"), std::string("\r\n")}) {
    SCOPED_TRACE(ending.empty() ? "no line end" : ending == "\n" ? "LF" : "CR LF");
    auto storage = appkit::make<NSTextStorage>(text + "last" + ending);
    // A paragraph is little more than 100 characters long, so these 9000 cross many paragraph
    // ends. A piece that lost the run's font would come out with another height.
    storage->addAttributes({{NSFontAttributeName, NSFont::boldSystemFontOfSize(15)}}, NSRange{20000, 9000});
    auto manager = appkit::make<NSLayoutManager>();
    auto container = appkit::make<NSTextContainer>(NSSize{300, 0});
    storage->addLayoutManager(manager);
    manager->addTextContainer(container);
    // The order matters: this measurement has to be taken before the whole layout is asked for, or
    // both sides of the comparison would come from the same layout and the check would prove
    // nothing.
    const NSRect pieces = manager->usedRectForTextContainer(*container);
    manager->pangoLayout();  // the whole text in one layout
    EXPECT_EQ(pieces, manager->usedRectForTextContainer(*container));
    EXPECT_GT(pieces.size.height, 1000);
  }
}

TEST(KitFactoryLabels, StyledHeaderAndTruncatingLabels) {
  basalt::OvStyledLabelArguments plain;
  plain.text = "Plain";
  auto label = factory()->makeStyledLabel(plain);
  EXPECT_EQ(label->alignment(), NSTextAlignment::left) << "no style: aligned left";
  EXPECT_EQ(label->font()->pointSize(), NSFont::systemFontSize()) << "no style: the label's font stays";
  EXPECT_FALSE(label->translatesAutoresizingMaskIntoConstraints());
  EXPECT_GT(label->frame().size.width, 20) << "sized to fit";

  // The style asks for centred text and the arguments for right-aligned text, so the check below
  // can tell which of the two wins. The style's last argument is added to the point size, hence
  // labelFontSize() + 2.
  basalt::OvStyledLabelArguments styled;
  styled.text = "Styled";
  styled.identifier = "styled";
  styled.style = basalt::OvStyles::Label::withSystemFontSize(basalt::OvStyles::Label::SystemFontSize::label,
                                                             NSTextAlignment::center, NSColor::secondaryLabelColor(), 2);
  styled.alignment = NSTextAlignment::right;
  styled.horizontalHugging = 750;
  auto right = factory()->makeStyledLabel(styled);
  EXPECT_EQ(right->alignment(), NSTextAlignment::right) << "an explicit alignment wins over the style's";
  EXPECT_EQ(right->font()->pointSize(), NSFont::labelFontSize() + 2);
  EXPECT_EQ(right->textColor()->colorName(), "secondaryLabelColor");
  EXPECT_EQ(right->identifier(), "styled");
  EXPECT_EQ(right->contentHuggingPriorityForOrientation(NSLayoutConstraintOrientation::horizontal), 750);
  EXPECT_EQ(basalt::OvStyles::Label::withLabelFont(std::nullopt, 1)->font->pointSize(), NSFont::systemFontSize() + 1)
      << "the label-font style starts from the regular size";

  auto header = factory()->makeHeaderLabel("Settings");
  EXPECT_EQ(header->stringValue(), "SETTINGS");
  EXPECT_EQ(header->identifier(), "Header");
  EXPECT_EQ(header->font()->pointSize(), NSFont::smallSystemFontSize());
  EXPECT_TRUE(header->usesSingleLineMode());
  EXPECT_EQ(header->lineBreakMode(), NSLineBreakMode::byTruncatingTail);
  EXPECT_EQ(header->autoresizingMask(), 46u);

  auto single = factory()->makeSingleLineLabel();
  EXPECT_TRUE(single->usesSingleLineMode());
  EXPECT_EQ(single->autoresizingMask(), 18u);
  EXPECT_FALSE(single->isEditable());

  // This label truncates through its line break mode alone: it neither wraps nor uses the
  // single-line mode that the header and single-line labels turn on.
  auto rightAligned = factory()->makeRightAlignedLabel("Total");
  EXPECT_EQ(rightAligned->alignment(), NSTextAlignment::right);
  EXPECT_EQ(rightAligned->lineBreakMode(), NSLineBreakMode::byTruncatingTail);
  EXPECT_FALSE(rightAligned->usesSingleLineMode());
  EXPECT_FALSE(rightAligned->wraps());

  auto field = factory()->makeTextField("name");
  EXPECT_EQ(field->identifier(), "name");
  EXPECT_TRUE(field->isEditable());
  // The line break mode lives in the cell. Without one the setter has nothing to write to and the
  // getter answers byClipping.
  field->setCell(nullptr);
  field->setTailTruncation();
  EXPECT_EQ(field->lineBreakMode(), NSLineBreakMode::byClipping) << "no cell: nothing changes";

  // The other field kinds and the text view.
  auto search = factory()->makeSearchField();
  EXPECT_TRUE(search->isKindOfClass(classOf<NSSearchField>()));
  EXPECT_FALSE(search->translatesAutoresizingMaskIntoConstraints());
  auto secure = factory()->makeSecureTextField("password");
  EXPECT_EQ(secure->identifier(), "password");
  EXPECT_FALSE(secure->translatesAutoresizingMaskIntoConstraints());
  EXPECT_FALSE(factory()->makeSecureTextField()->identifier());
  // Unlike the search and secure fields, the text view keeps its autoresizing mask in force: the
  // translation into constraints stays on, and the view starts with an empty frame.
  auto textView = factory()->makeTextView();
  EXPECT_EQ(textView->frame(), NSZeroRect);
  EXPECT_EQ(textView->autoresizingMask(), 18u);
  EXPECT_TRUE(textView->translatesAutoresizingMaskIntoConstraints());
}

TEST(KitFontAndColorHelpers, BytesHexTextAndAppearances) {
  // Only the low 24 bits count as colour; what stands above them is ignored, and the opacity comes
  // from the second argument. 0x3D, 0x3F and 0x41 are 61, 63 and 65, each divided by 255.
  auto color = NSColor::withRGB(0x3D3F41 | (0x7FLL << 24), 1);
  EXPECT_EQ(color->components(), (NSColorComponents{61 / 255.0, 63 / 255.0, 65 / 255.0, 1}));
  // Accepted are exactly six hex digits in either case, with an optional # and with blanks around
  // them. Three digits, eight digits, a letter past f and a missing text all give no value.
  struct Hex {
    std::optional<std::string> text;
    std::optional<long long> value;
  } table[] = {
      {"#3d3f41", 0x3D3F41}, {"  3D3F41 ", 0x3D3F41}, {"#ABCDEF", 0xABCDEF}, {"#abc", std::nullopt},
      {"3d3f41ff", std::nullopt}, {"abcdeg", std::nullopt}, {std::nullopt, std::nullopt},
  };
  for (const auto& h : table) EXPECT_EQ(NSColor::rgbFromHexString(h.text), h.value) << h.text.value_or("(none)");
  EXPECT_FALSE(NSColor::withHexString("#12"));

  // The current appearance is global state. The checks up to the restoring call are EXPECTs, which
  // go on after a failure, so the saved appearance is put back even when one of them fails.
  auto saved = NSAppearance::currentAppearance();
  NSAppearance::setCurrentAppearance(NSAppearance::named(NSAppearanceNameDarkAqua));
  EXPECT_EQ(NSColor::currentAppearanceGrey()->components(), (NSColorComponents{56 / 255.0, 57 / 255.0, 61 / 255.0, 1}));
  NSAppearance::setCurrentAppearance(NSAppearance::named(NSAppearanceNameVibrantDark));
  EXPECT_EQ(NSColor::currentAppearanceGrey()->components(), (NSColorComponents{226 / 255.0, 226 / 255.0, 226 / 255.0, 1}))
      << "only dark aqua by name";
  NSAppearance::setCurrentAppearance(saved);

  // This appearance counts as dark here although the grey above gave it the light value: isDark
  // and currentAppearanceGrey decide differently and cannot stand in for each other.
  auto vibrantDark = NSAppearance::named(NSAppearanceNameVibrantDark);
  EXPECT_TRUE(vibrantDark->isDark());
  EXPECT_FALSE(NSAppearance::named(NSAppearanceNameAccessibilityHighContrastVibrantLight)->isDark());
  // Appearances are compared by identity, so asking for the same name twice has to give the same
  // object. One that is not vibrant answers with itself, as aqua does below.
  EXPECT_EQ(vibrantDark->nonVibrant(), NSAppearance::named(NSAppearanceNameDarkAqua));
  EXPECT_EQ(NSAppearance::named(NSAppearanceNameAccessibilityHighContrastVibrantLight)->nonVibrant()->name(),
            NSAppearanceNameAccessibilityHighContrastAqua);
  auto aqua = NSAppearance::named(NSAppearanceNameAqua);
  EXPECT_EQ(aqua->nonVibrant(), aqua);

  // The 5 is the weight and the 12 the point size, which the later checks raise to 6 and 14. The
  // ASSERT guards the calls through the pointer, since a lookup may give no font.
  auto font = NSFont::fontWithFamily("Helvetica Neue", 5, 12);
  ASSERT_TRUE(font);
  EXPECT_TRUE(font->bold()->isBold());
  EXPECT_TRUE(font->italic()->isItalic());
  EXPECT_EQ(font->heavier()->weight(), 6);
  EXPECT_EQ(font->addingPointSize(2)->pointSize(), 14);
  EXPECT_TRUE(NSFont::fixedPitchFontWithFamily("Menlo", 11)->isFixedPitch());
  // Helvetica is proportional, so the lookup gives no font instead of a substitute.
  EXPECT_FALSE(NSFont::fixedPitchFontWithFamily("Helvetica", 11));
}

TEST(KitLineWalks, LineStartsFromTheLastLineToTheFirst) {
  using Visit = std::pair<std::size_t, char16_t>;
  // Each visit is a line's start and its first character, or 0 where no character follows:
  // "a\nb\n" has an empty last line at 4. In the second row the range ends just before the line
  // feed at 1, and the line at 2 is visited as well. An empty text still has one line, but a range
  // beginning past the end visits none.
  struct Case {
    std::string text;
    NSRange range;
    std::vector<Visit> visits;
  } table[] = {
      {"a\nb\n", {0, 4}, {{4, 0}, {2, u'b'}, {0, u'a'}}},
      {"a\nb\nc", {0, 1}, {{2, u'b'}, {0, u'a'}}},
      {"a\nb\nc", {4, 1}, {{4, u'c'}}},
      {"", {0, 0}, {{0, 0}}},
      {"abc", {7, 1}, {}},
  };
  for (const auto& c : table) {
    std::vector<Visit> visits;
    NSAttributedString::withString(c.text)->walkLines(c.range, [&](const foundation::NSString&, std::size_t start, char16_t first) {
      visits.push_back({start, first});
      return true;
    });
    EXPECT_EQ(visits, c.visits) << c.text << " " << c.range.description();
  }
  int calls = 0;
  // The range holds three line starts, so a count of 1 can only come from the early stop.
  NSAttributedString::withString("a\nb\n")->walkLines(NSRange{0, 4}, [&](const foundation::NSString&, std::size_t, char16_t) {
    ++calls;
    return false;
  });
  EXPECT_EQ(calls, 1) << "a step answering no ends the walk";

  // The message form hands a mutable receiver's characters to edit in
  // place, and an immutable one's to read only.
  auto bold = NSFont::boldSystemFontOfSize(13);
  auto list = NSMutableAttributedString::withString("one\ntwo", {{NSFontAttributeName, bold}});
  std::vector<std::string> seen;
  // The starts are 4 and then 0. Going backwards, the insertion at 4 leaves the start at 0 valid,
  // and the string read after each insertion already contains it.
  list->ovWalkLinesIn_execute(list->fullRange(), [&](NSAttributedStringCharacters& chars, std::size_t start, char16_t) {
    EXPECT_TRUE(chars.insertString("* ", start));
    seen.push_back(chars.string());
    return true;
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"one\n* two", "* one\n* two"}));
  EXPECT_EQ(list->string(), "* one\n* two");
  EXPECT_EQ(list->attributeAtIndex(NSFontAttributeName, 0).object<NSFont>(), bold) << "new characters take their neighbours' attributes";
  auto fixed = NSAttributedString::withString("a\nb");
  // The step answers true even though its insertion is refused, so the refusal is checked on both
  // lines.
  fixed->ovWalkLinesIn_execute(fixed->fullRange(), [](NSAttributedStringCharacters& chars, std::size_t start, char16_t) {
    EXPECT_FALSE(chars.isMutable());
    EXPECT_FALSE(chars.insertString("x", start));
    return true;
  });
  EXPECT_EQ(fixed->string(), "a\nb");
  // The closure form goes through the message: it reads a mutable receiver
  // as the step leaves it.
  std::vector<std::string> read;
  // The first visit replaces one character by one, which keeps the line starts where they are; the
  // second visit must then be handed the changed text and not a copy made when the walk began.
  list->walkLines(list->fullRange(), [&](const foundation::NSString& now, std::size_t, char16_t) {
    read.push_back(now.string());
    if (read.size() == 1) list->replaceCharactersInRange(NSRange{0, 1}, "-");
    return true;
  });
  EXPECT_EQ(read, (std::vector<std::string>{"* one\n* two", "- one\n* two"}));

  // Steps insert at their own line start; earlier starts do not move.
  auto text = NSMutableAttributedString::withString("one\ntwo\nthree");
  // The step answers by how many characters it lengthened the text, and editLines adds the answers
  // to the range it returns: 13 characters and three lines of 2 more make 19. A wrong answer from
  // a step would give a wrong range.
  NSRange edited = text->editLines(text->fullRange(), [](NSMutableAttributedString& s, std::size_t start, char16_t) -> long long {
    s.replaceCharactersInRange(NSRange{start, 0}, "- ");
    return 2;
  });
  EXPECT_EQ(text->string(), "- one\n- two\n- three");
  EXPECT_EQ(edited, (NSRange{0, 13 + 6}));
  // Every editing group opened during the walk must have been closed again.
  EXPECT_EQ(text->editingDepth(), 0);
  auto empty = NSMutableAttributedString::withString("");
  // The empty text gets one call, with 0 for the missing character. The answer is taken at its
  // word: the step inserts nothing but says 3, and the range becomes 3 long.
  EXPECT_EQ(empty->editLines(NSRange{0, 0}, [](NSMutableAttributedString&, std::size_t s, char16_t c) -> long long {
    EXPECT_EQ(s, 0u);
    EXPECT_EQ(c, 0);
    return 3;
  }),
            (NSRange{0, 3}));
}

TEST(KitAttributedHelpers, FixedPitchReTextingAndAttachments) {
  auto mono = NSFont::fixedPitchFontWithFamily("Menlo", 12);
  auto sans = NSFont::fontWithFamily("Helvetica", 5, 12);
  ASSERT_TRUE(mono && sans);
  auto code = NSMutableAttributedString::withString("let x\n", {{NSFontAttributeName, mono}});
  EXPECT_TRUE(code->usesOnlyFixedPitchFonts(true, false));
  EXPECT_FALSE(code->usesOnlyFixedPitchFonts(false, false));
  // Offset 5 is the line feed after "let x". Giving it a proportional font is what separates the
  // two settings of the second flag.
  code->addAttribute(NSFontAttributeName, sans, NSRange{5, 1});
  EXPECT_FALSE(code->usesOnlyFixedPitchFonts(true, false));
  EXPECT_TRUE(code->usesOnlyFixedPitchFonts(true, true)) << "only a lone line feed is proportional";
  EXPECT_TRUE(NSAttributedString::withString("")->usesOnlyFixedPitchFonts(true, false));

  // This compares pointers, so an equal copy would fail. The empty receiver further down has no
  // attributes to pass on, which leaves the given kern as the only one.
  EXPECT_EQ(code->replacingText("let x\n"), code) << "the same text: the receiver";
  auto empty = NSAttributedString::withString("");
  auto replaced = empty->replacingText("new", {{NSKernAttributeName, 1.0}});
  EXPECT_EQ(replaced->attributesAtIndex(0).size(), 1u);
  EXPECT_EQ(empty->endRange(), empty->fullRange());
  EXPECT_TRUE(code->containsCharacterFromSet(foundation::CharacterSet::newlines()));
  EXPECT_FALSE(empty->containsCharacterFromSet(foundation::CharacterSet::newlines()));

  auto colored = NSMutableAttributedString::withString("x", {{NSForegroundColorAttributeName, NSColor::labelColor()},
                                                              {NSFontAttributeName, mono}});
  // Of the colour and the font only one attribute may be left.
  auto stripped = colored->withoutColorsAndParagraphStyle();
  EXPECT_EQ(stripped->attributesAtIndex(0).size(), 1u);

  auto plain = NSMutableAttributedString::withString("");
  plain->appendPlainTexts({"", "a", "", "b"});
  EXPECT_EQ(plain->string(), "ab");

  auto withCell = appkit::make<NSTextAttachment>();
  withCell->setAttachmentCell(appkit::make<NSTextAttachmentCell>());
  auto withoutCell = appkit::make<NSTextAttachment>();
  auto notACell = appkit::make<NSTextAttachment>();
  // The attachment accepts an object that is no cell at all, so whoever walks the cells has to
  // check the type.
  notACell->setAttachmentCell(appkit::make<NSColor>());
  auto text = NSMutableAttributedString::withString("\xEF\xBF\xBC-\xEF\xBF\xBC-\xEF\xBF\xBC");
  // Each escaped three-byte sequence is a single UTF-16 unit, which puts the attachments at 0, 2
  // and 4 with the hyphens between them.
  text->addAttribute(NSAttachmentAttributeName, withCell, NSRange{0, 1});
  text->addAttribute(NSAttachmentAttributeName, withoutCell, NSRange{2, 1});
  text->addAttribute(NSAttachmentAttributeName, notACell, NSRange{4, 1});
  int attachments = 0, cells = 0;
  // Without a range the walk covers the whole text, so all three attachments are counted whatever
  // cell they hold.
  text->enumerateAttachments(std::nullopt, [&](const std::shared_ptr<NSTextAttachment>&, bool&) { ++attachments; });
  text->enumerateAttachmentCells(std::nullopt, [&](NSCell&) { ++cells; });
  EXPECT_EQ(attachments, 3);
  EXPECT_EQ(cells, 1) << "attachments without a cell, or with a cell that is no NSCell, are passed over";
  int untilStop = 0;
  // Setting the flag ends the walk after the current attachment, leaving the other two unvisited.
  text->enumerateAttachments(std::nullopt, [&](const std::shared_ptr<NSTextAttachment>&, bool& stop) {
    ++untilStop;
    stop = true;
  });
  EXPECT_EQ(untilStop, 1);
}
