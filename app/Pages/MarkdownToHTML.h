#pragma once
// Markdown to HTML as GitHub shows a README (cmark-gfm with tables,
// strikethrough, bare links, task lists, the tag filter and footnotes), and
// the README page built around the result. Nothing here touches a view: any
// thread may call it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace wendaro {

// The HTML fragment of Markdown text: empty for an empty text (nothing is
// parsed), nothing when the converter gives no UTF-8. Only the bytes before
// the first NUL are converted. Raw HTML of the text stays HTML but for the
// tags GitHub filters (<script>, <style>, <iframe>, <textarea> ...), which
// show as text; quotes, dashes and ellipses become typographic ones;
// headings carry GitHub's ids ("Getting Started" is "getting-started", a
// repeat "getting-started-1").
std::optional<std::string> markdownToHTML(std::string_view markdown);

// What a block of text can show: `lines` lines of at most
// `charactersPerLine` characters. Each paragraph, heading, list item, table
// row, note and line of code starts a line of its own, and a line break
// ends one.
struct ShownTextBound {
  std::size_t charactersPerLine = 0;
  std::size_t lines = 0;
};

// The HTML fragment of as much of the Markdown as can show within the
// bound: the text after that is left out (and never converted), and what
// is kept then ends with "…" where it was cut, which is where the text
// would need more lines than the bound has, each as full as it can be.
std::optional<std::string> markdownToHTML(std::string_view markdown, ShownTextBound bound);

// The same for plain text (each line feed ends a line); bytes that are no
// UTF-8 count as characters.
std::string cutToShownText(std::string_view text, ShownTextBound bound);

// What a table of a text may cost. The converter gives every row of a
// table as many cells as its header, however short the row, and its time
// grows with the square of a row's columns: a few lines of a hostile text
// could take minutes and gigabytes. A text whose tables may hold more is
// converted with its tables as plain text, after one warn line.
inline constexpr std::size_t maximumTableCells = 100'000;
inline constexpr std::size_t maximumTableColumns = 1'000;

// What bare links of a text may cost: the converter's search for mail
// addresses takes some kilobytes for each address in a paragraph full of
// them, so that 4 MiB of them would take gigabytes. A text with more "@"
// than this is converted with its bare links (addresses, "www." and
// "http://" alike) as plain text, after one warn line.
inline constexpr std::size_t maximumBareLinkAts = 20'000;

// Upper bounds of what a text's tables can hold, found without parsing: the
// cells of all tables, and the columns of the widest.
struct MarkdownTableBound {
  std::size_t cells = 0;
  std::size_t columns = 0;
};
MarkdownTableBound markdownTableBound(std::string_view markdown);

// GitHub's id of a heading with the given text: lower case, blanks as
// hyphens, punctuation and symbols left out ("Café & Co." is "café--co").
std::string headingSlug(std::string_view text);

// A README longer than this is cut before it is converted.
inline constexpr std::size_t readmeSizeLimit = 4 * 1024 * 1024;

// What a README's page may grow to: its HTML takes the web view's time and
// memory, and the main thread's while it is handed over. Markdown of a few
// bytes can make much HTML (a quote mark opens a quote, a label writes a
// long address at each use), so the page is at most readmePageGrowth times
// the README as converted, plus readmePageAllowance for the page's own
// head and style sheets. A README whose page would be larger shows the
// blocks that fit, whole, and a line at its end that says it was cut.
inline constexpr std::size_t readmePageGrowth = 10;
inline constexpr std::size_t readmePageAllowance = 16 * 1024;
std::size_t readmePageLimit(std::size_t markdownSize);

// The links back to a footnote's references that its note shows: the first
// ones. Within any text, links and pictures write their targets (address
// and title) up to readmePageLimit bytes in all; the rest show as their
// text, after one warn line.
inline constexpr int footnoteBackLinkLimit = 10;

// What a text's uses of link reference definitions may copy of their
// targets while it is parsed, when that is more than its page's limit: a
// definition whose copies could pass it is dropped, and its uses show as
// their text, after one warn line.
inline constexpr std::size_t referenceCopyLimit = 64 * 1024 * 1024;

// The Markdown cut to `limit` bytes: after the last line end within the
// limit, or at the last UTF-8 character boundary when there is none. A cut
// gives one warn line naming `what`, with both lengths.
std::string_view cutMarkdown(std::string_view markdown, std::size_t limit, std::string_view what);

// The README cut to `readmeSizeLimit` bytes: after the last line end within
// the limit, or at the last UTF-8 character boundary when there is none.
// A cut gives one warn line with both lengths.
std::string_view cutReadme(std::string_view markdown);

// What a README view shows in its body: the cut text converted, within the
// light page's limit; "<error>" as visible text when conversion fails.
std::string readmeFragment(std::string_view markdown);

// The longest plain text of a README that a view hands to screen readers.
inline constexpr std::size_t readmeTextLimit = 64 * 1024;

// A README as a view shows it: its page, and its text as a screen reader
// reads it, in reading order: each block on lines of its own (a heading,
// a paragraph, a list item after its bullet or number, a table row with a
// tab between its cells), links and pictures by their text, raw HTML by
// the text it shows, what the page shows of a README it cut and its line
// that says so; cut to `readmeTextLimit` bytes of whole characters.
struct ReadmeRendering {
  std::string page;
  std::string text;
};
ReadmeRendering renderReadme(std::string_view markdown, bool dark);

// The line over a README shown as plain text because its conversion ran
// out of its budget (as GitHub shows a file too complex to render) ...
inline constexpr std::string_view plainTextLine = "This README is too complex to format; it is shown as plain text.";
// ... and because it had no converter, or one that failed: nothing is
// known of the README's complexity.
inline constexpr std::string_view unconvertedLine = "This README is shown as plain text.";

// A README as plain text under its line: its page (the text before its
// first NUL, escaped, in a monospaced block that wraps its lines, within the
// page's limit) and its text for screen readers (the line, then the text,
// within readmeTextLimit). The README is taken as already cut; bytes that
// are no UTF-8 show as U+FFFD.
ReadmeRendering renderReadmeAsPlainText(std::string_view markdown, bool dark,
                                        std::string_view line = plainTextLine);

// The complete page around a fragment: header, content policy, the base
// style sheet, the dark rules only when `dark`, then the body.
std::string makeReadmePage(std::string_view fragment, bool dark);

// makeReadmePage of readmeFragment, built in one buffer: what the README
// view loads.
std::string makeReadmePageOfMarkdown(std::string_view markdown, bool dark);

// The page shown before any README: only the dark rules, which apply
// through their media query, and an empty body.
const std::string& emptyReadmePage();

// The user script of README views: pictures that fail to load leave the
// page instead of showing broken-image marks.
const std::string& removeBrokenImagesScript();

}  // namespace wendaro
