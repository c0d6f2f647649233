// URL parsing, resolution and the path operations the repository helpers
// build on (their acceptance table).

#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>
#include <string>

#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/URLComponents.h"
#include "tests/support/TestSupport.h"

namespace foundation {
namespace {

// Checks how URL and URLComponents take texts apart, resolve them and put them together again.
// Most tests walk a table: each row's text goes through the url helper, and the parts or the text
// of the result are compared with the row. The helper throws on a text that does not parse, so a
// wrong table row ends its test at once instead of reading an empty optional. Later tests chain
// the path operations, since each returns a URL the next can work on. URLComponents is tested as
// the mutable counterpart: setters change parts, then string() or url() assembles them.
URL url(std::string_view text) {
  auto made = URL::withString(text);
  if (!made) throw std::runtime_error("no URL: " + std::string(text));
  return *made;
}

TEST(URL, ComponentsOfValidTexts) {
  struct Case {
    const char* text;
    std::optional<std::string> scheme, host;
    std::optional<int> port;
    std::string path;
    std::optional<std::string> query, fragment;
    std::string last, extension;
  };
  // Paths come back decoded and without a trailing "/", except for the root. Components are split
  // before decoding: "/a%20b/c%2Fd" has the path "/a b/c/d", yet its last component is "c/d".
  // Escapes that do not decode to UTF-8 stay as they are, as in "%FF". A leading dot (".git") or a
  // final one ("a.") makes no extension.
  const Case cases[] = {
      {"https://github.com/Owner/Repo.git", "https", "github.com", {}, "/Owner/Repo.git", {}, {}, "Repo.git", "git"},
      {"https://github.com/owner/repo/", "https", "github.com", {}, "/owner/repo", {}, {}, "repo", ""},
      {"HTTP://Example.COM:8080/a%20b/c%2Fd?x=1&y#frag", "HTTP", "Example.COM", 8080, "/a b/c/d", "x=1&y", "frag",
       "c/d", ""},
      {"https://host", "https", "host", {}, "", {}, {}, "", ""},
      {"https://host/", "https", "host", {}, "/", {}, {}, "/", ""},
      {"https://host/?", "https", "host", {}, "/", "", {}, "/", ""},
      {"file:///tmp/x.tar.gz", "file", {}, {}, "/tmp/x.tar.gz", {}, {}, "x.tar.gz", "gz"},
      {"https://user:pw@[::1]:443/.git", "https", "::1", 443, "/.git", {}, {}, ".git", ""},
      {"mailto:someone@example.com", "mailto", {}, {}, "someone@example.com", {}, {}, "someone@example.com", "com"},
      {"relative/path.txt", {}, {}, {}, "relative/path.txt", {}, {}, "path.txt", "txt"},
      {"//host/p", {}, "host", {}, "/p", {}, {}, "p", ""},
      {"https://host/%E2%82%AC", "https", "host", {}, "/\xE2\x82\xAC", {}, {}, "\xE2\x82\xAC", ""},
      {"https://host/%FF", "https", "host", {}, "/%FF", {}, {}, "%FF", ""},
      {"https://host/a.", "https", "host", {}, "/a.", {}, {}, "a.", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    URL u = url(c.text);
    // The text itself is kept unchanged, so the trailing "/", the escapes and the letter case that
    // the accessors drop or decode can still be read here.
    EXPECT_EQ(u.absoluteString(), c.text);
    EXPECT_EQ(u.scheme(), c.scheme);
    EXPECT_EQ(u.host(), c.host);
    EXPECT_EQ(u.port(), c.port);
    EXPECT_EQ(u.path(), c.path);
    EXPECT_EQ(u.query(), c.query);
    EXPECT_EQ(u.fragment(), c.fragment);
    EXPECT_EQ(u.lastPathComponent(), c.last);
    EXPECT_EQ(u.pathExtension(), c.extension);
  }
  // The escape is what lets a password contain "@"; unescaped, it would end the user part too
  // early.
  EXPECT_EQ(url("https://u:p%40ss@h/").password(), "p@ss");
  // The root counts as a component of its own, and the trailing "/" adds no empty one at the end.
  EXPECT_EQ(url("https://h/a/b/").pathComponents(), (std::vector<std::string>{"/", "a", "b"}));
}

TEST(URL, RefusesTextsThatAreNoURIReference) {
  // Each text breaks one rule of the grammar: characters that must be escaped, "%" without two hex
  // digits, a second "#" or "@", a port with a letter, brackets outside a host or left open.
  // "1a:b" fails twice over: a scheme must start with a letter, and a relative path may not have
  // ":" in its first segment.
  const char* invalid[] = {
      "",
      " ",
      "https://github.com/owner/my repo",
      "https://host/\x01",
      "https://host/\xC3\xA9",
      "https://host/%zz",
      "https://host/%4",
      "https://host/%",
      "https://host/a#b#c",
      "https://host/<x>",
      "https://host/\"x\"",
      "https://host/a{b}",
      "https://host/a\\b",
      "https://ho^st/",
      "https://host:8a/",
      "https://a@b@c/",
      "https://[::1/",
      "https://host/[x]",
      "1a:b",
      "a:b/c:d?" "\x7f",
  };
  for (const char* text : invalid) {
    EXPECT_FALSE(URL::withString(text)) << text;
  }
  EXPECT_TRUE(URL::withString("a:b"));
  // The leading "./" moves the colon out of the first segment, so "a" can no longer be taken for a
  // scheme.
  EXPECT_TRUE(URL::withString("./a:b"));
}

TEST(URL, RelativeReferencesResolveAsRFC3986Says) {
  // The last segment of the base, "d;p", is what a relative path replaces: "g" against "/b/c/d;p"
  // gives "/b/c/g". The base query goes with it, unless the reference has neither a path nor a
  // query of its own.
  URL base = url("http://a/b/c/d;p?q");
  // Surplus ".." steps stop at the root, so "../../../g" gives "/g". Dot segments are removed from
  // the path only: in "g?y/./x" and "g#s/../x" they stay. A ".." takes away a whole segment with
  // its parameters, which turns "g;x=1/../y" into "y".
  const std::pair<const char*, const char*> cases[] = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"},
      {";x", "http://a/b/c/;x"},
      {".", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"g/./h", "http://a/b/c/g/h"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"g?y/./x", "http://a/b/c/g?y/./x"},
      {"g#s/../x", "http://a/b/c/g#s/../x"},
  };
  for (const auto& [reference, expected] : cases) {
    SCOPED_TRACE(reference);
    auto resolved = URL::withString(reference, base);
    // The lines below dereference the result, so a failed parse has to stop the test here.
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->absoluteString(), expected);
    // Resolving does not replace the reference; both texts stay available from the same object.
    EXPECT_EQ(resolved->relativeString(), reference);
  }
  // The base ends in "/", so "b" is itself a folder: ".." leaves "/a/b/" for "/a/", and "x/y.txt"
  // is added there.
  URL relative = *URL::withString("../x/y.txt", url("https://h/a/b/"));
  EXPECT_EQ(relative.path(), "/a/x/y.txt");
  EXPECT_EQ(relative.host(), "h");
  ASSERT_NE(relative.baseURL(), nullptr);
  EXPECT_EQ(relative.description(), "../x/y.txt -- https://h/a/b/");
  // A reference with its own scheme takes nothing from the base, and so the base is not kept.
  EXPECT_EQ(URL::withString("https://o/p", base)->baseURL(), nullptr);
  EXPECT_EQ(url("https://h/a/").absoluteURL(), url("https://h/a/"));
  // A base does not make an invalid text acceptable.
  EXPECT_FALSE(URL::withString("a b", base));
}

// The repository helpers' acceptance table: what their keys, owner and
// repository words, raw-file and web page URLs are built from.
TEST(URL, PathOperationsOfTheRepositoryHelpers) {
  struct Case {
    const char* text;
    const char* withoutExtension;
    const char* withoutLastComponent;
  };
  // Whatever follows the last dot is cut, not just "git": "socket.io" becomes "socket". Only the
  // last component counts, so the dot in the folder "a.b" is left alone, and ".git" alone has no
  // extension to lose. A trailing "/", the query and the fragment survive both operations. With no
  // component left to delete, the text stays as it is, with or without the root "/".
  const Case cases[] = {
      {"https://github.com/Owner/Repo.git", "https://github.com/Owner/Repo", "https://github.com/Owner/"},
      {"https://github.com/owner/repo", "https://github.com/owner/repo", "https://github.com/owner/"},
      {"https://github.com/owner/repo.git/", "https://github.com/owner/repo/", "https://github.com/owner/"},
      {"https://github.com/owner/socket.io", "https://github.com/owner/socket", "https://github.com/owner/"},
      {"https://github.com/o/r.git?x=1#f", "https://github.com/o/r?x=1#f", "https://github.com/o/?x=1#f"},
      {"https://github.com/o/.git", "https://github.com/o/.git", "https://github.com/o/"},
      {"https://github.com/", "https://github.com/", "https://github.com/"},
      {"https://github.com", "https://github.com", "https://github.com"},
      {"file:///tmp/a.b/c", "file:///tmp/a.b/c", "file:///tmp/a.b/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(url(c.text).deletingPathExtension().absoluteString(), c.withoutExtension);
    EXPECT_EQ(url(c.text).deletingLastPathComponent().absoluteString(), c.withoutLastComponent);
  }
  // Owner and repository words.
  EXPECT_EQ(url("https://github.com/someone/net-kit.git").deletingLastPathComponent().lastPathComponent(), "someone");
  EXPECT_EQ(url("https://github.com/someone/net-kit.git").deletingPathExtension().lastPathComponent(), "net-kit");
  // Raw-file base URLs: decoded path without trailing "/", then components appended.
  EXPECT_EQ(url("https://github.com/owner/repo/").path(), "/owner/repo");
  EXPECT_EQ(url("https://github.com/owner/my%20repo.git").path(), "/owner/my repo.git");
  // The path is already "/", and appending must not double it: the result starts with "/owner",
  // not "//owner".
  URL raw = url("https://raw.githubusercontent.com/");
  EXPECT_EQ(raw.appendingPathComponent("owner").appendingPathComponent("repo").appendingPathComponent("main").path(),
            "/owner/repo/main");
  // A "/" inside the appended text stays a separator and is not escaped, so "repo/extra" adds two
  // segments.
  EXPECT_EQ(raw.appendingPathComponent("owner").appendingPathComponent("repo/extra").appendingPathComponent("main")
                .absoluteString(),
            "https://raw.githubusercontent.com/owner/repo/extra/main");
  // Appending alone keeps the extension: callers that want the name without ".git" must delete it
  // first, as the next check does.
  EXPECT_EQ(url("https://gitlab.com/group/project.git").appendingPathComponent("raw").appendingPathComponent("master")
                .path(),
            "/group/project.git/raw/master");
  EXPECT_EQ(url("https://github.com/owner/repo.git")
                .deletingPathExtension()
                .appendingPathComponent("blob")
                .appendingPathComponent("master")
                .appendingPathComponent("README.md")
                .absoluteString(),
            "https://github.com/owner/repo/blob/master/README.md");
  // "?", "#" and "%" are escaped, or they would start a query, a fragment or an escape. The
  // missing "/" after the host is added too.
  EXPECT_EQ(url("https://h").appendingPathComponent("a b?#%").absoluteString(), "https://h/a%20b%3F%23%25");
  // The component goes in at the end of the path, ahead of the query.
  EXPECT_EQ(url("https://h/x?q=1").appendingPathComponent("y").absoluteString(), "https://h/x/y?q=1");
  // Keys are the absolute text: nothing is normalised.
  EXPECT_EQ(url("HTTPS://GitHub.com/Owner/Repo.git?x#y").deletingPathExtension().absoluteString(),
            "HTTPS://GitHub.com/Owner/Repo?x#y");
  // A host in another case is another host; a file URL has none.
  EXPECT_EQ(url("https://GitHub.com/x").host(), "GitHub.com");
  EXPECT_EQ(url("file:///tmp/x").host(), std::nullopt);
  // Scheme, host, port and path comparisons.
  EXPECT_EQ(url("https://h/a?x#y").path(), url("https://h/a?z").path());
  EXPECT_NE(url("https://h/a").path(), url("https://h/a/b").path());
  // The default port of the scheme is not filled in: 443 written out differs from no port at all.
  EXPECT_NE(url("https://h:443/a").port(), url("https://h/a").port());
}

TEST(URL, EqualityIsByTextAndBase) {
  EXPECT_EQ(url("https://h/a"), url("https://h/a"));
  EXPECT_NE(url("https://h/a"), url("https://h/a/"));
  EXPECT_NE(url("HTTPS://h/a"), url("https://h/a"));
  auto relative = URL::withString("a", url("https://h/"));
  EXPECT_NE(*relative, url("https://h/a"));
  EXPECT_EQ(*relative, *URL::withString("a", url("https://h/")));
  // The hash agrees although the two are unequal. That is allowed, since only equal values must
  // share a hash; a hash match alone therefore proves nothing.
  EXPECT_EQ(relative->hash(), url("https://h/a").hash());
}

TEST(URL, FileURLs) {
  URL file = URL::fileURLWithPath("/tmp/a b/c.txt");
  EXPECT_EQ(file.absoluteString(), "file:///tmp/a%20b/c.txt");
  EXPECT_TRUE(file.isFileURL());
  EXPECT_EQ(file.path(), "/tmp/a b/c.txt");
  // Without the second argument the folder on disk decides: an existing one gets the trailing "/",
  // while the missing path below gets none unless the caller passes true.
  EXPECT_EQ(URL::fileURLWithPath(wendaro::testing::testHome().string()).absoluteString().back(), '/');
  EXPECT_FALSE(URL::fileURLWithPath("/no/such/folder").hasDirectoryPath());
  EXPECT_TRUE(URL::fileURLWithPath("/no/such/folder", true).hasDirectoryPath());
  // With a null buffer getcwd allocates one of the right size, which the caller has to free.
  char* cwd = getcwd(nullptr, 0);
  EXPECT_EQ(URL::fileURLWithPath("x").path(), std::string(cwd) + "/x");
  free(cwd);
  // A file name is bytes: the path keeps the escapes of bytes that are no
  // UTF-8, the file-system representation has the bytes.
  URL latin1 = URL::fileURLWithPath("/tmp/caf\xE9/", true);
  EXPECT_EQ(latin1.absoluteString(), "file:///tmp/caf%E9/");
  EXPECT_EQ(latin1.path(), "/tmp/caf%E9");
  EXPECT_EQ(latin1.fileSystemRepresentation(), "/tmp/caf\xE9");
  EXPECT_EQ(file.fileSystemRepresentation(), "/tmp/a b/c.txt");
  // Stripping the trailing "/" stops at the root, which would otherwise become an empty path.
  EXPECT_EQ(url("file:///").fileSystemRepresentation(), "/");
}

TEST(URLComponents, QueryItemsReadBackAsTheyWere) {
  URLComponents components = *URLComponents::withString("https://h/p?x=1");
  // The items cover what could be misread: separators in a value, "=" in a name and in a value,
  // and a name without any value.
  std::vector<URLQueryItem> items{{"q", "c++ & c#"}, {"a=b", "1=2"}, {"flag", std::nullopt}, {"path", "/?@:"}};
  components.setQueryItems(items);
  // "=" is escaped in a name but not in a value, since the first "=" ends the name: "a%3Db=1=2"
  // reads back as "a=b" and "1=2". "+" is escaped as well, so no reader can take it for a space.
  // An item without a value is written without "=".
  EXPECT_EQ(components.percentEncodedQuery(), "q=c%2B%2B%20%26%20c%23&a%3Db=1=2&flag&path=/?@:");
  EXPECT_EQ(components.queryItems(), items);
  EXPECT_EQ(components.url()->absoluteString(), "https://h/p?q=c%2B%2B%20%26%20c%23&a%3Db=1=2&flag&path=/?@:");
  // No items at all removes the "?" too, whereas an empty query would keep it.
  components.setQueryItems(std::nullopt);
  EXPECT_EQ(components.string(), "https://h/p");
}

TEST(URLComponents, PutsComponentsTogether) {
  URLComponents components = *URLComponents::withString("https://u@h:8/a%20b?q#f");
  EXPECT_EQ(components.user(), "u");
  EXPECT_EQ(components.host(), "h");
  EXPECT_EQ(components.port(), 8);
  EXPECT_EQ(components.path(), "/a b");
  EXPECT_EQ(components.string(), "https://u@h:8/a%20b?q#f");
  components.setPath("/x y/z");
  // The host is set without brackets; they are added when the text is built, because its colons
  // would otherwise run into the port.
  components.setHost("::1");
  components.setFragment(std::nullopt);
  EXPECT_EQ(components.string(), "https://u@[::1]:8/x%20y/z?q");
  // After a host the path must be empty or start with "/", or "8" and "relative" would run
  // together. The setter accepts the path, and the conflict shows only when url() is asked for.
  components.setPath("relative");
  EXPECT_EQ(components.url(), std::nullopt);

  URLComponents built;
  built.setScheme("file");
  built.setHost("");
  built.setPath("/tmp");
  EXPECT_EQ(built.string(), "file:///tmp");
  URL relative = *URL::withString("b?x", url("https://h/a/"));
  // The flag chooses the source text: true resolves against the base first, false takes the
  // reference as it was written.
  EXPECT_EQ(URLComponents::withURL(relative, true)->string(), "https://h/a/b?x");
  EXPECT_EQ(URLComponents::withURL(relative, false)->string(), "b?x");
}

}  // namespace
}  // namespace foundation
