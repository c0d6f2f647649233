/*
 * Turns the bytes of a strings file into a table of keys and texts. The byte order mark selects
 * the decoding, and both paths give the Parser valid UTF-8, so it can work byte by byte and look
 * only for ASCII punctuation. The Parser moves one position forward through the text, skipping
 * blanks and comments between tokens. The first problem ends the work with a StringsFileError that
 * carries a line number; no partial table is returned.
 */
#include "Platform/Foundation/StringsFile.h"

#include <cstdio>
#include <optional>

namespace foundation {

std::string StringsFileError::description() const { return "line " + std::to_string(line_) + ": " + reason_; }

std::string StringsFileError::describeIn(std::string_view file) const {
  return std::string(file) + ":" + std::to_string(line_) + ": " + reason_;
}

namespace {

// Line numbers are only needed for an error, so they are counted then: a
// line ends at "\n", "\r\n" or a lone "\r".
std::size_t lineAt(std::string_view text, std::size_t offset) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    // In "\r\n" only the "\n" counts, so the pair adds one line, not two.
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) ++line;
  }
  return line;
}

// Expects a code point that is no surrogate; callers join pairs first. U+20AC, for example, takes
// the three-byte branch and becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t c) {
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

bool isHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
void validateUtf8(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    unsigned char b = s[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    // Lead bytes outside these ranges, such as a stray continuation byte or C0, leave the length
    // at 0 and are refused below. The narrowed second-byte ranges refuse overlong forms after E0
    // and F0, surrogates after ED, and values above U+10FFFF after F4.
    if (b >= 0xC2 && b <= 0xDF) {
      length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3;
      if (b == 0xE0) low = 0xA0;
      if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4;
      if (b == 0xF0) low = 0x90;
      if (b == 0xF4) high = 0x8F;
    }
    // The length test comes before the reads of the second byte, so a sequence cut off by the end
    // of the text is refused without reading past it.
    bool valid = length != 0 && n - i >= length && s[i + 1] >= low && s[i + 1] <= high;
    for (std::size_t k = 2; valid && k < length; ++k) valid = (s[i + k] & 0xC0) == 0x80;
    if (!valid) throw StringsFileError(lineAt(text, i), "invalid UTF-8");
    i += length;
  }
}

std::string decodeUtf16(std::span<const std::uint8_t> bytes, bool bigEndian) {
  std::string out;
  out.reserve(bytes.size());
  // Reads two bytes, so callers must make sure that i + 1 is in range.
  auto unitAt = [&](std::size_t i) -> char32_t {
    return bigEndian ? (char32_t(bytes[i]) << 8) | bytes[i + 1] : (char32_t(bytes[i + 1]) << 8) | bytes[i];
  };
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    char32_t unit = unitAt(i);
    if (isHighSurrogate(unit)) {
      // Zero stands for a missing second unit; it is no low surrogate, so a file that ends after a
      // high one fails in the same check.
      char32_t next = i + 3 < bytes.size() ? unitAt(i + 2) : 0;
      if (!isLowSurrogate(next)) throw StringsFileError(lineAt(out, out.size()), "invalid UTF-16 (unpaired surrogate)");
      // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The extra
      // step of 2 below skips the second unit.
      unit = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
      i += 2;
    } else if (isLowSurrogate(unit)) {
      throw StringsFileError(lineAt(out, out.size()), "invalid UTF-16 (unpaired surrogate)");
    }
    appendUtf8(out, unit);
  }
  // The loop takes whole units, so a byte is left here only when the count is odd.
  if (i < bytes.size()) throw StringsFileError(lineAt(out, out.size()), "odd number of bytes in a UTF-16 file");
  return out;
}

// The slash is allowed, yet a comment never starts a text, because blanks and comments are skipped
// before each read. Inside a run "//" is ordinary: a//b is one text.
bool isUnquotedCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         c == '/' || c == ':' || c == '.' || c == '-';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Keeps only a view, so the text must outlive the parser, and relies on it being valid UTF-8.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  StringsTable parse() {
    StringsTable table;
    std::string key, value;
    while (true) {
      skipBlanksAndComments();
      if (pos_ >= text_.size()) break;
      readText(key, "a key");
      skipBlanksAndComments();
      // A key without "=" stands for itself: "Cancel"; maps Cancel to Cancel.
      if (peek() == ';') {
        ++pos_;
        table.insert_or_assign(key, key);
        continue;
      }
      if (peek() != '=') fail(pos_, "expected '=' or ';' after the key, found " + found());
      ++pos_;
      skipBlanksAndComments();
      readText(value, "a text after '='");
      skipBlanksAndComments();
      if (peek() != ';') fail(pos_, "expected ';' after the text, found " + found());
      ++pos_;
      // A repeated key replaces the earlier entry, so the last one in the file wins.
      table.insert_or_assign(key, value);
    }
    return table;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;

  [[noreturn]] void fail(std::size_t offset, std::string reason) const {
    throw StringsFileError(lineAt(text_, offset), std::move(reason));
  }

  // The character at the current position, or NUL at the end (NUL never
  // starts anything, so the end needs no test of its own).
  char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

  std::string found() const {
    if (pos_ >= text_.size()) return "the end of the file";
    auto c = static_cast<unsigned char>(text_[pos_]);
    if (c >= 0x21 && c < 0x7F) return std::string("'") + static_cast<char>(c) + "'";
    // A character code: decode the (validated) UTF-8 sequence.
    char32_t code = c;
    std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // Strips the length bits from the lead byte: for C3 A9 the mask 0x1F leaves 3, and the loop
    // gives (3 << 6) | 0x29 = U+00E9.
    if (length > 1) code &= 0xFF >> (length + 1);
    for (std::size_t k = 1; k < length && pos_ + k < text_.size(); ++k) code = (code << 6) | (text_[pos_ + k] & 0x3F);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(code));
    return buffer;
  }

  void skipBlanksAndComments() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
        ++pos_;
      } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '*') {
        std::size_t end = text_.find("*/", pos_ + 2);
        if (end == std::string_view::npos) fail(pos_, "unterminated comment");
        pos_ = end + 2;
      } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
        std::size_t end = text_.find_first_of("\r\n", pos_ + 2);
        pos_ = end == std::string_view::npos ? text_.size() : end;
      } else {
        return;
      }
    }
  }

  void readText(std::string& out, const char* what) {
    out.clear();
    if (peek() == '"') {
      readQuoted(out);
    } else if (isUnquotedCharacter(peek())) {
      std::size_t start = pos_;
      while (pos_ < text_.size() && isUnquotedCharacter(text_[pos_])) ++pos_;
      out.assign(text_.substr(start, pos_ - start));
    } else {
      fail(pos_, std::string("expected ") + what + ", found " + found());
    }
  }

  void readQuoted(std::string& out) {
    // The opening quote's offset is kept so that an unterminated string is reported where it
    // begins, not at the end of the file.
    const std::size_t start = pos_++;
    while (true) {
      // Everything up to the next quote or backslash is copied in one piece, line breaks included.
      std::size_t run = pos_;
      while (run < text_.size() && text_[run] != '"' && text_[run] != '\\') ++run;
      out.append(text_.substr(pos_, run - pos_));
      pos_ = run;
      if (pos_ >= text_.size()) fail(start, "unterminated string");
      if (text_[pos_] == '"') {
        ++pos_;
        return;
      }
      if (pos_ + 1 >= text_.size()) fail(start, "unterminated string");
      // Errors in an escape point at its backslash, even when they are found in the second half of
      // a surrogate pair.
      const std::size_t escape = pos_;
      char c = text_[pos_ + 1];
      pos_ += 2;
      switch (c) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'U': {
          char32_t code = readHex4(escape);
          if (isHighSurrogate(code)) {
            std::optional<char32_t> low;
            // The low half must follow at once as another \U escape; \UD83D\UDE00 becomes the
            // single character U+1F600.
            if (pos_ + 1 < text_.size() && text_[pos_] == '\\' && text_[pos_ + 1] == 'U') {
              pos_ += 2;
              low = readHex4(escape);
            }
            if (!low || !isLowSurrogate(*low)) fail(escape, "unpaired surrogate in a \\U escape");
            code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
          } else if (isLowSurrogate(code)) {
            fail(escape, "unpaired surrogate in a \\U escape");
          }
          appendUtf8(out, code);
          break;
        }
        // \" and \\ give their character; so does any other escape, as
        // the format has always treated them.
        default: out += c; break;
      }
    }
  }

  // Takes exactly four digits, in either case; a fifth is ordinary text. The end of the text
  // counts as a missing digit.
  char32_t readHex4(std::size_t escape) {
    char32_t code = 0;
    for (int k = 0; k < 4; ++k) {
      int digit = pos_ < text_.size() ? hexValue(text_[pos_]) : -1;
      if (digit < 0) fail(escape, "a \\U escape needs four hex digits");
      code = (code << 4) | static_cast<char32_t>(digit);
      ++pos_;
    }
    return code;
  }
};

}  // namespace

StringsTable parseStringsFile(std::span<const std::uint8_t> bytes) {
  auto view = [](std::span<const std::uint8_t> b) {
    return std::string_view(reinterpret_cast<const char*>(b.data()), b.size());
  };
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    // The decoded string is a temporary that lives until the end of the full expression, so the
    // parser's view stays valid through parse(). Splitting this statement would leave the view
    // dangling.
    return Parser(decodeUtf16(bytes.subspan(2), false)).parse();
  }
  if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
    return Parser(decodeUtf16(bytes.subspan(2), true)).parse();
  }
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) bytes = bytes.subspan(3);
  std::string_view text = view(bytes);
  // Must run before parsing, since found() decodes sequences without checking them. The UTF-16
  // paths need no such step because decodeUtf16 writes the UTF-8 itself.
  validateUtf8(text);
  return Parser(text).parse();
}

}  // namespace foundation
