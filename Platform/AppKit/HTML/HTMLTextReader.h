#pragma once
// Reads an HTML page into plain text with style runs: what the attributed
// string's HTML import shows, before fonts and paragraph styles are made of
// it. It covers what a Markdown converter writes and the raw HTML such text
// may carry: paragraphs, line breaks, headings, emphasis, struck-through
// text, code, preformatted blocks, links, lists (a bullet "•" or the item's
// number before the text, indented by level), block quotes, rules, spacer
// divisions, tables (a row a line, a tab between its cells), task-list
// check boxes (☐, ☑), pictures (their alt text) and character references.
// The family and size of "body" and "p" rules in a <style> element give the
// base font. Any other element keeps its text; script and style contents,
// the page's title, templates and comments are dropped. Nothing is fetched
// and no script runs.
//
// One pass over the input, with bounded look-ups per tag: hostile input
// cannot make it slow. Elements nested deeper than kHTMLNestingLimit make
// the page unreadable.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace appkit {

inline constexpr std::size_t kHTMLNestingLimit = 512;

// The base font of a page without a style sheet.
inline constexpr double kHTMLDefaultFontSize = 12;

// The look of a stretch of text.
struct HTMLTextStyle {
  // The CSS family list as the style sheet gives it ("Arial", or
  // "Noto Sans,sans-serif"; quotes and blanks around names dropped); empty
  // when the page names none.
  std::string family;
  double size = kHTMLDefaultFontSize;
  bool bold = false;
  bool italic = false;
  bool strikethrough = false;
  // Code and preformatted text.
  bool monospace = false;
  // The target of the enclosing link as written; empty outside links.
  std::string link;
  // Of the paragraph the text belongs to: the room below it (the larger of
  // its own bottom margin and the next block's top margin) and its indent
  // from the left edge (lists and block quotes).
  double paragraphSpacing = 0;
  double headIndent = 0;

  friend bool operator==(const HTMLTextStyle&, const HTMLTextStyle&) = default;
};

struct HTMLTextRun {
  std::size_t length = 0;  // in UTF-8 bytes of the text
  HTMLTextStyle style;
};

// Valid UTF-8 text (input bytes that are no UTF-8 become U+FFFD) with runs
// that cover it in order, neighbours always of different styles. Paragraphs
// end with "\n" (the last one without); a line break inside a paragraph is
// U+2028.
struct HTMLText {
  std::string text;
  std::vector<HTMLTextRun> runs;
};

// None when elements nest deeper than kHTMLNestingLimit.
std::optional<HTMLText> readHTMLText(std::string_view html);

}  // namespace appkit
