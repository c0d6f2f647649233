#pragma once
// The `swift` tool's tree of a package folder's dependencies ("package
// show-dependencies --format json"). Complete, but nothing in the
// application starts it yet.

#include <optional>
#include <string>
#include <vector>

#include "Basalt/Operations/OvOperationProtocols.h"
#include "Platform/Foundation/AnyValue.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/URL.h"

namespace wendaro {

// `PackageDependenciesOperation::DepPackage`: one package of the tree.
struct DepPackage {
  std::string name;
  // A file URL for a local path.
  foundation::URL url;
  std::optional<std::string> version;
  std::vector<DepPackage> dependencies;

  // Needs "name" and "url" as texts that are not blank (kept trimmed); a
  // "url" beginning with "/" is a path, any other must parse as a URL.
  // "version" "unspecified" counts as none. "dependencies" is read when it is
  // a list of objects, each that gives no package left out with everything
  // below it.
  static std::optional<DepPackage> fromJSON(const foundation::AnyDictionary& object);

  // Every package below this one, each repository URL once, as first met
  // walking the tree depth-first in list order.
  std::vector<DepPackage> allDependencies() const;
  friend bool operator==(const DepPackage&, const DepPackage&) = default;
};

// Synchronous: its work is done when `main` returns. A tool failure is the
// operation's error as the tool operation gave it; an answer that gives no
// root package fails with couldNotMapJSON.
class PackageDependenciesOperation : public basalt::OvOutputOperation<DepPackage> {
 public:
  using DepPackage = wendaro::DepPackage;

  explicit PackageDependenciesOperation(foundation::URL packageURL) : packageURL_(std::move(packageURL)) {}

  const foundation::URL& packageURL() const { return packageURL_; }
  // What the operation makes of the tool's standard output: the brace
  // search, the parse and the mapping. Throws
  // SwiftPackageOperation::SwiftPackageError.
  static DepPackage rootOfOutput(const foundation::Data& output);
  // The mapping alone: couldNotMapJSON for a value that gives no package.
  static DepPackage rootOfJSON(const foundation::AnyValue& value);

  void main() override;

 private:
  const foundation::URL packageURL_;
};

}  // namespace wendaro
