#pragma once
// The per-repository catalog document: branches, tags and related
// repositories of one repository, as its maker publishes them. Made on the
// URL session's queue, then handed to the main thread; never changed.

#include <memory>
#include <string>
#include <vector>

#include "Platform/Foundation/AnyValue.h"
#include "Platform/Foundation/URL.h"

namespace wendaro {

class CatalogRepositoryInfo {
 public:
  CatalogRepositoryInfo(foundation::URL url, std::string org, std::string name, std::string defaultBranch,
                        std::vector<std::string> branches, std::vector<std::string> tags,
                        std::vector<foundation::URL> directDependencies, std::vector<foundation::URL> indirectDependencies,
                        std::vector<foundation::URL> consumers, std::vector<foundation::URL> sameVendor)
      : url(std::move(url)), org(std::move(org)), name(std::move(name)), defaultBranch(std::move(defaultBranch)),
        branches(std::move(branches)), tags(std::move(tags)), directDependencies(std::move(directDependencies)),
        indirectDependencies(std::move(indirectDependencies)), consumers(std::move(consumers)),
        sameVendor(std::move(sameVendor)) {}

  // From the document object; none, with "invalid URL in JSON:", when its
  // "url" is no URL text. Members of the wrong kind take their defaults.
  // The four lists of repositories keep the document's order with repeated
  // texts once, and leave out texts that are no URLs.
  static std::shared_ptr<const CatalogRepositoryInfo> withDocument(const foundation::AnyDictionary& object);

  const foundation::URL url;
  const std::string org;
  const std::string name;
  const std::string defaultBranch;
  const std::vector<std::string> branches;
  const std::vector<std::string> tags;
  const std::vector<foundation::URL> directDependencies;
  const std::vector<foundation::URL> indirectDependencies;
  // Repositories that use this one.
  const std::vector<foundation::URL> consumers;
  // Other repositories of the same owner.
  const std::vector<foundation::URL> sameVendor;

  // "<CRI: org/name https://…>"
  std::string description() const;

  // The same instance, or equal fields up to the indirect dependencies;
  // `consumers` and `sameVendor` take no part.
  friend bool operator==(const CatalogRepositoryInfo& a, const CatalogRepositoryInfo& b);
};

}  // namespace wendaro
