#include "Platform/Foundation/FileManager.h"

#include <glib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "Platform/Foundation/Description.h"
#include "Platform/Foundation/NSLog.h"

namespace foundation {
namespace {

std::string errnoText(int code) {
  char buffer[256];
  // GNU strerror_r may answer a static text instead of filling the buffer.
  return strerror_r(code, buffer, sizeof buffer);
}

std::string_view caseName(FileManagerError::Case kind) {
  switch (kind) {
    case FileManagerError::Case::couldNotCreateDirectory: return "couldNotCreateDirectory";
    case FileManagerError::Case::couldNotRemoveItem: return "couldNotRemoveItem";
  }
  return "unknown";
}

}  // namespace

FileManagerError::FileManagerError(Case kind, std::string path, int code)
    : kind_(kind), path_(std::move(path)), code_(code), message_(errnoText(code)) {}

std::string FileManagerError::description() const {
  return std::string(caseName(kind_)) + "(path: " + foundation::quoted(path_) + ", errno: " + std::to_string(code_) +
         ", message: " + foundation::quoted(message_) + ")";
}

FileManager& FileManager::default_() {
  static FileManager manager;
  return manager;
}

bool FileManager::fileExistsAtPath(const std::string& path) const {
  struct stat info;
  return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

void FileManager::createDirectoryAtPath(const std::string& path, bool withIntermediateDirectories) const {
  using Case = FileManagerError::Case;
  if (path.empty()) throw FileManagerError(Case::couldNotCreateDirectory, path, ENOENT);
  if (!withIntermediateDirectories) {
    if (::mkdir(path.c_str(), 0777) != 0) throw FileManagerError(Case::couldNotCreateDirectory, path, errno);
    return;
  }
  struct stat info;
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return;
    throw FileManagerError(Case::couldNotCreateDirectory, path, EEXIST);
  }
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) throw FileManagerError(Case::couldNotCreateDirectory, path, error.value());
}

void FileManager::removeItemAtPath(const std::string& path) const {
  using Case = FileManagerError::Case;
  struct stat info;
  // remove_all treats a missing item as success; removing nothing is a failure here.
  if (path.empty()) throw FileManagerError(Case::couldNotRemoveItem, path, ENOENT);
  if (::lstat(path.c_str(), &info) != 0) throw FileManagerError(Case::couldNotRemoveItem, path, errno);
  std::error_code error;
  std::filesystem::remove_all(path, error);
  if (error) throw FileManagerError(Case::couldNotRemoveItem, path, error.value());
}

std::vector<URL> FileManager::urlsForDirectory(SearchPathDirectory directory, SearchPathDomainMask) const {
  const char* folder =
      directory == SearchPathDirectory::cachesDirectory ? g_get_user_cache_dir() : g_get_user_data_dir();
  if (!folder || !*folder) return {};
  return {URL::fileURLWithPath(folder, true)};
}

std::optional<URL> FileManager::containerURLForSecurityApplicationGroupIdentifier(const std::string& identifier) const {
  bool plainName = !identifier.empty() && identifier.size() <= 200 && identifier != "." && identifier != ".." &&
                   identifier.find('/') == std::string::npos && identifier.find('\0') == std::string::npos;
  if (!plainName) {
    NSLog("FileManager: no container for group identifier " + foundation::quoted(identifier));
    return std::nullopt;
  }
  std::string path = (std::filesystem::path(g_get_user_data_dir()) / identifier).string();
  if (g_mkdir_with_parents(path.c_str(), 0700) != 0) {
    NSLog("FileManager: could not make container " + path + ": " + errnoText(errno));
    return std::nullopt;
  }
  return URL::fileURLWithPath(path, true);
}

}  // namespace foundation
