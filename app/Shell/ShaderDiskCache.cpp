/*
 * Asks the file system under the caches folder whether it can take new files, and turns the GL
 * driver's disk cache off through the environment when it cannot. A statvfs call that fails counts
 * as usable, so the driver keeps its default.
 */
#include "app/Shell/ShaderDiskCache.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "Basalt/console/Logger.h"
#include "Platform/Foundation/FileManager.h"

namespace wendaro {

namespace {

bool isFolder(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::optional<std::string> shaderCacheUnusableReason(const std::string& folder, std::uint64_t roomBytes) {
  // The folder may not have been made yet; what it will be made on counts.
  std::filesystem::path existing = folder;
  while (!isFolder(existing) && existing.has_relative_path()) existing = existing.parent_path();
  struct statvfs system {};
  if (::statvfs(existing.c_str(), &system) != 0) return std::nullopt;
  if (system.f_flag & ST_RDONLY) return "read-only";
  if (::access(existing.c_str(), W_OK) != 0) return "not writable";
  // f_bavail counts the blocks open to unprivileged users, in units of f_frsize. The cast comes
  // first so the product is 64 bits wide: 1,000 blocks of 4,096 bytes give 4,096,000, less than
  // the default 16,777,216.
  const std::uint64_t free = static_cast<std::uint64_t>(system.f_bavail) * system.f_frsize;
  // A file system that counts its files and has none left is as full.
  const bool noFiles = system.f_files > 0 && system.f_favail == 0;
  if (free < roomBytes || noFiles) {
    return "no room (" + std::to_string(free) + " bytes, " + std::to_string(system.f_favail) + " files free)";
  }
  return std::nullopt;
}

void turnShaderCacheOffOnUnusableCaches() {
  constexpr const char* disable = "MESA_SHADER_CACHE_DISABLE";
  // A variable already set, even to an empty value, stays as it is.
  if (std::getenv(disable)) return;
  const std::string folder = foundation::FileManager::default_().cachesFolderURL().path();
  auto reason = shaderCacheUnusableReason(folder);
  if (!reason) return;
  ::setenv(disable, "true", 0);
  basalt::console::warn("the caches folder's file system cannot take the GL shader cache, turned off:", folder, *reason);
}

}  // namespace wendaro
