// The check of a library before dlopen, on copies of the web engine's
// library as the build made it: cut short at several lengths, with header
// fields changed (values near the top of their range included), and whole.

#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Platform/WebKit/SharedObjectCheck.h"
#include "tests/support/TestSupport.h"

namespace {

using Header = ElfW(Ehdr);
using ProgramHeader = ElfW(Phdr);
using SectionHeader = ElfW(Shdr);
using wendaro::testing::readFile;
using wendaro::testing::testHome;

// Copies the bytes out, as a table's offset in the string need not be aligned for T. Nothing
// checks the range: the caller makes sure that offset plus sizeof(T) lies within the bytes.
template <typename T>
T readAt(const std::string& bytes, std::uint64_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

template <typename T>
void writeAt(std::string& bytes, std::uint64_t offset, const T& value) {
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// Rewrites the ELF header in place. The bytes must still hold a full header, so the cases that
// also cut the file leave more than that.
void changeHeader(std::string& bytes, const std::function<void(Header&)>& change) {
  auto header = readAt<Header>(bytes, 0);
  change(header);
  writeAt(bytes, 0, header);
}

// Where the loadable segments' program headers are.
std::vector<std::uint64_t> loadableSegments(const std::string& bytes) {
  auto header = readAt<Header>(bytes, 0);
  std::vector<std::uint64_t> found;
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    // Offsets are collected rather than headers, so that a case can write a changed header back to
    // its place.
    std::uint64_t at = header.e_phoff + i * sizeof(ProgramHeader);
    if (readAt<ProgramHeader>(bytes, at).p_type == PT_LOAD) found.push_back(at);
  }
  return found;
}

TEST(SharedObjectCheck, OnlyACompleteSharedObjectForThisMachinePasses) {
  const std::string library = readFile(WENDARO_ENGINE_LIBRARY_FILE);
  // Has to hold before the first readAt, which would otherwise read past the end of the string.
  ASSERT_GT(library.size(), sizeof(Header));
  const auto header = readAt<Header>(library, 0);
  // The first offset behind the table: with the table at 64 and ten headers of 56 bytes it is 624,
  // and a cut to 623 loses the last header's last byte.
  const std::uint64_t programHeadersEnd = header.e_phoff + header.e_phnum * sizeof(ProgramHeader);
  ASSERT_GT(header.e_shoff, 100'000u) << "the section header table comes after the cut";
  const auto segments = loadableSegments(library);
  ASSERT_FALSE(segments.empty());
  // ELF lists loadable segments by ascending address; the two cuts below take the last one listed
  // to be the one ending furthest into the file.
  const auto last = readAt<ProgramHeader>(library, segments.back());
  const std::uint64_t segmentsEnd = last.p_offset + last.p_filesz;
  // Offsets this high wrap when a size is added: top - 8 plus one 56-byte program header gives 47,
  // which would pass a plain comparison with the file size.
  constexpr auto top = std::numeric_limits<std::uint64_t>::max();
  const std::string pastTheEnd = "past the end of the file";

  struct Case {
    // Also the trace label and the file's name, so it must not contain a slash.
    std::string name;
    std::function<void(std::string&)> change;
    std::string problem;  // a part of the reason; empty: accepted
  };
  // Each change gets its own copy of the library. "One byte short" counts on the section header
  // table ending at the file's last byte.
  const Case cases[] = {
      {"whole", [](std::string&) {}, ""},
      {"empty", [](std::string& bytes) { bytes.clear(); }, "it is too short for an ELF header"},
      {"cut inside the ELF header", [](std::string& bytes) { bytes.resize(sizeof(Header) - 1); },
       "it is too short for an ELF header"},
      {"cut after the ELF header", [](std::string& bytes) { bytes.resize(sizeof(Header)); },
       "its program header table reaches " + pastTheEnd},
      {"cut inside the program headers", [&](std::string& bytes) { bytes.resize(programHeadersEnd - 1); },
       "its program header table reaches " + pastTheEnd},
      {"cut to 100,000 bytes", [](std::string& bytes) { bytes.resize(100'000); },
       "its section header table reaches " + pastTheEnd},
      {"one byte short", [](std::string& bytes) { bytes.pop_back(); }, "its section header table reaches " + pastTheEnd},
      {"cut inside its last loadable segment, with no section header table",
       [&](std::string& bytes) {
         bytes.resize(segmentsEnd - 1);
         // Clears the section header table from the header, as it would lie behind the cut and
         // could be reported in place of the segment.
         changeHeader(bytes, [](Header& h) { h.e_shoff = 0, h.e_shnum = 0; });
       },
       "a loadable segment reaches " + pastTheEnd},
      {"cut after its last loadable segment, with no section header table",
       [&](std::string& bytes) {
         // One byte more than the case above: a segment ending exactly at the end of the file is
         // accepted.
         bytes.resize(segmentsEnd);
         changeHeader(bytes, [](Header& h) { h.e_shoff = 0, h.e_shnum = 0; });
       },
       ""},
      {"not ELF", [](std::string& bytes) { bytes.replace(0, 4, "#!/b"); }, "it is not an ELF file"},
      {"32-bit", [](std::string& bytes) { changeHeader(bytes, [](Header& h) { h.e_ident[EI_CLASS] = ELFCLASS32; }); },
       "it is a 32-bit ELF file"},
      {"big-endian", [](std::string& bytes) { changeHeader(bytes, [](Header& h) { h.e_ident[EI_DATA] = ELFDATA2MSB; }); },
       "it has the other byte order"},
      {"another machine",
       [](std::string& bytes) {
         // Picks a machine that differs from the build's on either architecture: AArch64 becomes
         // x86-64, anything else AArch64.
         changeHeader(bytes, [](Header& h) { h.e_machine = h.e_machine == EM_AARCH64 ? EM_X86_64 : EM_AARCH64; });
       },
       "it is built for another machine"},
      {"a program", [](std::string& bytes) { changeHeader(bytes, [](Header& h) { h.e_type = ET_EXEC; }); },
       "it is not a shared object (ELF type 2)"},
      {"an object file", [](std::string& bytes) { changeHeader(bytes, [](Header& h) { h.e_type = ET_REL; }); },
       "it is not a shared object (ELF type 1)"},
      {"no program headers", [](std::string& bytes) { changeHeader(bytes, [](Header& h) { h.e_phnum = 0; }); },
       "it has no program headers"},
      {"program headers of another size",
       [](std::string& bytes) { changeHeader(bytes, [](Header& h) { h.e_phentsize = 32; }); },
       "it has program headers of an unknown size"},
      {"program header table near the top of the offsets",
       [&](std::string& bytes) { changeHeader(bytes, [&](Header& h) { h.e_phoff = top - 8; }); },
       "its program header table reaches " + pastTheEnd},
      {"section header table near the top of the offsets",
       [&](std::string& bytes) { changeHeader(bytes, [&](Header& h) { h.e_shoff = top - 8; }); },
       "its section header table reaches " + pastTheEnd},
      {"a section count whose table size overflows",
       [&](std::string& bytes) {
         // A count of 0 with a table offset still set means, in ELF, that the real count is in
         // sh_size of the first section header.
         changeHeader(bytes, [](Header& h) { h.e_shnum = 0; });
         auto first = readAt<SectionHeader>(bytes, header.e_shoff);
         // With 64-byte section headers this is 2^58 + 1 entries, whose size of 2^64 + 64 wraps to
         // 64, a table that would seem to fit.
         first.sh_size = top / sizeof(SectionHeader) + 2;
         writeAt(bytes, header.e_shoff, first);
       },
       "its section header table reaches " + pastTheEnd},
      {"a loadable segment whose end overflows",
       [&](std::string& bytes) {
         const auto at = segments.front();
         auto segment = readAt<ProgramHeader>(bytes, at);
         // The end wraps as well: top - 0x10 + 0x100 comes out as 0xEF, well inside the file.
         segment.p_offset = top - 0x10;
         segment.p_filesz = 0x100;
         writeAt(bytes, at, segment);
       },
       "a loadable segment reaches " + pastTheEnd},
  };
  const std::filesystem::path folder = testHome() / "shared-objects";
  std::filesystem::create_directories(folder);
  for (const auto& [name, change, problem] : cases) {
    SCOPED_TRACE(name);
    std::string bytes = library;
    change(bytes);
    const std::filesystem::path file = folder / (name + ".so");
    // The temporary stream is closed at the end of this statement, so the whole file is on disk
    // before the check opens it.
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    auto found = webkit::sharedObjectProblem(file.string());
    if (problem.empty()) {
      EXPECT_EQ(found, std::nullopt);
    } else if (!found) {
      // Records the failure without leaving the loop, and keeps the branch below from
      // dereferencing an empty result.
      ADD_FAILURE() << "accepted";
    } else {
      // rfind from position 0 tests for a prefix: the message must begin with the path and this
      // sentence, while the reason may stand anywhere in it.
      EXPECT_EQ(found->rfind(file.string() + " is not a complete ELF shared object for this machine: ", 0), 0u) << *found;
      EXPECT_NE(found->find(problem), std::string::npos) << *found;
    }
  }

  // What is no file to read.
  EXPECT_EQ(webkit::sharedObjectProblem(folder.string()), folder.string() + ": not a regular file");
  // No case is called "none", so the file does not exist and opening it fails with the system's
  // own message.
  EXPECT_EQ(webkit::sharedObjectProblem((folder / "none.so").string()),
            (folder / "none.so").string() + ": cannot be opened: No such file or directory");
}

}  // namespace
