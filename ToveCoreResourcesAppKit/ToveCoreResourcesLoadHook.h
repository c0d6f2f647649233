#pragma once

#include "ToveCoreResourcesAppKit/Export.h"

// The anchor by which the framework finds its own bundle: the bundle of the
// library that defines this class (its type information lives there, with
// its out-of-line destructor). Never instantiated by the framework.
class TOVE_CORE_RESOURCES_EXPORT ToveCoreResourcesLoadHook {
 public:
  ToveCoreResourcesLoadHook();
  virtual ~ToveCoreResourcesLoadHook();
};
