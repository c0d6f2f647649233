/*
 * Finds the file behind an address in memory and derives the resources folder that belongs to a
 * library path, so the result of the first function can feed the second.
 */
#include "Platform/Foundation/LoadedLibrary.h"

#include <dlfcn.h>

#include <filesystem>

namespace foundation {

std::optional<std::string> loadedObjectPath(const void* address) {
  Dl_info info{};
  if (!address || dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname) return std::nullopt;
  std::error_code error;
  auto path = std::filesystem::canonical(info.dli_fname, error);
  // A path that cannot be resolved is still returned as the loader reports it.
  if (error) return std::string(info.dli_fname);
  return path.string();
}

std::string resourcesFolderOfLibrary(const std::string& libraryPath) {
  std::filesystem::path path(libraryPath);
  std::string name = path.filename().string();
  if (name.starts_with("lib")) name.erase(0, 3);
  if (auto so = name.find(".so"); so != std::string::npos) name.erase(so);
  return (path.parent_path() / (name + ".resources")).string();
}

}  // namespace foundation
