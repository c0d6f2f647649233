#include "Platform/Foundation/FileManager.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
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
  // Pairs of source and target file systems (st_dev) that refused reflinks,
  // or copies in the kernel, as unsupported: not asked again.
  std::vector<std::pair<dev_t, dev_t>> noReflinks;
  std::vector<std::pair<dev_t, dev_t>> noKernelCopies;
  // The free space as last read (for the floor), and what the copy
  // allocated since.
  struct {
    bool read = false;
    std::uint64_t size = 0;
    std::uint64_t free = 0;
    std::uint64_t floor = 0;
    std::uint64_t allocatedSince = 0;
  } space;

  void stopIfAsked() const {
    if (options.shouldStop && options.shouldStop()) {
      throw FileManagerError(FileManagerError::Case::cancelled, top, ECANCELED);
    }
  }

  [[noreturn]] void boundReached(const std::string& why) const {
    throw FileManagerError(FileManagerError::Case::copyBound, top, why);
  }

  static bool refused(const std::vector<std::pair<dev_t, dev_t>>& pairs, dev_t from, dev_t to) {
    return std::find(pairs.begin(), pairs.end(), std::pair(from, to)) != pairs.end();
  }

  // Counts what was allocated on the file system the copy writes to.
  void allocated(std::uint64_t bytes) {
    result.allocatedBytes += bytes;
    space.allocatedSince += bytes;
  }

  void readFreeSpace(int fd, const std::string& shown) {
    struct statvfs fileSystem;
    if (::fstatvfs(fd, &fileSystem) != 0) copyFailed(shown, errno);
    const std::uint64_t unit = fileSystem.f_frsize ? fileSystem.f_frsize : fileSystem.f_bsize;
    space.read = true;
    space.size = std::uint64_t(fileSystem.f_blocks) * unit;
    space.free = std::uint64_t(fileSystem.f_bavail) * unit;
    space.floor = FileManager::freeSpaceFloor(space.size);
    space.allocatedSince = 0;
  }

  // Before `bytes` more are allocated on the file system of `fd` for the
  // item reached by `shown`.
  void reserve(int fd, std::uint64_t bytes, const std::string& shown) {
    if (bytes == 0) return;
    auto more = [&] { return sizeShown(bytes) + " more for " + FileManager::displayPath(shown); };
    if (options.allocationLimit && result.allocatedBytes + bytes > *options.allocationLimit) {
      boundReached("the copy would allocate more than " + sizeShown(*options.allocationLimit) + ": " +
                   sizeShown(result.allocatedBytes) + " allocated, " + more());
    }
    if (!options.keepsFreeSpace) return;
    for (;;) {
      // Reading the free space costs a call to the file system: it is read
      // again only when what the copy allocated since could have used up the
      // margin above the floor read then, and at least every
      // freeSpaceRereadInterval (others write to the file system too).
      const std::uint64_t margin = space.free > space.floor ? space.free - space.floor : 0;
      const std::uint64_t after = space.allocatedSince + bytes;
      if (!space.read || after > margin || after > FileManager::freeSpaceRereadInterval) readFreeSpace(fd, shown);
      if (space.free >= space.floor && space.free - space.floor >= space.allocatedSince + bytes) return;
      // Space that a removal under way gives back may be enough.
      if (options.waitForSpace && options.waitForSpace()) {
        stopIfAsked();
        space.read = false;
        continue;
      }
      boundReached("the copy would leave less than " + sizeShown(space.floor) + " free on its file system of " +
                   sizeShown(space.size) + ": " + sizeShown(space.free) + " free, " + sizeShown(result.allocatedBytes) +
                   " allocated, " + more());
    }
  }

  // Copies up to `length` bytes at `at` from one file to the other: in the
  // kernel while it can, else through the buffer. Fewer only at the end of
  // a source that got shorter.
  std::uint64_t copyRange(int in, int out, off_t at, std::uint64_t length, bool& kernelCopy, dev_t from, dev_t to,
                          const std::string& source, const std::string& destination) {
    std::uint64_t done = 0;
    while (done < length) {
      const off_t offset = at + static_cast<off_t>(done);
      if (kernelCopy) {
        loff_t fromOffset = offset, toOffset = offset;
        const ssize_t copied = ::copy_file_range(in, &fromOffset, out, &toOffset, length - done, 0);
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
        if (errno != EINVAL) noKernelCopies.emplace_back(from, to);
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

  // The data of the first `size` bytes into the new, empty file `out`. A
  // file with holes (fewer blocks than its size takes) is copied extent by
  // extent, the holes between them left holes; any other is copied whole.
  void copyData(int in, int out, const struct stat& info, dev_t to, const std::string& source,
                const std::string& destination, const std::string& shown) {
    const off_t size = info.st_size;
    const bool sparse = std::uint64_t(info.st_blocks) * 512 < std::uint64_t(size);
    bool kernelCopy = !refused(noKernelCopies, info.st_dev, to);
    off_t position = 0;
    off_t written = 0;  // the end of the data written
    while (position < size) {
      off_t data = position;
      off_t hole = size;
      if (sparse) {
        data = ::lseek(in, position, SEEK_DATA);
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
      }
      for (off_t at = data; at < hole;) {
        stopIfAsked();
        const std::uint64_t length = std::min<std::uint64_t>(FileManager::copyChunkSize, static_cast<std::uint64_t>(hole - at));
        reserve(out, length, shown);
        const std::uint64_t moved = copyRange(in, out, at, length, kernelCopy, info.st_dev, to, source, destination);
        allocated(moved);
        at += static_cast<off_t>(moved);
        written = at;
        if (moved < length) {
          hole = size;  // the source ended early: the rest is a hole
          break;
        }
      }
      position = hole;
    }
    // The size, and with it a hole at the end. A new file that got all its
    // data has it already (setting it again is no free call on every file
    // system).
    if (written != size && ::ftruncate(out, size) != 0) copyFailed(destination, errno);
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
    const mode_t mode = info.st_mode & 07777;
    // Made with its permission bits as far as the umask lets them be (the
    // copy's folder is private meanwhile): setting them again afterwards is
    // then rarely needed.
    FileDescriptor out{::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 0777)};
    if (out.fd < 0) copyFailed(destination, errno);
    const dev_t to = destinationDevice();
    bool cloned = false;
    if (info.st_size > 0 && !refused(noReflinks, info.st_dev, to)) {
      ++result.reflinkAttempts;
      if (::ioctl(out.fd, FICLONE, in.fd) == 0) {
        cloned = true;
      } else if (errno == EOPNOTSUPP || errno == EXDEV || errno == ENOTTY || errno == ENOSYS) {
        // Not between these file systems: never asked again. Any other
        // refusal is this file's alone.
        noReflinks.emplace_back(info.st_dev, to);
      }
    }
    const std::uint64_t before = result.allocatedBytes;
    if (cloned) {
      // Shared with the original until either is written: nothing allocated.
      result.clonedBytes += static_cast<std::uint64_t>(info.st_size);
    } else {
      // A refused reflink leaves the new file as it was: empty.
      reserve(out.fd, std::uint64_t(info.st_blocks) * 512, shown);
      copyData(in.fd, out.fd, info, to, source, destination, shown);
    }
    struct stat made;
    if (::fstat(out.fd, &made) != 0) copyFailed(destination, errno);
    if (!cloned) {
      // What the file system allocated, in place of the data moved.
      const std::uint64_t blocks = std::uint64_t(made.st_blocks) * 512;
      const std::uint64_t counted = result.allocatedBytes - before;
      if (blocks > counted) {
        allocated(blocks - counted);
      } else {
        result.allocatedBytes -= counted - blocks;
      }
    }
    if ((made.st_mode & 07777) != mode && ::fchmod(out.fd, mode) != 0) copyFailed(destination, errno);
    const int closed = ::close(out.fd);
    out.fd = -1;
    if (closed != 0) copyFailed(destination, errno);
    return true;
  }

  // The file system the copy is made on (none yet for a copy of one file).
  dev_t destinationDevice() const { return destination ? destination->first : 0; }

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
    allocated(std::uint64_t(made.st_blocks) * 512);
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
  // Never destroyed: a check may still make its folder while the process
  // exits.
  static const std::string& prefix = *new std::string([] {
    const int pid = ProcessInfo::processInfo().processIdentifier();
    auto started = ProcessInfo::startTimeOfProcess(pid);
    return itemReplacementStem() + std::to_string(pid) + "-" + std::to_string(started.value_or(0)) + "-";
  }());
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
  return ProcessInfo::hasEnded(pid, started);
}

// Removes what is inside folders, as `rm -rf` does: through descriptors
// (openat, unlinkat), so a link is removed and never followed, also one put
// in the place of a folder meanwhile.
class TreeRemoval {
 public:
  explicit TreeRemoval(const std::function<bool()>& shouldStop) : shouldStop_(shouldStop) {}

  bool stopped() const { return stopped_; }

  // Empties the folder open as `fd` (reached by `path`); false when stopped.
  bool empty(int fd, const std::string& path) {
    for (const auto& [name, type] : list(fd, path)) {
      if (askStop()) return false;
      if (!removeEntry(fd, path, name, type)) return false;
    }
    return true;
  }

  // Removes the entry `name` of the folder open as `fd`.
  bool removeEntry(int fd, const std::string& path, const std::string& name, unsigned char type) {
    if (type != DT_DIR && type != DT_UNKNOWN) {
      if (::unlinkat(fd, name.c_str(), 0) == 0 || errno == ENOENT) return true;
      const int code = errno;
      if (code == EISDIR) return removeFolder(fd, path, name);
      if ((code == EACCES || code == EPERM) && makeWritable(fd, path)) {
        if (::unlinkat(fd, name.c_str(), 0) == 0) return true;
        failed(joinedPath(path, name), errno);
      }
      failed(joinedPath(path, name), code);
    }
    return removeFolder(fd, path, name);
  }

 private:
  // The entries of a folder: names with their types as the listing gives them.
  std::vector<std::pair<std::string, unsigned char>> list(int fd, const std::string& path) {
    const int listed = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) failed(path, errno);
    DIR* folder = ::fdopendir(listed);
    if (!folder) {
      const int code = errno;
      ::close(listed);
      failed(path, code);
    }
    std::vector<std::pair<std::string, unsigned char>> entries;
    errno = 0;
    while (const struct dirent* entry = ::readdir(folder)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") entries.emplace_back(name, entry->d_type);
    }
    const int code = errno;
    ::closedir(folder);
    if (code != 0) failed(path, code);
    return entries;
  }

  bool removeFolder(int parent, const std::string& parentShown, const std::string& name) {
    const std::string path = joinedPath(parentShown, name);
    int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) {
      // A folder that cannot be entered: made so for its owner, never
      // through a link.
      grantOwner(parent, name, path);
      fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) {
      if (errno == ENOENT) return true;
      // No folder (any more): a link or a file in its place.
      if (errno == ENOTDIR || errno == ELOOP) {
        if (::unlinkat(parent, name.c_str(), 0) == 0 || errno == ENOENT) return true;
      }
      failed(path, errno);
    }
    // Something that still runs may add to it meanwhile: a few rounds.
    for (int round = 0;; ++round) {
      bool emptied = false;
      try {
        emptied = empty(fd, path);
      } catch (...) {
        ::close(fd);
        throw;
      }
      if (!emptied) {
        ::close(fd);
        return false;
      }
      if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) break;
      int code = errno;
      if (code == ENOTEMPTY && round < 2) continue;
      if ((code == EACCES || code == EPERM) && makeWritable(parent, parentShown)) {
        if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0) break;
        code = errno;
      }
      ::close(fd);
      failed(path, code);
    }
    ::close(fd);
    return true;
  }

  // Adds write permission for the owner to the folder open as `fd`; false
  // when it had it already.
  static bool makeWritable(int fd, const std::string& path) {
    struct stat info;
    if (::fstat(fd, &info) != 0) failed(path, errno);
    if ((info.st_mode & S_IRWXU) == S_IRWXU) return false;
    if (::fchmod(fd, (info.st_mode & 07777) | S_IRWXU) != 0) failed(path, errno);
    return true;
  }

  // Read, write and search permission for the owner of the folder `name`,
  // opened without following a link (a link's own mode cannot be changed).
  static void grantOwner(int parent, const std::string& name, const std::string& path) {
    const int item = ::openat(parent, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (item < 0) return;
    struct stat info;
    if (::fstatat(item, "", &info, AT_EMPTY_PATH) == 0 && S_ISDIR(info.st_mode)) {
      const std::string handle = "/proc/self/fd/" + std::to_string(item);
      if (::chmod(handle.c_str(), (info.st_mode & 07777) | S_IRWXU) != 0) {
        const int code = errno;
        ::close(item);
        failed(path, code);
      }
    }
    ::close(item);
  }

  bool askStop() {
    if (!shouldStop_ || ++sinceAsked_ < askEvery) return false;
    sinceAsked_ = 0;
    stopped_ = shouldStop_();
    return stopped_;
  }

  [[noreturn]] static void failed(const std::string& path, int code) {
    throw FileManagerError(FileManagerError::Case::couldNotRemoveItem, path, code);
  }

  // Asking costs little, but not nothing: every so many items.
  static constexpr std::size_t askEvery = 64;
  const std::function<bool()>& shouldStop_;
  std::size_t sinceAsked_ = 0;
  bool stopped_ = false;
};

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
  std::vector<std::uint8_t> bytes;
  bytes.reserve(std::min(size, limit) + 1);
  // A large file's buffer in huge pages where the system gives them: a
  // fault per 2 MiB rather than per page as it is filled.
  if (constexpr std::size_t hugePage = 2 * 1024 * 1024; bytes.capacity() >= 4 * hugePage) {
    const auto start = (reinterpret_cast<std::uintptr_t>(bytes.data()) + hugePage - 1) & ~(hugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(bytes.data()) + bytes.capacity()) & ~(hugePage - 1);
    if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
  }
  bytes.resize(std::min(size, limit) + 1);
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

bool FileManager::removeItemAtPath(const std::string& path, const std::function<bool()>& shouldStop) const {
  using Case = FileManagerError::Case;
  if (path.empty()) throw FileManagerError(Case::couldNotRemoveItem, path, ENOENT);
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) throw FileManagerError(Case::couldNotRemoveItem, path, errno);
  std::string item = path;
  while (item.size() > 1 && item.ends_with('/')) item.pop_back();
  const std::string folder = item.find('/') == std::string::npos ? "." : parentPath(item);
  const std::string name = item.substr(item.rfind('/') + 1);
  if (name.empty() || name == "." || name == ".." || item == "/") throw FileManagerError(Case::couldNotRemoveItem, path, EINVAL);
  const int parent = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) throw FileManagerError(Case::couldNotRemoveItem, path, errno);
  TreeRemoval removal(shouldStop);
  bool removed = false;
  try {
    removed = removal.removeEntry(parent, folder, name, S_ISDIR(info.st_mode) ? DT_DIR : DT_REG);
  } catch (...) {
    ::close(parent);
    throw;
  }
  ::close(parent);
  return removed;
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
  ContainedCopy copy{real, source, options, {}, {}, std::nullopt, {}, {}, {}, {}};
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
