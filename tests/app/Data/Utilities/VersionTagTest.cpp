/*
 * Checks how repository tags are read as versions, compared and listed, and how branches are
 * ordered for display. Parsing decides the rest: a tag that gives a version is sorted by it, and
 * one that gives none is left to the list of other tags. The sorted lists return the tags as they
 * were written, not in their normalised form.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/Data/Utilities/VersionTag.h"

namespace wendaro {
namespace {

using Names = std::vector<std::string>;

TEST(VersionTag, Parsing) {
  struct Case {
    std::string tag;
    bool allowExtra;
    std::optional<std::string> expected;  // the description, none for no version
  };
  const Case cases[] = {
      {"1.2", false, "1.2.0"},
      {"v1.2.3", false, "1.2.3"},
      {" 2.0.1\n", false, "2.0.1"},
      {"1.2.3.4", false, "1.2.3"},
      {"1.2.3.4.5", false, "1.2.3"},
      {"+1.-2.0", false, "1.-2.0"},
      {"1", false, std::nullopt},
      {"1.x", false, std::nullopt},
      {"1..2", false, std::nullopt},
      {"1.2.", false, std::nullopt},
      {"V1.2", false, std::nullopt},
      {"1 .2", false, std::nullopt},
      {"1.2.3-beta", false, std::nullopt},
      {"1.2.3-beta", true, "1.2.3-beta"},
      {"1.2.3-beta-2", true, "1.2.3-beta-2"},
      {"1.2.3-", true, "1.2.3"},
      {"1.2.-5", true, "1.2.-5"},
      {"1.2.x-beta", true, std::nullopt},
      // Beyond 64 bits: no version, and no overflow on the way.
      {"9223372036854775807.0", false, "9223372036854775807.0.0"},
      {"9223372036854775808.0", false, std::nullopt},
      {"1.-9223372036854775809", false, std::nullopt},
      {"1.2.99999999999999999999-rc", true, std::nullopt},
  };
  for (const auto& c : cases) {
    auto tag = VersionTag::withTag(c.tag, c.allowExtra);
    EXPECT_EQ(tag ? std::optional(tag->description()) : std::nullopt, c.expected) << c.tag;
  }
}

TEST(VersionTag, EqualityAndOrder) {
  // Dereferences the result unchecked, so the text passed must parse with the given flag.
  auto v = [](const char* text, bool extra = false) { return *VersionTag::withTag(text, extra); };
  EXPECT_EQ(v("1.0"), v("1.0.0"));
  EXPECT_EQ(v("1.2.3.4"), v("1.2.3"));
  EXPECT_LT(v("1.9.0"), v("1.10.0"));
  EXPECT_LT(v("1.10.0"), v("2.0.0"));
  EXPECT_LT(v("1.0.0", true), v("1.0.0-beta", true));  // a release precedes its pre-releases
  EXPECT_LT(v("1.0.0-alpha", true), v("1.0.0-beta", true));
  // Extras differing in case only: equal in the order, not by ==.
  EXPECT_NE(v("1.0.0-Beta", true), v("1.0.0-beta", true));
  // Neither is less than the other, so a sort treats them as equal, and <= and >= both hold
  // although == does not.
  EXPECT_FALSE(v("1.0.0-Beta", true) < v("1.0.0-beta", true));
  EXPECT_FALSE(v("1.0.0-beta", true) < v("1.0.0-Beta", true));
  EXPECT_LE(v("1.0.0-Beta", true), v("1.0.0-beta", true));
  EXPECT_GE(v("1.0.0-Beta", true), v("1.0.0-beta", true));
  EXPECT_GT(v("2.0"), v("1.99.99"));
}

TEST(VersionTag, TagLists) {
  Names tags{"1.9.0", "beta", "1.10.0", "v1.0.0", "2.0.0", "1.0", "nightly"};
  // "v1.0.0" and "1.0" are both 1.0.0 and stay in input order, so the descending list is not
  // simply the ascending one reversed.
  EXPECT_EQ(sortedVersionTags(false, tags), (Names{"2.0.0", "1.10.0", "1.9.0", "v1.0.0", "1.0"}));
  // Equal versions keep their input order in both directions.
  EXPECT_EQ(sortedVersionTags(true, tags), (Names{"v1.0.0", "1.0", "1.9.0", "1.10.0", "2.0.0"}));
  EXPECT_EQ(nonVersionTags(tags), (Names{"beta", "nightly"}));
  EXPECT_EQ(sortedVersionTags(false, {}), Names{});
  EXPECT_EQ(sortedVersionTags(true, {"3.0"}), Names{"3.0"});
  EXPECT_EQ(nonVersionTags({}), Names{});
}

TEST(VersionTag, BranchOrder) {
  struct Case {
    Names branches;
    std::string defaultBranch;
    Names expected;
  };
  // The default branch comes first, then "master", then "develop", then the rest by lower-cased
  // name. "main" has no rank of its own: with "master" as default it sorts after "feature". A
  // default branch that is not in the list, such as "trunk", is not added.
  const Case cases[] = {
      {{"feature", "develop", "Alpha", "master", "main"}, "main", {"main", "master", "develop", "Alpha", "feature"}},
      {{"feature", "develop", "Alpha", "master", "main"}, "master", {"master", "develop", "Alpha", "feature", "main"}},
      {{"feature", "master", "develop"}, "develop", {"develop", "master", "feature"}},
      // "Master" is an ordinary name; equal lower-cased names keep their order.
      {{"b", "Master", "a", "B"}, "trunk", {"a", "b", "B", "Master"}},
      {{"zeta"}, "main", {"zeta"}},
      {{}, "main", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sortedBranches(c.branches, c.defaultBranch), c.expected);
    Names inPlace = c.branches;
    // The in-place variant must give the same order as the copying one, so it runs on a copy of
    // the same input.
    sortBranches(inPlace, c.defaultBranch);
    EXPECT_EQ(inPlace, c.expected);
  }
}

}  // namespace
}  // namespace wendaro
