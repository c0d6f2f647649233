#pragma once

#include "ToveCoreResourcesAppKit/Export.h"

// Names the framework's library: the framework's own bundle is the bundle of
// the library that defines this class. Never instantiated by the framework.
class TOVE_CORE_RESOURCES_EXPORT ToveCoreResourcesLoadHook {
 public:
  ToveCoreResourcesLoadHook();
  virtual ~ToveCoreResourcesLoadHook();
};
