/*
 * Checks how the Defaults accessors read, convert, cache and write settings held in the standard
 * UserDefaults. Some values are read once and then kept, so each scenario is a TEST_CHILD body
 * that a TEST starts by name through runTestChild, comparing the text it printed. A child must
 * store its settings before the first Defaults call that reads them. The printed text is the
 * contract: a changed format or order in a child needs the same change in the expected strings.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/UserDefaults.h"
#include "app/Data/Defaults.h"
#include "tests/support/TestSupport.h"

namespace wendaro {
namespace {

using foundation::AnyArray;
using foundation::AnyValue;
using foundation::Data;
using foundation::URL;

// Takes the key first, while the store's own call takes it second.
void set(const char* key, AnyValue value) { foundation::UserDefaults::standard()->set(value, key); }

// The brackets keep an empty list visible: no texts give "[]", while deps and users give
// "[deps,users]".
std::string joined(const std::vector<std::string>& texts) {
  std::string text;
  for (const auto& t : texts) text += (text.empty() ? "" : ",") + t;
  return "[" + text + "]";
}

std::string settingText(const std::optional<URL>& url) { return url ? url->absoluteString() : "none"; }

// Every once-read value, one per line.
void printSettings() {
  // The quotes tell a stored empty text, printed as agent='', from an unset one, printed as
  // agent=none.
  const auto& agent = Defaults::catalogUserAgent();
  std::printf("agent=%s\n", agent ? ("'" + *agent + "'").c_str() : "none");
  std::printf("flags=%d %d\n", Defaults::forceTemplateCopy(), Defaults::fetchUpdatesOnStart());
  std::printf("ages=%g %g %g %g\n", Defaults::brixQueryRefreshAgeInSeconds(), Defaults::brixInfoRefreshAgeInSeconds(),
              Defaults::readmeInfoRefreshAgeInSeconds(), Defaults::snapshotRefreshAgeInSeconds());
  // Each accessor runs while its printf arguments are built, so a warning it logs comes out before
  // its own line. The expected text of WrongTypesFallBack relies on that order.
  std::printf("catalog=%s\n", settingText(Defaults::catalogInfoURL()).c_str());
  std::printf("fallback=%s\n", settingText(Defaults::imageFallbackURL()).c_str());
  std::printf("repoInfo=%s\n", settingText(Defaults::repoInfoURL()).c_str());
  std::printf("buttons=%s\n", joined(Defaults::activeFilterButtons()).c_str());
  std::printf("tracked=%zu\n", Defaults::trackedDirectories().size());
}

TEST_CHILD(defaultSettings) {
  // Defaults are registered when first read, not before.
  auto defaults = foundation::UserDefaults::standard();
  // This lookup must stay ahead of printSettings(), whose age accessors cause the registration.
  std::printf("registered before=%d\n", !defaults->object("BrixInfoRefreshAgeInSeconds").isNil());
  printSettings();
  std::printf("registered after=%d\n", defaults->object("BrixInfoRefreshAgeInSeconds") == AnyValue(86400));
  std::printf("stored=%zu\n", defaults->dictionaryRepresentation().size());
}

TEST(Defaults, NothingStored) {
  auto child = testing::runTestChild("defaultSettings");
  EXPECT_EQ(child.out,
            "registered before=0\n"
            "agent=none\n"
            "flags=0 0\n"
            "ages=3600 86400 86400 86400\n"
            // The catalog's own documents have no host unless one is set.
            "catalog=none\n"
            "fallback=none\n"
            "repoInfo=none\n"
            "buttons=[readme]\n"
            "tracked=0\n"
            "registered after=1\n"
            // The four registered ages, nothing written.
            "stored=4\n");
  EXPECT_EQ(child.err, "");
}

// Gives most keys a value of the wrong type or form. "YES" still reads as true and "120" as 120,
// 12.9 is cut to 12, and an array reads as false or 0. "soon" also gives 0, not the registered
// 86400, because a stored value hides the registered one even when it cannot be converted. One
// number among the filter buttons rejects the whole list, so "deps" is lost too and [readme]
// returns.
TEST_CHILD(oddSettings) {
  set("CatalogUserAgent", AnyValue(""));
  set("ForceTemplateCopy", AnyValue("YES"));
  set("FetchUpdatesOnStart", AnyValue(AnyArray{AnyValue(true)}));
  set("BrixQueryRefreshAgeInSeconds", AnyValue("120"));
  set("BrixInfoRefreshAgeInSeconds", AnyValue(12.9));
  set("ReadmeInfoRefreshAgeInSeconds", AnyValue("soon"));
  set("SnapshotRefreshAgeInSeconds", AnyValue(AnyArray{}));
  set("CatalogInfoURL", AnyValue(""));
  set("ImageFallbackURL", AnyValue("not a url"));
  set("RepoInfoURL", AnyValue(" https://h/docs/"));
  set("ActiveFilterButtons", AnyValue(AnyArray{AnyValue("deps"), AnyValue(5)}));
  printSettings();
}

// A separate child, because the agent and the repo URL keep their first reading and could not take
// second values in oddSettings.
TEST_CHILD(moreOddSettings) {
  set("CatalogUserAgent", AnyValue("Wendaro/1.0"));
  set("RepoInfoURL", AnyValue("https://h/docs/"));
  set("ActiveFilterButtons", AnyValue("deps"));
  printSettings();
}

TEST(Defaults, WrongTypesFallBack) {
  auto child = testing::runTestChild("oddSettings", {{"LOGLEVEL", "warn"}});
  EXPECT_EQ(child.out,
            "agent=''\n"
            "flags=1 0\n"
            "ages=120 12 0 0\n"
            // An empty text counts as unset; what is no URL is said.
            "catalog=none\n"
            "WARN:  invalid URL in setting: ImageFallbackURL not a url\n"
            "fallback=none\n"
            "WARN:  invalid URL in setting: RepoInfoURL  https://h/docs/\n"
            "repoInfo=none\n"
            "buttons=[readme]\n"
            "tracked=0\n");
  child = testing::runTestChild("moreOddSettings");
  // Only the three settings this child stores are checked. The plain text "deps" is not taken as a
  // list of one, so the buttons fall back to [readme].
  EXPECT_NE(child.out.find("agent='Wendaro/1.0'\n"), std::string::npos) << child.out;
  EXPECT_NE(child.out.find("repoInfo=https://h/docs/\n"), std::string::npos) << child.out;
  EXPECT_NE(child.out.find("buttons=[readme]\n"), std::string::npos) << child.out;
}

TEST_CHILD(readOnce) {
  set("CatalogInfoURL", AnyValue("https://h/catalog.json"));
  // This first reading fixes the three values; the changes stored next must not show in the second
  // print.
  std::printf("%g %s %d\n", Defaults::brixQueryRefreshAgeInSeconds(), settingText(Defaults::catalogInfoURL()).c_str(),
              Defaults::forceTemplateCopy());
  set("BrixQueryRefreshAgeInSeconds", AnyValue(5));
  set("CatalogInfoURL", AnyValue("https://h/other.json"));
  set("ForceTemplateCopy", AnyValue(true));
  std::printf("%g %s %d\n", Defaults::brixQueryRefreshAgeInSeconds(), settingText(Defaults::catalogInfoURL()).c_str(),
              Defaults::forceTemplateCopy());
  // The list buttons are read anew every time.
  std::printf("%s\n", joined(Defaults::activeFilterButtons()).c_str());
  Defaults::setActiveFilterButtons({"deps", "users"});
  std::printf("%s\n", joined(Defaults::activeFilterButtons()).c_str());
  // An empty list is stored as such and reads back as [], not as the default [readme]. The tracked
  // directories differ: there an empty list removes the key.
  Defaults::setActiveFilterButtons({});
  std::printf("%s\n", joined(Defaults::activeFilterButtons()).c_str());
}

TEST(Defaults, OnceReadValuesKeepTheirFirstReading) {
  auto child = testing::runTestChild("readOnce");
  const std::string catalog = "https://h/catalog.json";
  EXPECT_EQ(child.out, "3600 " + catalog + " 0\n" + "3600 " + catalog + " 0\n" + "[readme]\n[deps,users]\n[]\n");
}

TEST_CHILD(trackedFolders) {
  // Must be set by the starting test, since the text is built from this pointer without a null
  // check.
  const char* folder = std::getenv("TRACKED_FOLDER");
  set("TrackedDirectories", AnyValue(AnyArray{
                                AnyValue(folder),
                                AnyValue(std::string("file://") + folder + "/"),
                                AnyValue(3),
                                AnyValue(Data::fromText("bookmark")),
                                AnyValue("not a url"),
                                AnyValue("https://h/x"),
                            }));
  // The whole list is built before the loop prints, so the errors for rejected items precede the
  // first url line.
  for (const auto& url : Defaults::trackedDirectories()) std::printf("url %s\n", url.absoluteString().c_str());
  // The setter stores absolute URL texts; an empty list removes the key.
  Defaults::setTrackedDirectories({URL::fileURLWithPath(folder), URL::fileURLWithPath("/tmp/p", true)});
  // Reads the raw array to show the texts as stored, not as trackedDirectories() would convert
  // them.
  auto stored = foundation::UserDefaults::standard()->array("TrackedDirectories").value_or(AnyArray{});
  for (const auto& item : stored) {
    std::printf("stored %s\n", item.description().c_str());
  }
  for (const auto& url : Defaults::trackedDirectories()) std::printf("url %s\n", url.absoluteString().c_str());
  Defaults::setTrackedDirectories({});
  std::printf("removed=%d read=%zu\n", foundation::UserDefaults::standard()->object("TrackedDirectories").isNil(),
              Defaults::trackedDirectories().size());
}

TEST(Defaults, TrackedFolders) {
  auto folder = testing::testHome() / "proj";
  // The folder has to exist: its URL is made without the directory flag, and the trailing slash
  // expected below then depends on finding a directory on disk.
  std::filesystem::create_directories(folder);
  // A sandboxed run behaves the same: there are no folder bookmarks here.
  for (const char* sandbox : {"", "box"}) {
    auto child = testing::runTestChild("trackedFolders", {{"TRACKED_FOLDER", folder.string()}, {"APP_SANDBOX_CONTAINER_ID", sandbox}});
    const std::string url = "file://" + folder.string() + "/";
    // Six stored items give four errors and three URLs: the data item logs two errors, the number
    // and "not a url" one each. The plain path and its file URL both come out as the same URL, and
    // duplicates are kept.
    EXPECT_EQ(child.out,
              "ERROR: unexpected path item: 3\n"
              "ERROR: could not resolved secure bookmark data: bookmark data cannot be resolved on this system\n"
              "ERROR: could not resolved bookmark data: bookmark data cannot be resolved on this system\n"
              "ERROR: could not decode URL: not a url\n"
              "url " + url + "\n"
              "url " + url + "\n"
              "url https://h/x\n"
              "stored " + url + "\n"
              "stored file:///tmp/p/\n"
              "url " + url + "\n"
              "url file:///tmp/p/\n"
              "removed=1 read=0\n")
        << sandbox;
    EXPECT_EQ(child.err, "");
  }
}

}  // namespace
}  // namespace wendaro
