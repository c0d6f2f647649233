#pragma once
// A test child starts with folders of its own. For tests of what two
// processes share, the parent passes its folders and the child takes them
// over before anything reads them.

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "tests/support/TestSupport.h"

namespace wendaro::testing {

inline std::map<std::string, std::optional<std::string>> withParentFolders(
    std::map<std::string, std::optional<std::string>> environment = {}) {
  environment["WENDARO_PARENT_HOME"] = testHome().string();
  return environment;
}

inline void useParentFolders() {
  const char* home = std::getenv("WENDARO_PARENT_HOME");
  if (!home) return;
  std::string root(home);
  setenv("HOME", root.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
  setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
}

}  // namespace wendaro::testing
