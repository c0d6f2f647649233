#pragma once
// SEAM: stands in for the platform log (NSLog) until it exists in this
// library; every call moves to NSLog then and this file goes.

#include <cstdio>
#include <string>
#include <string_view>

namespace foundation {

inline void pendingPlatformLog(std::string_view message) {
  std::string line(message);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace foundation
