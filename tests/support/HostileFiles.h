#pragma once
// Files that a reader of outside input must refuse at once instead of
// waiting for them or reading them whole: a link to /dev/zero, a FIFO that
// no one writes, a folder, and a (sparse) file one byte over the reader's
// limit.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace wendaro::testing {

enum class HostileFile { devZero, fifo, folder, oversize };

inline constexpr HostileFile hostileFiles[] = {HostileFile::devZero, HostileFile::fifo, HostileFile::folder,
                                               HostileFile::oversize};

inline const char* nameOf(HostileFile kind) {
  switch (kind) {
    case HostileFile::devZero: return "link to /dev/zero";
    case HostileFile::fifo: return "FIFO without a writer";
    case HostileFile::folder: return "folder";
    case HostileFile::oversize: return "one byte over the limit";
  }
  return "?";
}

// Puts the kind of file at `path` (missing parents made, anything there
// before removed); `limit` is the reader's.
inline void placeHostileFile(const std::filesystem::path& path, HostileFile kind, std::size_t limit) {
  std::filesystem::create_directories(path.parent_path());
  std::filesystem::remove_all(path);
  bool made = false;
  switch (kind) {
    case HostileFile::devZero:
      std::filesystem::create_symlink("/dev/zero", path);
      made = true;
      break;
    case HostileFile::fifo: made = ::mkfifo(path.c_str(), 0600) == 0; break;
    case HostileFile::folder: made = std::filesystem::create_directory(path); break;
    case HostileFile::oversize: {
      int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      made = fd >= 0 && ::ftruncate(fd, static_cast<off_t>(limit) + 1) == 0;
      if (fd >= 0) ::close(fd);
      break;
    }
  }
  if (!made) throw std::runtime_error("cannot make " + std::string(nameOf(kind)) + " at " + path.string());
}

}  // namespace wendaro::testing
