#include "app/Updates/PackageUpdateRecord.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "Basalt/console/Logger.h"
#include "Platform/Foundation/AnyValue.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/JSONSerialization.h"
#include "Platform/Foundation/UUID.h"
#include "app/Updates/PackagePins.h"

namespace wendaro {

using foundation::Data;
using foundation::FileManager;

namespace {

constexpr const char* resolvedName = "Package.resolved";
constexpr std::size_t recordReadLimit = PackageUpdateRecord::recordReadLimit;
// A record's file: its line, then the previous bytes. Records of earlier
// versions are one JSON document each, the bytes in base64 in it.
constexpr std::string_view recordExtension = ".record";
constexpr std::string_view oldRecordExtension = ".json";
constexpr std::string_view recordFormat = "2";
constexpr const char* setAsideName = "set-aside";
// A record's line holds a URL and a path, each at most a path's length
// (escaped), and a few short fields.
constexpr std::size_t lineReadLimit = 64 * 1024;
// Links followed to the file a Package.resolved names, as the system does.
constexpr int linkHops = 40;

// An owned descriptor.
class FD {
 public:
  FD() = default;
  explicit FD(int fd) : fd_(fd) {}
  FD(FD&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FD& operator=(FD&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  ~FD() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

std::string shown(const std::string& path) { return FileManager::displayPath(path); }

bool writeAll(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(written);
  }
  return true;
}

// Replaces the file `name` in the folder with the bytes, all or nothing: a
// new file beside it, synced, renamed over it. A file that was there keeps
// its permissions; a new one gets `newMode`.
bool replaceFile(int folder, const std::string& name, const std::vector<std::uint8_t>& bytes, mode_t newMode,
                 std::string& problem) {
  struct stat old {};
  const bool existed = ::fstatat(folder, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode);
  const std::string temporary = "." + name + "." + foundation::UUID().uuidString();
  FD file(::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, newMode));
  if (!file) {
    problem = std::strerror(errno);
    return false;
  }
  bool written = writeAll(file.get(), bytes) && (!existed || ::fchmod(file.get(), old.st_mode & 07777) == 0) &&
                 ::fsync(file.get()) == 0;
  if (!written) problem = std::strerror(errno);
  file.reset();
  if (written && ::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
    problem = std::strerror(errno);
    written = false;
  }
  if (!written) {
    ::unlinkat(folder, temporary.c_str(), 0);
    return false;
  }
  ::fsync(folder);
  return true;
}

// Reads the regular file `name` of the folder, links not followed; none
// when there is none. Throws the reason on failure.
std::optional<Data> readFileAt(int folder, const std::string& name, std::size_t limit) {
  FD file(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!file) {
    if (errno == ENOENT) return std::nullopt;
    throw std::string(std::strerror(errno));
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) throw std::string(std::strerror(errno));
  if (!S_ISREG(info.st_mode)) throw std::string("not a regular file");
  if (static_cast<std::uint64_t>(info.st_size) > limit) throw std::string("too large");
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[65536];
  for (;;) {
    const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::string(std::strerror(errno));
    }
    if (got == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + got);
    if (bytes.size() > limit) throw std::string("too large");
  }
  return Data(std::move(bytes));
}

// The tracked folder at the path, when it is the folder of the identity.
struct OpenedFolder {
  FD fd;
  bool moved = false;
};

OpenedFolder openFolder(const std::string& path, const FolderIdentity& identity) {
  OpenedFolder opened;
  opened.fd = FD(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!opened.fd) {
    opened.moved = errno == ENOENT || errno == ENOTDIR || errno == ELOOP;
    if (!opened.moved) basalt::console::error("cannot open the package folder:", shown(path), std::strerror(errno));
    return opened;
  }
  struct stat info {};
  if (::fstat(opened.fd.get(), &info) != 0 || FolderIdentity{info.st_dev, info.st_ino} != identity) {
    opened.fd.reset();
    opened.moved = true;
  }
  return opened;
}

// The file the folder's Package.resolved names: the folder that holds it
// and its name there, links followed as `swift` follows them when it
// writes. Throws the reason on failure.
struct Target {
  FD folder;
  std::string name;
};

Target resolvedTarget(int packageFolder) {
  Target target{FD(::fcntl(packageFolder, F_DUPFD_CLOEXEC, 0)), resolvedName};
  if (!target.folder) throw std::string(std::strerror(errno));
  for (int hop = 0; hop < linkHops; ++hop) {
    struct stat info {};
    if (::fstatat(target.folder.get(), target.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return target;
      throw std::string(std::strerror(errno));
    }
    if (!S_ISLNK(info.st_mode)) return target;
    char buffer[PATH_MAX];
    const ssize_t length = ::readlinkat(target.folder.get(), target.name.c_str(), buffer, sizeof buffer);
    if (length < 0) throw std::string(std::strerror(errno));
    const std::string link(buffer, static_cast<std::size_t>(length));
    const auto slash = link.rfind('/');
    if (slash == std::string::npos) {
      target.name = link;
      continue;
    }
    const std::string parent = slash == 0 ? "/" : link.substr(0, slash);
    const std::string name = link.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") throw std::string("the link names a folder");
    FD next(::openat(target.folder.get(), parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!next) throw std::string(std::strerror(errno));
    target.folder = std::move(next);
    target.name = name;
  }
  throw std::string(std::strerror(ELOOP));
}

// The folder `name` of `parent` (a path when `parent` is AT_FDCWD), opened
// when it is a folder of the user's alone; made (0700) when `make` and it
// is missing. Logs why it is not used, naming it `shownPath`.
FD openPrivateFolder(int parent, const std::string& name, const std::string& shownPath, bool make) {
  if (make && ::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) {
    basalt::console::error("cannot make the folder for previous Package.resolved files:", shownPath, std::strerror(errno));
    return FD();
  }
  struct stat info {};
  if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT || make) basalt::console::error("cannot use", shownPath, std::strerror(errno));
    return FD();
  }
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 07777) != 0700) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%o", static_cast<unsigned>(info.st_mode & 07777));
    basalt::console::error("not keeping previous Package.resolved files in", shownPath,
                           "- it is no folder of this user's alone: mode", mode, "owner", std::to_string(info.st_uid));
    return FD();
  }
  FD fd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat opened {};
  if (!fd || ::fstat(fd.get(), &opened) != 0 || opened.st_dev != info.st_dev || opened.st_ino != info.st_ino) {
    basalt::console::error("cannot use", shownPath, "it changed while it was opened");
    return FD();
  }
  return fd;
}

// The keeping folder, opened when it is a folder of the user's alone;
// made (0700) when `make` and it is missing. Logs why it is not used.
FD openKeepingFolder(bool make) {
  const std::string folder = PackageUpdateRecord::keepingFolder();
  if (make) {
    const std::string caches = FileManager::default_().cachesFolderURL().path();
    if (g_mkdir_with_parents(caches.c_str(), 0700) != 0) {
      basalt::console::error("cannot make the folder for previous Package.resolved files:", shown(folder), std::strerror(errno));
      return FD();
    }
  }
  return openPrivateFolder(AT_FDCWD, folder, shown(folder), make);
}

// Moves the record file `name` of the keeping folder into the set-aside
// folder, its time stamped now: its removal counts from the move (its own
// time was its update's). Its new path; none after a log line.
std::optional<std::string> moveAside(int keeping, const std::string& name) {
  const std::string where = PackageUpdateRecord::setAsideFolder();
  FD aside = openPrivateFolder(keeping, setAsideName, shown(where), true);
  if (!aside) return std::nullopt;
  const struct timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
  bool moved = ::utimensat(keeping, name.c_str(), now, AT_SYMLINK_NOFOLLOW) == 0;
  if (moved && ::renameat2(keeping, name.c_str(), aside.get(), name.c_str(), RENAME_NOREPLACE) != 0) {
    // A file system without the flag: a link that cannot replace anything.
    moved = errno == EINVAL && ::linkat(keeping, name.c_str(), aside.get(), name.c_str(), 0) == 0 &&
            ::unlinkat(keeping, name.c_str(), 0) == 0;
  }
  if (!moved) {
    basalt::console::error("cannot set aside", shown(PackageUpdateRecord::keepingFolder() + "/" + name), "in", shown(where),
                           std::strerror(errno));
    return std::nullopt;
  }
  return where + "/" + name;
}

std::atomic<bool> cachesFolderIsPrivate = false;

bool isRecordName(const std::string& name) {
  return name.starts_with("update-") && (name.ends_with(recordExtension) || name.ends_with(oldRecordExtension));
}

// A record's fields from its line (or, for a record of an earlier version,
// its document); none when they do not make a record.
std::optional<PackageUpdateRecord> recordFromFields(const std::string& name, const foundation::AnyDictionary& fields) {
  auto text = [&](const char* key) -> const std::string* {
    auto found = fields.find(key);
    return found == fields.end() ? nullptr : found->second.asString();
  };
  const std::string *url = text("url"), *device = text("device"), *inode = text("inode"), *digest = text("previousDigest");
  if (!url || !device || !inode || !digest) return std::nullopt;
  auto folderURL = foundation::URL::withString(*url);
  if (!folderURL || !folderURL->isFileURL()) return std::nullopt;
  PackageUpdateRecord record;
  record.name = name;
  record.url = *url;
  record.path = folderURL->fileSystemRepresentation();
  try {
    record.folder = {static_cast<dev_t>(std::stoull(*device)), static_cast<ino_t>(std::stoull(*inode))};
  } catch (const std::exception&) {
    return std::nullopt;
  }
  record.previousDigest = *digest;
  record.previousOnDisk = true;
  if (const std::string* updated = text("updatedDigest")) record.updatedDigest = *updated;
  return record;
}

std::optional<foundation::AnyDictionary> parseObject(std::span<const std::uint8_t> bytes) {
  try {
    foundation::AnyValue document = foundation::JSONSerialization::jsonObject(bytes);
    if (const auto* fields = document.asDictionary()) return *fields;
  } catch (const foundation::JSONSerializationError&) {
  }
  return std::nullopt;
}

std::size_t parseSize(const std::string* text) {
  if (!text || text->empty() || text->find_first_not_of("0123456789") != std::string::npos || text->size() > 18) {
    return std::string::npos;
  }
  return static_cast<std::size_t>(std::stoull(*text));
}

// A record of an earlier version holds the previous file, in base64, as one
// text of its document: the text is taken out before the document is
// parsed (Undo reads it), so that reading such a record costs little more
// than reading its file. The key, with its quotes, can stand only as a key
// (a quote inside a text is escaped); a document the writer did not write
// this way is parsed whole.
void skipPreviousValue(std::vector<std::uint8_t>& bytes) {
  static constexpr std::string_view key = "\"previous\":\"";
  const auto found = std::search(bytes.begin(), bytes.end(), key.begin(), key.end());
  if (found == bytes.end()) return;
  const std::size_t start = static_cast<std::size_t>(found - bytes.begin()) + key.size();
  for (std::size_t at = start; at < bytes.size();) {
    const void* quote = std::memchr(bytes.data() + at, '"', bytes.size() - at);
    if (!quote) return;
    const std::size_t end = static_cast<std::size_t>(static_cast<const std::uint8_t*>(quote) - bytes.data());
    std::size_t backslashes = 0;
    while (end - backslashes > start && bytes[end - backslashes - 1] == '\\') ++backslashes;
    if (backslashes % 2 == 0) {
      bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.begin() + static_cast<std::ptrdiff_t>(end));
      return;
    }
    at = end + 1;
  }
}

// What a record's file turned out to be.
struct ReadRecord {
  std::optional<PackageUpdateRecord> record;
  // Its line names a format of another version.
  bool otherFormat = false;
};

// A record's file is read: its line (the previous bytes are left), or a
// record of an earlier version whole. No record when it is none; throws
// the reason when it cannot be read.
ReadRecord readRecord(int file, const std::string& name, std::size_t size) {
  if (name.ends_with(oldRecordExtension)) {
    std::vector<std::uint8_t> bytes(size);
    std::size_t done = 0;
    while (done < size) {
      const ssize_t got = ::read(file, bytes.data() + done, size - done);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw std::string(std::strerror(errno));
      if (got == 0) break;
      done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    skipPreviousValue(bytes);
    auto fields = parseObject(bytes);
    if (!fields) return {};
    auto record = recordFromFields(name, *fields);
    // The bytes are checked against their digest when Undo reads them.
    auto previous = fields->find("previous");
    const bool hasPrevious = previous != fields->end() && previous->second.asString();
    if (!record || hasPrevious == (record->previousDigest == PackageUpdateRecord::digest(std::nullopt))) return {};
    return {std::move(record)};
  }
  std::vector<std::uint8_t> line;
  std::uint8_t buffer[4096];
  std::size_t end = std::string::npos;
  while (end == std::string::npos && line.size() < std::min(size, lineReadLimit)) {
    const ssize_t got = ::read(file, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw std::string(std::strerror(errno));
    if (got == 0) break;
    const std::size_t before = line.size();
    line.insert(line.end(), buffer, buffer + got);
    for (std::size_t i = before; i < line.size(); ++i) {
      if (line[i] == '\n') {
        end = i;
        break;
      }
    }
  }
  if (end == std::string::npos) return {};
  line.resize(end);
  auto fields = parseObject(line);
  if (!fields) return {};
  auto format = fields->find("format");
  const std::string* formatText = format == fields->end() ? nullptr : format->second.asString();
  if (!formatText) return {};
  // Another version's record, which this one cannot read: that version
  // may still need it.
  if (*formatText != recordFormat) return {std::nullopt, true};
  auto record = recordFromFields(name, *fields);
  auto previousSize = fields->find("previousSize");
  const std::size_t previous = parseSize(previousSize == fields->end() ? nullptr : previousSize->second.asString());
  if (!record || previous > PackagePins::fileReadLimit) return {};
  // The bytes that follow the line are all there: nothing was cut off.
  const bool none = record->previousDigest == PackageUpdateRecord::digest(std::nullopt);
  if ((none && previous != 0) || end + 1 + previous != size) return {};
  return {std::move(record)};
}

}  // namespace

std::optional<FolderIdentity> FolderIdentity::of(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return FolderIdentity{info.st_dev, info.st_ino};
}

std::string PackageUpdateRecord::digest(const std::optional<Data>& bytes) {
  if (!bytes) return "none";
  gchar* hex = g_compute_checksum_for_data(G_CHECKSUM_SHA256, bytes->data(), bytes->size());
  std::string result = hex;
  g_free(hex);
  return result;
}

std::string PackageUpdateRecord::keepingFolder() {
  return FileManager::default_().cachesFolderURL().appendingPathComponent("UpdateUndo").path();
}

std::string PackageUpdateRecord::setAsideFolder() { return keepingFolder() + "/" + setAsideName; }

void PackageUpdateRecord::setCachesFolderPrivate(bool isPrivate) { cachesFolderIsPrivate = isPrivate; }

bool PackageUpdateRecord::cachesFolderPrivate() { return cachesFolderIsPrivate; }

bool PackageUpdateRecord::store() {
  FD keeping = openKeepingFolder(true);
  if (!keeping) return false;
  if (name.empty()) name = "update-" + foundation::UUID().uuidString() + std::string(recordExtension);
  foundation::AnyDictionary fields{
      {"format", foundation::AnyValue(std::string(recordFormat))},
      {"url", foundation::AnyValue(url)},
      {"path", foundation::AnyValue(shown(path))},
      {"device", foundation::AnyValue(std::to_string(folder.device))},
      {"inode", foundation::AnyValue(std::to_string(folder.inode))},
      {"previousDigest", foundation::AnyValue(previousDigest)},
      {"previousSize", foundation::AnyValue(std::to_string(previous ? previous->size() : 0))},
  };
  if (updatedDigest) fields.emplace("updatedDigest", foundation::AnyValue(*updatedDigest));
  // One line: the writer escapes every line break inside the texts.
  std::vector<std::uint8_t> bytes = foundation::JSONSerialization::data(foundation::AnyValue(std::move(fields))).bytes();
  bytes.push_back('\n');
  if (previous) bytes.insert(bytes.end(), previous->bytes().begin(), previous->bytes().end());
  std::string problem;
  if (!replaceFile(keeping.get(), name, bytes, 0600, problem)) {
    basalt::console::error("cannot keep the previous Package.resolved of", shown(path), "in", shown(keepingFolder()), problem);
    return false;
  }
  return true;
}

std::optional<Data> PackageUpdateRecord::previousBytes() const {
  if (!previousOnDisk) return previous;
  if (previousDigest == digest(std::nullopt)) return std::nullopt;
  FD keeping = openKeepingFolder(false);
  if (!keeping) throw std::string("the record cannot be read");
  auto file = readFileAt(keeping.get(), name, recordReadLimit);
  if (!file) throw Damaged{"the record is gone", true};
  std::optional<Data> bytes;
  if (name.ends_with(oldRecordExtension)) {
    const auto fields = parseObject(file->span());
    const std::string* text = nullptr;
    if (fields) {
      if (auto found = fields->find("previous"); found != fields->end()) text = found->second.asString();
    }
    if (text) {
      gsize length = 0;
      guchar* decoded = g_base64_decode(text->c_str(), &length);
      bytes = Data(decoded, length);
      g_free(decoded);
    }
  } else {
    const auto& all = file->bytes();
    auto end = std::find(all.begin(), all.end(), std::uint8_t('\n'));
    if (end != all.end()) bytes = Data(std::vector<std::uint8_t>(end + 1, all.end()));
  }
  if (!bytes || digest(bytes) != previousDigest) throw Damaged{"the record is damaged: its previous file does not match its digest"};
  return bytes;
}

std::optional<std::string> PackageUpdateRecord::setAside() const {
  if (name.empty()) return std::nullopt;
  FD keeping = openKeepingFolder(false);
  if (!keeping) return std::nullopt;
  return moveAside(keeping.get(), name);
}

std::size_t PackageUpdateRecord::removeExpiredSetAside() {
  FD keeping = openKeepingFolder(false);
  if (!keeping) return 0;
  FD aside = openPrivateFolder(keeping.get(), setAsideName, shown(setAsideFolder()), false);
  if (!aside) return 0;
  DIR* listing = ::fdopendir(::fcntl(aside.get(), F_DUPFD_CLOEXEC, 0));
  if (!listing) return 0;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) {
    if (std::string entryName = entry->d_name; isRecordName(entryName)) names.push_back(std::move(entryName));
  }
  ::closedir(listing);
  const auto kept = std::chrono::duration_cast<std::chrono::seconds>(setAsideKept).count();
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::size_t removed = 0;
  struct stat info {};
  for (const auto& entryName : names) {
    if (::fstatat(aside.get(), entryName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
    if (now.tv_sec - info.st_mtim.tv_sec <= kept) continue;
    if (::unlinkat(aside.get(), entryName.c_str(), 0) == 0) {
      ++removed;
    } else if (errno != ENOENT) {
      basalt::console::error("cannot remove", shown(setAsideFolder() + "/" + entryName), std::strerror(errno));
    }
  }
  return removed;
}

void PackageUpdateRecord::discard() const {
  if (name.empty()) return;
  FD keeping = openKeepingFolder(false);
  if (!keeping) return;
  if (::unlinkat(keeping.get(), name.c_str(), 0) != 0 && errno != ENOENT) {
    basalt::console::error("cannot remove", shown(keepingFolder() + "/" + name), std::strerror(errno));
  }
}

PackageUpdateRecord::Stored PackageUpdateRecord::readStored(bool tidy) {
  Stored stored;
  FD keeping = openKeepingFolder(false);
  if (!keeping) return stored;
  DIR* listing = ::fdopendir(::fcntl(keeping.get(), F_DUPFD_CLOEXEC, 0));
  if (!listing) return stored;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) {
    if (std::string entryName = entry->d_name; isRecordName(entryName)) names.push_back(std::move(entryName));
  }
  ::closedir(listing);
  auto couldNotRead = [&](const std::string& why) {
    ++stored.unreadable;
    if (stored.readError.empty()) stored.readError = why;
  };
  auto remove = [&](const std::string& entryName) {
    if (!tidy) return;
    if (::unlinkat(keeping.get(), entryName.c_str(), 0) != 0 && errno != ENOENT) {
      basalt::console::error("cannot remove", shown(keepingFolder() + "/" + entryName), std::strerror(errno));
    }
  };
  for (const auto& entryName : names) {
    struct stat info {};
    if (::fstatat(keeping.get(), entryName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) couldNotRead(std::strerror(errno));
      continue;
    }
    // A folder, a link or a device named like a record is none of the
    // program's: it stays as it is.
    if (!S_ISREG(info.st_mode)) {
      ++stored.notFiles;
      continue;
    }
    FD file(::openat(keeping.get(), entryName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat opened {};
    if (!file || ::fstat(file.get(), &opened) != 0) {
      if (errno != ENOENT) couldNotRead(std::strerror(errno));
      continue;
    }
    if (!S_ISREG(opened.st_mode)) {
      ++stored.notFiles;
      continue;
    }
    if (static_cast<std::uint64_t>(opened.st_size) > recordReadLimit) {
      ++stored.tooLarge;
      remove(entryName);
      continue;
    }
    try {
      auto read = readRecord(file.get(), entryName, static_cast<std::size_t>(opened.st_size));
      if (read.record) {
        read.record->modified = opened.st_mtim.tv_sec * 1'000'000'000LL + opened.st_mtim.tv_nsec;
        stored.records.push_back(std::move(*read.record));
      } else if (read.otherFormat) {
        ++stored.otherFormat;
      } else {
        ++stored.unparsable;
        remove(entryName);
      }
    } catch (const std::string& problem) {
      couldNotRead(problem);
    }
  }
  return stored;
}

PackageUpdateRecord::Read PackageUpdateRecord::readResolved(const std::string& path, const FolderIdentity& identity) {
  Read read;
  OpenedFolder opened = openFolder(path, identity);
  if (!opened.fd) {
    read.folderMoved = opened.moved;
    read.failed = !opened.moved;
    return read;
  }
  try {
    Target target = resolvedTarget(opened.fd.get());
    read.bytes = readFileAt(target.folder.get(), target.name, PackagePins::fileReadLimit);
  } catch (const std::string& problem) {
    basalt::console::error("cannot read Package.resolved of", shown(path), problem);
    read.failed = true;
  }
  return read;
}

PackageUpdateRecord::Undo PackageUpdateRecord::undo() const {
  OpenedFolder opened = openFolder(path, folder);
  if (!opened.fd) return opened.moved ? Undo::folderMovedOrRemoved : Undo::failed;
  try {
    Target target = resolvedTarget(opened.fd.get());
    const std::string now = digest(readFileAt(target.folder.get(), target.name, PackagePins::fileReadLimit));
    if (finished() && now != *updatedDigest) return Undo::changedSince;
    if (!finished() && now == previousDigest) return Undo::unchanged;
    if (const auto bytes = previousBytes()) {
      std::string problem;
      if (!replaceFile(target.folder.get(), target.name, bytes->bytes(), 0644, problem)) throw problem;
    } else if (::unlinkat(target.folder.get(), target.name.c_str(), 0) != 0 && errno != ENOENT) {
      throw std::string(std::strerror(errno));
    }
    if (!finished()) {
      basalt::console::log("put back the previous Package.resolved of", shown(path), "after an update that did not finish: it held",
                           now, "and holds", previousDigest, "again");
    }
    return Undo::putBack;
  } catch (const Damaged& damaged) {
    // Nothing can ever be put back from it: it is set aside, not offered
    // again, and the line tells where it is.
    std::string where = "nothing is left of it";
    if (!damaged.gone) {
      const auto aside = setAside();
      where = aside ? "it is set aside: " + shown(*aside) : "it stays: " + shown(keepingFolder() + "/" + name);
    }
    basalt::console::error("could not put back Package.resolved of", shown(path), "-", damaged.reason, "- nothing was changed;",
                           where);
    return Undo::recordDamaged;
  } catch (const std::string& problem) {
    basalt::console::error("could not put back Package.resolved of", shown(path), problem);
    return Undo::failed;
  }
}

}  // namespace wendaro
