#pragma once
// The framework of the product family's localized user-interface strings and
// shared resource files: the Localized members, Bundle::toveCoreResources()
// (declared with the Bundle stand-in) and its anchor class.

#include "Platform/Foundation/Bundle.h"
#include "ToveCoreResourcesAppKit/Export.h"
#include "ToveCoreResourcesAppKit/Localized.h"
#include "ToveCoreResourcesAppKit/ToveCoreResourcesLoadHook.h"

extern "C" {
// 1.0
TOVE_CORE_RESOURCES_EXPORT extern const double ToveCoreResourcesAppKitVersionNumber;
// "@(#)PROGRAM:ToveCoreResourcesAppKit  PROJECT:ToveCoreResources-1\n"
TOVE_CORE_RESOURCES_EXPORT extern const unsigned char ToveCoreResourcesAppKitVersionString[];
}
