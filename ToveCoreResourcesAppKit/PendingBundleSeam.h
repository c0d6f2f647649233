#pragma once
// SEAM until the Bundle stand-in exists in Platform/Foundation: the strings
// come from the tables of one resources folder, by default the framework's
// own. Bundle::toveCoreResources() replaces this file.

#include <string>

#include "ToveCoreResourcesAppKit/Export.h"

namespace Localized::pendingBundle {
TOVE_CORE_RESOURCES_EXPORT std::string folder();
TOVE_CORE_RESOURCES_EXPORT void setFolder(const std::string& folder);
}  // namespace Localized::pendingBundle
