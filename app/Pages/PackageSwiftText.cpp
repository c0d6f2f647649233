/*
 * Builds the text of a Swift package manifest and the list of versions it can be made for. Field
 * values are turned into Swift literals first and then spliced into the template in a single
 * left-to-right scan. The menu is a flat list in which an empty optional stands for a separator,
 * and defaultEntry relies on its order to pick the starting choice. Nothing is kept between calls.
 */
#include "app/Pages/PackageSwiftText.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <utility>

#include "app/Data/CatalogRepositoryInfo.h"
#include "app/Data/Utilities/VersionTag.h"

namespace wendaro {

namespace {

void appendUnicodeEscape(std::string& out, unsigned codePoint) {
  std::array<char, 16> hex{};
  const int length = std::snprintf(hex.data(), hex.size(), "\\u{%X}", codePoint);
  out.append(hex.data(), static_cast<std::size_t>(length));
}

// How many of the eight newest version tags open the menu.
constexpr std::size_t newestTagCount = 8;

}  // namespace

std::string PackageSwiftText::quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    switch (byte) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          appendUnicodeEscape(out, byte);
        } else if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
          // U+0080 to U+009F, the C1 controls, in UTF-8.
          appendUnicodeEscape(out, static_cast<unsigned char>(text[i + 1]));
          // The second byte is the code point itself (C2 85 is U+0085), and it is used up here;
          // without the step it would be copied again as a stray continuation byte.
          ++i;
        } else {
          out += text[i];
        }
    }
  }
  out += '"';
  return out;
}

std::string PackageSwiftText::make(const Fields& fields) {
  const std::string name = quoted(fields.projectName);
  const std::string url = quoted(fields.url);
  const std::string version =
      fields.isBranch ? ".branch(" + quoted(fields.version) + ")" : "from: " + quoted(fields.version);
  const std::string dependency = quoted(fields.dependencyName);
  const std::pair<std::string_view, const std::string*> placeholders[] = {
      {"$$NAME_QSTRING$$", &name},           {"$$TYPE$$", &fields.projectType},
      {"$$URL_QSTRING$$", &url},             {"$$VERSION_SOURCE$$", &version},
      {"$$DEPENDENCY_QSTRING$$", &dependency},
  };

  std::string out;
  // The name stands four times in the template, the other quoted values once each.
  out.reserve(manifestTemplate.size() + 4 * name.size() + url.size() + version.size() + dependency.size());
  std::size_t done = 0;
  while (done < manifestTemplate.size()) {
    const std::size_t start = manifestTemplate.find("$$", done);
    if (start == std::string_view::npos) break;
    const auto found = std::find_if(std::begin(placeholders), std::end(placeholders), [&](const auto& placeholder) {
      return manifestTemplate.substr(start).starts_with(placeholder.first);
    });
    // A "$$" that starts no known placeholder is copied as it is, and the scan goes on behind it,
    // so each round moves forward.
    if (found == std::end(placeholders)) {
      out.append(manifestTemplate.substr(done, start + 2 - done));
      done = start + 2;
      continue;
    }
    out.append(manifestTemplate.substr(done, start - done));
    out += *found->second;
    // `done` counts in the template, not in `out`, so a project name that contains "$$TYPE$$"
    // stays as typed.
    done = start + found->first.size();
  }
  out.append(manifestTemplate.substr(std::min(done, manifestTemplate.size())));
  return out;
}

bool PackageSwiftText::offersVersions(const CatalogRepositoryInfo& info) {
  return info.tags.size() + info.branches.size() >= 2;
}

std::vector<PackageSwiftText::MenuEntry> PackageSwiftText::versionMenu(const CatalogRepositoryInfo& info) {
  std::vector<MenuEntry> menu;
  const std::vector<std::string> versions = sortedVersionTags(false, info.tags);

  const std::size_t newest = std::min(versions.size(), newestTagCount);
  // With three version tags all three go here and again in the full list below, so a title can
  // occur twice in the menu.
  menu.insert(menu.end(), versions.begin(), versions.begin() + static_cast<std::ptrdiff_t>(newest));
  if (newest > 0) menu.emplace_back();

  const std::vector<std::string> branches =
      info.branches.size() >= 2 ? sortedBranches(info.branches, info.defaultBranch) : info.branches;
  menu.insert(menu.end(), branches.begin(), branches.end());
  if (!branches.empty()) menu.emplace_back();

  menu.insert(menu.end(), versions.begin(), versions.end());
  for (std::string& tag : nonVersionTags(info.tags)) menu.emplace_back(std::move(tag));
  return menu;
}

std::optional<std::size_t> PackageSwiftText::defaultEntry(const std::vector<MenuEntry>& menu,
                                                          std::string_view defaultBranch) {
  for (std::size_t i = 0; i < menu.size(); ++i) {
    // Separators are skipped before they are dereferenced. versionMenu puts version tags ahead of
    // branches, so a tag that VersionTag accepts wins over the default branch.
    if (menu[i] && (*menu[i] == defaultBranch || VersionTag::withTag(*menu[i]))) return i;
  }
  return std::nullopt;
}

bool PackageSwiftText::isBranch(const CatalogRepositoryInfo& info, std::string_view version) {
  // A name that is both a tag and a branch counts as a branch.
  return std::find(info.branches.begin(), info.branches.end(), version) != info.branches.end();
}

}  // namespace wendaro
