#pragma once
// Small helpers shared by the data layer's tests.

#include <filesystem>
#include <stdexcept>
#include <string>

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/URL.h"

namespace wendaro::testing {

// A URL the test spells out; a typo in it fails the test.
inline foundation::URL url(const std::string& text) {
  auto made = foundation::URL::withString(text);
  if (!made) throw std::invalid_argument("not a URL: " + text);
  return *made;
}

// The caches folder of the test's home.
inline std::filesystem::path cachesFolder() { return foundation::FileManager::default_().cachesFolderURL().path(); }

}  // namespace wendaro::testing
