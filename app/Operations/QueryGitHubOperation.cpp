/*
 * Converts the facts about a GitHub repository to a dictionary of coded values and back, with the
 * key names repeated in both directions and to be kept the same.
 */
#include "app/Operations/QueryGitHubOperation.h"

#include "Platform/Foundation/Coding.h"

namespace wendaro {

using foundation::AnyDictionary;
using foundation::AnyValue;
using foundation::decode;
using foundation::encode;

AnyValue QueryGitHubOperation::GitHubInfo::encoded() const {
  AnyDictionary coded{
      {"id", encode(id)},
      {"name", encode(name)},
      {"owner", encode(owner)},
      {"stars", encode(stars)},
  };
  // The optional facts are added afterwards because an initializer list can't leave an entry out.
  if (license) coded.emplace("license", encode(*license));
  if (summary) coded.emplace("summary", encode(*summary));
  return AnyValue(std::move(coded));
}

QueryGitHubOperation::GitHubInfo QueryGitHubOperation::GitHubInfo::decoded(const AnyValue& coded) {
  const auto* container = coded.asDictionary();
  // Anything but a dictionary is refused here, before a key is looked up; after that a missing or
  // mistyped required fact throws from its own decode.
  if (!container) throw foundation::DecodingError::typeMismatch("GitHubInfo", coded);
  return GitHubInfo{
      .id = decode<std::int64_t>(*container, "id"),
      .name = decode<std::string>(*container, "name"),
      .owner = decode<std::string>(*container, "owner"),
      .license = decode<std::optional<std::string>>(*container, "license"),
      .stars = decode<std::int64_t>(*container, "stars"),
      .summary = decode<std::optional<std::string>>(*container, "summary"),
  };
}

}  // namespace wendaro
