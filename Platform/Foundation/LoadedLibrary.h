#pragma once
// Where a loaded library sits, for bundles that live beside their library.

#include <optional>
#include <string>

namespace foundation {

// The file of the loaded object (shared library or executable) that holds
// `address`, symbolic links resolved; none when no loaded object holds it.
std::optional<std::string> loadedObjectPath(const void* address);

// The resources folder of a library: "<dir>/<name>.resources" for
// "<dir>/lib<name>.so" or "<dir>/lib<name>.so.<version>". The same relative
// place in the build tree and in an installation.
std::string resourcesFolderOfLibrary(const std::string& libraryPath);

}  // namespace foundation
