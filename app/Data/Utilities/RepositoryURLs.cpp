/*
 * Works out addresses for hosted repositories and decides which addresses may be fetched. The URL
 * members derive a comparison key, display names and the raw-file and blob addresses from a
 * repository's URL; for a host they do not know, the two address builders give the URL back
 * unchanged. admitFetch lets web addresses through and warns about others. The raw-file base and
 * the record of warnings are shared by all threads and live until the process ends.
 */
#include "app/Data/Utilities/RepositoryURLs.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <vector>

#include "Basalt/console/Logger.h"
#include "Platform/Foundation/FatalError.h"
#include "app/Data/Utilities/FileHelpers.h"

namespace wendaro {

// Accepts a word that stays one path component when put into an address: "my.kit_2" passes, while
// "a/b", "a%2Fb" and ".." do not.
bool isPlainRepositoryWord(std::string_view word) {
  if (word.empty() || word == "." || word == "..") return false;
  return std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
  });
}

const foundation::URL& gitHubRawFileBaseURL() {
  // Never destroyed: README fetches on other threads may still use it while
  // the process exits.
  static const foundation::URL& url = *new foundation::URL([] {
    auto made = foundation::URL::withString("https://" + std::string(hosts::gitHubRawFiles) + "/");
    if (!made) foundation::fatalError("invalid GitHub raw-file host");
    return *made;
  }());
  return url;
}

bool isWebAddress(const foundation::URL& url) {
  auto scheme = url.scheme();
  if (!scheme) return false;
  auto is = [&](std::string_view name) {
    // Only the scheme's letters are lowered, so `name` must be given in lower case. Both lengths
    // count, so "HTTP" matches "http" but "https" does not.
    return std::equal(scheme->begin(), scheme->end(), name.begin(), name.end(),
                      [](char a, char b) { return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b; });
  };
  return is("http") || is("https");
}

bool admitFetch(const foundation::URL& url) {
  if (isWebAddress(url)) return true;
  // Never destroyed: fetches on other threads may still ask while the
  // process exits.
  static auto& mutex = *new std::mutex;
  static auto& told = *new std::unordered_set<std::string>;
  std::string address = url.absoluteString();
  bool first;
  {
    // The lock covers only the shared set; the warning is written after it is released, so slow
    // logging holds up no other thread.
    std::lock_guard lock(mutex);
    first = told.insert(address).second;
  }
  if (first) basalt::console::warn("fetch refused, no web address:", address);
  return false;
}

namespace {

// At most two pieces: the first non-empty one and everything after the "/"
// that ends it (itself kept when not empty), as Swift's split with one split
// and empty pieces omitted gives them.
std::vector<std::string_view> splitOwnerAndRest(std::string_view path) {
  // "owner/kit/docs" gives "owner" and "kit/docs", and "//owner" gives only "owner". The pieces
  // are views into `path`, whose text must outlive them.
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t at = 0; at < path.size(); ++at) {
    if (path[at] != '/') continue;
    if (at > start) pieces.push_back(path.substr(start, at - start));
    start = at + 1;
    if (pieces.size() == 1) break;
  }
  if (start < path.size()) pieces.push_back(path.substr(start));
  return pieces;
}

bool isRepositoryHost(const std::optional<std::string>& host) {
  return host && (*host == hosts::gitHubWeb || *host == hosts::gitLabWeb);
}

}  // namespace

}  // namespace wendaro

namespace foundation {

// Spellings of one repository share a key: addresses ending in "Owner/Kit.git" and "owner/kit"
// give the same text. Only ASCII letters are lowered.
std::string URL::repositoryKey() const {
  std::string key = deletingPathExtension().absoluteString();
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

std::string URL::repositoryOwner() const {
  return wendaro::capitalizedIfLowercase(deletingLastPathComponent().lastPathComponent());
}

std::string URL::repositoryName() const {
  return wendaro::capitalizedIfLowercase(deletingPathExtension().lastPathComponent());
}

URL URL::rawFileBaseURL(std::string_view branch) const {
  auto h = host();
  if (!h) return *this;
  if (*h == wendaro::hosts::gitHubWeb) {
    // Kept in a local because `rest` and the pieces are views into it. For "/owner/kit.git" and
    // the branch "main", the slash and ".git" are cut off and "owner", "kit" and "main" are
    // appended to the raw-file base. A path without both an owner and a name gives the URL back.
    std::string p = path();
    std::string_view rest = p;
    if (rest.starts_with('/')) rest.remove_prefix(1);
    if (rest.ends_with(".git")) rest.remove_suffix(4);
    auto pieces = wendaro::splitOwnerAndRest(rest);
    if (pieces.size() != 2) return *this;
    return wendaro::gitHubRawFileBaseURL()
        .appendingPathComponent(pieces[0])
        .appendingPathComponent(pieces[1])
        .appendingPathComponent(branch);
  }
  if (*h == wendaro::hosts::gitLabWeb) return appendingPathComponent("raw").appendingPathComponent(branch);
  return *this;
}

// Nothing but "blob" is put in front of `relativePath`, so a branch has to be part of it.
URL URL::repositoryBlobURL(std::string_view relativePath) const {
  if (!wendaro::isRepositoryHost(host())) return *this;
  return deletingPathExtension().appendingPathComponent("blob").appendingPathComponent(relativePath);
}

// Query and fragment are left out of the comparison, so two links to different sections of one
// page count as the same.
bool URL::hasSameSchemeHostPortAndPath(const std::optional<URL>& other) const {
  if (!other) return false;
  return scheme() == other->scheme() && host() == other->host() && port() == other->port() && path() == other->path();
}

}  // namespace foundation
