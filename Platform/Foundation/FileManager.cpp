#include "Platform/Foundation/FileManager.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "Platform/Foundation/Description.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/ProcessInfo.h"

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
    case FileManagerError::Case::couldNotCopyItem: return "couldNotCopyItem";
    case FileManagerError::Case::couldNotRead: return "couldNotRead";
    case FileManagerError::Case::notARegularFile: return "notARegularFile";
    case FileManagerError::Case::tooLarge: return "tooLarge";
  }
  return "unknown";
}

[[noreturn]] void copyFailed(const std::string& path, int code) {
  throw FileManagerError(FileManagerError::Case::couldNotCopyItem, path, code);
}

// Closes a descriptor when the scope ends.
struct FileDescriptor {
  int fd;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

void copyLink(const std::string& source, const std::string& destination, const struct stat& info) {
  // st_size is the target's length, except on file systems that report 0.
  std::string target(info.st_size > 0 ? static_cast<std::size_t>(info.st_size) + 1 : 256, '\0');
  for (;;) {
    ssize_t length = ::readlink(source.c_str(), target.data(), target.size());
    if (length < 0) copyFailed(source, errno);
    if (static_cast<std::size_t>(length) < target.size()) {
      target.resize(static_cast<std::size_t>(length));
      break;
    }
    target.resize(target.size() * 2);
  }
  if (::symlink(target.c_str(), destination.c_str()) != 0) copyFailed(destination, errno);
}

void copyFile(const std::string& source, const std::string& destination, const struct stat& info) {
  FileDescriptor in{::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
  if (in.fd < 0) copyFailed(source, errno);
  FileDescriptor out{::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
  if (out.fd < 0) copyFailed(destination, errno);
  bool kernelCopy = true;
  std::vector<char> buffer;
  for (;;) {
    if (kernelCopy) {
      ssize_t copied = ::copy_file_range(in.fd, nullptr, out.fd, nullptr, 1 << 30, 0);
      if (copied > 0) continue;
      if (copied == 0) break;
      if (errno == EINTR) continue;
      // Not between these file systems or files: copy through a buffer.
      if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) copyFailed(source, errno);
      kernelCopy = false;
      buffer.resize(128 * 1024);
    }
    ssize_t count = ::read(in.fd, buffer.data(), buffer.size());
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      copyFailed(source, errno);
    }
    for (ssize_t done = 0; done < count;) {
      ssize_t written = ::write(out.fd, buffer.data() + done, static_cast<std::size_t>(count - done));
      if (written < 0) {
        if (errno == EINTR) continue;
        copyFailed(destination, errno);
      }
      done += written;
    }
  }
  if (::fchmod(out.fd, info.st_mode & 07777) != 0) copyFailed(destination, errno);
  int result = ::close(out.fd);
  out.fd = -1;
  if (result != 0) copyFailed(destination, errno);
}

void copyTree(const std::string& source, const std::string& destination, bool top);

void copyFolder(const std::string& source, const std::string& destination, const struct stat& info) {
  // Owner-only while it fills, so a read-only folder can still be filled.
  if (::mkdir(destination.c_str(), 0700) != 0) copyFailed(destination, errno);
  std::vector<std::string> names;
  {
    DIR* folder = ::opendir(source.c_str());
    if (!folder) copyFailed(source, errno);
    errno = 0;
    while (struct dirent* entry = ::readdir(folder)) {
      std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    int code = errno;
    ::closedir(folder);
    if (code != 0) copyFailed(source, code);
  }
  for (const auto& name : names) copyTree(source + "/" + name, destination + "/" + name, false);
  if (::chmod(destination.c_str(), info.st_mode & 07777) != 0) copyFailed(destination, errno);
}

void copyTree(const std::string& source, const std::string& destination, bool top) {
  struct stat info;
  if (::lstat(source.c_str(), &info) != 0) copyFailed(source, errno);
  if (S_ISLNK(info.st_mode)) {
    copyLink(source, destination, info);
  } else if (S_ISDIR(info.st_mode)) {
    copyFolder(source, destination, info);
  } else if (S_ISREG(info.st_mode)) {
    copyFile(source, destination, info);
  } else if (top) {
    // Reading a FIFO or a device could block or never end.
    copyFailed(source, ENOTSUP);
  }
}

// What an item that is no regular file is, for the refusal.
std::string kindOfItem(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "no regular file";
}

[[noreturn]] void refuseItem(const std::string& path, mode_t mode) {
  throw FileManagerError(FileManagerError::Case::notARegularFile, path, kindOfItem(mode) + ", not a regular file");
}

[[noreturn]] void refuseSize(const std::string& path, std::optional<std::size_t> size, std::size_t limit) {
  std::string reason = size ? std::to_string(*size) + " bytes, more than " : std::string("more than ");
  throw FileManagerError(FileManagerError::Case::tooLarge, path, reason + "the limit of " + FileManager::sizeText(limit));
}

// A fresh owner-only folder from a mkdtemp pattern; none when it cannot be
// made (errno says why).
// Item-replacement folders name their owner, so that a later run can tell
// the folders of a run that is gone (killed before it could remove them)
// from those of one that still works in them:
// "<program>-item-replacement-<pid>-<start time>-XXXXXX".
std::string itemReplacementStem() { return ProcessInfo::processInfo().processName() + "-item-replacement-"; }

std::string itemReplacementOwnerPrefix() {
  static const std::string prefix = [] {
    const int pid = ProcessInfo::processInfo().processIdentifier();
    auto started = ProcessInfo::startTimeOfProcess(pid);
    return itemReplacementStem() + std::to_string(pid) + "-" + std::to_string(started.value_or(0)) + "-";
  }();
  return prefix;
}

// Whether a folder name of this program's item-replacement folders (hidden
// or not) names an owner that no longer runs.
bool ownerIsGone(std::string_view name) {
  if (name.starts_with('.')) name.remove_prefix(1);
  const std::string stem = itemReplacementStem();
  if (!name.starts_with(stem)) return false;
  name.remove_prefix(stem.size());
  // <pid>-<start time>-XXXXXX
  int pid = 0;
  std::uint64_t started = 0;
  auto [afterPid, pidError] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (pidError != std::errc() || afterPid == name.data() + name.size() || *afterPid != '-') return false;
  const char* end = name.data() + name.size();
  auto [afterStart, startError] = std::from_chars(afterPid + 1, end, started);
  if (startError != std::errc() || afterStart == end || *afterStart != '-' || end - afterStart != 7) return false;
  if (pid <= 0) return false;
  auto running = ProcessInfo::startTimeOfProcess(pid);
  if (running) return *running != started;
  // Not seen in /proc: gone, unless it runs hidden from us.
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

std::optional<std::string> makeTemporaryFolder(const std::string& pattern) {
  std::string path = pattern;
  if (!::mkdtemp(path.data())) return std::nullopt;
  return path;
}

}  // namespace

FileManagerError::FileManagerError(Case kind, std::string path, int code)
    : kind_(kind), path_(std::move(path)), code_(code), message_(errnoText(code)) {}

FileManagerError::FileManagerError(Case kind, std::string path, std::string message)
    : kind_(kind), path_(std::move(path)), code_(0), message_(std::move(message)) {}

std::string FileManagerError::description() const {
  std::string text = std::string(caseName(kind_)) + "(path: " + foundation::quoted(path_);
  if (code_ != 0) text += ", errno: " + std::to_string(code_);
  return text + ", message: " + foundation::quoted(message_) + ")";
}

FileManager& FileManager::default_() {
  static FileManager manager;
  return manager;
}

std::string FileManager::sizeText(std::size_t bytes) {
  constexpr std::size_t kib = 1024, mib = kib * 1024;
  if (bytes >= mib && bytes % mib == 0) return std::to_string(bytes / mib) + " MiB";
  if (bytes >= kib && bytes % kib == 0) return std::to_string(bytes / kib) + " KiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

Data FileManager::contentsAtPath(const std::string& path, std::size_t limit) const {
  using Case = FileManagerError::Case;
  if (path.empty()) throw FileManagerError(Case::couldNotRead, path, ENOENT);
  // Looked at before opening too: opening a device can already do something.
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) throw FileManagerError(Case::couldNotRead, path, errno);
  if (!S_ISREG(info.st_mode)) refuseItem(path, info.st_mode);
  // Without O_NONBLOCK, opening a FIFO put there meanwhile would wait for a
  // writer; on a regular file the flag changes nothing.
  FileDescriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  if (file.fd < 0) throw FileManagerError(Case::couldNotRead, path, errno);
  if (::fstat(file.fd, &info) != 0) throw FileManagerError(Case::couldNotRead, path, errno);
  if (!S_ISREG(info.st_mode)) refuseItem(path, info.st_mode);
  const auto size = static_cast<std::size_t>(std::max<off_t>(info.st_size, 0));
  if (size > limit) refuseSize(path, size, limit);
  // The size is a hint only (files of /proc say 0, and files grow): the read
  // goes on to the end, one byte past the limit at most.
  std::vector<std::uint8_t> bytes(std::min(size, limit) + 1);
  std::size_t used = 0;
  for (;;) {
    if (used == bytes.size()) {
      if (used > limit) refuseSize(path, std::nullopt, limit);
      bytes.resize(std::min(std::max(used * 2, std::size_t(4096)), limit + 1));
    }
    ssize_t count = ::read(file.fd, bytes.data() + used, bytes.size() - used);
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      throw FileManagerError(Case::couldNotRead, path, errno);
    }
    used += static_cast<std::size_t>(count);
  }
  if (used > limit) refuseSize(path, std::nullopt, limit);
  bytes.resize(used);
  return Data(std::move(bytes));
}

bool FileManager::fileExistsAtPath(const std::string& path) const {
  struct stat info;
  return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

bool FileManager::isExecutableFileAtPath(const std::string& path) const {
  struct stat info;
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool FileManager::isReadableFileAtPath(const std::string& path) const {
  return !path.empty() && ::access(path.c_str(), R_OK) == 0;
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

void FileManager::copyItemAtPath(const std::string& source, const std::string& destination) const {
  if (source.empty()) copyFailed(source, ENOENT);
  if (destination.empty()) copyFailed(destination, ENOENT);
  copyTree(source, destination, true);
}

std::vector<URL> FileManager::urlsForDirectory(SearchPathDirectory directory, SearchPathDomainMask) const {
  if (directory == SearchPathDirectory::itemReplacementDirectory) return {};
  const char* folder =
      directory == SearchPathDirectory::cachesDirectory ? g_get_user_cache_dir() : g_get_user_data_dir();
  if (!folder || !*folder) return {};
  return {URL::fileURLWithPath(folder, true)};
}

URL FileManager::urlForDirectory(SearchPathDirectory directory, SearchPathDomainMask domain,
                                 const std::optional<URL>& appropriateFor, bool create) const {
  using Case = FileManagerError::Case;
  if (directory != SearchPathDirectory::itemReplacementDirectory) {
    auto urls = urlsForDirectory(directory, domain);
    if (urls.empty()) throw FileManagerError(Case::couldNotCreateDirectory, "", ENOENT);
    if (create) createDirectoryAtPath(urls.front().path(), true);
    return urls.front();
  }
  if (!appropriateFor) throw FileManagerError(Case::couldNotCreateDirectory, "", EINVAL);
  const std::string near = appropriateFor->path();
  struct stat nearInfo;
  if (::stat(near.c_str(), &nearInfo) != 0) throw FileManagerError(Case::couldNotCreateDirectory, near, errno);
  const std::string name = itemReplacementOwnerPrefix() + "XXXXXX";
  for (const char* candidate : {g_get_user_cache_dir(), g_get_tmp_dir()}) {
    struct stat info;
    if (!candidate || !*candidate || ::stat(candidate, &info) != 0 || !S_ISDIR(info.st_mode)) continue;
    if (info.st_dev != nearInfo.st_dev) continue;
    if (auto made = makeTemporaryFolder((std::filesystem::path(candidate) / name).string())) {
      return URL::fileURLWithPath(*made, true);
    }
  }
  // Beside the item, hidden.
  const std::string parent = std::filesystem::path(near).parent_path().string();
  if (auto made = makeTemporaryFolder((std::filesystem::path(parent) / ("." + name)).string())) {
    return URL::fileURLWithPath(*made, true);
  }
  throw FileManagerError(Case::couldNotCreateDirectory, parent, errno);
}

std::vector<URL> FileManager::abandonedItemReplacementDirectories(const std::vector<URL>& items) const {
  std::vector<std::string> places;
  for (const char* folder : {g_get_user_cache_dir(), g_get_tmp_dir()}) {
    if (folder && *folder) places.emplace_back(folder);
  }
  for (const URL& item : items) {
    if (item.isFileURL()) places.push_back(std::filesystem::path(item.path()).parent_path().string());
  }
  std::vector<URL> found;
  const uid_t user = ::getuid();
  for (const std::string& place : places) {
    DIR* listing = ::opendir(place.c_str());
    if (!listing) continue;
    while (const struct dirent* entry = ::readdir(listing)) {
      const std::string_view name = entry->d_name;
      if (!ownerIsGone(name)) continue;
      const std::string path = (std::filesystem::path(place) / name).string();
      struct stat info;
      if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != user) continue;
      URL url = URL::fileURLWithPath(path, true);
      if (std::find(found.begin(), found.end(), url) == found.end()) found.push_back(std::move(url));
    }
    ::closedir(listing);
  }
  return found;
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
