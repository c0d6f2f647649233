/*
 * Gives operations the resume() that OvResumable requires of its targets.
 */
#include "Basalt/Operations/OvResumable.h"

#include "Platform/Foundation/Operation.h"

namespace foundation {

void Operation::resume() { start(); }

}  // namespace foundation
