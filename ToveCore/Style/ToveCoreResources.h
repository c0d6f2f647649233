#pragma once
// Paths of resource files in the shared resources bundle
// (Bundle::toveCoreResources, read anew at every lookup, so a change of
// that setting takes effect at the next one).

#include <optional>
#include <string>

namespace tove {

struct ToveCoreResources {
  ToveCoreResources() = delete;
  // The file "<name>.<type>"; none when the bundle has no such file.
  static std::optional<std::string> pathForResourceOfType(const std::string& name, const std::string& type);
  // The file of exactly that name (with any extension it has); none when missing.
  static std::optional<std::string> pathForResource(const std::string& name);
};

}  // namespace tove
