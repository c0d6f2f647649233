#include "Platform/WebKit/SharedObjectCheck.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

// This library's own ELF header, which the linker defines: the machine, word
// size and byte order a loadable library must share with it.
extern "C" const ElfW(Ehdr) __ehdr_start __attribute__((visibility("hidden")));

namespace webkit {

namespace {

using Header = ElfW(Ehdr);
using ProgramHeader = ElfW(Phdr);
using SectionHeader = ElfW(Shdr);

// Whether `count` entries of `entrySize` bytes, or `size` bytes, from
// `offset` on lie within a file of `fileSize` bytes (the values come from the
// file: nothing here may overflow).
bool tableFits(std::uint64_t offset, std::uint64_t count, std::uint64_t entrySize, std::uint64_t fileSize) {
  return offset <= fileSize && (entrySize == 0 || count <= (fileSize - offset) / entrySize);
}

bool rangeFits(std::uint64_t offset, std::uint64_t size, std::uint64_t fileSize) {
  return offset <= fileSize && size <= fileSize - offset;
}

class ReadOnlyFile {
 public:
  // (Without waiting for a writer, should the path name a pipe.)
  explicit ReadOnlyFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
  ~ReadOnlyFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  int fd() const { return fd_; }

  // Reads exactly `size` bytes at `offset` (the caller has checked that they
  // lie within the file).
  bool read(void* buffer, std::size_t size, std::uint64_t offset) const {
    auto* bytes = static_cast<char*>(buffer);
    while (size > 0) {
      ssize_t got = ::pread(fd_, bytes, size, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      bytes += got;
      size -= static_cast<std::size_t>(got);
      offset += static_cast<std::uint64_t>(got);
    }
    return true;
  }

 private:
  int fd_;
};

std::optional<std::string> headersProblem(const ReadOnlyFile& file, std::uint64_t fileSize) {
  Header header;
  if (fileSize < sizeof header || !file.read(&header, sizeof header, 0)) return "it is too short for an ELF header";
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) return "it is not an ELF file";
  const Header& own = __ehdr_start;
  if (header.e_ident[EI_CLASS] != own.e_ident[EI_CLASS]) {
    return header.e_ident[EI_CLASS] == ELFCLASS32 ? std::string("it is a 32-bit ELF file")
                                                  : "it is not a " + std::to_string(sizeof(void*) * 8) + "-bit ELF file";
  }
  if (header.e_ident[EI_DATA] != own.e_ident[EI_DATA]) return "it has the other byte order";
  if (header.e_ident[EI_VERSION] != EV_CURRENT || header.e_version != EV_CURRENT) {
    return "it has an unknown ELF version";
  }
  if (header.e_machine != own.e_machine) {
    return "it is built for another machine (ELF machine " + std::to_string(header.e_machine) + ")";
  }
  if (header.e_type != ET_DYN) return "it is not a shared object (ELF type " + std::to_string(header.e_type) + ")";

  if (header.e_phnum == 0) return "it has no program headers";
  if (header.e_phentsize != sizeof(ProgramHeader)) return "it has program headers of an unknown size";
  if (!tableFits(header.e_phoff, header.e_phnum, sizeof(ProgramHeader), fileSize)) {
    return "its program header table reaches past the end of the file";
  }
  // The loader reads no section, but the section header table comes last in
  // a file: a file cut short loses it first.
  if (header.e_shoff != 0) {
    if (header.e_shentsize != sizeof(SectionHeader)) return "it has section headers of an unknown size";
    std::uint64_t sections = header.e_shnum;
    if (sections == 0) {
      // More sections than the header can count: the first entry holds their number.
      SectionHeader first;
      if (!tableFits(header.e_shoff, 1, sizeof first, fileSize) || !file.read(&first, sizeof first, header.e_shoff)) {
        return "its section header table reaches past the end of the file";
      }
      sections = first.sh_size;
    }
    if (!tableFits(header.e_shoff, sections, sizeof(SectionHeader), fileSize)) {
      return "its section header table reaches past the end of the file";
    }
  }

  std::vector<ProgramHeader> segments(header.e_phnum);
  if (!file.read(segments.data(), segments.size() * sizeof(ProgramHeader), header.e_phoff)) {
    return "its program headers cannot be read";
  }
  bool loadable = false;
  for (const auto& segment : segments) {
    if (segment.p_filesz != 0 && !rangeFits(segment.p_offset, segment.p_filesz, fileSize)) {
      return segment.p_type == PT_LOAD ? "a loadable segment reaches past the end of the file"
                                       : "a segment reaches past the end of the file";
    }
    loadable = loadable || segment.p_type == PT_LOAD;
  }
  if (!loadable) return "it has no loadable segment";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> sharedObjectProblem(const std::string& path) {
  ReadOnlyFile file(path);
  if (file.fd() < 0) return path + ": cannot be opened: " + std::strerror(errno);
  struct stat status{};
  if (::fstat(file.fd(), &status) != 0) return path + ": cannot be read: " + std::strerror(errno);
  if (!S_ISREG(status.st_mode)) return path + ": not a regular file";
  auto problem = headersProblem(file, static_cast<std::uint64_t>(status.st_size));
  if (!problem) return std::nullopt;
  return path + " is not a complete ELF shared object for this machine: " + *problem;
}

}  // namespace webkit
