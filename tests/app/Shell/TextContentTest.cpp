// The text block without a display: the attributed string it makes of
// Markdown (fonts, paragraph spacing, the list spacer), its title line, bad
// input, and where its links go.

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "Basalt/console/TextViewLogger.h"
#include "Platform/AppKit/NSColor.h"
#include "Platform/AppKit/NSWorkspace.h"
#include "Platform/AppKit/Text/NSFont.h"
#include "app/Pages/CatalogStyle.h"
#include "app/Pages/MarkdownConversion.h"
#include "app/Pages/MarkdownToHTML.h"
#include "app/Shell/TextContentVC.h"
#include "tests/Basalt/Foundation/LogCapture.h"
#include "tests/support/RecordingNavigator.h"
#include "tests/support/HomeRemoval.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace appkit;
using wendaro::TextContentVC;

struct RunFont {
  std::string text;
  bool bold;
  bool italic;
};

// Sets the block's text and waits for its conversion (in the converter
// program) to end: the label then holds what the text shows.
::testing::AssertionResult conversionEnds(TextContentVC& block) {
  if (!wendaro::testing::spinMainLoopUntil([&] { return !block.isConverting(); }, std::chrono::seconds(30))) {
    return ::testing::AssertionFailure() << "the conversion never ended";
  }
  if (block.label()->alphaValue() != 1) return ::testing::AssertionFailure() << "the text does not show";
  return ::testing::AssertionSuccess();
}

void show(TextContentVC& block, std::optional<std::string> markdown) {
  block.setObject(std::move(markdown));
  EXPECT_TRUE(conversionEnds(block));
}

std::shared_ptr<TextContentVC> blockShowing(const std::string& markdown) {
  auto block = make<TextContentVC>();
  show(*block, markdown);
  return block;
}

// The text of each run with its traits, checking that every run has the
// label's family and size.
std::vector<RunFont> runFonts(TextContentVC& block) {
  auto font = block.label()->font();
  auto text = block.label()->attributedStringValue();
  std::vector<RunFont> runs;
  text->enumerateAttribute(NSFontAttributeName, text->fullRange(), 0, [&](const foundation::AnyValue& value, NSRange range, bool&) {
    auto runText = text->attributedSubstringFromRange(range)->string();
    auto runFont = value.object<NSFont>();
    if (!runFont) {
      ADD_FAILURE() << "no font on \"" << runText << "\"";
      return;
    }
    EXPECT_EQ(runFont->familyName(), font->familyName()) << runText;
    EXPECT_EQ(runFont->pointSize(), font->pointSize()) << runText;
    auto traits = runFont->fontDescriptor()->symbolicTraits();
    runs.push_back({runText, (traits & NSFontDescriptorTraitBold) != 0, (traits & NSFontDescriptorTraitItalic) != 0});
  });
  return runs;
}

double spacingAt(const NSAttributedString& text, std::size_t index) {
  auto style = text.attributeAtIndex(NSParagraphStyleAttributeName, index).object<NSParagraphStyle>();
  return style ? style->paragraphSpacing : -1;
}

TEST(TextContentVC, WrapsTheFragmentInTheLabelsFamilyAndSize) {
  auto block = make<TextContentVC>();
  auto font = block->label()->font();
  ASSERT_EQ(font, tove::ToveStyle::Catalog::shared().content.textFont);
  ASSERT_EQ(font->pointSize(), 18);
  const std::string family = font->familyName();
  const std::string rule = "font-family: " + family + ";\n    font-size:   18.0;\n  }";
  EXPECT_EQ(block->wrapHTML(std::string(" \n<p>One</p>\n")),
            "<html><head><meta charset=\"UTF-8\">\n<style>\n  body {\n    " + rule + "\n  p {\n    " + rule +
                "\n</style></head><body><p>One</p></body></html>");
  EXPECT_EQ(block->wrapHTML(std::nullopt), "");
  block->label()->setFont(NSFont::systemFontOfSize(13.5));
  EXPECT_NE(block->wrapHTML(std::string("x")).find("font-size:   13.5;"), std::string::npos);
}

TEST(TextContentVC, ParagraphAfterAListGetsTheSpacerAndTheEndNone) {
  struct Case {
    const char* markdown;
    bool spacer;
  };
  for (const auto& c : {Case{"- one\n- two\n\nAfter the list.\n", true}, Case{"Before.\n\n- one\n- two\n", false},
                        Case{"1. one\n2. two\n\nAfter.\n", false}}) {
    SCOPED_TRACE(c.markdown);
    auto block = make<TextContentVC>();
    auto page = block->wrapHTML(wendaro::markdownToHTML(c.markdown));
    EXPECT_EQ(page.find("</ul><div style='height: 1em;'></div><p>") != std::string::npos, c.spacer) << page;
    EXPECT_EQ(page.find("<div") != std::string::npos, c.spacer);
  }
  // The spacer is a blank line of its own between the list and the text.
  auto block = blockShowing("- one\n- two\n\nAfter the list.\n");
  EXPECT_EQ(block->label()->stringValue(), "• one\n• two\n\nAfter the list.");
}

TEST(TextContentVC, EveryRunTakesTheLabelsFontWithItsOwnTraits) {
  auto block = blockShowing("# Heading\n\nPlain **bold** and *slanted* and ***both*** and `code`.\n");
  auto runs = runFonts(*block);
  std::vector<std::string> seen;
  for (const auto& run : runs) seen.push_back(run.text + (run.bold ? " B" : "") + (run.italic ? " I" : ""));
  EXPECT_EQ(seen, (std::vector<std::string>{"Heading\n B", "Plain ", "bold B", " and ", "slanted I", " and ", "both B I",
                                             " and code."}));
}

// A catalog text is GitHub's Markdown as a README is: a table's rows are
// lines with a tab between cells (header bold), struck-through text is
// drawn so, a bare address is a link.
TEST(TextContentVC, TablesStrikethroughAndBareLinksAsGitHubHasThem) {
  auto block = blockShowing("| Package | Swift |\n|---|---|\n| Net Kit | 5.9 |\n\n~~Old~~ see https://example.com/x\n");
  auto text = block->label()->attributedStringValue();
  ASSERT_EQ(text->string(), "Package\tSwift\nNet Kit\t5.9\nOld see https://example.com/x");
  auto runs = runFonts(*block);
  ASSERT_FALSE(runs.empty());
  EXPECT_EQ(runs.front().text, "Package");
  EXPECT_TRUE(runs.front().bold);
  std::size_t old = text->string().find("Old");
  EXPECT_EQ(text->attributeAtIndex(NSStrikethroughStyleAttributeName, old).numberAsInt64(), NSUnderlineStyleSingle);
  EXPECT_TRUE(text->attributeAtIndex(NSStrikethroughStyleAttributeName, old + 4).isNil());
  auto link = text->attributeAtIndex(NSLinkAttributeName, old + 8).object<foundation::URL>();
  ASSERT_TRUE(link);
  EXPECT_EQ(link->absoluteString(), "https://example.com/x");
}

TEST(TextContentVC, OnlyTheLastParagraphEndsWithoutSpacing) {
  auto block = blockShowing("First paragraph.\n\nSecond paragraph.\n");
  auto text = block->label()->attributedStringValue();
  ASSERT_EQ(text->string(), "First paragraph.\nSecond paragraph.");
  EXPECT_GT(spacingAt(*text, 0), 0);
  EXPECT_GT(spacingAt(*text, 16), 0) << "the first paragraph's end";
  EXPECT_EQ(spacingAt(*text, 17), 0) << "the last paragraph's start";
  EXPECT_EQ(spacingAt(*text, text->length() - 1), 0);
  // A link run keeps its target through the font fixing.
  show(*block, std::string("See [the guide](https://example.com/guide)."));
  text = block->label()->attributedStringValue();
  auto link = text->attributeAtIndex(NSLinkAttributeName, 5).object<foundation::URL>();
  ASSERT_TRUE(link);
  EXPECT_EQ(link->absoluteString(), "https://example.com/guide");
  // It looks like a link: the link colour, underlined; the text around not.
  EXPECT_EQ(text->attributeAtIndex(NSUnderlineStyleAttributeName, 5).numberAsInt64(), NSUnderlineStyleSingle);
  auto color = text->attributeAtIndex(NSForegroundColorAttributeName, 5).object<NSColor>();
  ASSERT_TRUE(color);
  EXPECT_TRUE(color->isEqualToColor(*NSColor::linkColor()));
  EXPECT_TRUE(text->attributeAtIndex(NSUnderlineStyleAttributeName, 0).isNil());
}

TEST(TextContentVC, HostileTextLeavesTheLabelEmptyWithOneLogLine) {
  basalt::testing::LogCapture log;
  std::string deep;
  for (int i = 0; i < 600; ++i) deep += "<div>";
  deep += "deep";
  for (int i = 0; i < 600; ++i) deep += "</div>";
  auto block = blockShowing("Fine text.");
  ASSERT_EQ(block->label()->stringValue(), "Fine text.");
  show(*block, deep + "\n");
  EXPECT_EQ(block->label()->stringValue(), "");
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].find("could not load html into attrstring: <div><div>"), log.lines()[0].find("could not"));
  EXPECT_NE(log.lines()[0].find("could not load html into attrstring: <div><div>"), std::string::npos) << log.lines()[0];

  // Scripts and styles never run: GitHub's tag filter makes them text, as
  // on GitHub. Unknown elements keep their text.
  log.clear();
  show(*block, std::string("<script>alert(1)</script>\n\n<blink>Shown</blink> <img src='http://x/y.png' alt='pic'>\n"));
  EXPECT_EQ(block->label()->stringValue(), "<script>alert(1)</script>\nShown pic");
  EXPECT_TRUE(log.lines().empty());
}

// Markdown nested deeper than the import takes becomes HTML of many lines;
// the line that tells of it is written as one line, cut at 4 KiB.
TEST(TextContentVC, MarkdownNestedTooDeepIsToldOnOneWrittenLine) {
  struct Sink : basalt::TextSink {
    std::string text;
    void appendText(const std::string& more) override { text += more; }
  };
  auto sink = std::make_shared<Sink>();
  auto previous = basalt::globalLogger();
  basalt::setGlobalLogger(std::make_shared<basalt::TextViewLogger>(sink));
  std::string quotes;
  for (int i = 0; i < 800; ++i) quotes += "> ";
  auto block = blockShowing(quotes + "deep\n");
  basalt::setGlobalLogger(previous);
  EXPECT_EQ(block->label()->stringValue(), "");
  EXPECT_TRUE(sink->text.starts_with("could not load html into attrstring: <blockquote>\\n<blockquote>\\n")) << sink->text;
  EXPECT_EQ(std::count(sink->text.begin(), sink->text.end(), '\n'), 1);
  EXPECT_LT(sink->text.size(), 2 * basalt::LogValue::lineLimit);
}

TEST(TextContentVC, LongMarkdownIsCutAtALineEndWithAWarnLine) {
  basalt::testing::LogCapture log;
  std::string line(99, 'a');
  std::string markdown;
  while (markdown.size() < TextContentVC::markdownSizeLimit + 1000) markdown += line + "\n\n";
  auto block = blockShowing(markdown);
  auto shown = block->label()->stringValue();
  EXPECT_LT(shown.size(), TextContentVC::markdownSizeLimit);
  EXPECT_TRUE(shown.ends_with("aaa\n\u2026")) << "what its lines hold, then cut";
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("text block Markdown of " + std::to_string(markdown.size()) + " bytes cut to"), std::string::npos)
      << log.lines()[0];
}

// Of a long text the label shows no more than its lines can hold at the
// block's narrowest width: only that much is converted and laid out, as
// plain text while it converts and formatted after, and it ends with "…"
// where it was cut. 240 KB of links took the window seconds when all of it
// was laid out.
TEST(TextContentVC, OfALongTextOnlyWhatItsLinesCanHoldIsShownEndingWithAnEllipsis) {
  basalt::testing::LogCapture log;
  std::string links;
  while (links.size() < 240'000) links += "[a](http://e.example/a) ";
  auto block = make<TextContentVC>();
  const auto bound = block->shownTextBound();
  EXPECT_EQ(bound.lines, 100u) << "the label's lines";
  EXPECT_GT(bound.charactersPerLine, 100u);
  const std::size_t most = bound.lines * bound.charactersPerLine + 1;
  auto characters = [](const std::string& text) { return static_cast<std::size_t>(g_utf8_strlen(text.c_str(), -1)); };
  block->setObject(links);
  const std::string placeholder = block->label()->stringValue();
  EXPECT_TRUE(placeholder.starts_with("[a](http://e.example/a) [a]"));
  EXPECT_TRUE(placeholder.ends_with("\u2026"));
  EXPECT_LE(characters(placeholder), most);
  ASSERT_TRUE(conversionEnds(*block));
  auto text = block->label()->attributedStringValue();
  EXPECT_TRUE(text->string().starts_with("a a a"));
  EXPECT_TRUE(text->string().ends_with("\u2026"));
  EXPECT_LE(characters(text->string()), most);
  EXPECT_GT(characters(text->string()), most / 2) << "the kept text fills the lines";
  auto link = text->attributeAtIndex(NSLinkAttributeName, 0);
  ASSERT_TRUE(link.object<foundation::URL>() || link.asString()) << "the text is formatted";
  EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}

// A short text is formatted at once, without the converter program (whose
// start, at the program's start, held the first frame): it shows in the
// first frame that shows the block.
TEST(TextContentVC, AShortTextShowsFormattedAtOnceWithoutTheConverter) {
  wendaro::MarkdownConversion::setConverterCommandForTesting({"/nonexistent/converter"});
  auto block = make<TextContentVC>();
  std::string text = "Some *text* and a [link](https://example.com/).";
  while (text.size() + 50 <= TextContentVC::convertedHereLimit) text += " More text.";
  block->setObject(text);
  wendaro::MarkdownConversion::setConverterCommandForTesting({});
  EXPECT_FALSE(block->isConverting());
  EXPECT_EQ(block->converterProcessIdentifier(), 0);
  EXPECT_EQ(block->label()->alphaValue(), 1);
  auto runs = runFonts(*block);
  ASSERT_GE(runs.size(), 2u);
  EXPECT_EQ(runs[1].text, "text");
  EXPECT_TRUE(runs[1].italic);
}

// A text block's conversion never holds the main thread: until it ends the
// label holds the text as plain text, unseen. One that passes its budget,
// or whose converter fails, leaves that plain text, shown, after one warn
// line that names the block and what ended the conversion; a new text ends
// the conversion of the one before.
TEST(TextContentVC, AConversionPastItsBudgetOrAFailedConverterLeavesThePlainText) {
  using wendaro::MarkdownConversion;
  struct Reset {
    ~Reset() {
      MarkdownConversion::setTimeLimitForTesting(std::nullopt);
      MarkdownConversion::setConverterCommandForTesting({});
    }
  } reset;
  // Smart quotes: the converter takes minutes over 200 KB of them.
  std::string hostile;
  while (hostile.size() < 200'000) hostile += "\"'";
  // Longer than a text converted in place.
  std::string longer;
  while (longer.size() <= TextContentVC::convertedHereLimit) longer += "A *longer* text. ";
  struct Case {
    const char* name;
    std::vector<std::string> converter;
    std::string text;
    std::string ended;
  };
  for (const auto& c : std::vector<Case>{
           {"time", {}, hostile, "the time limit of 0.3 s"},
           {"crash", {"/bin/sh", "-c", "kill -SEGV $$", "sh"}, longer, "the converter ended by signal 11 (SEGV)"},
           {"flood", {"/bin/sh", "-c", "exec yes >&3", "sh"}, longer, "the output limit of"},
       }) {
    SCOPED_TRACE(c.name);
    MarkdownConversion::setTimeLimitForTesting(std::chrono::milliseconds(300));
    MarkdownConversion::setConverterCommandForTesting(c.converter);
    basalt::testing::LogCapture log;
    auto block = make<TextContentVC>();
    block->setTitle(std::string("Welcome"));
    block->setObject(c.text);
    EXPECT_TRUE(block->isConverting());
    // As much of it as the label's lines hold.
    const std::string plain = wendaro::cutToShownText(c.text, block->shownTextBound());
    EXPECT_EQ(block->label()->stringValue(), plain);
    EXPECT_EQ(block->label()->alphaValue(), 0);
    ASSERT_TRUE(conversionEnds(*block));
    EXPECT_EQ(block->label()->stringValue(), plain);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].starts_with("WARN:  Text block Welcome is shown as plain text: its conversion reached " + c.ended))
        << log.lines()[0];
  }

  // A newer text, and clearing: the conversion before ends at once (its
  // converter is gone), untold.
  MarkdownConversion::setConverterCommandForTesting({});
  MarkdownConversion::setTimeLimitForTesting(std::chrono::minutes(10));
  basalt::testing::LogCapture log;
  auto block = make<TextContentVC>();
  block->setObject(hostile);
  const int replaced = block->converterProcessIdentifier();
  ASSERT_GT(replaced, 0);
  show(*block, std::string("Now *fine*."));
  EXPECT_EQ(block->label()->stringValue(), "Now fine.");
  EXPECT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return wendaro::testing::processEnded(replaced); }));
  block->setObject(hostile + " ");
  const int cleared = block->converterProcessIdentifier();
  ASSERT_GT(cleared, 0);
  block->setObject(std::nullopt);
  EXPECT_EQ(block->converterProcessIdentifier(), 0);
  EXPECT_EQ(block->label()->stringValue(), "");
  EXPECT_EQ(block->label()->alphaValue(), 1);
  EXPECT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return wendaro::testing::processEnded(cleared); }));
  EXPECT_TRUE(log.lines().empty());
}

TEST(TextContentVC, TitleLineFollowsTheTitleAndClearingKeepsIt) {
  auto block = make<TextContentVC>();
  block->view();
  EXPECT_TRUE(block->titleGroup()->isHidden()) << "no title";
  block->setTitle(std::string(""));
  EXPECT_TRUE(block->titleGroup()->isHidden()) << "empty title";
  block->setTitle(std::string("About"));
  EXPECT_FALSE(block->titleGroup()->isHidden());
  EXPECT_EQ(block->titleLabel()->stringValue(), "About");
  EXPECT_EQ(block->titleLabel()->font(), tove::ToveStyle::Catalog::shared().content.titleFont);

  show(*block, std::string("Some *text*."));
  EXPECT_EQ(block->label()->stringValue(), "Some text.");
  block->setObject(std::nullopt);
  EXPECT_EQ(block->label()->stringValue(), "");
  EXPECT_EQ(block->titleLabel()->stringValue(), "About");
  EXPECT_FALSE(block->titleGroup()->isHidden());
  block->setTitle(std::nullopt);
  EXPECT_TRUE(block->titleGroup()->isHidden());
}

TEST(TextContentVC, LinksOpenByScheme) {
  std::vector<std::string> opened;
  NSWorkspace::shared()->setOpenURLHookForTesting([&](const foundation::URL& url) { opened.push_back(url.absoluteString()); });
  basalt::testing::LogCapture log;
  auto navigator = make<wendaro::testing::RecordingNavigator>();
  auto block = blockShowing("[web](https://example.com/a) [mail](mailto:me@example.com) [script](javascript:alert(1))");
  auto label = block->label();
  auto indexOf = [&](const std::string& word) { return foundation::NSString(label->stringValue()).utf16().find(
                                                    foundation::NSString(word).utf16()); };

  // Outside any navigator the label handles the click itself.
  EXPECT_TRUE(label->handleClick(indexOf("web")));
  EXPECT_TRUE(opened.empty());

  navigator->addChildViewController(block);
  EXPECT_FALSE(label->handleClick(indexOf("web")));
  EXPECT_EQ(navigator->calls, (std::vector<std::string>{"showArticle https://example.com/a"}));
  EXPECT_FALSE(label->handleClick(indexOf("mail")));
  EXPECT_EQ(opened, (std::vector<std::string>{"mailto:me@example.com"}));
  EXPECT_TRUE(log.lines().empty());
  EXPECT_FALSE(label->handleClick(indexOf("script")));
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_EQ(navigator->calls.size(), 1u);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("javascript:alert(1)"), std::string::npos);
  NSWorkspace::shared()->setOpenURLHookForTesting(nullptr);
}

}  // namespace
