#include "app/Shell/PrivateCachesFolder.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "Basalt/console/Logger.h"
#include "Platform/Foundation/Bundle.h"

namespace wendaro {

namespace {

// The private folders this process made (one per start: a test starts the
// program more than once) and the process that made them: a child that ends
// through exit() after a fork must not remove its parent's.
std::vector<std::string> privateCachesFolders;
pid_t privateCachesOwner = 0;

void removePrivateCachesFolders() {
  if (::getpid() != privateCachesOwner) return;
  for (const auto& folder : privateCachesFolders) {
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    if (error) basalt::console::warn("could not remove the private caches folder:", folder, error.message());
  }
  privateCachesFolders.clear();
}

}  // namespace

std::string librariesCachesFolder() {
  const char* variable = std::getenv("XDG_CACHE_HOME");
  if (variable && *variable) return variable;
  return (std::filesystem::path(g_get_home_dir()) / ".cache").string();
}

std::optional<std::string> cachesFolderUnusableReason(const std::string& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) {
    // Missing (a dangling link too): made when first written to.
    if (errno == ENOENT) return std::nullopt;
    return std::strerror(errno);
  }
  if (!S_ISDIR(info.st_mode)) return std::strerror(ENOTDIR);
  if (::access(folder.c_str(), X_OK) != 0) return std::strerror(errno);
  return std::nullopt;
}

std::optional<std::string> usePrivateCachesFolderWhenUnusable() {
  const std::string folder = librariesCachesFolder();
  const auto reason = cachesFolderUnusableReason(folder);
  if (!reason) return std::nullopt;
  const std::string name = foundation::Bundle::ApplicationInfo::main().appName + "-caches-XXXXXX";
  gchar* made = g_build_filename(g_get_tmp_dir(), name.c_str(), nullptr);
  if (!g_mkdtemp_full(made, 0700)) {
    const int error = errno;
    basalt::console::warn("the caches folder cannot be used, and no private one could be made:", folder + " (" + *reason + "),",
                          made, std::strerror(error));
    g_free(made);
    return std::nullopt;
  }
  const std::string madeFolder = made;
  g_free(made);
  if (privateCachesOwner == 0) std::atexit(removePrivateCachesFolders);
  privateCachesOwner = ::getpid();
  privateCachesFolders.push_back(madeFolder);
  ::setenv("XDG_CACHE_HOME", madeFolder.c_str(), 1);
  basalt::console::warn("the caches folder cannot be used, this run keeps its caches in a private folder:",
                        folder + " (" + *reason + "),", madeFolder);
  return madeFolder;
}

}  // namespace wendaro
