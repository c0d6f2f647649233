/*
 * Defines the framework's version constants; the header's extern declarations give them external
 * linkage.
 */
#include "ToveCoreResourcesAppKit/ToveCoreResourcesAppKit.h"

extern "C" {
const double ToveCoreResourcesAppKitVersionNumber = 1.0;
const unsigned char ToveCoreResourcesAppKitVersionString[] =
    "@(#)PROGRAM:ToveCoreResourcesAppKit  PROJECT:ToveCoreResources-1\n";
}
