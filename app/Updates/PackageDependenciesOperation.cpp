/*
 * Turns the JSON of the package tool's show-dependencies call into a tree of DepPackage values,
 * and flattens such a tree into a list without repeated URLs. The operation's main runs the call
 * and passes the result to rootOfJSON, which builds the tree through the recursive fromJSON;
 * rootOfOutput does the same for output already at hand. An unreadable root ends in an error.
 */
#include "app/Updates/PackageDependenciesOperation.h"

#include <algorithm>
#include <unordered_set>

#include "app/Data/Utilities/FileHelpers.h"
#include "app/Updates/SwiftPackageOperation.h"

namespace wendaro {

using foundation::AnyDictionary;
using foundation::AnyValue;
using foundation::URL;

namespace {

// Depth first, a package ahead of its own dependencies. With A and B under the root and C under
// both, found becomes A, C, B.
void walk(const DepPackage& package, std::unordered_set<std::string>& met, std::vector<DepPackage>& found) {
  for (const DepPackage& dependency : package.dependencies) {
    // The first occurrence of a URL wins: a later one is skipped with its whole subtree, even when
    // its version differs.
    if (!met.insert(dependency.url.absoluteString()).second) continue;
    found.push_back(dependency);
    walk(dependency, met, found);
  }
}

}  // namespace

std::optional<DepPackage> DepPackage::fromJSON(const AnyDictionary& object) {
  auto name = trimmedNonEmptyString("name", object);
  if (!name) return std::nullopt;
  auto location = trimmedNonEmptyString("url", object);
  if (!location) return std::nullopt;
  // An absolute path becomes a file URL; other text must parse as a URL.
  std::optional<URL> url =
      location->starts_with('/') ? std::optional<URL>(URL::fileURLWithPath(*location)) : URL::withString(*location);
  if (!url) return std::nullopt;
  auto version = trimmedNonEmptyString("version", object);
  if (version == "unspecified") version.reset();
  DepPackage package{std::move(*name), std::move(*url), std::move(version), {}};
  auto dependencies = object.find("dependencies");
  const foundation::AnyArray* elements = dependencies == object.end() ? nullptr : dependencies->second.asArray();
  // One element that is not a dictionary leaves the package with no dependencies at all.
  if (elements && std::all_of(elements->begin(), elements->end(), [](const AnyValue& e) { return e.asDictionary(); })) {
    for (const auto& element : *elements) {
      // A dictionary without a usable name or URL drops only itself and what lies below it.
      if (auto dependency = fromJSON(*element.asDictionary())) package.dependencies.push_back(std::move(*dependency));
    }
  }
  return package;
}

std::vector<DepPackage> DepPackage::allDependencies() const {
  std::unordered_set<std::string> met;
  std::vector<DepPackage> found;
  walk(*this, met, found);
  return found;
}

DepPackage PackageDependenciesOperation::rootOfJSON(const AnyValue& value) {
  const AnyDictionary* object = value.asDictionary();
  auto root = object ? DepPackage::fromJSON(*object) : std::nullopt;
  if (!root) throw SwiftPackageOperation::SwiftPackageError::couldNotMapJSON();
  return std::move(*root);
}

DepPackage PackageDependenciesOperation::rootOfOutput(const foundation::Data& output) {
  return rootOfJSON(SwiftPackageOperation::jsonOutput(output));
}

void PackageDependenciesOperation::main() {
  try {
    finish(rootOfJSON(SwiftPackageOperation::jsonOfCall(packageURL_, SwiftPackageOperation::showDependenciesCall)));
  } catch (const foundation::ErrorType&) {
    // The tool operation's own error, not wrapped.
    fail(foundation::Error::current());
  }
}

}  // namespace wendaro
