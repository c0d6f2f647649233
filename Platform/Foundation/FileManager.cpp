#include "Platform/Foundation/FileManager.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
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
    case FileManagerError::Case::copyBound: return "copyBound";
    case FileManagerError::Case::cancelled: return "cancelled";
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

// What an item that is no regular file is, for the refusal.
std::string kindOfItem(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "no regular file";
}

// The text of a link; none when it cannot be read.
std::optional<std::string> linkText(const std::string& path, const struct stat& info) {
  // st_size is the target's length, except on file systems that report 0.
  std::string target(info.st_size > 0 ? static_cast<std::size_t>(info.st_size) + 1 : 256, '\0');
  for (;;) {
    ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length < 0) return std::nullopt;
    if (static_cast<std::size_t>(length) < target.size()) {
      target.resize(static_cast<std::size_t>(length));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

std::string joinedPath(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (!path.ends_with('/')) path += '/';
  path += name;
  return path;
}

std::string parentPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

std::vector<std::string_view> pathComponents(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t slash = text.find('/', at);
    if (slash == std::string_view::npos) slash = text.size();
    if (slash > at) parts.push_back(text.substr(at, slash - at));
    at = slash + 1;
  }
  return parts;
}

// Where a link's text leads from the real folder that holds the link, as
// the system would walk it: links on the way are followed (a final one only
// when `followLast`), and from the first item that does not exist on the
// rest is taken as written, as a writer that makes the missing folders
// would find it. None for a loop, and for an item that cannot be looked at.
std::optional<std::string> linkDestination(const std::string& folder, std::string_view text, bool followLast,
                                           int& budget) {
  std::string current = text.starts_with('/') ? "/" : folder;
  const auto parts = pathComponents(text);
  bool missing = false;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string_view name = parts[i];
    if (name == ".") continue;
    if (name == "..") {
      current = parentPath(current);
      continue;
    }
    std::string next = joinedPath(current, name);
    struct stat info;
    if (missing) {
      current = std::move(next);
    } else if (::lstat(next.c_str(), &info) != 0) {
      if (errno != ENOENT && errno != ENOTDIR) return std::nullopt;
      missing = true;
      current = std::move(next);
    } else if (S_ISLNK(info.st_mode) && (followLast || i + 1 < parts.size())) {
      auto inner = linkText(next, info);
      if (!inner || --budget < 0) return std::nullopt;
      auto reached = linkDestination(current, *inner, true, budget);
      if (!reached) return std::nullopt;
      current = std::move(*reached);
    } else {
      current = std::move(next);
    }
  }
  return current;
}

// "4.0 GiB", "6.4 MiB", "512 bytes": a size as the bounds' refusals show it.
std::string sizeShown(std::uint64_t bytes) {
  gchar* text = g_format_size_full(bytes, G_FORMAT_SIZE_IEC_UNITS);
  std::string shown = text;
  g_free(text);
  // GLib puts a no-break space before the unit; a log line is searched with a plain one.
  for (std::size_t at; (at = shown.find("\u00A0")) != std::string::npos;) shown.replace(at, 2, " ");
  return shown;
}

// Failures of writing that belong to the copy's side.
bool isWriteError(int code) { return code == ENOSPC || code == EDQUOT || code == EFBIG; }

// A copy that nothing inside leads out of. Positions in the copy are lists
// of names below its top.
struct ContainedCopy {
  std::string root;  // the real path of what is copied
  std::string top;   // the source as given, which a stop and a bound name
  const FileManager::CopyOptions& options;
  FileManager::CopyResult result;
  std::vector<std::pair<dev_t, ino_t>> folders;  // the folders being copied, outermost first
  std::optional<std::pair<dev_t, ino_t>> destination;  // the copy's own top folder
  std::vector<char> buffer;  // for data the kernel cannot copy between the two files

  void stopIfAsked() const {
    if (options.shouldStop && options.shouldStop()) {
      throw FileManagerError(FileManagerError::Case::cancelled, top, ECANCELED);
    }
  }

  [[noreturn]] void boundReached(const std::string& why) const {
    throw FileManagerError(FileManagerError::Case::copyBound, top, why);
  }

  // Before `bytes` more are allocated on the file system of `fd` for the
  // item reached by `shown`.
  void reserve(int fd, std::uint64_t bytes, const std::string& shown) const {
    if (bytes == 0) return;
    const std::string more = sizeShown(bytes) + " more for " + FileManager::displayPath(shown);
    if (options.allocationLimit && result.allocatedBytes + bytes > *options.allocationLimit) {
      boundReached("the copy would allocate more than " + sizeShown(*options.allocationLimit) + ": " +
                   sizeShown(result.allocatedBytes) + " allocated, " + more);
    }
    if (!options.keepsFreeSpace) return;
    struct statvfs fileSystem;
    if (::fstatvfs(fd, &fileSystem) != 0) copyFailed(shown, errno);
    const std::uint64_t unit = fileSystem.f_frsize ? fileSystem.f_frsize : fileSystem.f_bsize;
    const std::uint64_t size = std::uint64_t(fileSystem.f_blocks) * unit;
    const std::uint64_t free = std::uint64_t(fileSystem.f_bavail) * unit;
    const std::uint64_t floor = FileManager::freeSpaceFloor(size);
    if (free < floor || free - floor < bytes) {
      boundReached("the copy would leave less than " + sizeShown(floor) + " free on its file system of " + sizeShown(size) +
                   ": " + sizeShown(free) + " free, " + sizeShown(result.allocatedBytes) + " allocated, " + more);
    }
  }

  // Copies up to `length` bytes at `at` from one file to the other: in the
  // kernel while it can, else through the buffer. Fewer only at the end of
  // a source that got shorter.
  std::uint64_t copyRange(int in, int out, off_t at, std::uint64_t length, bool& kernelCopy, const std::string& source,
                          const std::string& destination) {
    std::uint64_t done = 0;
    while (done < length) {
      const off_t offset = at + static_cast<off_t>(done);
      if (kernelCopy) {
        loff_t from = offset, to = offset;
        const ssize_t copied = ::copy_file_range(in, &from, out, &to, length - done, 0);
        if (copied > 0) {
          done += static_cast<std::uint64_t>(copied);
          continue;
        }
        if (copied == 0) break;
        if (errno == EINTR) continue;
        // Not between these file systems or files: through the buffer.
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) {
          copyFailed(isWriteError(errno) ? destination : source, errno);
        }
        kernelCopy = false;
      }
      if (buffer.empty()) buffer.resize(std::size_t(1) << 20);
      const ssize_t count = ::pread(in, buffer.data(), std::min<std::uint64_t>(buffer.size(), length - done), offset);
      if (count == 0) break;
      if (count < 0) {
        if (errno == EINTR) continue;
        copyFailed(source, errno);
      }
      for (ssize_t written = 0; written < count;) {
        const ssize_t put = ::pwrite(out, buffer.data() + written, static_cast<std::size_t>(count - written), offset + written);
        if (put < 0) {
          if (errno == EINTR) continue;
          copyFailed(destination, errno);
        }
        written += put;
      }
      done += static_cast<std::uint64_t>(count);
    }
    return done;
  }

  // The data of the first `size` bytes, extent by extent: the holes
  // between them are left holes.
  void copyData(int in, int out, off_t size, const std::string& source, const std::string& destination,
                const std::string& shown) {
    bool kernelCopy = true;
    off_t position = 0;
    while (position < size) {
      off_t data = ::lseek(in, position, SEEK_DATA);
      off_t hole = size;
      if (data < 0) {
        if (errno == ENXIO) break;  // holes only, to the end
        if (errno != EINVAL && errno != EOPNOTSUPP) copyFailed(source, errno);
        data = position;  // holes unknown here: all of it is data
      } else {
        hole = ::lseek(in, data, SEEK_HOLE);
        if (hole < 0) {
          if (errno == ENXIO) break;  // got shorter meanwhile
          hole = size;
        }
      }
      if (data >= size) break;
      hole = std::min(hole, size);
      for (off_t at = data; at < hole;) {
        stopIfAsked();
        const std::uint64_t length = std::min<std::uint64_t>(FileManager::copyChunkSize, static_cast<std::uint64_t>(hole - at));
        reserve(out, length, shown);
        const std::uint64_t moved = copyRange(in, out, at, length, kernelCopy, source, destination);
        result.allocatedBytes += moved;
        if (moved < length) {
          hole = size;  // the source ended early: the rest is a hole
          break;
        }
        at += static_cast<off_t>(moved);
      }
      position = hole;
    }
    // The size, and with it a hole at the end.
    if (::ftruncate(out, size) != 0) copyFailed(destination, errno);
  }

  // Copies a regular file's data and permission bits. `followLink`: the
  // source may be a link to the file. False when the source turned out to be
  // no regular file once opened (left to the caller); other failures throw.
  bool copyFile(const std::string& source, const std::string& shown, const std::string& destination, bool followLink) {
    // Without O_NONBLOCK, opening a FIFO put there meanwhile would wait for a writer.
    const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    FileDescriptor in{::open(source.c_str(), flags)};
    if (in.fd < 0) copyFailed(source, errno);
    struct stat info;
    if (::fstat(in.fd, &info) != 0) copyFailed(source, errno);
    if (!S_ISREG(info.st_mode)) return false;
    FileDescriptor out{::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
    if (out.fd < 0) copyFailed(destination, errno);
    if (info.st_size > 0 && ::ioctl(out.fd, FICLONE, in.fd) == 0) {
      // Shared with the original until either is written: nothing allocated.
      result.clonedBytes += static_cast<std::uint64_t>(info.st_size);
    } else {
      // Not on this file system (or not between these two): nothing of a
      // failed attempt may stay where the source has holes.
      if (info.st_size > 0 && ::ftruncate(out.fd, 0) != 0) copyFailed(destination, errno);
      const std::uint64_t before = result.allocatedBytes;
      reserve(out.fd, std::uint64_t(info.st_blocks) * 512, shown);
      copyData(in.fd, out.fd, info.st_size, source, destination, shown);
      struct stat made;
      if (::fstat(out.fd, &made) == 0) result.allocatedBytes = before + std::uint64_t(made.st_blocks) * 512;
    }
    if (::fchmod(out.fd, info.st_mode & 07777) != 0) copyFailed(destination, errno);
    const int closed = ::close(out.fd);
    out.fd = -1;
    if (closed != 0) copyFailed(destination, errno);
    return true;
  }

  // A folder on the way down, or the copy itself (a link outside may lead to
  // a folder that holds both): copying it would never end.
  bool isBeingCopied(const struct stat& info) const {
    const std::pair item(info.st_dev, info.st_ino);
    return item == destination || std::find(folders.begin(), folders.end(), item) != folders.end();
  }

  // The position of a real path inside the root; none outside it.
  std::optional<std::vector<std::string>> positionOf(const std::string& path) const {
    if (path == root) return std::vector<std::string>{};
    const std::string prefix = root == "/" ? root : root + "/";
    if (!path.starts_with(prefix)) return std::nullopt;
    std::vector<std::string> position;
    for (auto part : pathComponents(std::string_view(path).substr(prefix.size()))) position.emplace_back(part);
    return position;
  }

  void skip(const std::string& shown, const std::string& reason) const {
    if (options.leftOut) options.leftOut(shown, reason);
  }

  // `real`: the folder's real path; `shown`: the path it was reached by;
  // `position`: where it goes in the copy (restored before returning).
  void copyFolder(const std::string& real, const std::string& shown, const std::string& destination,
                  std::vector<std::string>& position, const struct stat& info) {
    // Owner-only while it fills, so a read-only folder can still be filled.
    if (::mkdir(destination.c_str(), 0700) != 0) copyFailed(destination, errno);
    struct stat made;
    if (::lstat(destination.c_str(), &made) != 0) copyFailed(destination, errno);
    if (!this->destination) this->destination = std::pair(made.st_dev, made.st_ino);
    result.allocatedBytes += std::uint64_t(made.st_blocks) * 512;
    std::vector<std::string> names;
    {
      DIR* folder = ::opendir(real.c_str());
      if (!folder) copyFailed(shown, errno);
      errno = 0;
      while (struct dirent* entry = ::readdir(folder)) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
      }
      int code = errno;
      ::closedir(folder);
      if (code != 0) copyFailed(shown, code);
    }
    folders.emplace_back(info.st_dev, info.st_ino);
    for (const auto& name : names) {
      position.push_back(name);
      if (!options.includes || options.includes(position)) {
        copyEntry(real, name, joinedPath(shown, name), joinedPath(destination, name), position);
      }
      position.pop_back();
    }
    folders.pop_back();
    if (::chmod(destination.c_str(), info.st_mode & 07777) != 0) copyFailed(destination, errno);
  }

  void copyEntry(const std::string& folder, const std::string& name, const std::string& shown,
                 const std::string& destination, std::vector<std::string>& position) {
    stopIfAsked();
    const std::string source = joinedPath(folder, name);
    struct stat info;
    if (::lstat(source.c_str(), &info) != 0) copyFailed(shown, errno);
    if (S_ISLNK(info.st_mode)) {
      copyLink(folder, source, shown, destination, position, info);
    } else if (S_ISDIR(info.st_mode)) {
      if (isBeingCopied(info)) {
        skip(shown, "a folder that holds itself or the copy");
        return;
      }
      copyFolder(source, shown, destination, position, info);
    } else if (S_ISREG(info.st_mode)) {
      copyFile(source, shown, destination, false);
    }
    // Sockets, FIFOs and devices: reading one could block or never end.
  }

  // A link that stays inside is made anew, relative, so that it leads to
  // the same place inside the copy (an absolute one would lead back into
  // the original). One that leads outside becomes a copy of the file or
  // folder it leads to; anything else there is left out.
  void copyLink(const std::string& folder, const std::string& source, const std::string& shown,
                const std::string& destination, std::vector<std::string>& position, const struct stat& linkInfo) {
    auto text = linkText(source, linkInfo);
    if (!text) copyFailed(shown, errno);
    int budget = 40;  // the system's own limit of links in one walk
    auto leadsTo = linkDestination(folder, *text, text->ends_with('/'), budget);
    if (!leadsTo) {
      skip(shown, "a link that leads nowhere (a loop, or a place that cannot be looked at)");
      return;
    }
    if (auto target = positionOf(*leadsTo)) {
      // From the folder that holds the link (its position without its own name).
      std::size_t common = 0;
      const std::size_t depth = position.size() - 1;
      while (common < depth && common < target->size() && position[common] == (*target)[common]) ++common;
      std::string relative;
      for (std::size_t i = common; i < depth; ++i) relative += "../";
      for (std::size_t i = common; i < target->size(); ++i) relative += (*target)[i] + "/";
      if (relative.empty()) relative = "./";
      relative.pop_back();
      if (::symlink(relative.c_str(), destination.c_str()) != 0) copyFailed(destination, errno);
      return;
    }
    struct stat info;
    if (::stat(source.c_str(), &info) != 0) {
      const bool dangling = errno == ENOENT || errno == ENOTDIR;
      skip(shown, dangling ? "a link outside the folder to nothing"
                           : "a link outside the folder to what cannot be looked at: " + errnoText(errno));
    } else if (S_ISDIR(info.st_mode)) {
      if (isBeingCopied(info)) {
        skip(shown, "a link to a folder that holds it or the copy");
        return;
      }
      char* real = ::realpath(source.c_str(), nullptr);
      if (!real) copyFailed(shown, errno);
      const std::string realFolder = real;
      std::free(real);
      copyFolder(realFolder, shown, destination, position, info);
    } else if (!S_ISREG(info.st_mode)) {
      skip(shown, "a link outside the folder to " + kindOfItem(info.st_mode));
    } else if (!copyFile(source, shown, destination, true)) {
      skip(shown, "a link outside the folder to a file that changed while it was copied");
    }
  }
};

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
  std::string text = std::string(caseName(kind_)) + "(path: " + foundation::quoted(FileManager::displayPath(path_));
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

std::string FileManager::displayPath(std::string_view path) {
  gchar* valid = g_utf8_make_valid(path.data(), static_cast<gssize>(path.size()));
  std::string text = valid;
  g_free(valid);
  return text;
}

std::string FileManager::displayNameAtPath(const std::string& path) const {
  std::string_view name = path;
  while (name.size() > 1 && name.ends_with('/')) name.remove_suffix(1);
  if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos && name.size() > 1) {
    name.remove_prefix(slash + 1);
  }
  return displayPath(name);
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

std::uint64_t FileManager::freeSpaceFloor(std::uint64_t fileSystemSize) {
  return std::min(fileSystemSize / 10, std::uint64_t(1) << 30);
}

FileManager::CopyResult FileManager::copyItemAtPath(const std::string& source, const std::string& destination,
                                                    const CopyOptions& options) const {
  if (source.empty()) copyFailed(source, ENOENT);
  if (destination.empty()) copyFailed(destination, ENOENT);
  struct stat info;
  if (::stat(source.c_str(), &info) != 0) copyFailed(source, errno);
  // Reading a FIFO or a device could block or never end.
  if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)) copyFailed(source, ENOTSUP);
  char* real = ::realpath(source.c_str(), nullptr);
  if (!real) copyFailed(source, errno);
  ContainedCopy copy{real, source, options, {}, {}, std::nullopt, {}};
  std::free(real);
  if (S_ISDIR(info.st_mode)) {
    std::vector<std::string> top;
    copy.copyFolder(copy.root, source, destination, top, info);
  } else if (!copy.copyFile(copy.root, source, destination, false)) {
    copyFailed(source, ENOTSUP);
  }
  return copy.result;
}

void FileManager::copyItemAtPath(const std::string& source, const std::string& destination,
                                 const LeftOutHandler& leftOut) const {
  CopyOptions options;
  options.leftOut = leftOut;
  copyItemAtPath(source, destination, options);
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
  const std::string near = appropriateFor->fileSystemRepresentation();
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
    if (item.isFileURL()) {
      places.push_back(std::filesystem::path(item.fileSystemRepresentation()).parent_path().string());
    }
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
