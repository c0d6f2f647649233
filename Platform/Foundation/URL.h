#pragma once
// URLs as RFC 3986 URI references. A URL keeps the text it was made from:
// `absoluteString` gives an absolute URL's text back unchanged. A relative
// URL keeps its base and reads its components from the reference resolved
// against it (RFC 3986 section 5).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace foundation {

class AnyValue;
struct URLQueryItem;

class URL {
 public:
  // None for the empty text and for text that is no URI reference: a blank,
  // a control or non-ASCII character, a "%" without two hex digits, or a
  // character out of place (such as a second "#").
  static std::optional<URL> withString(std::string_view text);
  // `text` relative to `base`; an absolute `text` ignores the base.
  static std::optional<URL> withString(std::string_view text, const URL& base);
  // A file URL for a path (made absolute against the current folder). A
  // directory gets a trailing "/": as told, or, when not told, as the file
  // system says.
  static URL fileURLWithPath(std::string_view path, std::optional<bool> isDirectory = std::nullopt);

  // The resolved text (for an absolute URL: the original text).
  const std::string& absoluteString() const;
  // The text the URL was made from.
  const std::string& relativeString() const { return relative_; }
  const URL* baseURL() const;
  URL absoluteURL() const;

  std::optional<std::string> scheme() const;
  // Percent-decoded, without the brackets of an IP literal; none when the
  // URL has no authority or an empty host.
  std::optional<std::string> host() const;
  std::optional<int> port() const;
  std::optional<std::string> user() const;
  std::optional<std::string> password() const;
  // Percent-decoded, without a trailing "/" (the root "/" stays). A path
  // whose bytes do not decode to UTF-8 is given undecoded.
  std::string path() const;
  // The path's bytes as the file system takes them: percent-decoded
  // whatever they are (a file's name need not be UTF-8), without a trailing
  // "/" (the root "/" stays).
  std::string fileSystemRepresentation() const;
  // As written, percent-encoded.
  std::string_view percentEncodedPath() const;
  // As written, percent-encoded; none when the URL has no "?" or "#".
  std::optional<std::string> query() const;
  std::optional<std::string> fragment() const;

  // The last component of the path: "/" for the root, "" for an empty path.
  std::string lastPathComponent() const;
  // The text after the last "." of the last component, when that "." is
  // neither its first nor its last character; else "".
  std::string pathExtension() const;
  std::vector<std::string> pathComponents() const;

  // The operations below give absolute URLs (a relative URL is resolved
  // first); query and fragment are kept.
  // Removes the path extension and its "."; a trailing "/" stays.
  URL deletingPathExtension() const;
  // "/a/b" and "/a/b/" give "/a/"; the root stays the root.
  URL deletingLastPathComponent() const;
  // One "/" between path and component, none when the path ends in "/". The
  // component is percent-encoded (a blank becomes %20); a "/" in it stays.
  URL appendingPathComponent(std::string_view component) const;

  // Defined in Basalt/Foundation/URLQueryExtensions.cpp
  // The URL with the items added after its query's items (through
  // URLComponents, so "+", "&" and "#" in names and values are escaped); the
  // URL itself for no items; none when it cannot be taken apart.
  std::optional<URL> addingQueryItems(const std::vector<URLQueryItem>& items) const;
  // Names and values alternate; a pair without a name is skipped, one
  // without a value gives an item without value unless `skipItemsWithoutValue`.
  // None for a list of odd length.
  std::optional<URL> addingQueryParameters(bool skipItemsWithoutValue,
                                           const std::vector<std::optional<std::string>>& namesAndValues) const;

  // Defined in app/Data/Utilities/RepositoryURLs.cpp
  // The repository key: without the extension of the last path component,
  // the absolute text lower-cased. Names records, fetches, listeners and
  // snapshot files.
  std::string repositoryKey() const;
  // The owner word (the second-to-last path component) and the repository
  // word (the last one without extension), each capitalised when it is
  // entirely lower case.
  std::string repositoryOwner() const;
  std::string repositoryName() const;
  // Where the raw files of a branch lie: on the GitHub raw-file host
  // ("/owner/repo/branch") for a GitHub repository URL, "…/raw/branch" for a
  // GitLab one; any other URL comes back unchanged.
  URL rawFileBaseURL(std::string_view branch) const;
  // The web page of a path in a GitHub or GitLab repository
  // ("…/repo/blob/<path>"); any other URL comes back unchanged.
  URL repositoryBlobURL(std::string_view relativePath) const;
  // Scheme, host, port and decoded path all equal (query and fragment do not
  // count); false without another URL.
  bool hasSameSchemeHostPortAndPath(const std::optional<URL>& other) const;

  // Defined in app/Data/Utilities/FileHelpers.cpp
  // The file's property list, or none after an error line ("could not
  // load:", "invalid plist:"). The file is read as readFileContents reads
  // it: a regular file of at most `limit` bytes, FileManager's document
  // limit unless given.
  std::optional<AnyValue> loadPropertyList() const;
  std::optional<AnyValue> loadPropertyList(std::size_t limit) const;
  // The file's JSON object or array, or none after an error line ("could not
  // load:", "invalid JSON:"); read as loadPropertyList reads it.
  std::optional<AnyValue> loadJSON() const;
  std::optional<AnyValue> loadJSON(std::size_t limit) const;

  bool isFileURL() const;
  bool hasDirectoryPath() const;

  // For an absolute URL its text, else "relative -- base".
  std::string description() const;

  // Equal texts and equal bases.
  friend bool operator==(const URL& a, const URL& b);
  std::size_t hash() const;

  // Positions of the components in the resolved text; `begin == npos` when
  // a component is absent. For URLComponents. Found again on each call
  // (a pass over the text): a URL keeps only its text, so the many URLs of
  // a catalog stay small.
  struct Parts {
    static constexpr std::uint32_t npos = 0xFFFFFFFF;
    struct Span {
      std::uint32_t begin = npos;
      std::uint32_t end = npos;
      bool present() const { return begin != npos; }
      std::string_view in(std::string_view text) const {
        return present() ? text.substr(begin, end - begin) : std::string_view();
      }
    };
    Span scheme, authority, user, password, host, port, path, query, fragment;
  };
  Parts parts() const;

 private:
  URL() = default;
  static bool parse(std::string_view text, Parts& parts);
  std::string_view text() const { return absoluteString(); }
  URL withPath(std::string_view encodedPath) const;

  // A URL made against a base: the resolved text and the base.
  struct Resolution;

  std::string relative_;
  std::shared_ptr<const Resolution> resolution_;  // only for a URL with a base
};

struct URL::Resolution {
  std::string absolute;
  URL base;
};

inline const std::string& URL::absoluteString() const { return resolution_ ? resolution_->absolute : relative_; }
inline const URL* URL::baseURL() const { return resolution_ ? &resolution_->base : nullptr; }

// Percent-encoding helpers shared by URL and URLComponents.
namespace url {
// Decodes %XX escapes; none when an escape is malformed or the result is no
// UTF-8.
std::optional<std::string> percentDecoded(std::string_view text);
// Decodes %XX escapes into whatever bytes they give; none when an escape is
// malformed.
std::optional<std::string> percentDecodedBytes(std::string_view text);
// Encodes every byte for which `keep` is false, and "%".
std::string percentEncoded(std::string_view text, bool (*keep)(unsigned char));
bool isUnreserved(unsigned char c);
bool isSubDelimiter(unsigned char c);
bool isGenDelimiter(unsigned char c);
bool isPathCharacter(unsigned char c);  // pchar and "/"
bool isQueryCharacter(unsigned char c);  // pchar, "/" and "?"
// RFC 3986 section 5.2.4.
std::string removeDotSegments(std::string_view path);
}  // namespace url

}  // namespace foundation

template <>
struct std::hash<foundation::URL> {
  std::size_t operator()(const foundation::URL& url) const noexcept { return url.hash(); }
};
