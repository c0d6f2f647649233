#pragma once

#include <string_view>

namespace foundation {

// Stops the program with a message: the message and a line break go to
// standard error, standard output is flushed, then the process aborts.
// For programming errors and missing required configuration.
[[noreturn]] void fatalError(std::string_view message);

}  // namespace foundation
