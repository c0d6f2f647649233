#pragma once
// Records for the repository collection tests: stored in the shared
// repository service with fresh package and README parts, so the cells that
// subscribe to them fetch nothing.

#include <string>
#include <vector>

#include "app/Data/RepositoryInfoService.h"

namespace wendaro::testing {

inline foundation::URL repoURL(int index) {
  return foundation::URL::withString("https://github.com/owner" + std::to_string(index % 7) + "/repo-" + std::to_string(index))
      .value();
}

// A fresh record of the index in the shared service: "Package N" with a
// summary, optionally a GitHub part with the stars.
// A fresh record of the URL in the shared service, with the package's name
// and summary and an empty README part.
inline RepositoryInfo storedRecord(const foundation::URL& url, const std::string& name, const std::string& summary) {
  const auto& service = RepositoryInfoService::shared();
  service->updatePackageInfo(url, RepositoryInfo::PackageInfo{url, name, summary});
  return service->updateReadmeInfo(url, RepositoryInfo::ReadmeInfo{});
}

inline RepositoryInfo storedRecord(int index, std::optional<std::int64_t> stars = std::nullopt) {
  const auto& service = RepositoryInfoService::shared();
  auto url = repoURL(index);
  auto record = storedRecord(url, "Package " + std::to_string(index), "Summary of package " + std::to_string(index));
  if (stars) {
    RepositoryInfo::GitHubInfo github;
    github.id = index;
    github.name = "repo-" + std::to_string(index);
    github.owner = "owner";
    github.stars = *stars;
    record = service->updateGitHubInfo(url, github);
  }
  return record;
}

inline std::vector<RepositoryInfo> storedRecords(int count, int first = 0) {
  std::vector<RepositoryInfo> records;
  records.reserve(static_cast<std::size_t>(count));
  for (int i = first; i < first + count; ++i) records.push_back(storedRecord(i));
  return records;
}

}  // namespace wendaro::testing
