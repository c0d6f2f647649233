/*
 * Turns HTML into plain UTF-8 text plus style runs in one forward pass. Reader::read normalises
 * the input, cuts it into text, tags and dropped elements, and keeps the open elements on a stack
 * whose frames carry the inherited style. Block edges write no line ends themselves: they record
 * pending breaks and margins, which content settles just before the next visible piece, along with
 * any waiting space or list marker. Block edges that meet therefore make one line end, and their
 * margins collapse to the largest. Style sheet rules for body and p affect the text read after
 * them.
 */
#include "Platform/AppKit/HTML/HTMLTextReader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>

#include "Platform/Foundation/NSString.h"

namespace appkit {

namespace {

// U+00A0 is not among these, so a no-break space survives the collapsing in decodedText and counts
// as part of a word.
bool isHTMLSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool isASCIIAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isASCIIDigit(char c) { return c >= '0' && c <= '9'; }
// Touches A to Z alone, whatever the locale, so the bytes of multi-byte UTF-8 characters pass
// through unchanged.
char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = asciiLower(c);
  return out;
}

// The result is a view into the argument's buffer and must not outlive it.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isHTMLSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isHTMLSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Encodes one scalar as one to four UTF-8 bytes: U+00E9 becomes C3 A9, U+2022 becomes E2 80 A2. It
// does not check for surrogates or values beyond U+10FFFF, so decodedReferences replaces those
// before it calls.
void appendScalar(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Valid UTF-8 with the line ends and NULs that HTML's input stream
// normalises: CR LF and CR become LF, NUL becomes U+FFFD.
std::string normalisedInput(std::string_view html) {
  std::string out;
  // A first guess, not a bound: a NUL or a malformed byte grows from one byte to the three of
  // U+FFFD.
  out.reserve(html.size());
  std::size_t offset = 0;
  while (offset < html.size()) {
    std::size_t start = offset;
    char32_t c = foundation::nextScalar(html, offset);
    if (c == '\r') {
      out += '\n';
      // Swallows the LF of a CR LF pair, so that the pair gives one line end and not two.
      if (offset < html.size() && html[offset] == '\n') ++offset;
    } else if (c == 0 || (c == 0xFFFD && offset - start == 1)) {
      // A genuine U+FFFD takes three bytes in UTF-8, so one that came from a single byte stands
      // for a malformed byte. Both cases are written out as a proper U+FFFD, which keeps the
      // output valid.
      appendScalar(out, 0xFFFD);
    } else {
      out.append(html.substr(start, offset - start));
    }
  }
  return out;
}

// The named character references that pages commonly use. Others stay as
// written.
const std::unordered_map<std::string_view, char32_t>& namedReferences() {
  // Made once and never taken apart: a reader on a worker thread may still
  // be at work while the process exits.
  static const auto& references = *new std::unordered_map<std::string_view, char32_t>{
      {"amp", 0x26},      {"lt", 0x3C},       {"gt", 0x3E},      {"quot", 0x22},    {"apos", 0x27},
      {"nbsp", 0xA0},     {"iexcl", 0xA1},    {"cent", 0xA2},    {"pound", 0xA3},   {"curren", 0xA4},
      {"yen", 0xA5},      {"brvbar", 0xA6},   {"sect", 0xA7},    {"uml", 0xA8},     {"copy", 0xA9},
      {"ordf", 0xAA},     {"laquo", 0xAB},    {"not", 0xAC},     {"shy", 0xAD},     {"reg", 0xAE},
      {"macr", 0xAF},     {"deg", 0xB0},      {"plusmn", 0xB1},  {"sup2", 0xB2},    {"sup3", 0xB3},
      {"acute", 0xB4},    {"micro", 0xB5},    {"para", 0xB6},    {"middot", 0xB7},  {"cedil", 0xB8},
      {"sup1", 0xB9},     {"ordm", 0xBA},     {"raquo", 0xBB},   {"frac14", 0xBC},  {"frac12", 0xBD},
      {"frac34", 0xBE},   {"iquest", 0xBF},   {"Agrave", 0xC0},  {"Aacute", 0xC1},  {"Acirc", 0xC2},
      {"Atilde", 0xC3},   {"Auml", 0xC4},     {"Aring", 0xC5},   {"AElig", 0xC6},   {"Ccedil", 0xC7},
      {"Egrave", 0xC8},   {"Eacute", 0xC9},   {"Ecirc", 0xCA},   {"Euml", 0xCB},    {"Igrave", 0xCC},
      {"Iacute", 0xCD},   {"Icirc", 0xCE},    {"Iuml", 0xCF},    {"ETH", 0xD0},     {"Ntilde", 0xD1},
      {"Ograve", 0xD2},   {"Oacute", 0xD3},   {"Ocirc", 0xD4},   {"Otilde", 0xD5},  {"Ouml", 0xD6},
      {"times", 0xD7},    {"Oslash", 0xD8},   {"Ugrave", 0xD9},  {"Uacute", 0xDA},  {"Ucirc", 0xDB},
      {"Uuml", 0xDC},     {"Yacute", 0xDD},   {"THORN", 0xDE},   {"szlig", 0xDF},   {"agrave", 0xE0},
      {"aacute", 0xE1},   {"acirc", 0xE2},    {"atilde", 0xE3},  {"auml", 0xE4},    {"aring", 0xE5},
      {"aelig", 0xE6},    {"ccedil", 0xE7},   {"egrave", 0xE8},  {"eacute", 0xE9},  {"ecirc", 0xEA},
      {"euml", 0xEB},     {"igrave", 0xEC},   {"iacute", 0xED},  {"icirc", 0xEE},   {"iuml", 0xEF},
      {"eth", 0xF0},      {"ntilde", 0xF1},   {"ograve", 0xF2},  {"oacute", 0xF3},  {"ocirc", 0xF4},
      {"otilde", 0xF5},   {"ouml", 0xF6},     {"divide", 0xF7},  {"oslash", 0xF8},  {"ugrave", 0xF9},
      {"uacute", 0xFA},   {"ucirc", 0xFB},    {"uuml", 0xFC},    {"yacute", 0xFD},  {"thorn", 0xFE},
      {"yuml", 0xFF},     {"OElig", 0x152},   {"oelig", 0x153},  {"Scaron", 0x160}, {"scaron", 0x161},
      {"Yuml", 0x178},    {"fnof", 0x192},    {"circ", 0x2C6},   {"tilde", 0x2DC},  {"Alpha", 0x391},
      {"Beta", 0x392},    {"Gamma", 0x393},   {"Delta", 0x394},  {"Omega", 0x3A9},  {"alpha", 0x3B1},
      {"beta", 0x3B2},    {"gamma", 0x3B3},   {"delta", 0x3B4},  {"epsilon", 0x3B5}, {"lambda", 0x3BB},
      {"mu", 0x3BC},      {"pi", 0x3C0},      {"sigma", 0x3C3},  {"omega", 0x3C9},  {"ensp", 0x2002},
      {"emsp", 0x2003},   {"thinsp", 0x2009}, {"zwnj", 0x200C},  {"zwj", 0x200D},   {"lrm", 0x200E},
      {"rlm", 0x200F},    {"ndash", 0x2013},  {"mdash", 0x2014}, {"lsquo", 0x2018}, {"rsquo", 0x2019},
      {"sbquo", 0x201A},  {"ldquo", 0x201C},  {"rdquo", 0x201D}, {"bdquo", 0x201E}, {"dagger", 0x2020},
      {"Dagger", 0x2021}, {"bull", 0x2022},   {"hellip", 0x2026}, {"permil", 0x2030}, {"prime", 0x2032},
      {"Prime", 0x2033},  {"lsaquo", 0x2039}, {"rsaquo", 0x203A}, {"euro", 0x20AC}, {"trade", 0x2122},
      {"larr", 0x2190},   {"uarr", 0x2191},   {"rarr", 0x2192},  {"darr", 0x2193},  {"harr", 0x2194},
      {"lArr", 0x21D0},   {"rArr", 0x21D2},   {"hArr", 0x21D4},  {"forall", 0x2200}, {"part", 0x2202},
      {"exist", 0x2203},  {"empty", 0x2205},  {"isin", 0x2208},  {"minus", 0x2212}, {"infin", 0x221E},
      {"ne", 0x2260},     {"le", 0x2264},     {"ge", 0x2265},    {"asymp", 0x2248}, {"equiv", 0x2261},
      {"sum", 0x2211},    {"prod", 0x220F},   {"radic", 0x221A}, {"loz", 0x25CA},   {"spades", 0x2660},
      {"clubs", 0x2663},  {"hearts", 0x2665}, {"diams", 0x2666}, {"check", 0x2713}, {"cross", 0x2717},
  };
  return references;
}

// Replaces character references ("&amp;", "&#233;", "&#xE9;") by their
// characters. A numeric reference to no character (0, a surrogate, beyond
// U+10FFFF) gives U+FFFD; an unknown name stays as written.
std::string decodedReferences(std::string_view text) {
  // One pass, whose output is not scanned again: "&amp;lt;" gives the text "&lt;", not "<". For
  // the same reason text that is already decoded, such as an attribute's value, must not go
  // through here a second time.
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t amp = text.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, amp - i));
    i = amp + 1;
    if (i < text.size() && text[i] == '#') {
      std::size_t j = i + 1;
      bool hex = j < text.size() && (text[j] == 'x' || text[j] == 'X');
      if (hex) ++j;
      std::size_t digitsStart = j;
      std::uint32_t value = 0;
      bool tooLarge = false;
      while (j < text.size() && (hex ? std::isxdigit(static_cast<unsigned char>(text[j])) != 0 : isASCIIDigit(text[j]))) {
        char c = text[j];
        std::uint32_t digit = isASCIIDigit(c) ? static_cast<std::uint32_t>(c - '0')
                                              : static_cast<std::uint32_t>(asciiLower(c) - 'a' + 10);
        // Testing before the multiplication keeps value within 32 bits: it is at most 0x10FFFF
        // here, and 0x10FFFF * 16 + 15 still fits. Further digits are consumed without being
        // added, so an overlong number is replaced as a whole. "&#xE9;" runs 14, then 14 * 16 + 9
        // = 233.
        if (value > 0x10FFFF) {
          tooLarge = true;
        } else {
          value = value * (hex ? 16 : 10) + digit;
        }
        ++j;
      }
      // No digits, as in "&#;" or "&#x": only the ampersand is written, and since i still points
      // at the "#", the rest is copied as ordinary text by the next round.
      if (j == digitsStart) {
        out += '&';
        continue;
      }
      // The semicolon is optional after a number, unlike after a name below.
      if (j < text.size() && text[j] == ';') ++j;
      char32_t c = static_cast<char32_t>(value);
      // tooLarge is set only when another digit follows a value already out of range, so the last
      // value has to be compared with the limit as well.
      if (tooLarge || c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
      appendScalar(out, c);
      i = j;
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && j - i < 32 && (isASCIIAlpha(text[j]) || isASCIIDigit(text[j]))) ++j;
    // A name counts only with its semicolon, so the "&copy=1" of a query string stays as written.
    // The scan above stops after 32 characters, which bounds the work done for each ampersand.
    if (j > i && j < text.size() && text[j] == ';') {
      const auto& references = namedReferences();
      auto found = references.find(text.substr(i, j - i));
      if (found != references.end()) {
        appendScalar(out, found->second);
        i = j + 1;
        continue;
      }
    }
    out += '&';
  }
  return out;
}

// --- Elements

enum class Kind {
  inlineOther,  // unknown elements and spans: their text, nothing more
  blockOther,   // structural blocks without margins (html, body, section ...)
  p,
  heading,
  bold,
  italic,
  strikethrough,
  code,
  pre,
  link,
  unorderedList,
  orderedList,
  listItem,
  blockquote,
  div,
  definition,  // dd: indented
  rule,        // hr
  lineBreak,
  image,
  input,
  tableRow,
  tableCell,
  voidOther,   // meta, link, wbr ...: no content, no end tag
  dropped,     // script, style, title: the content is skipped
};

// Both numbers are relative: an h1 in 16-point text gets 2 * 16 = 32 points and a margin of 0.67 *
// 32 = 21.44 points.
struct ElementInfo {
  Kind kind;
  double scale = 1;         // font size relative to the parent's
  double marginEm = 0;      // top and bottom margin, in em of its own size
};

// The name must already be in lower case, as Reader::read makes it. The table is allocated once
// and never freed, for the reason given at namedReferences.
ElementInfo elementInfo(const std::string& name) {
  static const auto& elements = *new std::unordered_map<std::string, ElementInfo>{
      {"p", {Kind::p, 1, 1}},
      {"h1", {Kind::heading, 2, 0.67}},
      {"h2", {Kind::heading, 1.5, 0.83}},
      {"h3", {Kind::heading, 1.17, 1}},
      {"h4", {Kind::heading, 1, 1.33}},
      {"h5", {Kind::heading, 0.83, 1.67}},
      {"h6", {Kind::heading, 0.67, 2.33}},
      {"strong", {Kind::bold}},
      {"b", {Kind::bold}},
      {"em", {Kind::italic}},
      {"i", {Kind::italic}},
      {"cite", {Kind::italic}},
      {"var", {Kind::italic}},
      {"dfn", {Kind::italic}},
      {"del", {Kind::strikethrough}},
      {"s", {Kind::strikethrough}},
      {"strike", {Kind::strikethrough}},
      {"code", {Kind::code}},
      {"tt", {Kind::code}},
      {"kbd", {Kind::code}},
      {"samp", {Kind::code}},
      {"pre", {Kind::pre, 1, 1}},
      {"a", {Kind::link}},
      {"ul", {Kind::unorderedList, 1, 1}},
      {"menu", {Kind::unorderedList, 1, 1}},
      {"ol", {Kind::orderedList, 1, 1}},
      {"li", {Kind::listItem}},
      {"blockquote", {Kind::blockquote, 1, 1}},
      {"div", {Kind::div}},
      {"dd", {Kind::definition}},
      {"hr", {Kind::rule, 1, 0.5}},
      {"br", {Kind::lineBreak}},
      {"img", {Kind::image}},
      {"input", {Kind::input}},
      {"html", {Kind::blockOther}},
      {"body", {Kind::blockOther}},
      {"address", {Kind::blockOther}},
      {"article", {Kind::blockOther}},
      {"aside", {Kind::blockOther}},
      {"details", {Kind::blockOther}},
      {"dl", {Kind::blockOther, 1, 1}},
      {"dt", {Kind::blockOther}},
      {"figcaption", {Kind::blockOther}},
      {"figure", {Kind::blockOther, 1, 1}},
      {"footer", {Kind::blockOther}},
      {"form", {Kind::blockOther}},
      {"header", {Kind::blockOther}},
      {"main", {Kind::blockOther}},
      {"nav", {Kind::blockOther}},
      {"section", {Kind::blockOther}},
      {"summary", {Kind::blockOther}},
      {"table", {Kind::blockOther}},
      {"tr", {Kind::tableRow}},
      {"td", {Kind::tableCell}},
      {"th", {Kind::tableCell}},
      {"meta", {Kind::voidOther}},
      {"link", {Kind::voidOther}},
      {"base", {Kind::voidOther}},
      {"wbr", {Kind::voidOther}},
      {"area", {Kind::voidOther}},
      {"col", {Kind::voidOther}},
      {"embed", {Kind::voidOther}},
      {"param", {Kind::voidOther}},
      {"source", {Kind::voidOther}},
      {"track", {Kind::voidOther}},
      {"script", {Kind::dropped}},
      {"style", {Kind::dropped}},
      {"title", {Kind::dropped}},
      {"template", {Kind::dropped}},
  };
  // An element that is not in the table still lets its text through, with the style it inherits.
  auto found = elements.find(name);
  return found == elements.end() ? ElementInfo{Kind::inlineOther} : found->second;
}

// Kinds that begin and end on a line of their own. startTag closes an open p before each of them,
// and close puts a block boundary after them. Table cells are left out on purpose: the cells of a
// row share one line, separated by tabs.
bool isBlock(Kind kind) {
  switch (kind) {
    case Kind::blockOther:
    case Kind::p:
    case Kind::heading:
    case Kind::pre:
    case Kind::unorderedList:
    case Kind::orderedList:
    case Kind::listItem:
    case Kind::blockquote:
    case Kind::div:
    case Kind::definition:
    case Kind::rule:
    case Kind::tableRow:
      return true;
    default:
      return false;
  }
}

using Attributes = std::vector<std::pair<std::string, std::string>>;

// Gives the first attribute of that name, so a repeated one is ignored. Null means absent, which
// differs from present but empty: a bare "checked" is found with an empty value. The pointer is
// into the list and lives as long as it does.
const std::string* attribute(const Attributes& attributes, std::string_view name) {
  for (const auto& [key, value] : attributes) {
    if (key == name) return &value;
  }
  return nullptr;
}

// --- Style sheets

// A CSS length in points (CSS pixels), relative lengths against `reference`;
// none for what is no length or is not positive.
std::optional<double> cssLength(std::string_view value, double reference) {
  value = trimmed(value);
  std::size_t end = 0;
  while (end < value.size() && (isASCIIDigit(value[end]) || value[end] == '.' || (end == 0 && value[end] == '+'))) ++end;
  // Also where a negative length or a keyword such as "auto" ends up, as neither starts with a
  // digit, a point or a plus sign.
  if (end == 0) return std::nullopt;
  // Not strtod: the decimal point must not follow the user's locale.
  std::string_view number = value.substr(0, end);
  // std::from_chars does not accept a leading plus sign, which CSS allows.
  if (number.front() == '+') number.remove_prefix(1);
  double amount = 0;
  auto parsed = std::from_chars(number.data(), number.data() + number.size(), amount);
  // Zero is refused along with the errors, so a font size of 0 leaves the earlier size in force
  // and a div of height 0 makes no blank line.
  if (parsed.ec != std::errc() || !std::isfinite(amount) || amount <= 0) return std::nullopt;
  std::string unit = lowered(trimmed(value.substr(end)));
  double points;
  if (unit.empty() || unit == "px") {
    points = amount;
  } else if (unit == "pt") {
    // CSS has 96 pixels and 72 points to the inch: 12pt gives 12 * 4 / 3 = 16.
    points = amount * 4 / 3;
  } else if (unit == "em" || unit == "rem") {
    points = amount * reference;
  } else if (unit == "%") {
    // 150% of a reference of 16 gives 24.
    points = amount * reference / 100;
  } else {
    return std::nullopt;
  }
  // Sizes beyond any screen are a typo or an attack, not a wish.
  return std::min(points, 1000.0);
}

// A font-family value as a comma-separated list without quotes.
std::string cssFamilyList(std::string_view value) {
  // For example, "'My Font' , serif" becomes "My Font,serif". Empty entries are dropped, and a
  // value with nothing else in it gives an empty string, which styleSheet takes as no family.
  std::string out;
  std::size_t start = 0;
  while (start <= value.size()) {
    std::size_t comma = value.find(',', start);
    if (comma == std::string_view::npos) comma = value.size();
    std::string_view name = trimmed(value.substr(start, comma - start));
    if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') && name.back() == name.front()) {
      name = trimmed(name.substr(1, name.size() - 2));
    }
    if (!name.empty()) {
      if (!out.empty()) out += ',';
      out.append(name);
    }
    start = comma + 1;
  }
  return out;
}

// Calls `declaration(property, value)` for each "property: value" of a block.
template <class Step>
void forEachDeclaration(std::string_view block, Step declaration) {
  // A piece without a colon is skipped, and the last declaration needs no semicolon. The property
  // arrives in lower case, the value as written. That value is a view into the block, so a
  // callback that wants to keep it must copy it.
  std::size_t start = 0;
  while (start < block.size()) {
    std::size_t semicolon = block.find(';', start);
    if (semicolon == std::string_view::npos) semicolon = block.size();
    std::string_view item = block.substr(start, semicolon - start);
    std::size_t colon = item.find(':');
    if (colon != std::string_view::npos) {
      declaration(lowered(trimmed(item.substr(0, colon))), trimmed(item.substr(colon + 1)));
    }
    start = semicolon + 1;
  }
}

// What style sheets have set so far for body or for p. An empty family or an absent size means
// that none was given; text in a paragraph then falls back to body's.
struct BaseFont {
  std::string family;
  std::optional<double> size;
};

// --- The reader

struct Frame {
  // One open element. startTag makes a new frame by copying the parent's, so a field meant for one
  // element alone has to be reset there, while an inherited one needs no code at all.
  std::string name;
  Kind kind = Kind::blockOther;
  double margin = 0;  // in points
  // Inherited state.
  bool bold = false;
  bool italic = false;
  bool strikethrough = false;
  bool monospace = false;
  bool preformatted = false;
  bool inParagraph = false;
  // The product of the scales of the open elements, applied to the base size in fontSize.
  double scale = 1;
  double indent = 0;
  std::string link;
  int listDepth = 0;
  // An index rather than a pointer, because stack_ may move its frames as it grows. Index 0 is the
  // root frame, so no list can have it.
  std::size_t listFrame = 0;  // the nearest list's frame, 0 for none
  // Own state.
  long long nextNumber = 1;       // of a list
  bool spacer = false;            // a div with a height
  std::size_t contentAtOpen = 0;  // pieces of content emitted before it opened
};

// Reads one document and is then spent, since read moves the result out. Tag handling changes
// stack_, and all output passes through content, which alone decides when a paragraph begins.
class Reader {
 public:
  std::optional<HTMLText> read(std::string_view input);

 private:
  void startTag(const std::string& name, const Attributes& attributes);
  void endTag(const std::string& name);
  bool push(Frame frame);
  void popTo(std::size_t index);
  void close(const Frame& frame);
  void closeOpenParagraph();
  void text(std::string_view raw) { decodedText(decodedReferences(raw)); }
  void decodedText(std::string_view decoded);
  void styleSheet(std::string_view css);

  HTMLTextStyle currentStyle() const;
  double fontSize(const Frame& frame) const;

  void blockBoundary(double margin);
  void blankLine();
  void preNewline();
  void content(std::string_view piece, const HTMLTextStyle& style);
  void append(std::string_view piece, const HTMLTextStyle& style);
  void flushBreaks();
  void startParagraph();
  void finishParagraph(double spacing);

  std::vector<Frame> stack_;
  // How many open elements have each name, so that a stray end tag is dismissed without walking
  // the stack. It stays right only while elements enter and leave stack_ through push and popTo.
  std::unordered_map<std::string, int> openCounts_;
  // Set by push at the nesting limit; read then stops and gives no result.
  bool tooDeep_ = false;
  BaseFont body_, paragraph_;

  HTMLText out_;
  // Compared with a frame's contentAtOpen, this tells whether anything was written inside the
  // element.
  std::size_t contentCount_ = 0;
  // The paragraph being written: not yet ended by "\n"; its runs start at
  // paragraphFirstRun_ and are marked open (spacing -1) until it ends.
  bool hasParagraph_ = false;
  // Goes false at the first boundary after some content, so that later boundaries can raise the
  // spacing but add no further line ends.
  bool paragraphOpen_ = false;  // no block boundary since its last content
  std::size_t paragraphFirstRun_ = 0;
  double paragraphIndent_ = 0;
  // Line ends owed before the next content. It rises only while hasParagraph_ is true, so
  // flushBreaks can count on a run being there. Breaks still owed at the end of the document are
  // never written.
  int pendingBreaks_ = 0;
  double pendingSpacing_ = 0;
  // True where a blank would open a line; decodedText and content drop blanks there.
  bool atLineStart_ = true;
  bool pendingSpace_ = false;
  HTMLTextStyle pendingSpaceStyle_;
  // The bullet or number of an item that has shown nothing yet. It waits for the item's first
  // content, so that it lands in the same paragraph.
  std::string pendingMarker_;
  HTMLTextStyle markerStyle_;
  // True from an item's start tag until its first text that is not blank, the one place where a
  // task box is recognised.
  bool taskCheck_ = false;
  bool dropPreNewline_ = false;
  // Cells begun in the table row being read.
  std::size_t rowCells_ = 0;
};

double Reader::fontSize(const Frame& frame) const {
  double base = kHTMLDefaultFontSize;
  // A heading clears inParagraph, so a size set for p does not reach it even when it stands inside
  // a p's frame.
  if (frame.inParagraph && paragraph_.size) {
    base = *paragraph_.size;
  } else if (body_.size) {
    base = *body_.size;
  }
  return base * frame.scale;
}

HTMLTextStyle Reader::currentStyle() const {
  const Frame& frame = stack_.back();
  HTMLTextStyle style;
  style.family = frame.inParagraph && !paragraph_.family.empty() ? paragraph_.family : body_.family;
  style.size = fontSize(frame);
  style.bold = frame.bold;
  style.italic = frame.italic;
  style.strikethrough = frame.strikethrough;
  style.monospace = frame.monospace;
  style.link = frame.link;
  // Marks the run as belonging to a paragraph that has not ended; finishParagraph later puts the
  // real spacing in its place.
  style.paragraphSpacing = -1;
  return style;
}

// The one place that grows the text, and it keeps the rule that the run lengths, in bytes, add up
// to the length of the text. A piece with the style of the last run lengthens that run.
void Reader::append(std::string_view piece, const HTMLTextStyle& style) {
  if (piece.empty()) return;
  out_.text.append(piece);
  if (!out_.runs.empty() && out_.runs.back().style == style) {
    out_.runs.back().length += piece.size();
  } else {
    out_.runs.push_back(HTMLTextRun{piece.size(), style});
  }
}

// Spacing and indent belong to the whole paragraph but are known only at its end, since later
// boundaries may still raise the margin. They are therefore written back into the runs since
// paragraphFirstRun_.
void Reader::finishParagraph(double spacing) {
  for (std::size_t i = paragraphFirstRun_; i < out_.runs.size(); ++i) {
    out_.runs[i].style.paragraphSpacing = spacing;
    out_.runs[i].style.headIndent = paragraphIndent_;
  }
}

void Reader::startParagraph() {
  hasParagraph_ = paragraphOpen_ = true;
  paragraphFirstRun_ = out_.runs.size();
  // Taken from the element that holds the first content; text that follows in the same paragraph
  // cannot change it.
  paragraphIndent_ = stack_.back().indent;
  atLineStart_ = true;
}

// Ends the paragraph and writes the line ends owed. With two breaks and a spacing of 16, the first
// "\n" joins the paragraph's last run and carries the 16, while the second forms an empty
// paragraph with spacing 0. The style is copied after finishParagraph, so that the first "\n" has
// the finished values.
void Reader::flushBreaks() {
  finishParagraph(pendingSpacing_);
  HTMLTextStyle newline = out_.runs.back().style;
  append("\n", newline);
  newline.paragraphSpacing = 0;
  for (int i = 1; i < pendingBreaks_; ++i) append("\n", newline);
  pendingBreaks_ = 0;
  pendingSpacing_ = 0;
  hasParagraph_ = paragraphOpen_ = false;
}

void Reader::blockBoundary(double margin) {
  // Before the first content there is nothing to end, so breaks and margins at the top of the
  // document vanish.
  if (hasParagraph_) {
    if (paragraphOpen_) {
      paragraphOpen_ = false;
      pendingBreaks_ = std::max(pendingBreaks_, 1);
    }
    // Margins collapse: a </p> with 16 followed by an <h2> with 20 leaves 20, not 36.
    pendingSpacing_ = std::max(pendingSpacing_, margin);
  }
  pendingSpace_ = false;
  atLineStart_ = true;
}

void Reader::blankLine() {
  blockBoundary(0);
  // One break more than the boundary asks for, which shows as an empty line: after "a" the
  // boundary owes one, this makes two, and the next text "b" gives "a\n\nb".
  if (hasParagraph_) ++pendingBreaks_;
}

void Reader::preNewline() {
  if (!hasParagraph_) return;
  // The first newline after some text ends the line, and each one after it adds an empty line.
  // With "a\n\nb" the breaks go 1, then 2. A newline just before </pre> adds nothing extra, as the
  // boundary there finds the paragraph already ended.
  if (paragraphOpen_) {
    paragraphOpen_ = false;
    pendingBreaks_ = std::max(pendingBreaks_, 1);
  } else {
    ++pendingBreaks_;
  }
  atLineStart_ = true;
}

void Reader::content(std::string_view piece, const HTMLTextStyle& style) {
  // The order matters. Owed breaks close the old paragraph before a new one starts, the marker has
  // to be the first thing in the new one, and a waiting space goes between what stands there and
  // the new piece. An empty piece is allowed and serves to bring out a marker alone.
  if (pendingBreaks_ > 0) flushBreaks();
  if (!hasParagraph_) startParagraph();
  if (!pendingMarker_.empty()) {
    append(pendingMarker_, markerStyle_);
    pendingMarker_.clear();
  }
  if (pendingSpace_ && !atLineStart_) append(" ", pendingSpaceStyle_);
  pendingSpace_ = false;
  append(piece, style);
  atLineStart_ = false;
  // Counts calls, not characters, so an empty list item counts as content as well.
  ++contentCount_;
}

void Reader::decodedText(std::string_view decoded) {
  std::string_view rest = decoded;
  HTMLTextStyle style = currentStyle();
  if (stack_.back().preformatted) {
    while (!rest.empty()) {
      std::size_t newline = rest.find('\n');
      if (newline == 0) {
        // The newline directly after <pre> is not part of its text; only that first one is
        // dropped.
        if (!dropPreNewline_) preNewline();
        dropPreNewline_ = false;
        rest.remove_prefix(1);
        continue;
      }
      dropPreNewline_ = false;
      std::string_view line = rest.substr(0, newline);
      content(line, style);
      rest.remove_prefix(line.size());
    }
    return;
  }
  // A list item's text that starts with "[ ]" or "[x]" is a task.
  std::string checked;
  if (taskCheck_ && !pendingMarker_.empty()) {
    std::string_view start = rest;
    while (!start.empty() && isHTMLSpace(start.front())) start.remove_prefix(1);
    // Text that is all blank leaves taskCheck_ set, so a line break between <li> and "[x]" does
    // not hide the task.
    if (!start.empty()) {
      taskCheck_ = false;
      // The bracket must be followed by a blank or the end of the text: "[x] done" is a task,
      // "[x](y)" is ordinary text.
      if (start.size() >= 3 && start[0] == '[' && start[2] == ']' && (start.size() == 3 || isHTMLSpace(start[3]))) {
        if (start[1] == ' ') checked = "\u2610";
        if (start[1] == 'x' || start[1] == 'X') checked = "\u2611";
      }
      if (!checked.empty()) {
        content(checked, style);
        rest = start.substr(3);
      }
    }
  }
  while (!rest.empty()) {
    if (isHTMLSpace(rest.front())) {
      if (!atLineStart_) {
        // The space is only noted, so a series of blanks gives one space even across inline tags,
        // and blanks before a block's end vanish. It keeps the style in force where the last
        // blanks stood.
        pendingSpace_ = true;
        pendingSpaceStyle_ = style;
      }
      while (!rest.empty() && isHTMLSpace(rest.front())) rest.remove_prefix(1);
      continue;
    }
    std::size_t end = 0;
    while (end < rest.size() && !isHTMLSpace(rest[end])) ++end;
    content(rest.substr(0, end), style);
    rest.remove_prefix(end);
  }
}

void Reader::styleSheet(std::string_view css) {
  // Comments first, so that a brace inside one cannot cut a rule.
  std::string plain;
  plain.reserve(css.size());
  for (std::size_t i = 0; i < css.size();) {
    // An unclosed comment takes the rest of the sheet with it.
    if (css.compare(i, 2, "/*") == 0) {
      std::size_t end = css.find("*/", i + 2);
      i = end == std::string_view::npos ? css.size() : end + 2;
    } else {
      plain += css[i++];
    }
  }
  std::string_view sheet = plain;
  std::size_t start = 0;
  while (start < sheet.size()) {
    std::size_t open = sheet.find('{', start);
    if (open == std::string_view::npos) break;
    std::size_t closing = sheet.find('}', open + 1);
    // A last rule without its closing brace is still read, up to the end of the sheet.
    if (closing == std::string_view::npos) closing = sheet.size();
    std::string_view selectors = sheet.substr(start, open - start);
    std::string_view block = sheet.substr(open + 1, closing - open - 1);
    std::size_t from = 0;
    while (from <= selectors.size()) {
      std::size_t comma = selectors.find(',', from);
      if (comma == std::string_view::npos) comma = selectors.size();
      std::string selector = lowered(trimmed(selectors.substr(from, comma - from)));
      // Only the bare selectors count; "p.note" or "div p" matches neither. Every selector of a
      // comma-separated group is tried, so "body, p" sets both.
      BaseFont* target = selector == "body" ? &body_ : selector == "p" ? &paragraph_ : nullptr;
      if (target) {
        forEachDeclaration(block, [&](const std::string& property, std::string_view value) {
          if (property == "font-family") {
            std::string family = cssFamilyList(value);
            if (!family.empty()) target->family = family;
          } else if (property == "font-size") {
            // A relative size for p counts from the body size read so far: with body at 20px,
            // 1.5em gives 30. A body rule that comes later does not change it.
            double reference = target == &paragraph_ && body_.size ? *body_.size : kHTMLDefaultFontSize;
            if (auto size = cssLength(value, reference)) target->size = size;
          }
        });
      }
      from = comma + 1;
    }
    start = closing + 1;
  }
}

bool Reader::push(Frame frame) {
  // The root frame does not count as a level.
  if (stack_.size() > kHTMLNestingLimit) {
    // The refused element is not on the stack, so callers must not go on to use stack_.back() as
    // if it were.
    tooDeep_ = true;
    return false;
  }
  ++openCounts_[frame.name];
  stack_.push_back(std::move(frame));
  return true;
}

void Reader::popTo(std::size_t index) {
  while (stack_.size() > index) {
    // The frame leaves the stack before close runs, so anything written on closing sees the parent
    // as the current element. Inner elements close before outer ones.
    Frame frame = std::move(stack_.back());
    stack_.pop_back();
    --openCounts_[frame.name];
    close(frame);
  }
}

// What an element leaves behind when it ends, through its own end tag, an implied one or the end
// of the document. Inline kinds and table cells leave nothing.
void Reader::close(const Frame& frame) {
  switch (frame.kind) {
    case Kind::listItem:
      // An empty item still shows its marker.
      if (!pendingMarker_.empty()) content("", markerStyle_);
      taskCheck_ = false;
      blockBoundary(0);
      break;
    case Kind::div:
      // A div with a height that stayed empty serves as a gap and shows as one blank line,
      // whatever the height. One that had content ends like any other div.
      if (frame.spacer && contentCount_ == frame.contentAtOpen) {
        blankLine();
      } else {
        blockBoundary(0);
      }
      break;
    case Kind::pre:
      // Otherwise an empty <pre></pre> would leave the flag set for preformatted text further on.
      dropPreNewline_ = false;
      blockBoundary(frame.margin);
      break;
    default:
      if (isBlock(frame.kind)) blockBoundary(frame.margin);
      break;
  }
}

// A block starting inside a paragraph ends the paragraph, as browsers do for
// a missing </p>.
void Reader::closeOpenParagraph() {
  auto open = openCounts_.find("p");
  if (open == openCounts_.end() || open->second == 0) return;
  // Index 0 is the root, which is never popped. Inline elements opened inside the p close with it:
  // in "<p><b>x<div>y" the y is not bold.
  for (std::size_t i = stack_.size(); i-- > 1;) {
    if (stack_[i].kind == Kind::p) {
      popTo(i);
      return;
    }
    // A p beyond another block, such as one around a structure that is still open, is left alone.
    if (isBlock(stack_[i].kind)) return;
  }
}

void Reader::startTag(const std::string& name, const Attributes& attributes) {
  ElementInfo info = elementInfo(name);
  // Has to come before the parent's frame is read below, because it may change which element is on
  // top.
  if (isBlock(info.kind)) closeOpenParagraph();
  switch (info.kind) {
    case Kind::lineBreak:
      // U+2028 breaks the line without ending the paragraph, so no paragraph spacing appears.
      // Blanks on both sides of it are dropped.
      pendingSpace_ = false;
      content("\u2028", currentStyle());
      atLineStart_ = true;
      return;
    case Kind::rule: {
      Frame probe = stack_.back();
      // A rule has no text, so its margin is measured from the base size and not from, say, an
      // enclosing heading's.
      probe.scale = 1;
      blockBoundary(info.marginEm * fontSize(probe));
      // The rule itself shows as an empty line: "a<hr>b" gives "a\n\nb", and the first line end
      // carries the margin.
      blankLine();
      blockBoundary(info.marginEm * fontSize(probe));
      return;
    }
    case Kind::image:
      // The value was decoded when the tag was read, hence decodedText and not text, which would
      // decode it twice.
      if (const std::string* alt = attribute(attributes, "alt")) decodedText(*alt);
      return;
    case Kind::input: {
      const std::string* type = attribute(attributes, "type");
      if (type && lowered(*type) == "checkbox") {
        bool checked = attribute(attributes, "checked") != nullptr;
        content(checked ? "\u2611" : "\u2610", currentStyle());
      }
      return;
    }
    case Kind::voidOther:
    case Kind::dropped:
      return;
    default:
      break;
  }

  if (info.kind == Kind::listItem) {
    // A new item ends the one before it in the same list.
    for (std::size_t i = stack_.size(); i-- > 1;) {
      if (stack_[i].kind == Kind::listItem) {
        // Pops whatever is still open inside that item too. The search ends at the nearest list,
        // so an item of a nested list does not close the outer item that holds it.
        popTo(i);
        break;
      }
      if (stack_[i].kind == Kind::unorderedList || stack_[i].kind == Kind::orderedList) break;
    }
  }

  Frame frame = stack_.back();
  // Kept aside because the new frame's own listDepth is raised further down, and the margin rule
  // needs the depth outside this list.
  const int parentListDepth = frame.listDepth;
  frame.name = name;
  frame.kind = info.kind;
  // Scales multiply down the stack: an h2 inside an element of scale 2 has 2 * 1.5 = 3.
  frame.scale *= info.scale;
  frame.spacer = false;
  frame.contentAtOpen = contentCount_;
  switch (info.kind) {
    case Kind::p:
      frame.inParagraph = true;
      break;
    case Kind::heading:
      frame.bold = true;
      frame.inParagraph = false;
      break;
    case Kind::bold:
      frame.bold = true;
      break;
    case Kind::italic:
      frame.italic = true;
      break;
    case Kind::strikethrough:
      frame.strikethrough = true;
      break;
    case Kind::tableRow:
      rowCells_ = 0;
      break;
    case Kind::tableCell:
      // Header cells are bold; a tab keeps a cell apart from the one
      // before it, whatever blanks the page has around them.
      if (name == "th") frame.bold = true;
      // The first cell of a row gets no tab, and the count goes up even for empty cells, so the
      // columns keep their places: an empty cell followed by "x" reads "\tx".
      if (rowCells_++ > 0) {
        pendingSpace_ = false;
        content("\t", currentStyle());
        // Treats the place after the tab as a line start, so that blanks at the start of the cell
        // are dropped.
        atLineStart_ = true;
      }
      break;
    case Kind::code:
      frame.monospace = true;
      break;
    case Kind::pre:
      frame.monospace = frame.preformatted = true;
      dropPreNewline_ = true;
      break;
    case Kind::link:
      if (const std::string* href = attribute(attributes, "href")) frame.link = std::string(trimmed(*href));
      break;
    case Kind::unorderedList:
    case Kind::orderedList:
      frame.indent += 40;
      // The index this frame is about to get from push, since nothing is pushed or popped in
      // between. Items copy it and find their list's counter through it.
      frame.listFrame = stack_.size();
      frame.nextNumber = 1;
      if (info.kind == Kind::orderedList) {
        if (const std::string* start = attribute(attributes, "start")) {
          std::string_view digits = trimmed(*start);
          bool negative = !digits.empty() && digits.front() == '-';
          if (negative) digits.remove_prefix(1);
          long long number = 0;
          for (char c : digits) {
            // Stops before the number can overflow: it is at most 1,000,000,000 ahead of each
            // step, so it ends no higher than 10,000,000,009. Digits before another character
            // still count, so "5x" starts at 5.
            if (!isASCIIDigit(c) || number > 1'000'000'000) break;
            number = number * 10 + (c - '0');
          }
          frame.nextNumber = negative ? -number : number;
        }
      }
      break;
    case Kind::blockquote:
    case Kind::definition:
      frame.indent += 40;
      break;
    case Kind::div:
      if (const std::string* style = attribute(attributes, "style")) {
        forEachDeclaration(*style, [&](const std::string& property, std::string_view value) {
          // The height itself is not kept; that it is a positive length is all close needs to
          // know.
          if (property == "height" && cssLength(value, fontSize(frame))) frame.spacer = true;
        });
      }
      break;
    default:
      break;
  }
  // Lists nested in lists have no margins of their own.
  bool list = info.kind == Kind::unorderedList || info.kind == Kind::orderedList;
  // Uses the frame's new scale, so the margin is in em of the element's own size.
  frame.margin = list && parentListDepth > 0 ? 0 : info.marginEm * fontSize(frame);
  if (list) ++frame.listDepth;

  // Runs before the push and ends the paragraph in front of the element; the matching boundary
  // after it comes from close.
  if (isBlock(info.kind)) blockBoundary(frame.margin);
  if (!push(std::move(frame))) return;

  if (info.kind == Kind::listItem) {
    const Frame& item = stack_.back();
    if (item.listFrame != 0 && stack_[item.listFrame].kind == Kind::orderedList) {
      // Raises the counter in the list's own frame, which outlives the item, so the next item gets
      // the next number. A list that starts at 3 gives "3. ", then "4. ".
      pendingMarker_ = std::to_string(stack_[item.listFrame].nextNumber++) + ". ";
    } else {
      pendingMarker_ = "\u2022 ";
    }
    // Taken after the push, so it is the item's own style; bold text inside the item does not make
    // its marker bold.
    markerStyle_ = currentStyle();
    taskCheck_ = true;
  }
}

void Reader::endTag(const std::string& name) {
  auto open = openCounts_.find(name);
  // An end tag without an open element of its name is ignored.
  if (open == openCounts_.end() || open->second == 0) return;
  for (std::size_t i = stack_.size(); i-- > 1;) {
    if (stack_[i].name == name) {
      // Closes everything opened since as well. In "<b><i>x</b>y</i>" the </b> ends both elements,
      // y is plain and the </i> finds nothing to close.
      popTo(i);
      return;
    }
  }
}

// Where the raw text of a dropped element ends: the start of its end tag,
// or the end of the input.
std::size_t rawTextEnd(std::string_view input, std::size_t from, const std::string& name) {
  std::size_t i = from;
  while ((i = input.find("</", i)) != std::string_view::npos) {
    std::size_t j = i + 2, k = 0;
    while (k < name.size() && j < input.size() && asciiLower(input[j]) == name[k]) ++j, ++k;
    // The name has to end here: "</styles>" does not end a style element. The comparison ignores
    // case, given that name is in lower case.
    if (k == name.size() && (j == input.size() || isHTMLSpace(input[j]) || input[j] == '>' || input[j] == '/')) return i;
    i += 2;
  }
  return input.size();
}

// Holds for tag names and for attribute names; for the latter, read also stops at "=".
bool isNameCharacter(char c) { return !isHTMLSpace(c) && c != '/' && c != '>'; }

std::optional<HTMLText> Reader::read(std::string_view html) {
  std::string normalised = normalisedInput(html);
  std::string_view input = normalised;
  // The root frame has the default state and stays for the whole read, so stack_.back() is valid
  // throughout and the searches can stop above index 0.
  stack_.push_back(Frame{});
  std::size_t i = 0;
  const std::size_t n = input.size();
  while (i < n && !tooDeep_) {
    std::size_t lt = input.find('<', i);
    if (lt == std::string_view::npos) lt = n;
    if (lt > i) text(input.substr(i, lt - i));
    if (lt >= n) break;
    i = lt;
    if (input.compare(i, 4, "<!--") == 0) {
      // A comment that is never closed swallows the rest of the input.
      std::size_t end = input.find("-->", i + 4);
      i = end == std::string_view::npos ? n : end + 3;
      continue;
    }
    char next = i + 1 < n ? input[i + 1] : '\0';
    // Doctypes, processing instructions and other declarations are skipped up to the next ">".
    if (next == '!' || next == '?') {
      std::size_t end = input.find('>', i + 2);
      i = end == std::string_view::npos ? n : end + 1;
      continue;
    }
    if (next == '/' && i + 2 < n && isASCIIAlpha(input[i + 2])) {
      std::size_t j = i + 2;
      while (j < n && isNameCharacter(input[j])) ++j;
      std::string name = lowered(input.substr(i + 2, j - i - 2));
      // Attributes on an end tag have no meaning, so all up to the ">" is skipped.
      std::size_t end = input.find('>', j);
      i = end == std::string_view::npos ? n : end + 1;
      endTag(name);
      continue;
    }
    if (!isASCIIAlpha(next)) {
      // A "<" that begins no tag is text: "1 < 2" and "</3" read as written. Only this one
      // character is taken, and what follows is scanned anew.
      text("<");
      ++i;
      continue;
    }
    // A start tag with its attributes; one that the input cuts off is dropped.
    std::size_t j = i + 1;
    while (j < n && isNameCharacter(input[j])) ++j;
    std::string name = lowered(input.substr(i + 1, j - i - 1));
    Attributes attributes;
    bool complete = false;
    while (j < n) {
      while (j < n && (isHTMLSpace(input[j]) || input[j] == '/')) ++j;
      if (j >= n) break;
      if (input[j] == '>') {
        complete = true;
        ++j;
        break;
      }
      std::size_t nameStart = j;
      // Taking one character unconditionally also makes sure that each round of the loop moves on.
      ++j;  // a first "=" belongs to the name
      while (j < n && isNameCharacter(input[j]) && input[j] != '=') ++j;
      std::string key = lowered(input.substr(nameStart, j - nameStart));
      while (j < n && isHTMLSpace(input[j])) ++j;
      std::string value;
      if (j < n && input[j] == '=') {
        ++j;
        while (j < n && isHTMLSpace(input[j])) ++j;
        if (j < n && (input[j] == '"' || input[j] == '\'')) {
          std::size_t close = input.find(input[j], j + 1);
          if (close == std::string_view::npos) {
            // An unclosed quote runs to the end of the input, so the tag stays incomplete and is
            // dropped with its attributes.
            j = n;
            break;
          }
          value = decodedReferences(input.substr(j + 1, close - j - 1));
          j = close + 1;
        } else {
          std::size_t start = j;
          while (j < n && !isHTMLSpace(input[j]) && input[j] != '>') ++j;
          // Without quotes the value ends at a blank or ">". A "/" belongs to it, so the paths of
          // links come through whole.
          value = decodedReferences(input.substr(start, j - start));
        }
      }
      attributes.emplace_back(std::move(key), std::move(value));
    }
    // The text read before the cut-off tag is kept; the code after the loop finishes it as usual.
    if (!complete) break;
    i = j;
    // Handled before startTag, because the content is not markup: a "<" in a script must not open
    // an element. These elements never reach the stack, and their end tags are skipped here too.
    if (elementInfo(name).kind == Kind::dropped) {
      std::size_t end = rawTextEnd(input, i, name);
      if (name == "style") styleSheet(input.substr(i, end - i));
      std::size_t gt = end < n ? input.find('>', end) : std::string_view::npos;
      i = gt == std::string_view::npos ? n : gt + 1;
      continue;
    }
    startTag(name, attributes);
  }
  // Nothing for too deep a document, rather than the part read so far. Empty input is different:
  // it gives an empty text.
  if (tooDeep_) return std::nullopt;
  // Closes what the page left open, so that a last empty item still shows its marker and a last
  // block its margin.
  popTo(1);
  // The last paragraph gets no "\n", so flushBreaks never sees it and its open runs are given
  // their spacing here.
  if (hasParagraph_) finishParagraph(paragraphOpen_ ? 0 : pendingSpacing_);
  // Paragraph ends can leave equal neighbours behind.
  std::vector<HTMLTextRun> merged;
  merged.reserve(out_.runs.size());
  for (auto& run : out_.runs) {
    // While a paragraph is open its runs differ from those of the one before; once both have their
    // spacing and indent, neighbours may be alike. Joining them leaves the total length as it was.
    if (!merged.empty() && merged.back().style == run.style) {
      merged.back().length += run.length;
    } else {
      merged.push_back(std::move(run));
    }
  }
  out_.runs = std::move(merged);
  return std::move(out_);
}

}  // namespace

// A fresh Reader for each call, so no font rules or pending state pass from one document to the
// next.
std::optional<HTMLText> readHTMLText(std::string_view html) { return Reader().read(html); }

}  // namespace appkit
