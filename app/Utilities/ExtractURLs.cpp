#include "app/Utilities/ExtractURLs.h"

#include <algorithm>
#include <optional>
#include <string>

namespace wendaro {

namespace {

bool isAlpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isSchemeCharacter(unsigned char c) { return isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.'; }
bool isHex(unsigned char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Characters a URI holds as they are (RFC 3986: unreserved, reserved, "%").
bool isURICharacter(unsigned char c) {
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

// Bytes from 0x7F up stop a link, so a non-ASCII letter does too; "{" or "|" does not, and is
// escaped later.
bool endsLink(unsigned char c) {
  return c <= ' ' || c >= 0x7F || c == '"' || c == '\'' || c == '`' || c == '<' || c == '>';
}

// Sentence punctuation, and Markdown's emphasis marks around a link.
bool isTrailingPunctuation(char c) {
  return c == '.' || c == ',' || c == ';' || c == ':' || c == '!' || c == '?' || c == '*' || c == '_' || c == '~';
}

// The end of the link whose body starts at `from`.
std::size_t linkEnd(std::string_view text, std::size_t from) {
  int parentheses = 0;
  int brackets = 0;
  std::size_t at = from;
  for (; at < text.size(); ++at) {
    unsigned char c = static_cast<unsigned char>(text[at]);
    if (endsLink(c)) break;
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
  std::string out;
  out.reserve(link.size());
  bool seenHash = false;
  for (std::size_t i = 0; i < link.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(link[i]);
    bool keep = isURICharacter(c);
    if (c == '[' || c == ']') {
      keep = i < hostEnd;
    } else if (c == '%') {
      // The length test comes first and guards both reads. "%41" stays, while the "%" of "100%"
      // becomes "%25".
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
  // Needs `at` <= text.size(), or the unsigned subtraction wraps round.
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

}  // namespace

std::vector<foundation::URL> extractURLs(std::string_view text) {
  std::vector<foundation::URL> links;
  // Everything before `floor` belongs to a link found already.
  std::size_t floor = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t start = std::string_view::npos;
    std::size_t body = 0;
    std::string prefix;
    if (text[at] == ':' && text.substr(at + 1, 2) == "//") {
      std::size_t schemeStart = at;
      while (schemeStart > floor && isSchemeCharacter(static_cast<unsigned char>(text[schemeStart - 1]))) --schemeStart;
      while (schemeStart < at && !isAlpha(static_cast<unsigned char>(text[schemeStart]))) ++schemeStart;
      if (schemeStart < at) {
        start = schemeStart;
        body = at + 3;
      }
    } else if ((text[at] == 'w' || text[at] == 'W') && startsWithWWW(text, at) &&
               (at == 0 || canPrecedeBareHost(static_cast<unsigned char>(text[at - 1])))) {
      start = at;
      body = at + 4;
      prefix = "http://";
    }
    if (start == std::string_view::npos) {
      ++at;
      continue;
    }
    std::size_t end = linkEnd(text, body);
    if (end == body) {
      // `body` lies past `at`, so the scan still advances.
      at = body;
      continue;
    }
    std::string_view link = text.substr(start, end - start);
    std::size_t hostEnd = std::min(link.find_first_of("/?#", body - start), link.size());
    if (auto url = foundation::URL::withString(prefix + escaped(link, hostEnd))) {
      links.push_back(std::move(*url));
    }
    // Moves on even when no URL was made, so rejected text is not scanned again.
    floor = end;
    at = end;
  }
  return links;
}

}  // namespace wendaro
