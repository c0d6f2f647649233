#pragma once
// The hosts the application recognises repositories on, and the repository
// key. The URL operations themselves (`URL::repositoryKey`,
// `URL::rawFileBaseURL`, ...) are declared with the URL type.

#include <string>
#include <string_view>

#include "Platform/Foundation/URL.h"

namespace wendaro {

// The key under which every per-repository table, fetch, listener set and
// file is held: `URL::repositoryKey`.
using RepositoryURLKey = std::string;

// Hosts compared with a URL's host exactly (case-sensitive, no sub-domains).
namespace hosts {
// Repository pages and clone URLs on GitHub.
inline constexpr std::string_view gitHubWeb = "github.com";
// Repository pages on GitLab.
inline constexpr std::string_view gitLabWeb = "gitlab.com";
// The raw contents of files in GitHub repositories.
inline constexpr std::string_view gitHubRawFiles = "raw.githubusercontent.com";
}  // namespace hosts

// Whether the text can stand as an owner or repository name in a URL path:
// letters, digits, ".", "_" and "-" only, and neither "." nor ".." (which
// would step through the path).
bool isPlainRepositoryWord(std::string_view word);

// "https://" plus the GitHub raw-file host and "/", made once.
const foundation::URL& gitHubRawFileBaseURL();

// Whether the URL's scheme (in any case) is http or https: what web views
// may load, on screen and off, from the catalog's or a page's word.
bool isWebAddress(const foundation::URL& url);

// Whether a fetch may go to the address (a repository's files, README or
// GitHub facts, a picture): only a web address is fetched. Any other, such
// as a file on this computer that a catalog names, is refused before any
// file or network access, with one warn line "fetch refused, no web
// address:" naming it, once per address for the process. Any thread.
bool admitFetch(const foundation::URL& url);

}  // namespace wendaro
