#pragma once
// The `swift` tool's description of a package folder ("package describe
// --type json"): the package's name, path and targets. Complete, but nothing
// in the application starts it yet.

#include <optional>
#include <string>
#include <vector>

#include "Basalt/Operations/OvOperationProtocols.h"
#include "Platform/Foundation/AnyValue.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/URL.h"

namespace wendaro {

// `PackageDescribeOperation::Info`.
struct PackageDescribeInfo {
  struct Target {
    std::string type;
    std::string name;
    std::string path;
    std::string c99name;
    std::string moduleType;
    std::vector<std::string> sources;

    // Needs "type", "name", "path", "c99name" and "module_type" as texts
    // that are not blank (kept trimmed); "sources" is read when it is a list
    // of texts (kept as they are), else empty.
    static std::optional<Target> fromJSON(const foundation::AnyDictionary& object);
    friend bool operator==(const Target&, const Target&) = default;
  };

  std::string name;
  std::string path;
  std::vector<Target> targets;

  // Needs "name" and "path"; "targets" is read when it is a list of
  // objects, each that gives no target left out.
  static std::optional<PackageDescribeInfo> fromJSON(const foundation::AnyDictionary& object);
  // None for anything but an object.
  static std::optional<PackageDescribeInfo> fromJSON(const foundation::AnyValue& value);
  friend bool operator==(const PackageDescribeInfo&, const PackageDescribeInfo&) = default;
};

// Synchronous: its work is done when `main` returns. A tool failure is the
// operation's error as the tool operation gave it; an answer without a name
// or a path fails with couldNotMapJSON.
class PackageDescribeOperation : public basalt::OvOutputOperation<PackageDescribeInfo> {
 public:
  using Info = PackageDescribeInfo;

  explicit PackageDescribeOperation(foundation::URL packageURL) : packageURL_(std::move(packageURL)) {}

  const foundation::URL& packageURL() const { return packageURL_; }
  // What the operation makes of the tool's standard output: the brace
  // search, the parse and the mapping. Throws
  // SwiftPackageOperation::SwiftPackageError.
  static Info infoOfOutput(const foundation::Data& output);
  // The mapping alone: couldNotMapJSON for a value that gives no `Info`.
  static Info infoOfJSON(const foundation::AnyValue& value);

  void main() override;

 private:
  const foundation::URL packageURL_;
};

}  // namespace wendaro
