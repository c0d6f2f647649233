/*
 * Both lookups go to the bundle's one path search and hand back its optional result unchanged, so
 * callers must handle a missing file.
 */
#include "ToveCore/Style/ToveCoreResources.h"

#include "Platform/Foundation/Bundle.h"

namespace tove {

std::optional<std::string> ToveCoreResources::pathForResourceOfType(const std::string& name, const std::string& type) {
  return foundation::Bundle::toveCoreResources()->pathForResource(name, type);
}

std::optional<std::string> ToveCoreResources::pathForResource(const std::string& name) {
  return foundation::Bundle::toveCoreResources()->pathForResource(name, "");
}

}  // namespace tove
