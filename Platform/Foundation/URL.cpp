/*
 * Checks, resolves, takes apart and edits URLs, keeping just their text. The static parse() is the
 * gate: it tests the characters and records where the components lie, and withString() and
 * withPath() build no URL from a text it refuses. The component accessors parse the text again
 * through parts() and cut out their piece, decoding it where plain text is wanted. The editing
 * methods work on the encoded path and hand it to withPath(), which puts it back between the
 * unchanged rest. A URL made against a base shares its resolved text and base with its copies.
 */
#include "Platform/Foundation/URL.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstring>

namespace foundation {

namespace url {

namespace {

// Character classes of RFC 3986, one bit each, looked up in one table.
enum : std::uint8_t {
  unreserved = 1,     // ALPHA DIGIT - . _ ~
  subDelimiter = 2,   // ! $ & ' ( ) * + , ; =
  genDelimiter = 4,   // : / ? # [ ] @
  hexDigit = 8,
  schemeChar = 16,    // ALPHA DIGIT + - .
  pathChar = 32,      // pchar and "/"
  queryChar = 64,     // pchar, "/" and "?"
  // This takes the last bit of a std::uint8_t; a further class needs a wider type in the table and
  // in is().
  userInfoChar = 128, // unreserved, sub-delims and ":"
};

constexpr std::array<std::uint8_t, 256> makeClasses() {
  std::array<std::uint8_t, 256> table{};
  // Bits are ORed in, so a character named in several calls gathers its classes: ":" ends up as
  // delimiter, path, query and user-info character. "%" and the bytes from 0x80 up stay 0 and
  // belong to no class.
  auto mark = [&table](std::string_view characters, std::uint8_t bits) {
    for (char c : characters) table[static_cast<unsigned char>(c)] |= bits;
  };
  constexpr std::string_view alpha = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  constexpr std::string_view digit = "0123456789";
  const std::uint8_t pchar = pathChar | queryChar;
  mark(alpha, unreserved | schemeChar | pchar | userInfoChar);
  mark(digit, unreserved | schemeChar | pchar | userInfoChar | hexDigit);
  mark("abcdefABCDEF", hexDigit);
  mark("-._~", unreserved | pchar | userInfoChar);
  mark("+-.", schemeChar);
  mark("!$&'()*+,;=", subDelimiter | pchar | userInfoChar);
  mark(":/?#[]@", genDelimiter);
  mark(":@", pchar);
  mark(":", userInfoChar);
  mark("/", pathChar | queryChar);
  mark("?", queryChar);
  return table;
}
constexpr std::array<std::uint8_t, 256> classes = makeClasses();

// With several bits given, one matching class is enough.
inline bool is(unsigned char c, std::uint8_t bits) { return (classes[c] & bits) != 0; }

int hexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool isGenDelimiter(unsigned char c) { return is(c, genDelimiter); }
bool isUnreserved(unsigned char c) { return is(c, unreserved); }
bool isSubDelimiter(unsigned char c) { return is(c, subDelimiter); }
bool isPathCharacter(unsigned char c) { return is(c, pathChar); }
bool isQueryCharacter(unsigned char c) { return is(c, queryChar); }

// Text without "%" is copied straight away. Otherwise an escape must have both its digits inside
// the text: "%4" fails at the length test, "%zz" at the digit test, and "%41" gives 4 * 16 + 1 =
// 65, "A".
std::optional<std::string> percentDecodedBytes(std::string_view text) {
  if (text.find('%') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    int high = hexValue(static_cast<unsigned char>(text[i + 1]));
    int low = hexValue(static_cast<unsigned char>(text[i + 2]));
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

std::optional<std::string> percentDecoded(std::string_view text) {
  auto out = percentDecodedBytes(text);
  // Given an explicit length, g_utf8_validate also refuses NUL bytes, so "%00" gives none here
  // although percentDecodedBytes() accepts it.
  if (out && !g_utf8_validate(out->data(), static_cast<gssize>(out->size()), nullptr)) return std::nullopt;
  return out;
}

// The input counts as plain text: "%" is escaped whatever `keep` says, so "%20" becomes "%2520".
// Pass text that is already encoded and it is encoded twice.
std::string percentEncoded(std::string_view text, bool (*keep)(unsigned char)) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // Unsigned, so that the shift below gives an index from 0 to 15 for bytes from 0x80 up too.
    auto c = static_cast<unsigned char>(ch);
    if (c != '%' && keep(c)) {
      out += ch;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0xF];
    }
  }
  return out;
}

// Each round takes a prefix off `in` and either drops it or moves it to `output`. For "/a/b/../c"
// the output grows to "/a/b", "/../" cuts it back to "/a", and "/c" follows: "/a/c".
std::string removeDotSegments(std::string_view input) {
  std::string output;
  output.reserve(input.size());
  std::string_view in = input;
  // Cuts the last segment together with its "/". On an empty output nothing happens, so ".."
  // cannot climb above the root: "/../a" gives "/a".
  auto removeLastSegment = [&output] {
    std::size_t slash = output.rfind('/');
    output.erase(slash == std::string::npos ? 0 : slash);
  };
  while (!in.empty()) {
    if (in.starts_with("../")) {
      in.remove_prefix(3);
    } else if (in.starts_with("./")) {
      in.remove_prefix(2);
    } else if (in.starts_with("/./")) {
      in.remove_prefix(2);
    } else if (in == "/.") {
      in = "/";
    } else if (in.starts_with("/../")) {
      // Takes three of the four characters: the last "/" stays as the start of the next segment.
      in.remove_prefix(3);
      removeLastSegment();
    } else if (in == "/..") {
      in = "/";
      removeLastSegment();
    } else if (in == "." || in == "..") {
      in = {};
    } else {
      // A leading "/" moves along with its segment, so the search starts behind it. At least one
      // character is taken in each round, which ends the loop.
      std::size_t next = in.find('/', in[0] == '/' ? 1 : 0);
      if (next == std::string_view::npos) next = in.size();
      output.append(in.substr(0, next));
      in.remove_prefix(next);
    }
  }
  return output;
}

}  // namespace url

namespace {

using Span = URL::Parts::Span;

// Narrowing to 32 bits loses nothing, because parse() refuses texts of Parts::npos characters or
// more.
Span span(std::size_t begin, std::size_t end) {
  return Span{static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end)};
}

// Whether every character (escapes aside) has one of the class bits.
bool allOf(std::string_view text, std::uint8_t bits) {
  // The two digits after a "%" are tested like other characters; they pass because the classes
  // asked for here all hold letters and digits.
  for (char c : text) {
    if (c != '%' && !url::is(static_cast<unsigned char>(c), bits)) return false;
  }
  return true;
}


std::string_view in(const Span& s, std::string_view text) { return s.in(text); }

}  // namespace

bool URL::parse(std::string_view text, Parts& parts) {
  parts = Parts{};
  const std::size_t n = text.size();
  if (n == 0 || n >= Parts::npos) return false;
  // Every character must be one a URI may hold; escapes must be complete.
  for (std::size_t i = 0; i < n; ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == '%') {
      if (i + 2 >= n || !url::is(static_cast<unsigned char>(text[i + 1]), url::hexDigit) ||
          !url::is(static_cast<unsigned char>(text[i + 2]), url::hexDigit)) {
        return false;
      }
      i += 2;
    } else if (!url::is(c, url::unreserved | url::subDelimiter | url::genDelimiter)) {
      return false;
    }
  }

  std::size_t i = 0;
  // A scheme starts with a letter. "1a:b" therefore has none, and the colon test at the end
  // refuses it.
  if (g_ascii_isalpha(text[0])) {
    std::size_t j = 1;
    while (j < n && url::is(static_cast<unsigned char>(text[j]), url::schemeChar)) ++j;
    if (j < n && text[j] == ':') {
      parts.scheme = span(0, j);
      i = j + 1;
    }
  }

  std::size_t end = n;
  // The fragment goes first, since a "?" behind the "#" belongs to it. A second "#" fails the
  // class test.
  if (std::size_t hash = text.find('#', i); hash != std::string_view::npos) {
    parts.fragment = span(hash + 1, n);
    end = hash;
    if (!allOf(text.substr(hash + 1), url::queryChar)) return false;
  }
  // When there is no "?", find gives npos, which is never below `end`; the same comparison skips
  // one inside the fragment.
  if (std::size_t question = text.find('?', i); question < end) {
    parts.query = span(question + 1, end);
    if (!allOf(text.substr(question + 1, end - question - 1), url::queryChar)) return false;
    end = question;
  }

  std::size_t pathBegin = i;
  if (end - i >= 2 && text.compare(i, 2, "//") == 0) {
    std::size_t a = i + 2;
    std::size_t slash = text.find('/', a);
    // A "/" may lie beyond the authority, in the query: in "//h?a/b" the authority ends at 3, not
    // at the "/" at 5.
    if (slash == std::string_view::npos || slash > end) slash = end;
    parts.authority = span(a, slash);
    std::size_t hostBegin = a;
    std::size_t at = text.find('@', a);
    if (at < slash) {
      if (text.find('@', at + 1) < slash) return false;
      std::string_view userInfo = text.substr(a, at - a);
      if (!allOf(userInfo, url::userInfoChar)) return false;
      // The first ":" divides; later ones belong to the password, so "u:a:b" has the password
      // "a:b".
      std::size_t colon = userInfo.find(':');
      if (colon == std::string_view::npos) {
        parts.user = span(a, at);
      } else {
        parts.user = span(a, a + colon);
        parts.password = span(a + colon + 1, at);
      }
      hostBegin = at + 1;
    }
    std::size_t portColon = std::string_view::npos;
    // Colons inside brackets belong to the host, so the port is looked for behind the "]". The
    // host span keeps its brackets, which host() relies on to recognise this form.
    if (hostBegin < slash && text[hostBegin] == '[') {
      std::size_t close = text.find(']', hostBegin);
      if (close >= slash || close == hostBegin + 1) return false;
      for (std::size_t k = hostBegin + 1; k < close; ++k) {
        // The user-info class is used because it includes ":"; "%" is in no class, so an escape
        // inside the brackets is refused.
        if (!url::is(static_cast<unsigned char>(text[k]), url::userInfoChar)) return false;
      }
      parts.host = span(hostBegin, close + 1);
      if (close + 1 < slash) {
        if (text[close + 1] != ':') return false;
        portColon = close + 1;
      }
    } else {
      std::size_t colon = text.find(':', hostBegin);
      std::size_t hostEnd = colon < slash ? colon : slash;
      std::string_view host = text.substr(hostBegin, hostEnd - hostBegin);
      if (!allOf(host, url::unreserved | url::subDelimiter)) return false;
      parts.host = span(hostBegin, hostEnd);
      if (colon < slash) portColon = colon;
    }
    if (portColon != std::string_view::npos) {
      for (std::size_t k = portColon + 1; k < slash; ++k) {
        if (!g_ascii_isdigit(text[k])) return false;
      }
      // "h:" gives a port span that is present but empty; port() reports none for it.
      parts.port = span(portColon + 1, slash);
    }
    pathBegin = slash;
  }
  // The path is set whenever parsing succeeds, even if empty, so withPath() can use its positions
  // without asking present().
  parts.path = span(pathBegin, end);
  std::string_view path = text.substr(pathBegin, end - pathBegin);
  if (!allOf(path, url::pathChar)) return false;
  // Without scheme and authority a ":" in the first segment would read as a scheme.
  if (!parts.scheme.present() && !parts.authority.present()) {
    std::string_view first = path.substr(0, path.find('/'));
    if (first.find(':') != std::string_view::npos) return false;
  }
  return true;
}

std::optional<URL> URL::withString(std::string_view text) {
  // The positions are needed only for the check; parts() finds them again when asked.
  Parts checked;
  if (!parse(text, checked)) return std::nullopt;
  URL url;
  url.relative_ = std::string(text);
  return url;
}

// Positions in `r` refer to `text`, those in `b` to the base's resolved text, so a base may itself
// be relative to another. Each span must be read from its own text.
std::optional<URL> URL::withString(std::string_view text, const URL& base) {
  Parts r;
  if (!parse(text, r)) return std::nullopt;
  if (r.scheme.present()) return withString(text);

  const std::string& baseText = base.absoluteString();
  const Parts b = base.parts();
  std::string target;
  target.reserve(baseText.size() + text.size());
  if (b.scheme.present()) {
    target.append(in(b.scheme, baseText));
    target += ':';
  }
  auto appendAuthority = [&target](std::string_view authority) {
    target += "//";
    target.append(authority);
  };
  std::string_view rPath = in(r.path, text);
  // An optional keeps "no query" apart from an empty one, whose "?" must still be written.
  std::optional<std::string_view> query;
  if (r.authority.present()) {
    appendAuthority(in(r.authority, text));
    target += url::removeDotSegments(rPath);
    if (r.query.present()) query = in(r.query, text);
  } else {
    if (b.authority.present()) appendAuthority(in(b.authority, baseText));
    std::string_view bPath = in(b.path, baseText);
    // An empty path stands for the base's own path, taken as it is. The base's query comes along
    // only in this case, and only if the reference brings none.
    if (rPath.empty()) {
      target.append(bPath);
      if (r.query.present()) {
        query = in(r.query, text);
      } else if (b.query.present()) {
        query = in(b.query, baseText);
      }
    } else {
      if (rPath[0] == '/') {
        target += url::removeDotSegments(rPath);
      } else {
        std::string merged;
        if (b.authority.present() && bPath.empty()) {
          merged = "/";
        } else {
          std::size_t slash = bPath.rfind('/');
          if (slash != std::string_view::npos) merged = bPath.substr(0, slash + 1);
        }
        merged.append(rPath);
        target += url::removeDotSegments(merged);
      }
      if (r.query.present()) query = in(r.query, text);
    }
  }
  if (query) {
    target += '?';
    target.append(*query);
  }
  // The base's fragment is never taken over.
  if (r.fragment.present()) {
    target += '#';
    target.append(in(r.fragment, text));
  }

  // Two valid texts can still combine into an invalid one: "./1:c" against "a" loses its "./" and
  // leaves "1:c", whose first segment holds a colon.
  Parts checked;
  if (!parse(target, checked)) return std::nullopt;
  URL url;
  url.relative_ = std::string(text);
  // The base is stored by value, so the URL does not depend on the caller's object staying alive.
  url.resolution_ = std::make_shared<const Resolution>(Resolution{std::move(target), base});
  return url;
}

URL URL::fileURLWithPath(std::string_view path, std::optional<bool> isDirectory) {
  std::string absolute;
  if (!path.starts_with('/')) {
    char* cwd = g_get_current_dir();
    absolute = cwd;
    g_free(cwd);
    if (!path.empty()) {
      if (!absolute.ends_with('/')) absolute += '/';
      absolute.append(path);
    }
  } else {
    absolute = std::string(path);
  }
  bool directory = false;
  if (isDirectory) {
    directory = *isDirectory;
  } else {
    struct stat info {};
    // stat follows symbolic links, so a link to a directory counts as one. A path that cannot be
    // examined is treated as no directory.
    directory = ::stat(absolute.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  }
  if (directory && !absolute.ends_with('/')) absolute += '/';
  URL url;
  url.relative_ = "file://" + url::percentEncoded(absolute, url::isPathCharacter);
  return url;
}

// Drops the base and keeps the resolved text; without a base it returns a plain copy.
URL URL::absoluteURL() const {
  if (!resolution_) return *this;
  URL url;
  url.relative_ = resolution_->absolute;
  return url;
}

URL::Parts URL::parts() const {
  Parts p;
  // The result is not looked at: withString() and withPath() let only texts through that parse()
  // has accepted.
  parse(text(), p);
  return p;
}

std::optional<std::string> URL::scheme() const {
  const Parts p = parts();
  if (!p.scheme.present()) return std::nullopt;
  return std::string(in(p.scheme, text()));
}

std::optional<std::string> URL::host() const {
  const Parts p = parts();
  // An absent span reads as an empty view, so one test covers both a missing authority and an
  // empty host.
  std::string_view host = in(p.host, text());
  if (host.empty()) return std::nullopt;
  if (host.front() == '[') return std::string(host.substr(1, host.size() - 2));
  auto decoded = url::percentDecoded(host);
  return decoded ? *decoded : std::string(host);
}

std::optional<int> URL::port() const {
  const Parts p = parts();
  std::string_view digits = in(p.port, text());
  if (digits.empty()) return std::nullopt;
  long long value = 0;
  for (char c : digits) {
    value = value * 10 + (c - '0');
    // Tested after each digit, so `value` stays far below the long long limit however many digits
    // there are.
    if (value > INT_MAX) return std::nullopt;
  }
  return static_cast<int>(value);
}

std::optional<std::string> URL::user() const {
  const Parts p = parts();
  if (!p.user.present()) return std::nullopt;
  // An empty user, as in "//@h", gives an empty string; one that does not decode to UTF-8 gives
  // none, unlike in host().
  return url::percentDecoded(in(p.user, text()));
}

std::optional<std::string> URL::password() const {
  const Parts p = parts();
  if (!p.password.present()) return std::nullopt;
  return url::percentDecoded(in(p.password, text()));
}

// The view points into text this URL holds and must not outlive it; do not call this on a
// temporary and keep the result.
std::string_view URL::percentEncodedPath() const { return in(parts().path, text()); }

std::string URL::path() const {
  std::string_view encoded = percentEncodedPath();
  // The slash is removed before decoding, so an encoded "%2F" at the end is kept as part of the
  // name.
  if (encoded.size() > 1 && encoded.back() == '/') encoded.remove_suffix(1);
  auto decoded = url::percentDecoded(encoded);
  return decoded ? std::move(*decoded) : std::string(encoded);
}

std::string URL::fileSystemRepresentation() const {
  std::string_view encoded = percentEncodedPath();
  if (encoded.size() > 1 && encoded.back() == '/') encoded.remove_suffix(1);
  // No UTF-8 check here: "%FF" becomes the single byte 0xFF, while path() would return the three
  // characters "%FF".
  auto decoded = url::percentDecodedBytes(encoded);
  return decoded ? std::move(*decoded) : std::string(encoded);
}

std::optional<std::string> URL::query() const {
  const Parts p = parts();
  if (!p.query.present()) return std::nullopt;
  // Left encoded, so that an escaped "&" or "=" can still be told from a separator.
  return std::string(in(p.query, text()));
}

std::optional<std::string> URL::fragment() const {
  const Parts p = parts();
  if (!p.fragment.present()) return std::nullopt;
  return std::string(in(p.fragment, text()));
}

std::string URL::lastPathComponent() const {
  // Split before decoding: an encoded "/" belongs to its component.
  std::string_view p = percentEncodedPath();
  if (p.empty() || p == "/") return std::string(p);
  if (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  std::size_t slash = p.rfind('/');
  std::string_view last = slash == std::string_view::npos ? p : p.substr(slash + 1);
  auto decoded = url::percentDecoded(last);
  return decoded ? std::move(*decoded) : std::string(last);
}

namespace {
// The position of the extension's "." in a component, or npos.
std::size_t extensionDot(std::string_view component) {
  std::size_t dot = component.rfind('.');
  // ".profile" and "name." have no extension; "a.tar.gz" has its dot at 5, which gives "gz".
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == component.size()) return std::string_view::npos;
  return dot;
}
}  // namespace

std::string URL::pathExtension() const {
  std::string component = lastPathComponent();
  std::size_t dot = extensionDot(component);
  return dot == std::string::npos ? std::string() : component.substr(dot + 1);
}

// The root counts as a component of its own and empty stretches are skipped: "/a//b/" gives "/",
// "a" and "b".
std::vector<std::string> URL::pathComponents() const {
  std::vector<std::string> components;
  std::string_view p = percentEncodedPath();
  std::size_t at = 0;
  if (p.starts_with('/')) {
    components.emplace_back("/");
    at = 1;
  }
  while (at < p.size()) {
    std::size_t slash = p.find('/', at);
    if (slash == std::string_view::npos) slash = p.size();
    if (slash > at) {
      std::string_view component = p.substr(at, slash - at);
      auto decoded = url::percentDecoded(component);
      components.push_back(decoded ? std::move(*decoded) : std::string(component));
    }
    at = slash + 1;
  }
  return components;
}

// Expects a path that is already encoded. If the new text does not parse, the result is the
// unchanged absolute URL, so callers get no sign of the failure.
URL URL::withPath(std::string_view encodedPath) const {
  const Parts p = parts();
  std::string_view whole = text();
  std::string rebuilt;
  rebuilt.reserve(whole.size() + encodedPath.size());
  rebuilt.append(whole.substr(0, p.path.begin));
  rebuilt.append(encodedPath);
  rebuilt.append(whole.substr(p.path.end));
  Parts checked;
  if (!parse(rebuilt, checked)) return absoluteURL();
  URL url;
  url.relative_ = std::move(rebuilt);
  return url;
}

// For "/a/b.txt/" the core is "/a/b.txt", the component starts at 3 and its dot is at 1, so "/a/b"
// is kept and the slash put back: "/a/b/".
URL URL::deletingPathExtension() const {
  std::string_view p = percentEncodedPath();
  bool trailing = p.size() > 1 && p.back() == '/';
  std::string_view core = trailing ? p.substr(0, p.size() - 1) : p;
  std::size_t slash = core.rfind('/');
  std::size_t componentBegin = slash == std::string_view::npos ? 0 : slash + 1;
  std::size_t dot = extensionDot(core.substr(componentBegin));
  if (dot == std::string_view::npos) return absoluteURL();
  std::string updated(core.substr(0, componentBegin + dot));
  if (trailing) updated += '/';
  return withPath(updated);
}

URL URL::deletingLastPathComponent() const {
  std::string_view p = percentEncodedPath();
  if (p.empty() || p == "/") return absoluteURL();
  std::string_view core = p.back() == '/' ? p.substr(0, p.size() - 1) : p;
  std::size_t slash = core.rfind('/');
  // A lone relative component such as "a" leaves "./", the folder it lies in; an empty path would
  // instead refer to the base itself.
  if (slash == std::string_view::npos) return withPath("./");
  return withPath(core.substr(0, slash + 1));
}

URL URL::appendingPathComponent(std::string_view component) const {
  // Give the component unencoded: "50%" is appended as "50%25".
  std::string encoded = url::percentEncoded(component, url::isPathCharacter);
  if (encoded.empty()) return absoluteURL();
  std::string_view current = percentEncodedPath();
  std::string p;
  p.reserve(current.size() + encoded.size() + 1);
  p.append(current);
  // An empty path after a host becomes "/component".
  if (current.empty() ? parts().authority.present() : current.back() != '/') p.push_back('/');
  p.append(encoded);
  return withPath(p);
}

bool URL::isFileURL() const {
  auto s = scheme();
  return s && g_ascii_strcasecmp(s->c_str(), "file") == 0;
}

// Goes by the text alone; the file system is not asked.
bool URL::hasDirectoryPath() const {
  std::string_view p = percentEncodedPath();
  return !p.empty() && p.back() == '/';
}

std::string URL::description() const {
  if (!resolution_) return relative_;
  // Recurses through the bases, so a chain of them is listed from the innermost reference
  // outwards.
  return relative_ + " -- " + resolution_->base.description();
}

bool operator==(const URL& a, const URL& b) {
  if (a.relative_ != b.relative_) return false;
  if (!a.resolution_ || !b.resolution_) return !a.resolution_ && !b.resolution_;
  return a.resolution_->base == b.resolution_->base;
}

// Equal URLs resolve to the same text and so hash alike, as unordered containers need; unequal
// ones may share a hash.
std::size_t URL::hash() const { return std::hash<std::string>()(absoluteString()); }

}  // namespace foundation
