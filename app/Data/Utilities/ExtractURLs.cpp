#include "app/Data/Utilities/ExtractURLs.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace wendaro {

namespace {

constexpr bool isAlpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isSchemeCharacter(unsigned char c) { return isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.'; }
bool isHex(unsigned char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Characters a URI holds as they are (RFC 3986: unreserved, reserved, "%").
constexpr bool isURICharacter(unsigned char c) {
  if (isAlpha(c) || isDigit(c)) return true;
  switch (c) {
    case '-': case '.': case '_': case '~':
    case ':': case '/': case '?': case '#': case '[': case ']': case '@':
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',': case ';': case '=':
    case '%':
      return true;
    default:
      return false;
  }
}

constexpr bool endsLink(unsigned char c) {
  return c <= ' ' || c >= 0x7F || c == '"' || c == '\'' || c == '`' || c == '<' || c == '>';
}

// Sentence punctuation, and Markdown's emphasis marks around a link.
bool isTrailingPunctuation(char c) {
  return c == '.' || c == ',' || c == ';' || c == ':' || c == '!' || c == '?' || c == '*' || c == '_' || c == '~';
}

// What the scanner needs to know of a byte, looked up in one step: links are
// long runs of ordinary characters.
enum CharacterClass : std::uint8_t {
  // A URI character that needs no further look: not "[", "]", "%", "#",
  // "(", ")", nor the quote that ends a link.
  ordinary = 1,
  bracket = 2,  // "(", ")", "[", "]"
  ends = 4,     // endsLink
};

constexpr std::array<std::uint8_t, 256> characterClasses = [] {
  std::array<std::uint8_t, 256> classes{};
  for (int i = 0; i < 256; ++i) {
    auto c = static_cast<unsigned char>(i);
    bool special = c == '[' || c == ']' || c == '%' || c == '#' || c == '(' || c == ')';
    if (isURICharacter(c) && !special && !endsLink(c)) classes[i] |= ordinary;
    if (c == '(' || c == ')' || c == '[' || c == ']') classes[i] |= bracket;
    if (endsLink(c)) classes[i] |= ends;
  }
  return classes;
}();

std::uint8_t classOf(char c) { return characterClasses[static_cast<unsigned char>(c)]; }

// The end of the link whose body starts at `from`.
std::size_t linkEnd(std::string_view text, std::size_t from) {
  int parentheses = 0;
  int brackets = 0;
  std::size_t at = from;
  for (; at < text.size(); ++at) {
    std::uint8_t kind = classOf(text[at]);
    if (kind & ordinary) continue;
    if (kind & ends) break;
    if (!(kind & bracket)) continue;
    char c = text[at];
    if (c == '(') {
      ++parentheses;
    } else if (c == '[') {
      ++brackets;
    } else if (c == ')') {
      if (parentheses == 0) break;
      --parentheses;
    } else if (c == ']') {
      if (brackets == 0) break;
      --brackets;
    }
  }
  while (at > from && isTrailingPunctuation(text[at - 1])) --at;
  return at;
}

// Escapes what a URL cannot hold: characters outside the URI set, "[" and
// "]" outside the host, a "%" without two hex digits after it, and every "#"
// after the first. `hostEnd` is where the authority ends.
std::string escaped(std::string_view link, std::size_t hostEnd) {
  static constexpr char hex[] = "0123456789ABCDEF";
  // Most links need nothing escaped.
  if (std::all_of(link.begin(), link.end(), [](char c) { return (classOf(c) & ordinary) || c == '(' || c == ')'; })) {
    return std::string(link);
  }
  std::string out;
  out.reserve(link.size());
  bool seenHash = false;
  for (std::size_t i = 0; i < link.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(link[i]);
    bool keep = isURICharacter(c);
    if (c == '[' || c == ']') {
      keep = i < hostEnd;
    } else if (c == '%') {
      keep = i + 2 < link.size() && isHex(static_cast<unsigned char>(link[i + 1])) &&
             isHex(static_cast<unsigned char>(link[i + 2]));
    } else if (c == '#') {
      keep = !seenHash;
      seenHash = true;
    }
    if (keep) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 0xF]);
    }
  }
  return out;
}

bool startsWithWWW(std::string_view text, std::size_t at) {
  if (text.size() - at < 4 || text[at + 3] != '.') return false;
  for (std::size_t i = 0; i < 3; ++i) {
    if (text[at + i] != 'w' && text[at + i] != 'W') return false;
  }
  return true;
}

// A bare host counts only at the start of a word.
bool canPrecedeBareHost(unsigned char c) {
  return !(isAlpha(c) || isDigit(c) || c == '.' || c == '-' || c == '_' || c == '@' || c == '/' || c == ':' || c == '%');
}

// Where the next bare "www." host at or after `from` starts, at a word start.
std::size_t nextBareHost(std::string_view text, std::size_t from) {
  for (std::size_t dot = from + 3; (dot = text.find('.', dot)) != std::string_view::npos; ++dot) {
    if ((text[dot - 1] | 0x20) != 'w') continue;
    std::size_t start = dot - 3;
    if (startsWithWWW(text, start) && (start == 0 || canPrecedeBareHost(static_cast<unsigned char>(text[start - 1])))) {
      return start;
    }
  }
  return std::string_view::npos;
}

}  // namespace

std::vector<foundation::URL> extractURLs(std::string_view text) {
  constexpr std::size_t none = std::string_view::npos;
  std::vector<foundation::URL> links;
  // Everything before `floor` belongs to a link found already.
  std::size_t floor = 0;
  std::size_t at = 0;
  // The next "://" and the next bare host from `at` on, found ahead so that
  // the text between them is skipped at the speed of a plain search.
  std::size_t separator = text.find("://");
  std::size_t bareHost = nextBareHost(text, 0);
  while (at < text.size()) {
    if (separator != none && separator < at) separator = text.find("://", at);
    if (bareHost != none && bareHost < at) bareHost = nextBareHost(text, at);
    at = std::min(separator, bareHost);
    if (at == none) break;
    std::size_t start = none;
    std::size_t body = 0;
    bool bare = false;
    if (at == separator) {
      std::size_t schemeStart = at;
      while (schemeStart > floor && isSchemeCharacter(static_cast<unsigned char>(text[schemeStart - 1]))) --schemeStart;
      while (schemeStart < at && !isAlpha(static_cast<unsigned char>(text[schemeStart]))) ++schemeStart;
      if (schemeStart < at) {
        start = schemeStart;
        body = at + 3;
      }
    } else {
      start = at;
      body = at + 4;
      bare = true;
    }
    if (start == none) {
      ++at;
      continue;
    }
    std::size_t end = linkEnd(text, body);
    if (end == body) {
      at = body;
      continue;
    }
    std::string_view link = text.substr(start, end - start);
    std::size_t hostEnd = std::min(link.find_first_of("/?#", body - start), link.size());
    if (auto url = foundation::URL::withString(bare ? "http://" + escaped(link, hostEnd) : escaped(link, hostEnd))) {
      links.push_back(std::move(*url));
    }
    floor = end;
    at = end;
  }
  return links;
}

}  // namespace wendaro
