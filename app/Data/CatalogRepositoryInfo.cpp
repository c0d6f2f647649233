/*
 * Turns one repository's catalog document into a record and prints or compares such records.
 * withDocument gives up only when "url" yields no URL; each other field is read on its own and
 * falls back to a default or to a part of that URL. The list helpers expect lists already checked
 * to hold nothing but texts.
 */
#include "app/Data/CatalogRepositoryInfo.h"

#include <unordered_set>

#include "Basalt/console/Logger.h"
#include "app/Data/CatalogContent.h"

namespace wendaro {

using foundation::AnyArray;
using foundation::AnyDictionary;
using foundation::AnyValue;
using foundation::URL;

namespace {

// Each element must be a text, since the result of asString is dereferenced unchecked; callers
// pass only lists that catalog::listOfTexts returned.
std::vector<std::string> texts(const AnyArray& list) {
  std::vector<std::string> found;
  found.reserve(list.size());
  for (const AnyValue& element : list) found.push_back(*element.asString());
  return found;
}

// A list of texts (else none) with repeated texts once, in document order,
// as URLs; texts that are no URLs are left out silently.
std::vector<URL> repositoryList(const AnyDictionary& object, const std::string& key) {
  std::vector<URL> found;
  const AnyArray* list = catalog::listOfTexts(catalog::member(object, key));
  if (!list) return found;
  std::unordered_set<std::string_view> seen;
  for (const AnyValue& element : *list) {
    const std::string& text = *element.asString();
    // Repeats are found on the raw text before parsing, so two spellings of one address both stay.
    // The set holds views into the document's own strings, which outlive it.
    if (!seen.insert(text).second) continue;
    if (auto url = URL::withString(text)) found.push_back(std::move(*url));
  }
  return found;
}

}  // namespace

std::shared_ptr<const CatalogRepositoryInfo> CatalogRepositoryInfo::withDocument(const AnyDictionary& object) {
  const std::string* urlText = catalog::text(object, "url");
  std::optional<URL> url = urlText ? URL::withString(*urlText) : std::nullopt;
  if (!url) {
    basalt::console::error("invalid URL in JSON:", AnyValue(object));
    return nullptr;
  }

  const AnyArray* branchList = catalog::listOfTexts(catalog::member(object, "branches"));
  std::string defaultBranch = "master";
  if (const std::string* given = catalog::text(object, "default-branch")) {
    // Without a "default-branch", branches "main" and "dev" give "main"; a missing or empty list
    // leaves "master".
    defaultBranch = *given;
  } else if (branchList && !branchList->empty()) {
    defaultBranch = *branchList->front().asString();
  }

  const std::string* org = catalog::text(object, "org");
  const std::string* name = catalog::text(object, "name");
  // A missing list becomes the default branch alone, while a present but empty one stays empty.
  // This copies defaultBranch, so it must come before the move below.
  std::vector<std::string> branches = branchList ? texts(*branchList) : std::vector<std::string>{defaultBranch};
  const AnyArray* tagList = catalog::listOfTexts(catalog::member(object, "tags"));

  return std::make_shared<const CatalogRepositoryInfo>(
      *url, org ? *org : url->repositoryOwner(), name ? *name : url->repositoryName(), std::move(defaultBranch),
      std::move(branches), tagList ? texts(*tagList) : std::vector<std::string>{}, repositoryList(object, "direct-deps"),
      repositoryList(object, "indirect-deps"), repositoryList(object, "consumers"), repositoryList(object, "same-vendor"));
}

std::string CatalogRepositoryInfo::description() const {
  return "<CRI: " + org + "/" + name + " " + url.absoluteString() + ">";
}

bool operator==(const CatalogRepositoryInfo& a, const CatalogRepositoryInfo& b) {
  if (&a == &b) return true;
  return a.url == b.url && a.org == b.org && a.name == b.name && a.defaultBranch == b.defaultBranch &&
         a.branches == b.branches && a.tags == b.tags && a.directDependencies == b.directDependencies &&
         a.indirectDependencies == b.indirectDependencies;
}

}  // namespace wendaro
