/*
 * Runs the text, URL, caches folder, file reading and package scanning helpers against real files
 * below the test home and real environment variables. The helpers tested here give an empty result
 * on bad input instead of throwing, and the file readers and the folder scan also log a line,
 * which a RecordingLogger installed at the start of the test collects. Environment changes act on
 * the whole process, so the sandbox cases run in child processes and HOME is put back after its
 * test.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/JSONSerialization.h"
#include "Platform/Foundation/ProcessInfo.h"
#include "Platform/Foundation/PropertyListSerialization.h"
#include "app/Data/Utilities/FileHelpers.h"
#include "tests/Basalt/Foundation/RecordingLogger.h"
#include "tests/support/TestSupport.h"

namespace wendaro {
namespace {

namespace fs = std::filesystem;
using foundation::AnyDictionary;
using foundation::AnyValue;
using foundation::URL;
using testing::RecordingLogger;

// Creates the parent folders first, because an ofstream makes none and would otherwise write
// nothing. Binary mode keeps the bytes exactly as given.
void writeFile(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

URL cachesFolderURL() { return foundation::FileManager::default_().cachesFolderURL(); }

std::vector<URL> packageFolders(const URL& folder, bool recursive) {
  return foundation::FileManager::default_().packageFolders(folder, recursive);
}

// Reduces URLs to path strings, in the order given, so that scan results compare directly with
// fs::path strings.
std::vector<std::string> paths(const std::vector<URL>& urls) {
  std::vector<std::string> texts;
  for (const auto& url : urls) texts.push_back(url.path());
  return texts;
}

TEST(FileHelpers, CapitalizedIfLowercase) {
  struct Case {
    std::string text, expected;
  };
  // Only the first character can change: "net-kit" becomes "Net-kit" and the part after the hyphen
  // stays lower case. Character means a whole UTF-8 character, not a byte, and upper-casing may
  // lengthen the text, as the "SSbahn" row shows. A digit has no upper case, so "42kit" comes back
  // as it was.
  const Case cases[] = {
      {"readme", "Readme"},
      {"README", "README"},
      {"", ""},
      {"net-kit", "Net-kit"},
      {"NetKit", "NetKit"},
      {"Net-kit", "Net-kit"},
      {"42kit", "42kit"},
      {"\xC3\xA9toile", "\xC3\x89toile"},             // é → É
      {"e\xCC\x81toile", "E\xCC\x81toile"},           // e + combining acute: one character
      {"\xC3\x9F" "bahn", "SSbahn"},                   // ß upper-cases to two letters
      {"\xC3\x89toile", "\xC3\x89toile"},             // already capitalised
      {"bad\xFFutf8", "bad\xFFutf8"},                  // no UTF-8: unchanged
  };
  for (const auto& c : cases) EXPECT_EQ(capitalizedIfLowercase(c.text), c.expected) << c.text;
}

TEST(FileHelpers, TrimmedTextsAndURLValues) {
  AnyDictionary d{
      {"name", AnyValue(" \t Demo Kit\n")},
      {"blank", AnyValue(" \n\t ")},
      {"number", AnyValue(42)},
      {"url", AnyValue("  https://h/x \n")},
      {"bad", AnyValue("not a url")},
  };
  EXPECT_EQ(trimmedNonEmptyString("name", d), "Demo Kit");
  EXPECT_EQ(trimmedNonEmptyString("blank", d), std::nullopt);
  EXPECT_EQ(trimmedNonEmptyString("number", d), std::nullopt);
  EXPECT_EQ(trimmedNonEmptyString("missing", d), std::nullopt);
  EXPECT_EQ(urlValue("url", d)->absoluteString(), "https://h/x");
  EXPECT_EQ(urlValue("bad", d), std::nullopt);
  EXPECT_EQ(urlValue("number", d), std::nullopt);
  EXPECT_EQ(urlValue("blank", d), std::nullopt);
  // urlValue also takes maps with a concrete value type. A map of strings works like the
  // dictionary above, while a map of ints yields nullopt whatever the key.
  std::map<std::string, std::string> texts{{"u", " https://h/y "}};
  EXPECT_EQ(urlValue("u", texts)->absoluteString(), "https://h/y");
  EXPECT_EQ(urlValue("v", texts), std::nullopt);
  std::map<std::string, int> numbers{{"u", 1}};
  EXPECT_EQ(urlValue("u", numbers), std::nullopt);
}

// Walks through the fallbacks in order: an absolute XDG_CACHE_HOME, then HOME with "/.cache", then
// "/tmp". The folder is worked out anew on each call, otherwise the changes between the checks
// would have no effect.
TEST(FileHelpers, CachesFolderFollowsTheEnvironment) {
  const std::string app = foundation::Bundle::ApplicationInfo::main().appName;
  // Copied into a string before HOME is unset below, as the pointer from getenv need not stay
  // valid after the environment changes.
  const std::string home = std::getenv("HOME");
  ASSERT_EQ(cachesFolderURL().path(), (testing::testHome() / "cache" / app).string());
  setenv("XDG_CACHE_HOME", "/elsewhere/caches", 1);
  EXPECT_EQ(cachesFolderURL().path(), "/elsewhere/caches/" + app);
  // A relative XDG folder does not count.
  setenv("XDG_CACHE_HOME", "relative/caches", 1);
  EXPECT_EQ(cachesFolderURL().path(), home + "/.cache/" + app);
  unsetenv("XDG_CACHE_HOME");
  EXPECT_EQ(cachesFolderURL().path(), home + "/.cache/" + app);
  unsetenv("HOME");
  // With neither variable set, the result is "/tmp" itself, without the app name that the other
  // results end with.
  EXPECT_EQ(cachesFolderURL().path(), "/tmp");
  // Later tests in the same process may need HOME, so it is restored here.
  setenv("HOME", home.c_str(), 1);
  EXPECT_TRUE(cachesFolderURL().isFileURL());
}

// Body of the child process started by the next test. It prints the sandbox flag and the folder on
// one line, for example "1 /c", which the parent compares as text.
TEST_CHILD(printCachesFolder) {
  setenv("XDG_CACHE_HOME", "/c", 1);
  std::printf("%d %s\n", isSandboxed() ? 1 : 0, cachesFolderURL().path().c_str());
}

// In a sandbox the caches folder gets no app name appended: "/c" stays "/c", whereas outside it
// becomes "/c/" plus the name. An empty container id counts as not sandboxed, just like the
// nullopt case.
TEST(FileHelpers, SandboxedCachesFolderIsTheFolderItself) {
  const std::string app = foundation::Bundle::ApplicationInfo::main().appName;
  auto child = testing::runTestChild("printCachesFolder", {{"APP_SANDBOX_CONTAINER_ID", "box"}});
  EXPECT_EQ(child.out, "1 /c\n");
  child = testing::runTestChild("printCachesFolder", {{"APP_SANDBOX_CONTAINER_ID", ""}});
  EXPECT_EQ(child.out, "0 /c/" + app + "\n");
  child = testing::runTestChild("printCachesFolder", {{"APP_SANDBOX_CONTAINER_ID", std::nullopt}});
  EXPECT_EQ(child.out, "0 /c/" + app + "\n");
}

// Each reader returns nullopt on failure and logs exactly one error line. The successful reads
// come first, so the empty log after them proves that they write nothing.
TEST(FileHelpers, FileReadersLogAndGiveNothing) {
  RecordingLogger::Installed logger;
  fs::path dir = testing::testHome() / "readers";
  // This list is written in the binary format and the broken one below is XML text, so the same
  // reader meets both kinds of property list.
  writeFile(dir / "list.plist", std::string(foundation::PropertyListSerialization::data(
                                                AnyValue(AnyDictionary{{"a", AnyValue(1)}}),
                                                foundation::PropertyListSerialization::PropertyListFormat::binary)
                                                .textView()));
  writeFile(dir / "object.json", "{\"a\": [1, 2]}");
  writeFile(dir / "array.json", "[true]");
  // A bare number can be valid JSON text, yet loadJSON accepts only an object or an array at the
  // top level, so this file is reported as invalid.
  writeFile(dir / "number.json", "42");
  writeFile(dir / "broken.json", "{\"a\": ");
  writeFile(dir / "broken.plist", "<plist><dict><key>a</key>");
  auto at = [&](const char* name) { return URL::fileURLWithPath((dir / name).string()); };

  EXPECT_EQ(at("list.plist").loadPropertyList(), AnyValue(AnyDictionary{{"a", AnyValue(1)}}));
  EXPECT_EQ(at("object.json").loadJSON(), foundation::JSONSerialization::jsonObject("{\"a\": [1, 2]}"));
  EXPECT_EQ(at("array.json").loadJSON(), AnyValue(foundation::AnyArray{AnyValue(true)}));
  EXPECT_TRUE(logger.take().empty());

  EXPECT_EQ(at("number.json").loadJSON(), std::nullopt);
  EXPECT_EQ(at("broken.json").loadJSON(), std::nullopt);
  EXPECT_EQ(at("missing.json").loadJSON(), std::nullopt);
  EXPECT_EQ(at("broken.plist").loadPropertyList(), std::nullopt);
  EXPECT_EQ(at("missing.plist").loadPropertyList(), std::nullopt);
  auto lines = logger.take();
  // Stops the test on a wrong count, because the checks below index into the lines. Their order is
  // that of the five failing calls above.
  ASSERT_EQ(lines.size(), 5u);
  for (const auto& line : lines) EXPECT_EQ(line.level, basalt::LogLevel::error);
  EXPECT_EQ(lines[0].message, "invalid JSON:");
  EXPECT_EQ(lines[0].values, std::vector<std::string>{(dir / "number.json").string()});
  EXPECT_EQ(lines[1].message, "invalid JSON:");
  EXPECT_EQ(lines[2].message, "could not load:");
  EXPECT_EQ(lines[2].values, std::vector<std::string>{(dir / "missing.json").string()});
  EXPECT_EQ(lines[3].message, "invalid plist:");
  // For a broken plist the path is the last of three values, after its label; a JSON failure has
  // the path as its only value.
  ASSERT_EQ(lines[3].values.size(), 3u);
  EXPECT_EQ(lines[3].values[1], "\n  path:");
  EXPECT_EQ(lines[3].values[2], (dir / "broken.plist").string());
  EXPECT_EQ(lines[4].message, "could not load:");
}

// A folder with its own manifest is the result itself and the scan goes no deeper: "pkg" is found,
// "pkg/sub" is not, even with recursive set. Without a manifest, recursive adds the direct
// subfolders that have one. Manifest names match without regard to letter case, and a
// "Package@swift-5.9.swift" alone is enough, but "Package.json" is not.
TEST(FileHelpers, PackageFolderScan) {
  RecordingLogger::Installed logger;
  fs::path root = testing::testHome() / "scan";
  writeFile(root / "pkg" / "Package.swift", "");
  writeFile(root / "pkg" / "sub" / "Package.swift", "");
  writeFile(root / "lower" / "package.SWIFT", "");
  writeFile(root / "versioned" / "Package@swift-5.9.swift", "");
  writeFile(root / "json" / "Package.json", "");
  writeFile(root / "multi" / "a" / "Package.swift", "");
  writeFile(root / "multi" / "b" / "Package.swift", "");
  writeFile(root / "multi" / "deep" / "x" / "Package.swift", "");
  writeFile(root / "multi" / "notes.txt", "");
  auto folder = [&](const fs::path& path) { return URL::fileURLWithPath(path.string(), true); };

  EXPECT_EQ(paths(packageFolders(folder(root / "pkg"), true)), std::vector<std::string>{(root / "pkg").string()});
  EXPECT_EQ(paths(packageFolders(folder(root / "lower"), false)), std::vector<std::string>{(root / "lower").string()});
  EXPECT_EQ(paths(packageFolders(folder(root / "versioned"), false)).size(), 1u);
  EXPECT_TRUE(packageFolders(folder(root / "json"), true).empty());
  EXPECT_TRUE(packageFolders(folder(root / "multi"), false).empty());
  // One level down, in listing order; the manifest two levels down is not found.
  auto found = paths(packageFolders(folder(root / "multi"), true));
  // The listing order depends on the file system, so the result is sorted before it is compared.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{(root / "multi" / "a").string(), (root / "multi" / "b").string()}));
  EXPECT_TRUE(logger.take().empty());

  EXPECT_TRUE(packageFolders(folder(root / "missing"), true).empty());
  auto lines = logger.take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].message, "could not read directory:");
  ASSERT_EQ(lines[0].values.size(), 3u);
  EXPECT_EQ(lines[0].values[1], "  path:");
  EXPECT_EQ(lines[0].values[2], (root / "missing").string());

  // An unreadable subfolder adds its line and nothing else; the scan goes on.
  if (geteuid() != 0) {
    writeFile(root / "mixed" / "locked" / "Package.swift", "");
    writeFile(root / "mixed" / "open" / "Package.swift", "");
    // Takes away all access, so listing "locked" fails although it holds a manifest. Root could
    // still read it, hence the check of the user id around this block.
    fs::permissions(root / "mixed" / "locked", fs::perms::none);
    EXPECT_EQ(paths(packageFolders(folder(root / "mixed"), true)),
              std::vector<std::string>{(root / "mixed" / "open").string()});
    // take also empties the recorder, so this counts only the line for "locked" and not the
    // earlier one for "missing".
    EXPECT_EQ(logger.take().size(), 1u);
    // Access is given back so that the folder can be listed and removed afterwards.
    fs::permissions(root / "mixed" / "locked", fs::perms::owner_all);
  }
}

}  // namespace
}  // namespace wendaro
