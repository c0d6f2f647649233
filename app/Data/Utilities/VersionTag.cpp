/*
 * Parses repository tags into numeric versions and puts tag and branch names in order. A tag is
 * trimmed, cut at its dots and read number by number, and a piece that fails to parse makes it no
 * version. sortedVersionTags and nonVersionTags rely on the same parse without extras, so between
 * them they divide a list of names with none lost or repeated. Branches are ordered by a rank
 * first and a lower-cased name second.
 */
#include "app/Data/Utilities/VersionTag.h"

#include <glib.h>

#include <algorithm>
#include <utility>

#include "Basalt/Foundation/StringExtensions.h"
#include "Basalt/Foundation/TextParsing.h"
#include "Platform/Foundation/NSString.h"

namespace wendaro {

namespace {

// Split at ".", at most three times, empty pieces kept.
std::vector<std::string_view> versionParts(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Three cuts give at most four pieces, and the last keeps any further dots: "1.2.3.4.5" becomes
  // "1", "2", "3" and "4.5". The pieces are views into the caller's text, which must outlive them.
  while (parts.size() < 3) {
    std::size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) break;
    parts.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

std::string lowercased(std::string_view text) {
  // g_utf8_strdown needs valid UTF-8. Other bytes, and text with an embedded NUL, which fails this
  // check too, get ASCII lower-casing only.
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    std::string lower(text);
    for (char& c : lower) c = g_ascii_tolower(c);
    return lower;
  }
  gchar* lower = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
  std::string result = lower;
  g_free(lower);
  return result;
}

}  // namespace

std::optional<VersionTag> VersionTag::withTag(std::string_view tag, bool allowExtra) {
  if (tag.find('.') == std::string_view::npos) return std::nullopt;
  const auto& blanks = foundation::CharacterSet::whitespacesAndNewlines();
  // This local copy owns the characters that `rest` and `parts` point into, so it has to stay in
  // scope until the numbers and the extra are read.
  std::string text = basalt::trimmingLeading(basalt::trimmingTrailing(tag, blanks), blanks);
  std::string_view rest = text;
  if (rest.starts_with('v')) rest.remove_prefix(1);
  auto parts = versionParts(rest);
  if (parts.size() < 2) return std::nullopt;
  auto major = basalt::parseDecimalInteger(parts[0]);
  auto minor = basalt::parseDecimalInteger(parts[1]);
  if (!major || !minor) return std::nullopt;
  // A missing third number counts as 0, so "1.2" and "1.2.0" give equal versions.
  VersionTag version{*major, *minor, 0, std::nullopt};
  if (parts.size() == 2) return version;
  std::string_view third = parts[2];
  std::size_t dash = third.find('-');
  // The cut is at the first dash: the third piece "3-beta-2" gives subminor 3 and extra "beta-2".
  // With nothing after the dash the extra stays unset.
  if (allowExtra && dash != std::string_view::npos) {
    if (auto subminor = basalt::parseDecimalInteger(third.substr(0, dash))) {
      version.subminor = *subminor;
      std::string_view extra = third.substr(dash + 1);
      if (!extra.empty()) version.extra = std::string(extra);
      return version;
    }
  }
  auto subminor = basalt::parseDecimalInteger(third);
  if (!subminor) return std::nullopt;
  version.subminor = *subminor;
  return version;
}

bool operator<(const VersionTag& a, const VersionTag& b) {
  if (a.major != b.major) return a.major < b.major;
  if (a.minor != b.minor) return a.minor < b.minor;
  if (a.subminor != b.subminor) return a.subminor < b.subminor;
  // When both lack an extra this yields false either way round, which keeps the order strict, as
  // sorting requires.
  if (!a.extra || !b.extra) return !a.extra && b.extra;
  return lowercased(*a.extra) < lowercased(*b.extra);
}

// Writes three numbers even for a two-number tag: "v1.2" comes back as "1.2.0", so the result
// can't stand in for the tag's own name.
std::string VersionTag::description() const {
  std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(subminor);
  if (extra) text += "-" + *extra;
  return text;
}

std::vector<std::string> sortedVersionTags(bool ascending, const std::vector<std::string>& names) {
  // The pointers refer into `names`, which is not changed during the call, so each name is copied
  // only once, into the result.
  std::vector<std::pair<const std::string*, VersionTag>> tagged;
  for (const auto& name : names) {
    if (auto tag = VersionTag::withTag(name)) tagged.emplace_back(&name, std::move(*tag));
  }
  std::stable_sort(tagged.begin(), tagged.end(), [ascending](const auto& a, const auto& b) {
    // Descending swaps the operands instead of reversing the list, so "v1.2" and "1.2.0" keep
    // their given order in both directions.
    return ascending ? a.second < b.second : b.second < a.second;
  });
  std::vector<std::string> sorted;
  sorted.reserve(tagged.size());
  for (const auto& [name, tag] : tagged) sorted.push_back(*name);
  return sorted;
}

std::vector<std::string> nonVersionTags(const std::vector<std::string>& names) {
  std::vector<std::string> others;
  for (const auto& name : names) {
    if (!VersionTag::withTag(name)) others.push_back(name);
  }
  return others;
}

void sortBranches(std::vector<std::string>& branches, std::string_view defaultBranch) {
  if (branches.size() < 2) return;
  auto rank = [defaultBranch](const std::string& name) {
    // Tested first, so a default branch named "develop" gets rank 0, not 2.
    if (name == defaultBranch) return 0;
    if (name == "master") return 1;
    if (name == "develop") return 2;
    return 3;
  };
  // Lower-cased once per name, not once per comparison.
  std::vector<std::pair<std::pair<int, std::string>, std::string>> keyed;
  keyed.reserve(branches.size());
  for (auto& name : branches) {
    // The rank and the lower-cased key are taken before the name is moved away. Ranks below 3 need
    // no key, as the rank alone places them.
    int r = rank(name);
    keyed.push_back({{r, r == 3 ? lowercased(name) : std::string()}, std::move(name)});
  }
  // Only the key is compared, so "Fix" and "fix" tie and stay in their given order.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < keyed.size(); ++i) branches[i] = std::move(keyed[i].second);
}

std::vector<std::string> sortedBranches(std::vector<std::string> branches, std::string_view defaultBranch) {
  sortBranches(branches, defaultBranch);
  return branches;
}

}  // namespace wendaro
