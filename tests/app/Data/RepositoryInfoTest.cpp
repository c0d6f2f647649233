/*
 * Checks the RepositoryInfo record by itself: how title and summary are chosen from its package,
 * README and GitHub parts, how setting a part reports a change and stamps the time, and how the
 * record is coded and read back. The small builders give equal parts for equal arguments, so a
 * test can tell a repeated value from a changed one. Coding runs from encoded() through
 * JSONSerialization to text and back through decodeJSON(). A part may be absent, but one that is
 * present and incomplete makes the whole record fail with DecodingError.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/JSONSerialization.h"
#include "app/Data/RepositoryInfo.h"
#include "tests/app/Data/DataTestSupport.h"

namespace wendaro {
namespace {

using foundation::AnyDictionary;
using foundation::AnyValue;
using foundation::Date;
using foundation::JSONSerialization;
using foundation::URL;
using PackageInfo = RepositoryInfo::PackageInfo;
using ReadmeInfo = RepositoryInfo::ReadmeInfo;
using GitHubInfo = RepositoryInfo::GitHubInfo;
using Package = QueryBrixAndMottOperation::Package;

using testing::url;

// The address is built from the name, so packages with different names differ in two fields, while
// a different info changes one field only.
PackageInfo package(const std::string& name, std::optional<std::string> info = std::nullopt) {
  return PackageInfo{url("https://github.com/o/" + name + ".git"), name, std::move(info)};
}

// Only the summary can vary; the fixed 42 stars and "MIT" are the facts read back in
// PartsAgesAndFacts.
GitHubInfo gitHub(std::optional<std::string> summary = std::nullopt) {
  return GitHubInfo{.id = 7, .name = "r", .owner = "o", .license = "MIT", .stars = 42, .summary = std::move(summary)};
}

// Badges and images are fixed, so two values differ only by title or info.
ReadmeInfo readme(std::optional<std::string> title = std::nullopt, std::optional<std::string> info = std::nullopt) {
  return ReadmeInfo{std::move(title), std::move(info), {"build-passing-green"}, {url("https://h/shot.png")}};
}

// Works in two steps, parsing the text and then decoding the value. The failing inputs below are
// all well-formed JSON, so it is the decoding step that refuses them.
RepositoryInfo decodeJSON(std::string_view json) { return RepositoryInfo::decoded(JSONSerialization::jsonObject(json)); }

TEST(RepositoryInfo, TitleAndSummary) {
  struct Case {
    std::string url;
    std::optional<PackageInfo> packageInfo;
    std::optional<ReadmeInfo> readmeInfo;
    std::optional<GitHubInfo> gitHubInfo;
    std::string title;
    std::optional<std::string> summary;
  };
  // The title comes from the package name, else the README title, else the last path part of the
  // address without .git and with its first letter raised: "demo-log.git" gives "Demo-log", and
  // "DemoJSON" keeps its capitals. The summary is taken from GitHub first, then the package, then
  // the README: with "S" in the package and "G" from GitHub it is "G", and with a GitHub part
  // lacking a summary it falls back to "S".
  const Case cases[] = {
      {"https://github.com/o/demo-log.git", {}, {}, {}, "Demo-log", std::nullopt},
      {"https://github.com/o/DemoJSON", {}, {}, {}, "DemoJSON", std::nullopt},
      {"https://github.com/o/demo.git", {}, readme(), {}, "Demo", std::nullopt},
      {"https://github.com/o/x.git", {}, readme("Demo", "from readme"), {}, "Demo", "from readme"},
      // The package name wins, uncapitalised, even when empty.
      {"https://github.com/o/x.git", package("demo"), readme("Demo"), {}, "demo", std::nullopt},
      {"https://github.com/o/x.git", package(""), {}, {}, "", std::nullopt},
      {"https://github.com/o/x.git", package("x", "S"), readme({}, "R"), gitHub(), "x", "S"},
      {"https://github.com/o/x.git", package("x", "S"), {}, gitHub("G"), "x", "G"},
      {"https://github.com/o/x.git", package("x"), readme({}, "R"), {}, "x", "R"},
  };
  for (const auto& c : cases) {
    auto record = RepositoryInfo::withURL(url(c.url));
    if (c.packageInfo) record.setPackageInfo(*c.packageInfo);
    if (c.readmeInfo) record.setReadmeInfo(*c.readmeInfo);
    if (c.gitHubInfo) record.setGitHubInfo(*c.gitHubInfo);
    EXPECT_EQ(record.title(), c.title) << c.url;
    EXPECT_EQ(record.summary(), c.summary) << c.url;
  }
}

TEST(RepositoryInfo, PartsAgesAndFacts) {
  auto record = RepositoryInfo::withURL(url("https://github.com/o/r"));
  EXPECT_EQ(record.packageInfoAge(), RepositoryInfo::missingPartAge);
  // 30'758'400 seconds are 356 days. A missing part thus reports a large finite age rather than an
  // absent value.
  EXPECT_EQ(record.readmeInfoAge(), 30'758'400);
  EXPECT_EQ(record.gitHubInfoAge(), 30'758'400);
  // Without a GitHub part the stars read as 0, so a caller cannot tell that from a repository with
  // no stars; the licence stays absent instead.
  EXPECT_EQ(record.stars(), 0);
  EXPECT_EQ(record.license(), std::nullopt);
  EXPECT_TRUE(record.badges().empty());
  EXPECT_TRUE(record.images().empty());

  record.setReadmeInfo(readme());
  record.setGitHubInfo(gitHub());
  // Set after setGitHubInfo(), which stamps the part with the current time and would overwrite an
  // earlier value.
  record.gitHubInfo->timestamp = Date::now().addingTimeInterval(-3600);
  EXPECT_LT(record.readmeInfoAge(), 60);
  // The age is measured against a clock that keeps running, so the minute of tolerance allows for
  // a slow run.
  EXPECT_NEAR(record.gitHubInfoAge(), 3600, 60);
  EXPECT_EQ(record.stars(), 42);
  EXPECT_EQ(record.license(), "MIT");
  EXPECT_EQ(record.badges(), std::vector<std::string>{"build-passing-green"});
  EXPECT_EQ(record.images(), std::vector<URL>{url("https://h/shot.png")});

  // This form of withURL() stamps the given package part with the current time, as the setter
  // does.
  auto withPart = RepositoryInfo::withURL(url("https://github.com/o/r"), package("r", "S"));
  ASSERT_TRUE(withPart.packageInfo);
  EXPECT_LT(withPart.packageInfoAge(), 60);
  EXPECT_FALSE(withPart.readmeInfo || withPart.gitHubInfo);
}

TEST(RepositoryInfo, SettingAPart) {
  auto record = RepositoryInfo::withURL(url("https://github.com/o/r"));
  // A part the record lacks is a change.
  EXPECT_TRUE(record.setPackageInfo(package("r", "S")));
  EXPECT_TRUE(record.setReadmeInfo(readme()));
  EXPECT_TRUE(record.setGitHubInfo(gitHub()));

  // An equal value moves only the timestamp.
  Date old = Date::now().addingTimeInterval(-7200);
  record.packageInfo->timestamp = old;
  record.readmeInfo->timestamp = old;
  record.gitHubInfo->timestamp = old;
  // A copy with the old timestamps, which the setters on `record` cannot touch.
  auto before = record;
  EXPECT_FALSE(record.setPackageInfo(package("r", "S")));
  EXPECT_FALSE(record.setReadmeInfo(readme()));
  EXPECT_FALSE(record.setGitHubInfo(gitHub()));
  EXPECT_GT(record.packageInfo->timestamp, old);
  EXPECT_GT(record.readmeInfo->timestamp, old);
  EXPECT_GT(record.gitHubInfo->timestamp, old);
  EXPECT_EQ(record.packageInfo->value, before.packageInfo->value);
  // Same facts at different moments: not equal records.
  EXPECT_NE(record, before);

  // A value that differs in one field only is a change.
  EXPECT_TRUE(record.setPackageInfo(package("r", "T")));
  EXPECT_TRUE(record.setPackageInfo(package("r")));  // absent summary differs from a present one
  EXPECT_EQ(record.packageInfo->value.info, std::nullopt);
  // The value differs from the stored one in its summary alone, absent before and "new" now.
  EXPECT_TRUE(record.setGitHubInfo(gitHub("new")));
  EXPECT_TRUE(record.setReadmeInfo(readme("T")));
}

TEST(RepositoryInfo, PackageValues) {
  // The fields are id, name, owner and summary: the name stands before the owner here, while the
  // address puts the owner first.
  auto fromIndex = PackageInfo::withPackage(Package{"id", "NetKit", "Someone", ""});
  ASSERT_TRUE(fromIndex);
  EXPECT_EQ(fromIndex->url.absoluteString(), "https://github.com/Someone/NetKit.git");
  EXPECT_EQ(fromIndex->name, "NetKit");
  EXPECT_EQ(fromIndex->info, "");  // present, though empty
  // A name that cannot stand in a GitHub address gives no value at all rather than one without a
  // URL.
  EXPECT_EQ(PackageInfo::withPackage(Package{"id", "a/b", "o", ""}), std::nullopt);

  // Needs no package entry: the name is made from the last path part, "net-kit.git" without its
  // ending and with the first letter raised, and the address is kept unchanged.
  auto fromURL = PackageInfo::withURL(url("https://github.com/o/net-kit.git"));
  EXPECT_EQ(fromURL.name, "Net-kit");
  EXPECT_EQ(fromURL.info, std::nullopt);
  EXPECT_EQ(fromURL.url.absoluteString(), "https://github.com/o/net-kit.git");
}

TEST(RepositoryInfo, GitHubURLTakesOnlyPlainNames) {
  struct Case {
    std::string owner, name;
    std::optional<std::string> url;
  };
  const Case cases[] = {
      {"Someone", "Net-Kit_2.0", "https://github.com/Someone/Net-Kit_2.0.git"},
      {"o", "socket.io", "https://github.com/o/socket.io.git"},
      {"o", "..", std::nullopt},
      {"..", "r", std::nullopt},
      {".", "r", std::nullopt},
      {"o", "a/b", std::nullopt},
      {"o", "a b", std::nullopt},
      {"my org", "r", std::nullopt},
      {"o", "", std::nullopt},
      {"o", "r?x=1", std::nullopt},
      {"o", "r#f", std::nullopt},
      {"o", "%2e%2e", std::nullopt},
      {"o@evil.com", "r", std::nullopt},
      {"o", "r\xC3\xA9", std::nullopt},
  };
  for (const auto& c : cases) {
    auto made = Package{"id", c.name, c.owner, ""}.gitHubURL();
    // Turns the optional URL into an optional string, so that a refused name compares equal to
    // nullopt.
    EXPECT_EQ(made ? std::optional(made->absoluteString()) : std::nullopt, c.url) << c.owner << "/" << c.name;
  }
}

TEST(RepositoryInfo, CodedFormRoundTrip) {
  // Timestamps with fractions, whole seconds, and before the reference date.
  const double stamps[] = {Date::now().timeIntervalSinceReferenceDate(), 700000000.0, 0.1, -1.5e-7, 1234567.123456789};
  for (double stamp : stamps) {
    auto record = RepositoryInfo::withURL(url("https://github.com/o/r.git"));
    record.setPackageInfo(package("r", "S"));
    record.setReadmeInfo(readme("T", "I"));
    record.setGitHubInfo(gitHub("G"));
    record.packageInfo->timestamp = Date::withTimeIntervalSinceReferenceDate(stamp);
    // nextafter() gives the next larger double, so the two timestamps are as close as two
    // different values can be. Writing too few digits would make them read back wrong.
    record.readmeInfo->timestamp = Date::withTimeIntervalSinceReferenceDate(std::nextafter(stamp, 1e300));
    auto text = JSONSerialization::data(record.encoded());
    auto back = decodeJSON(text.textView());
    // Equality covers the timestamps too, so this fails if either one moves at all.
    EXPECT_EQ(back, record) << text.textView();
    double read = back.packageInfo->timestamp.timeIntervalSinceReferenceDate();
    // Compares the bytes, not the printed numbers: the double must come back with no bit changed,
    // even for -1.5e-7.
    EXPECT_EQ(std::memcmp(&read, &stamp, sizeof read), 0) << stamp;
  }
}

TEST(RepositoryInfo, CodedFormKeys) {
  auto bare = RepositoryInfo::withURL(url("https://github.com/o/r"));
  // Absent parts leave no key behind; they are not written as null.
  EXPECT_EQ(bare.encoded(), AnyValue(AnyDictionary{{"url", AnyValue("https://github.com/o/r")}}));

  auto record = bare;
  record.setPackageInfo(package("r"));
  record.setGitHubInfo(GitHubInfo{.id = 1, .name = "r", .owner = "o", .license = {}, .stars = 3, .summary = {}});
  record.setReadmeInfo(ReadmeInfo{});
  // Kept in a variable because the references taken below point into it.
  const AnyValue encoded = record.encoded();
  const auto& coded = *encoded.asDictionary();
  // The address and the three parts.
  EXPECT_EQ(coded.size(), 4u);
  const auto& part = *coded.at("packageInfo").asDictionary();
  // Written as a plain number of seconds from the reference date, which is also how
  // ReadingCodedForms reads its 5 and 6.5.
  EXPECT_TRUE(part.at("timestamp").isNumber());
  const auto& value = *part.at("value").asDictionary();
  EXPECT_EQ(value.size(), 2u);  // "url" and "name"; no "info"
  EXPECT_EQ(value.at("url"), AnyValue("https://github.com/o/r.git"));
  const auto& gh = *coded.at("gitHubInfo")["value"].asDictionary();
  // The four are id, name, owner and stars, the fields that reading a GitHub part requires.
  EXPECT_EQ(gh.size(), 4u);  // no "license", no "summary"
  EXPECT_EQ(gh.at("stars"), AnyValue(3));
  const auto& rm = *coded.at("readmeInfo")["value"].asDictionary();
  EXPECT_EQ(rm.size(), 2u);  // "badges" and "images" always; no "title", no "info"
  EXPECT_EQ(rm.at("badges"), AnyValue(foundation::AnyArray{}));
}

TEST(RepositoryInfo, ReadingCodedForms) {
  // Null and missing parts are absent; other keys are ignored; "\/" reads as "/".
  auto record = decodeJSON(R"({"url":"https:\/\/github.com\/o\/r","packageInfo":null,"extra":[1],
      "readmeInfo":{"timestamp":5,"value":{"badges":[],"images":["https:\/\/h\/a.png"],"title":null}},
      "gitHubInfo":{"timestamp":6.5,"value":{"id":1,"name":"r","owner":"o","stars":2,"summary":"s","more":true}}})");
  EXPECT_EQ(record.url.absoluteString(), "https://github.com/o/r");
  EXPECT_FALSE(record.packageInfo);
  ASSERT_TRUE(record.readmeInfo);
  EXPECT_EQ(record.readmeInfo->timestamp, Date::withTimeIntervalSinceReferenceDate(5));
  // Image addresses are strings in the coded form and become URLs on reading, so a string that is
  // no URL fails, as "a b" does below.
  EXPECT_EQ(record.readmeInfo->value.images, std::vector<URL>{url("https://h/a.png")});
  EXPECT_EQ(record.readmeInfo->value.title, std::nullopt);
  ASSERT_TRUE(record.gitHubInfo);
  EXPECT_EQ(record.gitHubInfo->value.summary, "s");
  EXPECT_EQ(record.gitHubInfo->value.license, std::nullopt);

  // What fails the record.
  const char* failing[] = {
      R"({"packageInfo":null})",
      R"({"url":"not a url"})",
      R"({"url":42})",
      R"({"url":"https://h/r","packageInfo":{"timestamp":1,"value":{"url":"https://h/r"}}})",
      R"({"url":"https://h/r","packageInfo":{"value":{"url":"https://h/r","name":"r"}}})",
      R"({"url":"https://h/r","readmeInfo":{"timestamp":1,"value":{"title":"t","info":"i","images":[]}}})",
      R"({"url":"https://h/r","readmeInfo":{"timestamp":1,"value":{"badges":[],"images":["a b"]}}})",
      R"({"url":"https://h/r","gitHubInfo":{"timestamp":1,"value":{"id":1,"name":"r","owner":"o"}}})",
      R"({"url":"https://h/r","gitHubInfo":{"timestamp":1,"value":{"id":1.5,"name":"r","owner":"o","stars":1}}})",
      R"({"url":"https://h/r","gitHubInfo":{"timestamp":"now","value":{"id":1,"name":"r","owner":"o","stars":1}}})",
      R"(["https://h/r"])",
  };
  // Covers a missing, malformed or non-string address, parts lacking a required field or their
  // timestamp, values of the wrong type, and an array in place of the record. An id of 1.5 is
  // refused rather than cut to 1. Where only a part is at fault, the address is good and the
  // record still fails, so a faulty part is not treated like an absent one.
  for (const char* json : failing) {
    EXPECT_THROW(decodeJSON(json), foundation::DecodingError) << json;
  }
  // The README part needs only its lists; the GitHub part no licence or summary.
  auto minimal = decodeJSON(R"({"url":"https://h/r","readmeInfo":{"timestamp":1,"value":{"badges":["b"],"images":[]}},
      "gitHubInfo":{"timestamp":1,"value":{"id":1,"name":"r","owner":"o","stars":0}}})");
  // An empty image list and zero stars are valid values; it is a missing key that fails.
  EXPECT_EQ(minimal.readmeInfo->value.badges, std::vector<std::string>{"b"});
  EXPECT_EQ(minimal.readmeInfo->value.info, std::nullopt);
}

}  // namespace
}  // namespace wendaro
