// Fuzzes what the package operations make of the swift tool's standard
// output: the lines, the JSON from the first brace, and the describe and
// show-dependencies mappings with the walk of the dependency tree (each URL
// once).

#include <cstddef>
#include <cstdint>
#include <set>

#include "app/Updates/PackageDependenciesOperation.h"
#include "app/Updates/PackageDescribeOperation.h"
#include "app/Updates/SwiftPackageOperation.h"
#include "tests/fuzz/SilentLogger.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using wendaro::SwiftPackageOperation;
  wendaro::fuzzing::SilentLogger::installed();
  const foundation::Data output(data, size);
  if (SwiftPackageOperation::lines(output).empty()) __builtin_trap();
  try {
    auto info = wendaro::PackageDescribeOperation::infoOfOutput(output);
    if (info.name.empty() || info.path.empty()) __builtin_trap();
  } catch (const SwiftPackageOperation::SwiftPackageError&) {
  }
  try {
    auto root = wendaro::PackageDependenciesOperation::rootOfOutput(output);
    std::set<std::string> urls;
    for (const auto& package : root.allDependencies()) {
      if (!urls.insert(package.url.absoluteString()).second || package.name.empty()) __builtin_trap();
    }
  } catch (const SwiftPackageOperation::SwiftPackageError&) {
  }
  return 0;
}
