/*
 * Looks up the user's cache and data folders through GLib, makes group containers under the data
 * folder, and removes files or whole folder trees. removeItemAtURL examines the item with lstat
 * and either unlinks it or hands an open descriptor to emptyFolder, which calls itself for
 * subfolders. Inside that recursion a failure travels as a plain errno; it becomes a
 * RemoveItemError only at the top.
 */
#include "Platform/Foundation/FileManagerFolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "Platform/Foundation/Description.h"
#include "Platform/Foundation/NSLog.h"

namespace foundation {

namespace {

// The identifier must stay one path component under the data folder: joining an absolute path
// would drop the base, and a NUL would cut the C string short.
bool isPlainFileName(const std::string& name) {
  return !name.empty() && name.size() <= 200 && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// Empties the folder open as `folder` (closed here) and answers the first
// errno, 0 when all went. Entries are opened relative to their folder with
// O_NOFOLLOW, so a link swapped in meanwhile is never entered.
int emptyFolder(int folder) {
  DIR* listing = fdopendir(folder);
  if (!listing) {
    // fdopendir owns the descriptor only on success, so it is closed by hand here, after errno is
    // saved from close.
    int code = errno;
    close(folder);
    return code;
  }
  int failure = 0;
  while (dirent* entry = readdir(listing)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info;
    if (fstatat(dirfd(listing), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      // The first errno is kept and the loop goes on, so one stubborn entry does not keep its
      // siblings from being removed.
      if (!failure) failure = errno;
      continue;
    }
    if (S_ISDIR(info.st_mode)) {
      int child = openat(dirfd(listing), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      int code = child < 0 ? errno : emptyFolder(child);
      if (!code && unlinkat(dirfd(listing), name.c_str(), AT_REMOVEDIR) != 0) code = errno;
      if (code && !failure) failure = code;
    } else if (unlinkat(dirfd(listing), name.c_str(), 0) != 0 && !failure) {
      failure = errno;
    }
  }
  closedir(listing);
  return failure;
}

}  // namespace

std::vector<URL> urlsForDirectory(SearchPathDirectory directory, SearchPathDomainMask) {
  const char* folder =
      directory == SearchPathDirectory::cachesDirectory ? g_get_user_cache_dir() : g_get_user_data_dir();
  if (!folder || !*folder) return {};
  return {URL::fileURLWithPath(folder, true)};
}

std::optional<URL> containerURLForSecurityApplicationGroupIdentifier(const std::string& identifier) {
  if (!isPlainFileName(identifier)) {
    NSLog("FileManager: no container for group identifier " + foundation::quoted(identifier));
    return std::nullopt;
  }
  std::string path = (std::filesystem::path(g_get_user_data_dir()) / identifier).string();
  // A folder already there counts as success and keeps its mode; 0700 is for those made now.
  if (g_mkdir_with_parents(path.c_str(), 0700) != 0) {
    NSLog("FileManager: could not make container " + path + ": " + std::strerror(errno));
    return std::nullopt;
  }
  return URL::fileURLWithPath(path, true);
}

RemoveItemError::RemoveItemError(std::string path, int code) : path_(std::move(path)), code_(code) {}

std::string RemoveItemError::description() const {
  return "couldNotRemoveItem(path: " + foundation::quoted(path_) + ", errno: " + std::to_string(code_) + ")";
}

void removeItemAtURL(const URL& url) {
  std::string path = url.path();
  struct stat info;
  if (path.empty() || lstat(path.c_str(), &info) != 0) throw RemoveItemError(path, path.empty() ? ENOENT : errno);
  if (S_ISDIR(info.st_mode)) {
    // If a link has taken the folder's place since lstat, O_NOFOLLOW makes open fail instead of
    // entering the target.
    int folder = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int code = folder < 0 ? errno : emptyFolder(folder);
    if (code) throw RemoveItemError(path, code);
    if (rmdir(path.c_str()) != 0) throw RemoveItemError(path, errno);
  } else if (unlink(path.c_str()) != 0) {
    throw RemoveItemError(path, errno);
  }
}

bool itemExistsAtPath(const std::string& path) {
  struct stat info;
  // False also when lstat fails for another reason, such as a parent folder that may not be
  // searched.
  return !path.empty() && lstat(path.c_str(), &info) == 0;
}

}  // namespace foundation
