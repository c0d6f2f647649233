/*
 * Checks how a repository's web address is turned into other forms: a key for comparing
 * repositories, an owner and name for display, and the base addresses for raw files and for file
 * pages. Each test runs a table of addresses through one group of URL methods. Addresses that a
 * conversion does not recognise come back unchanged instead of failing, so callers get a usable
 * URL in either case. The last test covers a looser comparison that ignores query and fragment.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Platform/Foundation/URL.h"
#include "app/Data/Utilities/RepositoryURLs.h"
#include "tests/app/Data/DataTestSupport.h"

namespace wendaro {
namespace {

using foundation::URL;

using testing::url;

TEST(RepositoryURLs, KeyOwnerAndName) {
  struct Case {
    std::string url, key, owner, name;
  };
  // The key is lower-cased, while owner and name keep their letters and only get a capital first
  // letter when they have no capitals: "owner" becomes "Owner", "SomeOne" stays. Any extension of
  // the last component is dropped, not just ".git", so "socket.io" is keyed and named as "socket".
  const Case cases[] = {
      {"https://github.com/Owner/Repo.git", "https://github.com/owner/repo", "Owner", "Repo"},
      {"https://github.com/owner/repo.git", "https://github.com/owner/repo", "Owner", "Repo"},
      {"https://github.com/owner/repo", "https://github.com/owner/repo", "Owner", "Repo"},
      // Only the extension of the last component goes; a trailing "/" stays.
      {"https://github.com/owner/repo/", "https://github.com/owner/repo/", "Owner", "Repo"},
      {"http://github.com/owner/repo", "http://github.com/owner/repo", "Owner", "Repo"},
      {"https://github.com/owner/socket.io", "https://github.com/owner/socket", "Owner", "Socket"},
      {"https://github.com/someone/net-kit.git", "https://github.com/someone/net-kit", "Someone", "Net-kit"},
      {"https://github.com/SomeOne/NetKit", "https://github.com/someone/netkit", "SomeOne", "NetKit"},
      {"https://github.com/ACME-Labs/Tools", "https://github.com/acme-labs/tools", "ACME-Labs", "Tools"},
      // Query and fragment are part of the key.
      {"https://github.com/o/r.git?tab=1#top", "https://github.com/o/r?tab=1#top", "O", "R"},
      {"https://GitHub.com/o/r", "https://github.com/o/r", "O", "R"},
  };
  for (const auto& c : cases) {
    URL u = url(c.url);
    EXPECT_EQ(u.repositoryKey(), c.key) << c.url;
    EXPECT_EQ(u.repositoryOwner(), c.owner) << c.url;
    EXPECT_EQ(u.repositoryName(), c.name) << c.url;
  }
  // A trailing slash or another scheme makes a different key, so such addresses count as different
  // repositories when compared by key.
  EXPECT_NE(url("https://github.com/o/r/").repositoryKey(), url("https://github.com/o/r").repositoryKey());
  EXPECT_NE(url("http://github.com/o/r").repositoryKey(), url("https://github.com/o/r").repositoryKey());
}

TEST(RepositoryURLs, RawFileBaseURL) {
  // The host comes from the shared constant, so the expected texts follow it if it changes.
  const std::string raw = "https://" + std::string(hosts::gitHubRawFiles);
  struct Case {
    std::string url, branch, expected;
  };
  // For github.com the host is swapped, a final ".git" removed and the branch appended after the
  // whole remaining path: "/owner/repo/tree/x" with "dev" gives "/owner/repo/tree/x/dev". With
  // fewer than an owner and a repository there is nothing to build, so the address stays. For
  // gitlab.com the host stays, "/raw/" and the branch are appended, and ".git" is kept.
  const Case cases[] = {
      {"https://github.com/owner/repo.git", "main", raw + "/owner/repo/main"},
      {"https://github.com/owner/repo", "main", raw + "/owner/repo/main"},
      {"https://github.com/owner/repo/", "main", raw + "/owner/repo/main"},
      {"https://github.com/owner/repo/tree/x", "dev", raw + "/owner/repo/tree/x/dev"},
      // Exactly ".git" is removed; other letter cases stay.
      {"https://github.com/owner/repo.GIT", "main", raw + "/owner/repo.GIT/main"},
      // An empty piece between owner and the rest stays with the rest.
      {"https://github.com/owner//repo", "main", raw + "/owner//repo/main"},
      {"https://github.com/my%20org/repo", "main", raw + "/my%20org/repo/main"},
      {"https://github.com/owner", "main", "https://github.com/owner"},
      {"https://github.com/", "main", "https://github.com/"},
      {"https://github.com", "main", "https://github.com"},
      {"https://gitlab.com/group/project", "master", "https://gitlab.com/group/project/raw/master"},
      {"https://gitlab.com/group/project.git", "master", "https://gitlab.com/group/project.git/raw/master"},
      // Hosts are recognised exactly.
      {"https://GitHub.com/owner/repo", "main", "https://GitHub.com/owner/repo"},
      {"https://www.github.com/owner/repo", "main", "https://www.github.com/owner/repo"},
      {"https://example.org/owner/repo", "main", "https://example.org/owner/repo"},
      {"file:///tmp/owner/repo", "main", "file:///tmp/owner/repo"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(url(c.url).rawFileBaseURL(c.branch).absoluteString(), c.expected) << c.url;
  }
  // The README path is appended to the base.
  EXPECT_EQ(url("https://github.com/o/r.git").rawFileBaseURL("main").appendingPathComponent("README.md").absoluteString(),
            raw + "/o/r/main/README.md");
}

// The second argument goes directly after "/blob/", so it has to begin with the branch if the
// result is to name one; the method adds none itself.
TEST(RepositoryURLs, BlobURL) {
  struct Case {
    std::string url, path, expected;
  };
  // Here ".git" is removed for gitlab.com as well, unlike in the raw file addresses above. Hosts
  // again match by exact letters, so "GITHUB.com" is left alone, ".git" included.
  const Case cases[] = {
      {"https://github.com/owner/repo.git", "master", "https://github.com/owner/repo/blob/master"},
      {"https://github.com/owner/repo", "docs/intro.md", "https://github.com/owner/repo/blob/docs/intro.md"},
      {"https://gitlab.com/group/project.git", "main", "https://gitlab.com/group/project/blob/main"},
      {"https://example.org/owner/repo.git", "master", "https://example.org/owner/repo.git"},
      {"https://GITHUB.com/owner/repo.git", "master", "https://GITHUB.com/owner/repo.git"},
      {"file:///tmp/repo.git", "master", "file:///tmp/repo.git"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(url(c.url).repositoryBlobURL(c.path).absoluteString(), c.expected) << c.url;
  }
  // Callers can pass just the branch and append the file path afterwards, since the result is an
  // ordinary URL.
  EXPECT_EQ(url("https://github.com/o/r.git").repositoryBlobURL("master").appendingPathComponent("README.md").path(),
            "/o/r/blob/master/README.md");
}

TEST(RepositoryURLs, SameSchemeHostPortAndPath) {
  struct Case {
    std::string a;
    std::optional<std::string> b;
    bool same;
  };
  // Parts are compared as written, except for the path: a missing port differs from an explicit
  // 443 even for https, and "H" differs from "h" in the host. Decoding turns "%41" into "A", so
  // those paths match. Two relative addresses match when their paths do, because scheme, host and
  // port are absent in both.
  const Case cases[] = {
      {"https://h/a", std::nullopt, false},
      {"https://h/a?x=1#f", "https://h/a?y=2#g", true},
      {"https://h/a", "https://h/a/b", false},
      {"https://h/a", "https://h:443/a", false},
      {"https://h:8080/a", "https://h:8080/a", true},
      {"https://h/a", "http://h/a", false},
      {"https://h/a", "https://H/a", false},
      // Paths compare decoded.
      {"https://h/a%41", "https://h/aA", true},
      {"https://h/A", "https://h/a", false},
      {"/relative/path", "/relative/path", true},
  };
  for (const auto& c : cases) {
    // Stays empty when the row has no second address, so the method itself is asked about a
    // missing URL and must answer false.
    std::optional<URL> other;
    if (c.b) other = url(*c.b);
    EXPECT_EQ(url(c.a).hasSameSchemeHostPortAndPath(other), c.same) << c.a << " vs " << c.b.value_or("none");
  }
}

}  // namespace
}  // namespace wendaro
