#pragma once
// Version numbers read from repository tags, and the orders of tags and
// branches that the version menu of a package page shows.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wendaro {

struct VersionTag {
  std::int64_t major = 0;
  std::int64_t minor = 0;
  std::int64_t subminor = 0;
  // What follows the first "-" of the third number, when extras are allowed.
  std::optional<std::string> extra;

  // "1.2", "v1.2.3", " 2.0.1\n", "1.2.3.4" (the fourth number is ignored);
  // with `allowExtra` also "1.2.3-beta". None for anything else, including
  // numbers beyond the signed 64-bit range.
  static std::optional<VersionTag> withTag(std::string_view tag, bool allowExtra = false);

  friend bool operator==(const VersionTag&, const VersionTag&) = default;
  // By the numbers; with equal numbers a tag without extra comes first, and
  // two extras compare lower-cased (so "Beta" and "beta" are equal in the
  // order though not by ==).
  friend bool operator<(const VersionTag& a, const VersionTag& b);
  friend bool operator>(const VersionTag& a, const VersionTag& b) { return b < a; }
  friend bool operator<=(const VersionTag& a, const VersionTag& b) { return !(b < a); }
  friend bool operator>=(const VersionTag& a, const VersionTag& b) { return !(a < b); }

  // "1.2.3" or "1.2.3-beta"
  std::string description() const;
};

// The names that are version tags (no extras), sorted by version, ascending
// or descending; names of equal versions keep their order.
std::vector<std::string> sortedVersionTags(bool ascending, const std::vector<std::string>& names);
// The names that are no version tags, in their order.
std::vector<std::string> nonVersionTags(const std::vector<std::string>& names);

// The default branch first, then "master", then "develop", then the others
// by their lower-cased names; equal names keep their order.
void sortBranches(std::vector<std::string>& branches, std::string_view defaultBranch);
std::vector<std::string> sortedBranches(std::vector<std::string> branches, std::string_view defaultBranch);

}  // namespace wendaro
