// Reading Package.resolved in its three formats with the warning lines of
// every rule, and the changes between two sets of pins.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unordered_set>

#include "Platform/Foundation/JSONSerialization.h"
#include "app/Updates/PackagePins.h"
#include "tests/app/Updates/FakeSwiftFixture.h"

namespace wendaro {
namespace {

using foundation::URL;
using Pin = PackagePins::Pin;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Checks how PackagePins turns Package.resolved JSON into pins and warning lines, and how it works
// out what changed between two sets of pins. Format cases go through read(), which parses the text
// and collects the warnings, and the outcome is compared with pins built by pin(). The test of the
// default warning output calls fromJSON without a callback, and the file test goes through load().
// In the change cases, pins of one name share a URL unless a case gives another, and that shared
// URL is what makes them the same package.
Pin pin(const std::string& name, const std::string& revision, std::optional<std::string> version = std::nullopt,
        std::optional<std::string> branch = std::nullopt, std::string url = "") {
  if (url.empty()) url = "https://github.com/o/" + name + ".git";
  // The fields are filled by position with branch before version, the reverse of the parameters
  // here. The URL is dereferenced at once, so a caller must pass text that withString accepts.
  return Pin{name, *URL::withString(url), revision, std::move(branch), std::move(version)};
}

// No pins means the whole file was rejected; an empty pin list means it was accepted but held no
// usable pin. The warnings stay in the order they were reported, line feed included.
struct Read {
  std::optional<PackagePins> pins;
  std::vector<std::string> warnings;
};

// The text must have a JSON object at its top level, because asDictionary() is dereferenced
// without a test. Other top-level values are tried through load() instead.
Read read(const std::string& text) {
  Read result;
  auto json = foundation::JSONSerialization::jsonObject(text);
  result.pins = PackagePins::fromJSON(*json.asDictionary(), [&](const std::string& line) { result.warnings.push_back(line); });
  return result;
}

TEST(PackagePins, ReadsEveryFormat) {
  // Each pin tries one rule: alpha has spaces to trim, beta has null for an absent version, and
  // gamma has a blank branch and a number as version, which both count as absent rather than
  // spoiling the pin.
  const std::string v1Pins = R"([
      {"package": " Alpha ", "repositoryURL": " https://github.com/o/alpha.git ",
       "state": {"branch": null, "revision": " 1111 ", "version": "1.2.3"}},
      {"package": "beta", "repositoryURL": "https://github.com/o/beta.git",
       "state": {"branch": "main", "revision": "2222", "version": null}},
      {"package": "gamma", "repositoryURL": "https://github.com/o/gamma.git",
       "state": {"branch": "  ", "revision": "3333", "version": 7}}])";
  // Alpha needs its URL spelled out: the default built from the name would be .../o/Alpha.git, and
  // the capital letter would make it unequal to the URL in the file.
  const std::vector<Pin> v1Expected = {pin("Alpha", "1111", "1.2.3", std::nullopt, "https://github.com/o/alpha.git"),
                                       pin("beta", "2222", std::nullopt, "main"), pin("gamma", "3333")};
  // This layout says identity and location where the first one says package and repositoryURL. The
  // local pin shows that a plain path is accepted as a location.
  const std::string v2Pins = R"([
      {"identity": "alpha", "kind": "remoteSourceControl", "location": "https://github.com/o/alpha.git",
       "state": {"revision": "1111", "version": "1.2.3"}},
      {"identity": "local", "kind": "localSourceControl", "location": "/home/me/local",
       "state": {"revision": "4444"}}])";
  const std::vector<Pin> v2Expected = {pin("alpha", "1111", "1.2.3"), pin("local", "4444", std::nullopt, std::nullopt, "/home/me/local")};
  struct Case {
    std::string name, file;
    // Unset expects the file to be rejected, while an empty vector expects a pin list that was
    // read but kept nothing.
    std::optional<std::vector<Pin>> pins;
    std::vector<std::string> warnings;  // line starts
  };
  // The version picks the layout. 2, 3 and 2.0 read the top-level "pins"; a missing version, 1,
  // "1", 2.5 and 4 read "object", and of these only 4 gets a warning. The text "2" is not the
  // number 2, so that file is searched for "object" and rejected. An entry that is no JSON object
  // rejects the whole list, but an object with a bad field loses just that pin. Such a pin gives
  // one warning, for the first field that fails: the identity pins read as version 1 lack both
  // package and repositoryURL, yet only package is reported.
  for (const auto& c : std::vector<Case>{
           {"v1", R"({"object": {"pins": )" + v1Pins + R"(}, "version": 1})", v1Expected, {}},
           {"v1 version as text", R"({"object": {"pins": )" + v1Pins + R"(}, "version": "1"})", v1Expected, {}},
           {"v1 without version", R"({"object": {"pins": )" + v1Pins + "}}", v1Expected, {}},
           {"unknown version", R"({"object": {"pins": )" + v1Pins + R"(}, "version": 4})", v1Expected,
            {"WARN: unexpected Package.resolved version: 4\n"}},
           {"fractional version", R"({"object": {"pins": []}, "version": 2.5})", std::vector<Pin>{}, {}},
           {"v2", R"({"pins": )" + v2Pins + R"(, "version": 2})", v2Expected, {}},
           {"v3", R"({"originHash": "abc", "pins": )" + v2Pins + R"(, "version": 3})", v2Expected, {}},
           {"v2 as whole double", R"({"pins": )" + v2Pins + R"(, "version": 2.0})", v2Expected, {}},
           {"v2 registry pin", R"({"version": 2, "pins": [{"identity": "reg.pkg", "kind": "registry",
              "location": "", "state": {"version": "1.0.0"}}]})", std::vector<Pin>{},
            {"WARN: pin has no repositoryURL field: ["}},
           {"v3 registry pin", R"({"version": 3, "pins": [{"identity": "reg.pkg", "kind": "registry",
              "location": "https://packages.example.com", "state": {"version": "1.0.0"}}]})", std::vector<Pin>{},
            {"WARN: pin state has no revision?: ["}},
           {"v2 key names in v1", R"({"object": {"pins": )" + v2Pins + "}}", std::vector<Pin>{},
            {"WARN: pin has no package field: [", "WARN: pin has no package field: ["}},
           {"v2 version as text", R"({"pins": )" + v2Pins + R"(, "version": "2"})", std::nullopt,
            {"WARN: Package.resolved has no object: ["}},
           {"v2 layout without pins", R"({"object": {"pins": []}, "version": 2})", std::nullopt, {}},
           {"no object", R"({"version": 1, "pins": []})", std::nullopt, {"WARN: Package.resolved has no object: ["}},
           {"object not an object", R"({"object": [1]})", std::nullopt, {"WARN: Package.resolved has no object: ["}},
           {"pins not an array", R"({"object": {"pins": {}}})", std::nullopt, {}},
           {"a pin not an object",
            R"({"object": {"pins": [{"package": "a", "repositoryURL": "https://x/a", "state": {"revision": "1"}}, 5]}})",
            std::nullopt, {}},
           {"bad pins skipped in order", R"({"object": {"pins": [
              {"package": "a", "repositoryURL": "https://x/a", "state": {"revision": "1"}},
              {"package": "  ", "repositoryURL": "https://x/b", "state": {"revision": "2"}},
              {"package": "c", "repositoryURL": "not a url", "state": {"revision": "3"}},
              {"package": "d", "repositoryURL": "https://x/d"},
              {"package": "e", "repositoryURL": "https://x/e", "state": {"revision": " \n "}},
              {"package": "f", "repositoryURL": "https://x/f", "state": {"revision": 6}},
              {"package": "g", "repositoryURL": "https://x/g", "state": {"revision": "7"}}]}})",
            std::vector<Pin>{pin("a", "1", std::nullopt, std::nullopt, "https://x/a"),
                             pin("g", "7", std::nullopt, std::nullopt, "https://x/g")},
            {"WARN: pin has no package field: [", "WARN: pin has no repositoryURL field: [",
             "WARN: pin has no state object: [", "WARN: pin state has no revision?: [",
             "WARN: pin state has no revision?: ["}},
       }) {
    SCOPED_TRACE(c.name);
    Read result = read(c.file);
    if (c.pins) {
      // Stops the test here when there are no pins, since the next line dereferences them.
      ASSERT_TRUE(result.pins);
      EXPECT_EQ(result.pins->pins, *c.pins);
    } else {
      EXPECT_FALSE(result.pins);
    }
    // Equal sizes are required before the loop indexes both lists with the same i.
    ASSERT_EQ(result.warnings.size(), c.warnings.size());
    for (std::size_t i = 0; i < c.warnings.size(); ++i) {
      EXPECT_THAT(result.warnings[i], StartsWith(c.warnings[i]));
      EXPECT_EQ(result.warnings[i].back(), '\n');
      // The first line feed must also be the last character, so a warning stays on one line even
      // when the pin it prints has a line feed in a value, as the pin "e" with a blank revision
      // does.
      EXPECT_EQ(result.warnings[i].find('\n'), result.warnings[i].size() - 1);
    }
  }
}

TEST(PackagePins, WarningsShowThePinAndGoToStandardOutputByDefault) {
  auto json = foundation::JSONSerialization::jsonObject(
      R"({"object": {"pins": [{"package": "a", "repositoryURL": "https://x/a", "state": {"version": "1.0"}}]}})");
  ::testing::internal::CaptureStdout();
  // Without a callback the warning goes to standard output, so this call has to stand between the
  // start and the end of the capture.
  auto pins = PackagePins::fromJSON(*json.asDictionary());
  const std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(pins);
  // The only pin was dropped for its missing revision, which leaves a valid but empty set, not a
  // failed read.
  EXPECT_TRUE(pins->isEmpty());
  EXPECT_THAT(printed, StartsWith("WARN: pin state has no revision?: ["));
  // Looking for single fields leaves their order in the printed pin open.
  EXPECT_THAT(printed, HasSubstr("\"package\": \"a\""));
  EXPECT_THAT(printed, HasSubstr("\"version\": \"1.0\""));
}

TEST(PackagePins, LoadsFiles) {
  auto folder = testing::testHome();
  testing::writeText(folder / "good.resolved", R"({"pins": [{"identity": "a", "location": "https://x/a",
    "state": {"revision": "1"}}], "version": 2})");
  testing::writeText(folder / "array.resolved", "[1]");
  testing::writeText(folder / "broken.resolved", "{\"pins\": [");
  auto good = PackagePins::load(URL::fileURLWithPath((folder / "good.resolved").string()));
  ASSERT_TRUE(good);
  EXPECT_EQ(good->pins, std::vector<Pin>{pin("a", "1", std::nullopt, std::nullopt, "https://x/a")});
  // Valid JSON that is no object, JSON that breaks off and a file that does not exist all give an
  // empty result; an exception from load() would fail the test.
  for (const char* name : {"array.resolved", "broken.resolved", "missing.resolved"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(PackagePins::load(URL::fileURLWithPath((folder / name).string())));
  }
}

TEST(PackagePins, PinsPrintCompareAndHash) {
  // The description shows the branch if there is one, else the version, else the revision. The
  // revision follows the name without a space, so "a" and "abc" give "aabc".
  EXPECT_EQ(pin("a", "abc", "1.0", "main").description(), "<Pin a 'main'>");
  EXPECT_EQ(pin("a", "abc", "1.0").description(), "<Pin a v1.0>");
  EXPECT_EQ(pin("a", "abc").description(), "<Pin aabc>");
  // The same text "x" as version and as branch must not compare equal.
  EXPECT_NE(pin("a", "1", "x"), pin("a", "1", std::nullopt, "x"));
  EXPECT_NE(pin("a", "1"), pin("a", "1", std::nullopt, std::nullopt, "https://github.com/o/a"));
  // Of the four pins only the repeated pin("a", "1") merges, leaving 3. This needs a hash that
  // agrees with equality, and equality that counts the version.
  std::unordered_set<Pin> set{pin("a", "1"), pin("a", "1"), pin("a", "1", "1.0"), pin("b", "1")};
  EXPECT_EQ(set.size(), 3u);
  EXPECT_EQ((PackagePins{{pin("a", "1"), pin("b", "2")}}), (PackagePins{{pin("a", "1"), pin("b", "2")}}));
  // Order is part of equality: the same two pins swapped make a different set.
  EXPECT_NE((PackagePins{{pin("a", "1"), pin("b", "2")}}), (PackagePins{{pin("b", "2"), pin("a", "1")}}));
}

TEST(PackagePins, Changes) {
  using Update = PackagePins::Update;
  struct Case {
    std::string name;
    // Unset and an empty set must give the same result: every new pin is added.
    std::optional<PackagePins> current;
    PackagePins new_;
    std::vector<Pin> added;
    std::vector<Update> updated;
    std::vector<Pin> removed;
  };
  const PackagePins two{{pin("a", "1"), pin("b", "2")}};
  // Pins are matched by the exact URL text and compared by revision alone, so a new version or
  // branch at the same revision is no change. A URL that differs by .git or by case gives one
  // added and one removed pin. With current a@1, a@2, b@2 and new a@3, the later a counts: a goes
  // from 2 to 3 and b is removed. A current pin is matched once, so with new a@1, a@9, b@2 the
  // first a is unchanged and a@9 is added.
  for (const auto& c : std::vector<Case>{
           {"no current pins", std::nullopt, two, two.pins, {}, {}},
           {"empty current pins", PackagePins{}, two, two.pins, {}, {}},
           {"unchanged", two, two, {}, {}, {}},
           {"other revision", two, PackagePins{{pin("a", "1"), pin("b", "3")}}, {}, {Update{pin("b", "2"), pin("b", "3")}}, {}},
           {"other version only", two, PackagePins{{pin("a", "1", "2.0"), pin("b", "2", std::nullopt, "dev")}}, {}, {}, {}},
           {"URL with and without .git",
            PackagePins{{pin("a", "1")}},
            PackagePins{{pin("a", "1", std::nullopt, std::nullopt, "https://github.com/o/a")}},
            {pin("a", "1", std::nullopt, std::nullopt, "https://github.com/o/a")}, {}, {pin("a", "1")}},
           {"URL case counts", PackagePins{{pin("a", "1")}},
            PackagePins{{pin("a", "1", std::nullopt, std::nullopt, "https://github.com/O/a.git")}},
            {pin("a", "1", std::nullopt, std::nullopt, "https://github.com/O/a.git")}, {}, {pin("a", "1")}},
           {"current URL twice: the later counts", PackagePins{{pin("a", "1"), pin("a", "2"), pin("b", "2")}},
            PackagePins{{pin("a", "3")}}, {}, {Update{pin("a", "2"), pin("a", "3")}}, {pin("b", "2")}},
           {"new URL twice: the second is added", two, PackagePins{{pin("a", "1"), pin("a", "9"), pin("b", "2")}},
            {pin("a", "9")}, {}, {}},
           {"removed in the current order", PackagePins{{pin("d", "1"), pin("c", "1"), pin("b", "1"), pin("a", "1")}},
            PackagePins{{pin("c", "1")}}, {}, {}, {pin("d", "1"), pin("b", "1"), pin("a", "1")}},
       }) {
    SCOPED_TRACE(c.name);
    auto changes = PackagePins::changes(c.current, c.new_);
    EXPECT_EQ(changes.added, c.added);
    EXPECT_EQ(changes.updated, c.updated);
    EXPECT_EQ(changes.removed, c.removed);
    EXPECT_EQ(changes.count(), c.added.size() + c.updated.size() + c.removed.size());
    EXPECT_EQ(changes.isEmpty(), changes.count() == 0);
  }
  // One updated (a), one removed (b) and two added (c, d) make 4, a fixed number where the loop
  // derives its expected count from the lists.
  auto four = PackagePins::changes(PackagePins{{pin("a", "1"), pin("b", "1")}},
                                   PackagePins{{pin("a", "2"), pin("c", "1"), pin("d", "1")}});
  EXPECT_EQ(four.count(), 4u);
  EXPECT_FALSE(four.isEmpty());
}

}  // namespace
}  // namespace wendaro
