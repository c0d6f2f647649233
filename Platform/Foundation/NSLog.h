#pragma once

#include <string_view>

namespace foundation {

// Writes the message as one whole line to standard error. Safe from any
// thread: concurrent lines never interleave. Platform code logs only through
// this, as it cannot reach the subsystems' loggers.
void NSLog(std::string_view message);

}  // namespace foundation
