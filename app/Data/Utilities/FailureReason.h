#pragma once
// What a person is told about a failed fetch: one line with its reason (no
// connection, the server's status, a refused address), and whether the
// failure came from being offline, where a page asks to connect first.

#include <string>

#include "Platform/Foundation/Error.h"

namespace wendaro {

// One sentence, ending with a full stop; never empty.
std::string failureReason(const foundation::Error& error);
// The network could not reach the server at all: no connection, no name
// lookup, no answer in time, a dropped connection.
bool isOfflineFailure(const foundation::Error& error);

}  // namespace wendaro
