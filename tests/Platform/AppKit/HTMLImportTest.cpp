// The attributed string's HTML import: what the reader makes of Markdown
// converter output and raw HTML (text and style runs), the attributes the
// import builds from it, and font descriptors with symbolic traits.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Platform/AppKit/HTML/HTMLTextReader.h"
#include "Platform/AppKit/Text/NSAttributedString.h"
#include "Platform/AppKit/Text/NSFont.h"
#include "Platform/Foundation/URL.h"

namespace appkit {
namespace {

// Each run as its text and, in braces, what differs from plain 12-point
// text: b(old), i(talic), del (struck through), m(onospace), s(ize),
// f(amily), @link, p(aragraph spacing), h(ead indent).
std::string describeRuns(const HTMLText& read) {
  // The offset and run lengths count bytes of the UTF-8 text, not characters. Text that no run
  // covers would be missing from the result, so a case with a gap in its runs fails.
  std::string out;
  std::size_t offset = 0;
  for (const auto& run : read.runs) {
    out += read.text.substr(offset, run.length);
    offset += run.length;
    const HTMLTextStyle& s = run.style;
    std::vector<std::string> flags;
    // A stream prints up to six significant digits and no trailing zeros, so 12.0 reads as 12 and
    // 0.67 × 24 as 16.08. Tiny rounding errors in the sizes thus do not reach the expected
    // strings.
    auto number = [](double value) {
      std::ostringstream text;
      text << value;
      return text.str();
    };
    if (s.bold) flags.push_back("b");
    if (s.italic) flags.push_back("i");
    if (s.strikethrough) flags.push_back("del");
    if (s.monospace) flags.push_back("m");
    // Only a size other than the default is named, so a plain run ends in bare braces, and sizes
    // appear for headings or when a style sheet sets them.
    if (s.size != kHTMLDefaultFontSize) flags.push_back("s" + number(s.size));
    if (!s.family.empty()) flags.push_back("f=" + s.family);
    if (!s.link.empty()) flags.push_back("@" + s.link);
    if (s.paragraphSpacing != 0) flags.push_back("p" + number(s.paragraphSpacing));
    if (s.headIndent != 0) flags.push_back("h" + number(s.headIndent));
    out += "{";
    for (std::size_t i = 0; i < flags.size(); ++i) out += (i ? " " : "") + flags[i];
    out += "}";
  }
  return out;
}

// Repeats the opening text, then the inner text, then the closing text. An empty closing text
// leaves all the elements open, which the depth and hostile input tests make use of.
std::string nested(const std::string& open, const std::string& close, int depth, const std::string& inside = "x") {
  std::string html;
  for (int i = 0; i < depth; ++i) html += open;
  html += inside;
  for (int i = 0; i < depth; ++i) html += close;
  return html;
}

// One input and its expected description. The HTML is a std::string rather than a C string because
// one case holds a NUL byte.
struct ReadCase {
  const char* name;
  std::string html;
  std::string runs;  // describeRuns of the result
};

// What a Markdown converter writes (cmark's output, with the page wrapping
// of text blocks) and how it reads.
TEST(HTMLTextReader, ReadsConverterOutput) {
  // The sheet's size has no unit and is read as 18. Headings scale from it: an h1 is 2 × 18 = 36
  // with a spacing of 0.67 × 36 = 24.12, while a paragraph's spacing is one line of its own size,
  // 18.
  const std::string style =
      "<html><head><meta charset=\"UTF-8\">\n<style>\n  body {\n    font-family: Arial;\n    font-size:   18.0;\n  }\n"
      "  p {\n    font-family: Arial;\n    font-size:   18.0;\n  }\n</style></head><body>";
  // Spacing is the larger of a block's lower margin and the next block's upper one. With the
  // default size 12, the h1 is 24 with a margin of 0.67 × 24 = 16.08, which beats the paragraph's
  // 12. The h3 is 1.17 × 12 = 14.04 with a margin of the same size, so the paragraph before it
  // gets 14.04 instead of 12. Each list level or block quote adds 40 to the head indent, and a
  // line end belongs to the run of the paragraph it closes.
  for (const auto& c : std::vector<ReadCase>{
           {"paragraph with emphasis", "<p>Hello <em>world</em> and <strong>more</strong></p>\n",
            "Hello {p12}world{i p12} and {p12}more{b p12}"},
           {"headings are bold and larger; margins collapse to the larger",
            "<h1>Title</h1>\n<p>Body</p>\n<h3>Sub</h3>\n",
            "Title\n{b s24 p16.08}Body\n{p14.04}Sub{b s14.04 p14.04}"},
           {"tight list", "<ul>\n<li>one</li>\n<li>two</li>\n</ul>\n", "• one\n{h40}• two{p12 h40}"},
           {"ordered list from its start", "<ol start=\"3\">\n<li>a</li>\n<li>b</li>\n</ol>\n", "3. a\n{h40}4. b{p12 h40}"},
           {"nested lists indent and keep no margins of their own",
            "<ul>\n<li>a\n<ul>\n<li>b</li>\n</ul>\n</li>\n<li>c</li>\n</ul>\n",
            "• a\n{h40}• b\n{h80}• c{p12 h40}"},
           {"loose list item", "<ul>\n<li>\n<p>a</p>\n</li>\n</ul>\n", "• a{p12 h40}"},
           {"task list as the converter leaves it", "<ul>\n<li>[ ] todo</li>\n<li>[x] done</li>\n</ul>\n",
            "• ☐ todo\n{h40}• ☑ done{p12 h40}"},
           {"task list as check boxes",
            "<ul>\n<li><input type=\"checkbox\" disabled=\"\" /> todo</li>\n"
            "<li><input type=\"checkbox\" checked=\"\" disabled=\"\" /> done</li>\n</ul>\n",
            "• ☐ todo\n{h40}• ☑ done{p12 h40}"},
           {"a bracket that is no task stays", "<ul>\n<li>[link] x</li>\n</ul>", "• [link] x{p12 h40}"},
           {"code block keeps its lines and blanks", "<pre><code>let a = 1\n  b()\n</code></pre>\n",
            "let a = 1\n{m}  b(){m p12}"},
           {"inline code and a link", "<p>use <code>x()</code> or <a href=\"https://example.org/a\">this</a></p>",
            "use {p12}x(){m p12} or {p12}this{@https://example.org/a p12}"},
           {"block quote", "<blockquote>\n<p>q</p>\n</blockquote>\n<p>after</p>", "q\n{p12 h40}after{p12}"},
           {"rule between paragraphs is a blank line", "<p>a</p>\n<hr />\n<p>b</p>", "a\n{p12}\n{}b{p12}"},
           {"hard line break stays in the paragraph", "<p>a<br />\nb</p>", "a\u2028b{p12}"},
           {"the spacer after a list is a blank line",
            "<ul>\n<li>x</li>\n</ul><div style='height: 1em;'></div><p>y</p>", "• x\n{p12 h40}\n{h40}y{p12}"},
           {"without the spacer no blank line", "<ul>\n<li>x</li>\n</ul>\n<p>y</p>", "• x\n{p12 h40}y{p12}"},
           {"a list at the end gets no spacer line", "<p>y</p>\n<ul>\n<li>x</li>\n</ul>", "y\n{p12}• x{p12 h40}"},
           {"struck-through text", "<p><del>old</del> new <s>x</s> <strike>y</strike></p>",
            "old{del p12} new {p12}x{del p12} {p12}y{del p12}"},
           {"a table: a line a row, a tab between cells, header cells bold",
            "<table>\n<thead>\n<tr>\n<th align=\"left\">Platform</th>\n<th>Minimum</th>\n</tr>\n</thead>\n<tbody>\n"
            "<tr>\n<td align=\"left\">iOS</td>\n<td>13.0</td>\n</tr>\n<tr>\n<td></td>\n<td> 14 </td>\n</tr>\n"
            "</tbody>\n</table>\n<p>after</p>",
            "Platform{b}\t{}Minimum\n{b}iOS\t13.0\n{}\t14\nafter{p12}"},
           {"picture as its alt text", "<p><img src=\"https://example.org/logo.png\" alt=\"Logo &amp; name\" /></p>",
            "Logo & name{p12}"},
           {"the style sheet gives family and size",
            style + "<h1>T</h1>\n<p>x <em>y</em></p>\n</body></html>",
            "T\n{b s36 f=Arial p24.12}x {s18 f=Arial p18}y{i s18 f=Arial p18}"},
           {"relative sizes in the style sheet; unknown units are ignored",
            "<style>/* p { font-size: 50px } */ body { font-size: 1.5em } p { font-size: 120%; font-size: 3vw }</style>"
            "<p>x</p><h1>y</h1>",
            "x\n{s21.6 p24.12}y{b s36 p24.12}"},
       }) {
    SCOPED_TRACE(c.name);
    auto read = readHTMLText(c.html);
    // A missing result ends the whole test, since the next line dereferences it. A wrong
    // description only fails its own case, and the loop goes on to the others.
    ASSERT_TRUE(read);
    EXPECT_EQ(describeRuns(*read), c.runs);
  }
}

TEST(HTMLTextReader, ReadsRawHTMLSafely) {
  // Numeric references to 0, to values above 0x10FFFF and to surrogates (55296 is 0xD800) become
  // U+FFFD, while an unknown name or a missing semicolon leaves the text as written. The case with
  // the NUL byte passes its length, 16, because a C string would end at the NUL and lose the rest
  // of the input.
  for (const auto& c : std::vector<ReadCase>{
           {"character references",
            "<p>&amp; &lt; &gt; &quot; &#39; &#233;&#xE9;&#XE9; &copy;&nbsp;x &bogus; &amp &#0; &#x110000; &#55296;</p>",
            "& < > \" ' ééé ©\u00A0x &bogus; &amp \uFFFD \uFFFD \uFFFD{p12}"},
           {"script, style and comments are dropped",
            "<p>a<script>document.write('<p>x</p>')</script>b<!-- c <p> -->d<style>p{}</style>e<SCRIPT >1</Script>f</p>",
            "abdef{p12}"},
           {"unknown elements keep their text", "<p><custom-tag x=1>kept</custom-tag> <span>too</span></p>",
            "kept too{p12}"},
           {"white space collapses", "  <p>  a \n\t b  </p>  ", "a b{p12}"},
           {"a paragraph ends at the next block", "<p>a<p>b<ul><li>c<li>d</ul>",
            "a\nb\n{p12}• c\n{h40}• d{p12 h40}"},
           {"stray and unmatched end tags are ignored", "<p>x</b></i></div>y</p></p>", "xy{p12}"},
           {"a lone angle bracket is text", "<p>a < b <3 c</p>", "a < b <3 c{p12}"},
           {"a tag cut off by the end is dropped", "<p>a<b class=\"x", "a{p12}"},
           {"an unterminated comment drops the rest", "<p>a</p><!-- b", "a{p12}"},
           {"bytes that are no UTF-8, NUL and CR LF", std::string("<p>a\xff b\0c\r\nd</p>", 16),
            "a\uFFFD b\uFFFDc d{p12}"},
           {"an empty list item keeps its marker", "<ul><li></li><li>b</li></ul>", "• \n{h40}• b{p12 h40}"},
           {"declarations and processing instructions are dropped", "<!DOCTYPE html><?xml x?><p>a</p>", "a{p12}"},
           {"a javascript link stays a link; nothing runs", "<a href=\"javascript:alert(1)\" onclick=\"x()\">go</a>",
            "go{@javascript:alert(1)}"},
           {"empty input", "", ""},
       }) {
    SCOPED_TRACE(c.name);
    // Malformed markup still has to give a result, even for empty input, which reads as an empty
    // text without runs. Among the reader's tests, only nesting that is too deep is required to
    // give nothing.
    auto read = readHTMLText(c.html);
    ASSERT_TRUE(read);
    EXPECT_EQ(describeRuns(*read), c.runs);
  }
}

TEST(HTMLTextReader, NestingDeeperThanTheLimitGivesNothing) {
  // html and body count as levels as well.
  EXPECT_FALSE(readHTMLText(nested("<div>", "</div>", 600)));
  // 513 and the 512 below mark the exact boundary, so a change to the limit or to how levels are
  // counted fails one of the two.
  EXPECT_FALSE(readHTMLText(nested("<div>", "</div>", 513)));
  // Depth is counted as elements open, inline ones included, so the limit holds even when no end
  // tag ever comes.
  EXPECT_FALSE(readHTMLText(nested("<span>", "", 513)));
  auto deepest = readHTMLText(nested("<div>", "</div>", 512));
  ASSERT_TRUE(deepest);
  EXPECT_EQ(deepest->text, "x");
  // Closed elements do not count: a long flat page reads.
  std::string flat;
  // Each paragraph closes both of its elements, so the depth stays small however long the page
  // gets.
  for (int i = 0; i < 2000; ++i) flat += "<p><b>x</b></p>";
  auto read = readHTMLText(flat);
  ASSERT_TRUE(read);
  // One x for each paragraph and a line end between neighbours, none after the last: 2000 + 1999 =
  // 3999.
  EXPECT_EQ(read->text.size(), 2000u * 2 - 1);
}

// The inputs repeat what could make a reader scan to the end again and again: openings that never
// finish, quotes and comments without an end, and stray end tags. The last one adds a hexadecimal
// reference with more digits than 64 bits can hold.
TEST(HTMLTextReader, HostileInputEndsQuickly) {
  // Each is cut short or read in one pass; none may hang or crash.
  for (const std::string& html : {std::string(200000, '<'), std::string(200000, '&'), nested("<a href='", "", 20000),
                                   nested("<!--", "", 20000), nested("<p x=", "", 20000),
                                   nested("<ul><li>", "", 300) + nested("</span>", "", 100000),
                                   nested("<style>", "", 1) + std::string(100000, '{'),
                                   nested("&#x", "", 50000, "FFFFFFFFFFFFFFFFFFFF;")}) {
    auto read = readHTMLText(html);
    // Either outcome is accepted, as some inputs may pass the depth limit. When there is a text,
    // its runs must cover it exactly, byte for byte.
    if (read) {
      std::size_t total = 0;
      for (const auto& run : read->runs) total += run.length;
      EXPECT_EQ(total, read->text.size());
    }
  }
}

// --- The attributed string

std::string installedFamily(const char* platformName) {
  // Which fonts are present depends on the machine, so expected names go through the same mapping
  // as the import, with the desktop's family where the mapping finds none.
  auto mapping = mapFontFamily(platformName);
  return mapping ? mapping->family : desktopFontFamily();
}

TEST(HTMLImport, BuildsFontsLinksAndParagraphStylesOverUTF16Ranges) {
  // In UTF-16 units the text runs as follows: the emoji at 0 and 1, T at 3, a at 5, the link's b
  // and c at 7 and 8, the code's d at 10, the bullet at 12 and f at 16. The indexes below rely on
  // these positions.
  auto text = NSMutableAttributedString::withHTML(
      "<h2>😀 T</h2><p>a <a href=\"https://example.org/x\"><em>b</em>c</a> <code>d</code></p>"
      "<ul><li>e</li></ul><p><a href=\"not a url\">f</a></p>");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->string(), "😀 T\na bc d\n• e\nf");
  EXPECT_EQ(text->length(), 17u);  // the emoji is two UTF-16 units

  auto fontAt = [&](std::size_t index) { return text->attributeAtIndex(NSFontAttributeName, index).object<NSFont>(); };
  // Index 3 is the T. Were the import to count code points or bytes instead of UTF-16 units, the
  // later indexes would fall on other runs.
  auto heading = fontAt(3);
  ASSERT_TRUE(heading);
  EXPECT_TRUE(heading->isBold());
  // An h2 is one and a half times the default size: 1.5 × 12 = 18.
  EXPECT_EQ(heading->pointSize(), 18);
  EXPECT_EQ(heading->familyName(), installedFamily("Helvetica"));
  auto italicLink = fontAt(7);
  ASSERT_TRUE(italicLink);
  EXPECT_TRUE(italicLink->isItalic());
  EXPECT_FALSE(italicLink->isBold());
  EXPECT_EQ(italicLink->pointSize(), 12);
  ASSERT_TRUE(fontAt(10));
  EXPECT_EQ(fontAt(10)->familyName(), installedFamily("Menlo"));

  // One link over both looks, as a URL; a target that is no URL as text.
  NSRange linkRange;
  // The range asked for is that of the link alone. The italic b and the plain c have different
  // fonts, yet the link must come back as one range of two units.
  auto link = text->attributeAtIndex(NSLinkAttributeName, 7, &linkRange).object<foundation::URL>();
  ASSERT_TRUE(link);
  EXPECT_EQ(link->absoluteString(), "https://example.org/x");
  EXPECT_EQ(linkRange, (NSRange{7, 2}));
  // A target that does not parse as a URL is kept as a string, so a reader of this attribute has
  // to handle both kinds of value.
  ASSERT_TRUE(text->attributeAtIndex(NSLinkAttributeName, 16).asString());
  EXPECT_EQ(*text->attributeAtIndex(NSLinkAttributeName, 16).asString(), "not a url");
  // The a stands just before the link and must not take it on.
  EXPECT_TRUE(text->attributeAtIndex(NSLinkAttributeName, 5).isNil());

  auto paragraphAt = [&](std::size_t index) {
    return text->attributeAtIndex(NSParagraphStyleAttributeName, index).object<NSParagraphStyle>();
  };
  ASSERT_TRUE(paragraphAt(0) && paragraphAt(12) && paragraphAt(16));
  // The heading's margin, 0.83 × 18 = 14.94, is larger than the paragraph's 12 and wins. The
  // product is not exact in floating point, hence the tolerance.
  EXPECT_NEAR(paragraphAt(0)->paragraphSpacing, 0.83 * 18, 1e-9);
  EXPECT_EQ(paragraphAt(12)->headIndent, 40);
  // The first line is indented as far as the others, so the bullet itself moves in with the item.
  EXPECT_EQ(paragraphAt(12)->firstLineHeadIndent, 40);
  // The paragraph after the list must not inherit the item's indent.
  EXPECT_EQ(paragraphAt(16)->headIndent, 0);
  EXPECT_EQ(paragraphAt(16)->paragraphSpacing, 12);

  // Struck-through text is drawn so.
  auto struck = NSMutableAttributedString::withHTML("<p>a <del>b</del></p>");
  // Index 0 is the plain a and index 2 the struck b; a run without the style carries no attribute
  // at all rather than a zero.
  ASSERT_TRUE(struck);
  EXPECT_TRUE(struck->attributeAtIndex(NSStrikethroughStyleAttributeName, 0).isNil());
  EXPECT_EQ(struck->attributeAtIndex(NSStrikethroughStyleAttributeName, 2).numberAsInt64(), NSUnderlineStyleSingle);
}

TEST(HTMLImport, FamiliesFromTheStyleSheet) {
  struct Case {
    std::string family;
    std::string expected;
  };
  // The second case checks that an unknown family passes on to the next name in the list, the
  // third that a lone unknown one falls back to the default. The last gives the name of the family
  // actually installed, which has to be found just as the mapped name is.
  for (const auto& c : std::vector<Case>{
           {"Menlo", installedFamily("Menlo")},
           {"'No Such Family', sans-serif", installedFamily("Helvetica")},
           {"No Such Family", installedFamily("Helvetica")},
           {installedFamily("Menlo"), installedFamily("Menlo")},
       }) {
    SCOPED_TRACE(c.family);
    auto text = NSMutableAttributedString::withHTML("<style>body { font-family: " + c.family +
                                                    "; font-size: 20px }</style><p>x</p>");
    ASSERT_TRUE(text);
    auto font = text->attributeAtIndex(NSFontAttributeName, 0).object<NSFont>();
    ASSERT_TRUE(font);
    EXPECT_EQ(font->familyName(), c.expected);
    // A pixel counts as one point.
    EXPECT_EQ(font->pointSize(), 20);
  }
}

TEST(HTMLImport, DeepNestingGivesNothing) {
  // The reader's refusal has to come through the import as no string, not as an empty one.
  EXPECT_FALSE(NSMutableAttributedString::withHTML(nested("<div>", "</div>", 600)));
}

// --- Font descriptors

TEST(FontDescriptor, SymbolicTraitsOverWeightAndStyle) {
  // The traits are the complete set wanted, not a change to the present one: bold italic asked for
  // bold alone loses its italic, and bold asked for 0 goes back to weight 5. The weight moves only
  // when its boldness differs from what is asked. Bold begins at 9, so 11 already satisfies it and
  // 8 satisfies its absence; neither is rounded to the usual 9 or 5.
  struct Case {
    const char* name;
    int weight;
    bool italic;
    NSFontDescriptorSymbolicTraits traits;
    int expectedWeight;
    bool expectedItalic;
  };
  for (const auto& c : std::vector<Case>{
           {"regular gains bold", 5, false, NSFontDescriptorTraitBold, 9, false},
           {"regular gains italic", 5, false, NSFontDescriptorTraitItalic, 5, true},
           {"bold loses bold", 9, false, 0, 5, false},
           {"heavy keeps its weight when bold is asked", 11, false, NSFontDescriptorTraitBold, 11, false},
           {"semibold is not bold and stays", 8, true, NSFontDescriptorTraitItalic, 8, true},
           {"bold italic loses italic", 9, true, NSFontDescriptorTraitBold, 9, false},
       }) {
    SCOPED_TRACE(c.name);
    auto font = make<NSFont>(installedFamily("Helvetica"), 18, c.weight, c.italic);
    auto descriptor = font->fontDescriptor()->fontDescriptorWithSymbolicTraits(c.traits);
    // Only these two bits are compared, as a descriptor can also report others, such as monospace,
    // that depend on the family.
    EXPECT_EQ(descriptor->symbolicTraits() & (NSFontDescriptorTraitBold | NSFontDescriptorTraitItalic),
              c.traits & (NSFontDescriptorTraitBold | NSFontDescriptorTraitItalic));
    // Size 0 means the descriptor's own size, here 18; the last check of the loop passes 11, which
    // overrides it.
    auto made = NSFont::fontWithDescriptor(descriptor, 0);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->weight(), c.expectedWeight);
    EXPECT_EQ(made->isItalic(), c.expectedItalic);
    EXPECT_EQ(made->familyName(), font->familyName());
    EXPECT_EQ(made->pointSize(), 18);
    EXPECT_EQ(NSFont::fontWithDescriptor(descriptor, 11)->pointSize(), 11);
  }
}

TEST(FontDescriptor, MonospaceTraitDescribesWithoutChangingTheFamily) {
  // Weight 9 makes the code font bold, so its traits carry both a bit that can be applied to
  // another font and one that only describes the family.
  auto code = make<NSFont>(installedFamily("Menlo"), 12, 9, false);
  auto traits = code->fontDescriptor()->symbolicTraits();
  EXPECT_TRUE(traits & NSFontDescriptorTraitMonoSpace);
  EXPECT_TRUE(traits & NSFontDescriptorTraitBold);
  // A code run's traits applied to a proportional font keep that font's family.
  auto body = make<NSFont>(installedFamily("Helvetica"), 18, 5, false);
  // Of the two traits, bold takes effect and monospace must not: looking for a monospaced face
  // here would replace the text's family.
  auto made = NSFont::fontWithDescriptor(body->fontDescriptor()->fontDescriptorWithSymbolicTraits(traits), 0);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->familyName(), body->familyName());
  EXPECT_TRUE(made->isBold());
  EXPECT_FALSE(NSFont::fontWithDescriptor(nullptr, 12));
}

}  // namespace
}  // namespace appkit
