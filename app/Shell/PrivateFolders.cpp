#include "app/Shell/PrivateFolders.h"

#include <gio/gio.h>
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

namespace fs = std::filesystem;

// The private folders this process made (one of each kind per start: a test
// starts the program more than once) and the process that made them: a
// child that ends through exit() after a fork must not remove its parent's.
std::vector<std::string> privateFolders;
pid_t privateFoldersOwner = 0;

void removePrivateFolders() {
  if (::getpid() != privateFoldersOwner) return;
  for (const auto& folder : privateFolders) {
    std::error_code error;
    fs::remove_all(folder, error);
    if (error) basalt::console::warn("could not remove the private folder:", folder, error.message());
  }
  privateFolders.clear();
}

// A new folder "<application>-<kind>-XXXXXX" in the temporary folder that
// only the user can enter, removed when the process exits; none, with the
// reason in `error`, when it cannot be made.
std::optional<std::string> makePrivateFolder(const std::string& kind, std::string& error) {
  const std::string name = foundation::Bundle::ApplicationInfo::main().appName + "-" + kind + "-XXXXXX";
  gchar* made = g_build_filename(g_get_tmp_dir(), name.c_str(), nullptr);
  if (!g_mkdtemp_full(made, 0700)) {
    error = std::string(made) + " " + std::strerror(errno);
    g_free(made);
    return std::nullopt;
  }
  const std::string folder = made;
  g_free(made);
  if (privateFoldersOwner == 0) std::atexit(removePrivateFolders);
  privateFoldersOwner = ::getpid();
  privateFolders.push_back(folder);
  return folder;
}

// Replaces the folder named by `variable` (`folder`, unusable for `reason`)
// with a private one, with one warn line either way; `what` is what the
// folder keeps.
std::optional<std::string> usePrivateFolderFor(const char* variable, const std::string& kind, const std::string& what,
                                               const std::string& folder, const std::string& reason) {
  std::string error;
  auto made = makePrivateFolder(kind, error);
  if (!made) {
    basalt::console::warn("the " + kind + " folder cannot be used, and no private one could be made:",
                          folder + " (" + reason + "),", error);
    return std::nullopt;
  }
  ::setenv(variable, made->c_str(), 1);
  basalt::console::warn("the " + kind + " folder cannot be used, this run keeps its " + what + " in a private folder:",
                        folder + " (" + reason + "),", *made);
  return made;
}

// A link whose target does not exist yet: the target is made, as the
// libraries make a missing caches folder (they cannot through the link).
// Why it could not be, else none (also when `path` is no such link).
std::optional<std::string> makeTargetOfDanglingLink(const std::string& path) {
  fs::path at = path;
  // Links to links are followed as far as the kernel follows them.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(at.c_str(), &info) != 0) {
      if (errno != ENOENT || hops == 0) return std::nullopt;
      if (g_mkdir_with_parents(at.c_str(), 0700) != 0) return std::strerror(errno);
      return std::nullopt;
    }
    if (!S_ISLNK(info.st_mode)) return std::nullopt;
    std::error_code error;
    fs::path target = fs::read_symlink(at, error);
    if (error) return error.message();
    at = target.is_absolute() ? target : at.parent_path() / target;
  }
  return std::strerror(ELOOP);
}

// Whether `path` is a socket.
bool isSocket(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// The session bus and the Wayland display, when found through the runtime
// folder `folder`, named by their full paths.
void nameBusAndDisplayOutside(const std::string& folder) {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if ((!bus || !*bus) && isSocket(folder + "/bus")) {
    gchar* escaped = g_dbus_address_escape_value((folder + "/bus").c_str());
    ::setenv("DBUS_SESSION_BUS_ADDRESS", (std::string("unix:path=") + escaped).c_str(), 1);
    g_free(escaped);
  }
  const char* display = std::getenv("WAYLAND_DISPLAY");
  // Without the variable the display library tries "wayland-0".
  const std::string name = display && *display ? display : "wayland-0";
  if (name.front() == '/') return;
  if ((display && *display) || isSocket(folder + "/" + name)) ::setenv("WAYLAND_DISPLAY", (folder + "/" + name).c_str(), 1);
}

}  // namespace

std::string librariesCachesFolder() {
  const char* variable = std::getenv("XDG_CACHE_HOME");
  if (variable && *variable) return variable;
  return (fs::path(g_get_home_dir()) / ".cache").string();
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
  auto reason = cachesFolderUnusableReason(folder);
  if (!reason) reason = makeTargetOfDanglingLink(folder);
  if (!reason) return std::nullopt;
  return usePrivateFolderFor("XDG_CACHE_HOME", "caches", "caches", folder, *reason);
}

std::optional<std::string> runtimeFolderUnusableReason(const std::optional<std::string>& folder) {
  if (!folder || folder->empty()) return "not set";
  if (folder->front() != '/') return "not an absolute path";
  struct stat info {};
  if (::stat(folder->c_str(), &info) != 0) return std::strerror(errno);
  if (!S_ISDIR(info.st_mode)) return std::strerror(ENOTDIR);
  if (info.st_uid != ::geteuid()) return "not the user's";
  if (::access(folder->c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
  return std::nullopt;
}

std::optional<std::string> usePrivateRuntimeFolderWhenUnusable() {
  const char* variable = std::getenv("XDG_RUNTIME_DIR");
  const std::optional<std::string> folder = variable ? std::optional<std::string>(variable) : std::nullopt;
  const auto reason = runtimeFolderUnusableReason(folder);
  if (!reason) return std::nullopt;
  if (folder && !folder->empty() && folder->front() == '/') nameBusAndDisplayOutside(*folder);
  return usePrivateFolderFor("XDG_RUNTIME_DIR", "runtime", "runtime files", folder && !folder->empty() ? *folder : "XDG_RUNTIME_DIR",
                             *reason);
}

}  // namespace wendaro
