#pragma once
// The URL sessions' host-redirect hook, for tests only: requests to a host
// (any scheme, any port) go to 127.0.0.1 at the given port over plain HTTP,
// while responses and errors still name the URL as the caller wrote it. No
// setting, variable or option reaches it; only code that includes this
// header can.

#include <cstdint>
#include <optional>
#include <string>

namespace foundation::detail {

// A port of none removes the host's redirect.
void redirectHostForTesting(const std::string& host, std::optional<std::uint16_t> port);
void removeHostRedirectsForTesting();

}  // namespace foundation::detail
