// The file manager's file tests, folder creation, removal and copies, the
// item-replacement folders, and the errno text their failures carry.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/ProcessInfo.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/TestSupport.h"

using foundation::FileManager;
using foundation::FileManagerError;

namespace {

std::string inHome(const std::string& relative) { return (wendaro::testing::testHome() / relative).string(); }

void writeFile(const std::string& path) { std::ofstream(path) << "x"; }

// Runs `body` and returns a copy of the error it throws, so that a test can check kind, code, path
// and message one by one. Exceptions of other types pass through. If nothing is thrown, the test
// is marked as failed and a placeholder comes back, so the caller's further checks still run and
// may report failures that merely follow from the first.
template <class F>
FileManagerError expectFailure(F&& body) {
  try {
    body();
  } catch (const FileManagerError& error) {
    return error;
  }
  ADD_FAILURE() << "no FileManagerError";
  return FileManagerError(FileManagerError::Case::couldNotRemoveItem, "", 0);
}

}  // namespace

TEST(FileManager, FileExists) {
  auto& fm = FileManager::default_();
  writeFile(inHome("file"));
  std::filesystem::create_symlink(inHome("file"), inHome("link"));
  std::filesystem::create_symlink(inHome("missing"), inHome("dangling"));
  EXPECT_TRUE(fm.fileExistsAtPath(inHome("file")));
  EXPECT_TRUE(fm.fileExistsAtPath(inHome("link")));
  EXPECT_TRUE(fm.fileExistsAtPath(wendaro::testing::testHome().string()));
  // The test follows links: the one to a file counts as existing, the one whose target is missing
  // does not, although the link itself is there.
  EXPECT_FALSE(fm.fileExistsAtPath(inHome("dangling")));
  EXPECT_FALSE(fm.fileExistsAtPath(inHome("missing")));
  EXPECT_FALSE(fm.fileExistsAtPath(""));
}

TEST(FileManager, CreateDirectory) {
  auto& fm = FileManager::default_();
  fm.createDirectoryAtPath(inHome("a/b/c"), true);
  EXPECT_TRUE(std::filesystem::is_directory(inHome("a/b/c")));
  fm.createDirectoryAtPath(inHome("a/b/c"), true);  // existing: no failure

  // Without the flag for missing parents only the last folder may be created; here "x" does not
  // exist, so the system reports ENOENT.
  auto error = expectFailure([&] { fm.createDirectoryAtPath(inHome("x/y"), false); });
  EXPECT_EQ(error.kind(), FileManagerError::Case::couldNotCreateDirectory);
  EXPECT_EQ(error.code(), ENOENT);
  EXPECT_EQ(error.message(), "No such file or directory");
  EXPECT_EQ(error.path(), inHome("x/y"));

  writeFile(inHome("plain"));
  // The flag forgives an existing folder but not an existing file of that name. If the file stands
  // in the middle of the path instead, the code is ENOTDIR.
  EXPECT_EQ(expectFailure([&] { fm.createDirectoryAtPath(inHome("plain"), true); }).code(), EEXIST);
  EXPECT_EQ(expectFailure([&] { fm.createDirectoryAtPath(inHome("plain/sub"), true); }).code(), ENOTDIR);
  // The same existing folder that passed with the flag above is an error without it: errno 17,
  // EEXIST.
  EXPECT_EQ(expectFailure([&] { fm.createDirectoryAtPath(inHome("a"), false); }).description(),
            "couldNotCreateDirectory(path: \"" + inHome("a") + "\", errno: 17, message: \"File exists\")");
}

TEST(FileManager, RemoveItem) {
  auto& fm = FileManager::default_();
  fm.createDirectoryAtPath(inHome("tree/inner"), true);
  writeFile(inHome("tree/inner/f"));
  writeFile(inHome("single"));
  fm.removeItemAtPath(inHome("single"));
  fm.removeItemAtPath(inHome("tree"));
  EXPECT_FALSE(std::filesystem::exists(inHome("single")));
  EXPECT_FALSE(std::filesystem::exists(inHome("tree")));

  // The file went with the first removal, so the second finds nothing and has to say so instead of
  // passing silently.
  auto error = expectFailure([&] { fm.removeItemAtPath(inHome("single")); });
  EXPECT_EQ(error.kind(), FileManagerError::Case::couldNotRemoveItem);
  EXPECT_EQ(error.code(), ENOENT);
}

TEST(FileManager, RemovalTakesLinksNotTheirTargets) {
  auto& fm = FileManager::default_();
  fm.createDirectoryAtPath(inHome("outside/deep"), true);
  writeFile(inHome("outside/deep/keep"));
  writeFile(inHome("outside/file"));
  fm.createDirectoryAtPath(inHome("folder/sub"), true);
  writeFile(inHome("folder/sub/f"));
  std::filesystem::create_directory_symlink(inHome("outside"), inHome("folder/sub/link-to-outside"));
  std::filesystem::create_symlink(inHome("outside/file"), inHome("folder/file-link"));
  fm.removeItemAtPath(inHome("folder"));
  // symlink_status looks at the item itself. For the top-level link below this matters, since a
  // plain existence test would follow it and report its target.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(inHome("folder"))));
  EXPECT_TRUE(std::filesystem::exists(inHome("outside/deep/keep")));
  EXPECT_TRUE(std::filesystem::exists(inHome("outside/file")));

  // A link given itself goes as a link.
  std::filesystem::create_directory_symlink(inHome("outside"), inHome("top-link"));
  fm.removeItemAtPath(inHome("top-link"));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(inHome("top-link"))));
  EXPECT_TRUE(std::filesystem::exists(inHome("outside/deep/keep")));
}

// Builds a tree that only its owner may change, some of it without write
// or even search permission, beside an outside folder its links lead to;
// removes it as a copy is removed (first stopped, then whole) and prints
// what happened.
TEST_CHILD(removeATreeOfOwnersModes) {
  // Folder modes do not stop the superuser.
  if (::geteuid() == 0 && !wendaro::testing::dropPrivileges()) {
    std::printf("cannot drop privileges\n");
    return;
  }
  auto& fm = FileManager::default_();
  fm.createDirectoryAtPath(inHome("outside/deep"), true);
  writeFile(inHome("outside/deep/keep"));
  fm.createDirectoryAtPath(inHome("tree/many"), true);
  for (int i = 0; i < 300; ++i) writeFile(inHome("tree/many/f" + std::to_string(i)));
  fm.createDirectoryAtPath(inHome("tree/read-only/locked"), true);
  writeFile(inHome("tree/read-only/a"));
  writeFile(inHome("tree/read-only/locked/b"));
  std::filesystem::create_directory_symlink(inHome("outside"), inHome("tree/read-only/out"));
  std::filesystem::create_symlink(inHome("outside/deep/keep"), inHome("tree/file-link"));
  // The modes are taken away after the contents are in place, since nothing could be added to
  // these folders afterwards. An owner without special rights cannot unlink entries of a folder
  // that lacks write or search permission, so the removal has to widen the modes first.
  std::filesystem::permissions(inHome("tree/read-only/locked"), std::filesystem::perms::none);
  std::filesystem::permissions(inHome("tree/read-only"), std::filesystem::perms(0555));
  try {
    int asked = 0;
    // The callback says stop the second time it is asked, so the removal returns false with the
    // tree partly there. The call after it passes no callback and has to finish from that
    // half-removed state.
    const bool whole = fm.removeItemAtPath(inHome("tree"), [&] { return ++asked == 2; });
    std::printf("stopped: %s, tree left: %s\n", whole ? "no" : "yes", std::filesystem::exists(inHome("tree")) ? "yes" : "no");
    std::printf("removed: %s\n", fm.removeItemAtPath(inHome("tree"), {}) ? "yes" : "no");
  } catch (const FileManagerError& error) {
    std::printf("failed: %s\n", error.description().c_str());
  }
  std::printf("tree left: %s, outside kept: %s\n", std::filesystem::exists(inHome("tree")) ? "yes" : "no",
              std::filesystem::exists(inHome("outside/deep/keep")) ? "yes" : "no");
}

// A copy's removal takes everything, as `rm -rf` does, also folders its
// owner cannot write or enter as their modes stand; never what a link leads
// to; and it stops when asked, between items.
TEST(FileManager, ARemovalOfOwnedItemsTakesAllButWhatLinksLeadTo) {
  // The work is done in a child process because giving up privileges would otherwise affect the
  // tests that run later in this one.
  auto child = wendaro::testing::runTestChild("removeATreeOfOwnersModes");
  ASSERT_EQ(child.exitCode, 0) << child.err;
  // A superuser who cannot change identity would pass without the modes ever being put to the
  // test, so the case is skipped.
  if (child.out.starts_with("cannot drop privileges")) GTEST_SKIP() << child.out;
  EXPECT_EQ(child.out,
            "stopped: yes, tree left: yes\n"
            "removed: yes\n"
            "tree left: no, outside kept: yes\n");
  auto& fm = FileManager::default_();
  // The form with a callback reports a missing item in the same way as the plain one, rather than
  // returning false, which stands for a removal that was stopped.
  EXPECT_EQ(expectFailure([&] { fm.removeItemAtPath(inHome("missing"), {}); }).code(), ENOENT);
}

TEST(FileManager, UserFoldersAndGroupContainers) {
  auto& fm = FileManager::default_();
  using foundation::SearchPathDirectory;
  using foundation::SearchPathDomainMask;
  using foundation::URL;
  EXPECT_EQ(fm.urlsForDirectory(SearchPathDirectory::cachesDirectory, SearchPathDomainMask::userDomainMask),
            std::vector<URL>{URL::fileURLWithPath(inHome("cache"), true)});
  EXPECT_EQ(fm.urlsForDirectory(SearchPathDirectory::applicationSupportDirectory, SearchPathDomainMask::userDomainMask),
            std::vector<URL>{URL::fileURLWithPath(inHome("data"), true)});

  auto container = fm.containerURLForSecurityApplicationGroupIdentifier("TEAM.group.example");
  ASSERT_TRUE(container);
  EXPECT_EQ(container->path(), inHome("data/TEAM.group.example"));
  EXPECT_TRUE(container->hasDirectoryPath());
  // The call that returns the URL has also created the folder, so a caller can write into it right
  // away.
  EXPECT_TRUE(std::filesystem::is_directory(container->path()));
  for (const char* identifier : {"", ".", "..", "a/b", "../up"}) {
    EXPECT_EQ(fm.containerURLForSecurityApplicationGroupIdentifier(identifier), std::nullopt) << identifier;
  }
}

TEST(FileManager, ExecutableAndReadableFiles) {
  auto& fm = FileManager::default_();
  writeFile(inHome("tool"));
  std::filesystem::permissions(inHome("tool"), std::filesystem::perms(0755));
  writeFile(inHome("data"));
  std::filesystem::permissions(inHome("data"), std::filesystem::perms(0644));
  std::filesystem::create_symlink(inHome("tool"), inHome("tool-link"));
  struct Case {
    std::string path;
    bool executable, readable;
  };
  // Links are followed, so the link to the tool counts as executable. The folder's search
  // permission uses the same mode bit as execution, which is why folders have to be told apart
  // explicitly; they still count as readable.
  for (const auto& c : std::vector<Case>{{inHome("tool"), true, true},
                                         {inHome("tool-link"), true, true},
                                         {inHome("data"), false, true},
                                         {inHome("cache"), false, true},  // a folder is no executable file
                                         {inHome("missing"), false, false},
                                         {"", false, false}}) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(fm.isExecutableFileAtPath(c.path), c.executable);
    EXPECT_EQ(fm.isReadableFileAtPath(c.path), c.readable);
  }
}

TEST(FileManager, CopyKeepsModesAndSkipsSpecialFiles) {
  auto& fm = FileManager::default_();
  fm.createDirectoryAtPath(inHome("source/sub/empty"), true);
  std::ofstream(inHome("source/sub/text")) << "contents\n";
  std::ofstream(inHome("source/big"), std::ios::binary) << std::string(3 << 20, 'z');
  writeFile(inHome("source/run"));
  std::filesystem::permissions(inHome("source/run"), std::filesystem::perms(0750));
  writeFile(inHome("source/locked"));
  std::filesystem::permissions(inHome("source/locked"), std::filesystem::perms(0400));
  // Opening a FIFO for reading normally blocks until a writer comes, so the copy has to recognise
  // it by its type before opening it.
  ASSERT_EQ(::mkfifo(inHome("source/fifo").c_str(), 0600), 0);
  // The copy of this folder must end up with the same mode 0555, yet has to be filled first. The
  // mode can therefore be put in place only after the contents are written.
  std::filesystem::permissions(inHome("source/sub"), std::filesystem::perms(0555));

  fm.copyItemAtPath(inHome("source"), inHome("copy"));
  auto status = [](const std::string& path) { return std::filesystem::symlink_status(path); };
  EXPECT_EQ(status(inHome("copy/run")).permissions(), std::filesystem::perms(0750));
  EXPECT_EQ(status(inHome("copy/locked")).permissions(), std::filesystem::perms(0400));
  EXPECT_EQ(status(inHome("copy/sub")).permissions(), std::filesystem::perms(0555));
  EXPECT_TRUE(std::filesystem::is_directory(inHome("copy/sub/empty")));
  // Within a folder the FIFO is passed over in silence. Named as the item to copy, further down,
  // it is an error with ENOTSUP, since nothing would be copied at all.
  EXPECT_FALSE(std::filesystem::exists(status(inHome("copy/fifo"))));
  std::ifstream text(inHome("copy/sub/text"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(text), {}), "contents\n");
  EXPECT_EQ(std::filesystem::file_size(inHome("copy/big")), std::uintmax_t(3 << 20));

  // A copy does not overwrite: the destination file from the first copy is still there and leads
  // to EEXIST.
  auto existing = expectFailure([&] { fm.copyItemAtPath(inHome("source/big"), inHome("copy/big")); });
  EXPECT_EQ(existing.kind(), FileManagerError::Case::couldNotCopyItem);
  EXPECT_EQ(existing.code(), EEXIST);
  EXPECT_EQ(expectFailure([&] { fm.copyItemAtPath(inHome("missing"), inHome("other")); }).code(), ENOENT);
  EXPECT_EQ(expectFailure([&] { fm.copyItemAtPath(inHome("source/fifo"), inHome("fifo-copy")); }).code(), ENOTSUP);
  // Write permission comes back on both folders, as their contents could not be deleted by an
  // ordinary user otherwise.
  std::filesystem::permissions(inHome("source/sub"), std::filesystem::perms(0755));
  std::filesystem::permissions(inHome("copy/sub"), std::filesystem::perms(0755));
}

// Nothing in a copy leads out of it. What each kind of link becomes, the
// copy taken through a link to the folder.
TEST(FileManager, ACopyHasNoWayOut) {
  auto& fm = FileManager::default_();
  namespace fs = std::filesystem;
  const fs::path home = wendaro::testing::testHome() / "contained";
  const fs::path real = home / "real", outside = home / "outside";
  fs::create_directories(real / "Sources" / "Lib");
  fs::create_directories(outside / "build" / "debug");
  std::ofstream(real / "Sources" / "Lib" / "Lib.swift") << "lib";
  std::ofstream(outside / "shared.txt") << "shared";
  std::ofstream(outside / "build" / "debug" / "App.o") << "object";
  fs::create_symlink(outside / "build" / "debug", outside / "build" / "latest");  // a link in an outside folder
  fs::create_symlink(real / "Sources" / "Lib" / "Lib.swift", outside / "build" / "back");  // and one back in
  // The copy starts from this link, not from `real`. Links whose text goes by either path have to
  // be recognised as pointing inside.
  fs::create_symlink(real, home / "tracked");
  struct Case {
    std::string name, target;
    std::string becomes;  // "link TEXT", "file CONTENT", "dir", or "left out"
  };
  // Links that stay inside remain links, with their text rewritten as the shortest relative path
  // from the link's own folder: Sources/Alias/../Lib/./Lib.swift becomes Sources/Lib/Lib.swift.
  // Links to existing files or folders outside become copies of them, and dangling ones outside or
  // devices are left out. The two loop links name each other inside the folder and stay, but "walk
  // loop" has to pass through one of them and never arrives.
  const std::vector<Case> cases{
      {"relative", "Sources/Lib/Lib.swift", "link Sources/Lib/Lib.swift"},
      {"Sources/Alias", "Lib", "link Lib"},
      {"roundabout", "Sources/Alias/../Lib/./Lib.swift", "link Sources/Lib/Lib.swift"},
      {"absolute", (real / "Sources" / "Lib").string(), "link Sources/Lib"},
      {"through the tracked link", (home / "tracked" / "Sources").string(), "link Sources"},
      {"Sources/Lib/up", "..", "link .."},
      {"Sources/Lib/top", "../../.", "link ../.."},
      {"loop-a", "loop-b", "link loop-b"},
      {"loop-b", "loop-a", "link loop-a"},
      {"dangling inside", "Sources/missing/new.swift", "link Sources/missing/new.swift"},
      {"Sources/escape", "../../outside/shared.txt", "file shared"},
      {"shared", (outside / "shared.txt").string(), "file shared"},
      {".build", (outside / "build").string(), "dir"},
      {"dangling outside", (outside / "missing").string(), "left out"},
      {"escaping dangling", "../outside/missing/deeper", "left out"},
      {"device", "/dev/null", "left out"},
      {"walk loop", "loop-a/x", "left out"},
      {"ancestor", home.string(), "dir"},
  };
  // Creating a link does not need its target, so the order of the rows does not matter. Names with
  // a slash go into folders made above.
  for (const auto& c : cases) fs::create_symlink(c.target, real / c.name);

  std::vector<std::string> leftOut;
  fm.copyItemAtPath((home / "tracked").string(), (home / "copy").string(),
                    [&](const std::string& path, const std::string&) { leftOut.push_back(path); });
  const fs::path copy = home / "copy";
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(copy))) << "the tracked link is followed";
  std::vector<std::string> expectedLeftOut;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path item = copy / c.name;
    // The type of the item itself is wanted; following a link here would make a kept link look
    // like the file or folder it leads to.
    const auto type = fs::symlink_status(item).type();
    if (c.becomes.starts_with("link ")) {
      ASSERT_EQ(type, fs::file_type::symlink);
      // "link " and "file " are both five characters long, so the same cut leaves the expected
      // text or content.
      EXPECT_EQ(fs::read_symlink(item).string(), c.becomes.substr(5));
    } else if (c.becomes.starts_with("file ")) {
      ASSERT_EQ(type, fs::file_type::regular);
      std::ifstream in(item);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.becomes.substr(5));
    } else if (c.becomes == "dir") {
      EXPECT_EQ(type, fs::file_type::directory);
    } else {
      EXPECT_EQ(type, fs::file_type::not_found);
      // Left-out items are reported by their place in the source, spelled through the link the
      // caller passed, not through the real folder.
      expectedLeftOut.push_back((home / "tracked" / c.name).string());
    }
  }
  // Inside a copied outside folder: its own links lead to copies, a link
  // back into the tracked folder to its place in the copy.
  EXPECT_EQ(fs::symlink_status(copy / ".build" / "latest").type(), fs::file_type::directory);
  // From the folder .build in the copy, one step up reaches the copy's top, where Sources lies.
  // The text thus leads to the copied file, not to the original.
  EXPECT_EQ(fs::read_symlink(copy / ".build" / "back").string(), "../Sources/Lib/Lib.swift");
  // The copy of a folder that holds the tracked folder and the copy leaves
  // both out, so the walk ends.
  for (const char* name : {"real", "copy"}) expectedLeftOut.push_back((home / "tracked" / "ancestor" / name).string());
  // Seen from the ancestor folder in the copy, the parent is the copy's top, which is the
  // counterpart of the tracked folder.
  EXPECT_EQ(fs::read_symlink(copy / "ancestor" / "tracked").string(), "..");
  // The order in which a folder lists its entries is not fixed, so both lists are sorted before
  // they are compared.
  std::sort(leftOut.begin(), leftOut.end());
  std::sort(expectedLeftOut.begin(), expectedLeftOut.end());
  EXPECT_EQ(leftOut, expectedLeftOut);

  // A link to a file is the file.
  fm.copyItemAtPath((real / "shared").string(), (home / "shared-copy").string());
  EXPECT_EQ(fs::symlink_status(home / "shared-copy").type(), fs::file_type::regular);
}

// A file of `size` bytes holding `data` bytes of "d" at each of `at`,
// holes elsewhere.
void writeSparseFile(const std::string& path, off_t size, const std::vector<off_t>& at, std::size_t data) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  const std::string bytes(data, 'd');
  // Writing at an offset beyond the end leaves the range in between as a hole, where the file
  // system supports holes. A short write fails the check as well.
  for (off_t offset : at) ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
  // Sets the final size without writing data, so a file whose last run ends earlier gets a hole at
  // its end.
  ASSERT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
}

std::uint64_t allocatedBytes(const std::string& path) {
  // Starts out zeroed, so a path that does not exist counts as 0 bytes. The sum over three files
  // in the bounded copy below relies on this, as one of them may not have been written.
  struct stat info {};
  ::lstat(path.c_str(), &info);
  // st_blocks counts units of 512 bytes, whatever block size the file system itself uses.
  return static_cast<std::uint64_t>(info.st_blocks) * 512;
}

// Holes stay holes, data stays data, and the copy counts what it allocated.
TEST(FileManager, ACopyAllocatesWhatItsOriginalDoes) {
  auto& fm = FileManager::default_();
  fm.createDirectoryAtPath(inHome("sparse/source"), true);
  const off_t gib = off_t(1) << 30;
  // Three runs of 1 MiB at the start, at 3 GiB and right up to the end: 5 GiB of size with 3 MiB
  // of data. The last run ends exactly at the size, so a copy that loses the tail would be
  // noticed.
  writeSparseFile(inHome("sparse/source/image"), 5 * gib, {0, 3 * gib, 5 * gib - (1 << 20)}, 1 << 20);
  std::ofstream(inHome("sparse/source/text")) << "text";

  FileManager::CopyOptions options;
  auto result = fm.copyItemAtPath(inHome("sparse/source"), inHome("sparse/copy"), options);
  const std::string image = inHome("sparse/copy/image");
  EXPECT_EQ(std::filesystem::file_size(image), std::uintmax_t(5 * gib));
  EXPECT_LE(allocatedBytes(image), allocatedBytes(inHome("sparse/source/image")));
  // The lower bound catches a copy that turns data into holes; the upper one above catches holes
  // filled with zeros.
  EXPECT_GE(allocatedBytes(image), std::uint64_t(3) << 20);
  const std::uint64_t allocated =
      allocatedBytes(image) + allocatedBytes(inHome("sparse/copy/text")) + allocatedBytes(inHome("sparse/copy"));
  // The reported total may differ from the measured one by 64 KiB in either direction. The next
  // check adds the margin on its left side instead of subtracting it, since these numbers are
  // unsigned and could wrap around.
  EXPECT_LE(result.allocatedBytes, allocated + (64 << 10));
  EXPECT_GE(result.allocatedBytes + (64 << 10), allocated);
  EXPECT_EQ(result.clonedBytes, 0u) << "no reflinks on this file system";
  std::ifstream in(image, std::ios::binary);
  // Three offsets lie in data, among them the last byte; the one at 1 GiB lies in a hole and has
  // to read as zero.
  for (off_t offset : {off_t(0), 3 * gib, 5 * gib - 1, gib}) {
    in.seekg(offset);
    EXPECT_EQ(in.get(), offset == gib ? 0 : 'd') << offset;
  }
}

// Reflinks are asked for once per pair of file systems that refuse them as
// unsupported, not once per file.
TEST(FileManager, ACopyAsksForReflinksOncePerRefusingFileSystem) {
  auto& fm = FileManager::default_();
  const std::string source = inHome("reflinks/source");
  fm.createDirectoryAtPath(source + "/inner", true);
  // Even numbers go to the top folder and odd ones to "inner", so the refusal has to be remembered
  // across folders. This is also why f7 is read from "inner" at the end.
  for (int i = 0; i < 20; ++i) std::ofstream(source + (i % 2 ? "/inner/f" : "/f") + std::to_string(i)) << "data " << i;
  writeFile(source + "/inner/empty");
  // Cuts the one byte away again. An empty file has nothing to share, so it is not counted: the
  // number expected on a sharing file system is 20, not 21.
  std::filesystem::resize_file(source + "/inner/empty", 0);
  auto result = fm.copyItemAtPath(source, inHome("reflinks/copy"), FileManager::CopyOptions{});
  // Which branch applies depends on the file system the tests run on. If the first attempt is
  // refused as unsupported, the other 19 files must be copied without asking again.
  if (result.clonedBytes > 0) {
    EXPECT_EQ(result.reflinkAttempts, 20u) << "a file system that shares: every file with data";
  } else {
    EXPECT_EQ(result.reflinkAttempts, 1u);
  }
  EXPECT_EQ(wendaro::testing::readFile(inHome("reflinks/copy/inner/f7")), "data 7");
}

// What the filter leaves out is gone without a word; the allocation bound
// stops the copy before it passes it, naming the bound and the sizes;
// `shouldStop` is asked between items and between chunks of a file.
TEST(FileManager, ACopyLeavesOutWhatItIsToldAndStopsAtItsBoundOrWhenAsked) {
  auto& fm = FileManager::default_();
  const std::string source = inHome("bounded/source");
  fm.createDirectoryAtPath(source + "/keep/drop", true);
  fm.createDirectoryAtPath(source + "/drop", true);
  std::ofstream(source + "/keep/drop/x") << "x";
  std::ofstream(source + "/drop/x") << "x";
  for (const char* name : {"one", "two", "three"}) std::ofstream(source + "/" + name) << std::string(1 << 20, 'z');
  std::ofstream(source + "/large") << std::string(40 << 20, 'l');

  std::vector<std::string> leftOut;
  FileManager::CopyOptions options;
  options.leftOut = [&](const std::string& path, const std::string&) { leftOut.push_back(path); };
  // The filter gets the item's position as path components below the copied folder. Only positions
  // with one component are turned down, so keep/drop, which has two, stays.
  options.includes = [](const std::vector<std::string>& position) {
    return !(position.size() == 1 && (position[0] == "drop" || position[0] == "large"));
  };
  fm.copyItemAtPath(source, inHome("bounded/filtered"), options);
  EXPECT_FALSE(std::filesystem::exists(inHome("bounded/filtered/drop")));
  EXPECT_FALSE(std::filesystem::exists(inHome("bounded/filtered/large")));
  EXPECT_TRUE(std::filesystem::exists(inHome("bounded/filtered/keep/drop/x"))) << "only at the position given";
  // Items the filter turns down are not reported; the callback hears about items the copy itself
  // has to leave out.
  EXPECT_TRUE(leftOut.empty());

  // 5 MiB halved is 2.5 MiB in whole bytes. Two of the three files of 1 MiB fit and the third
  // would pass the bound. The filter is still set, so the 40 MiB file plays no part.
  options.allocationLimit = (std::uint64_t(5) << 20) / 2;
  auto bound = expectFailure([&] { fm.copyItemAtPath(source, inHome("bounded/limited"), options); });
  EXPECT_EQ(bound.kind(), FileManagerError::Case::copyBound);
  EXPECT_EQ(bound.path(), source);
  EXPECT_NE(bound.message().find("would allocate more than 2.5 MiB: "), std::string::npos) << bound.message();
  // Which file meets the bound depends on the listing order, so the text is compared only up to
  // the slash before the name.
  EXPECT_NE(bound.message().find(" allocated, 1.0 MiB more for " + source + "/"), std::string::npos) << bound.message();
  // The bound is checked before a file is written, not after, so at most two of the three files
  // take up space.
  EXPECT_LE(allocatedBytes(inHome("bounded/limited/one")) + allocatedBytes(inHome("bounded/limited/two")) +
                allocatedBytes(inHome("bounded/limited/three")),
            std::uint64_t(2) << 20);

  // 40 MiB: three chunks, a look before each. Stopped at the third, two are
  // written.
  int asked = 0;
  // Resetting the options drops the filter, the bound and the callback for left-out items, so the
  // next copies are governed by `shouldStop` alone.
  options = {};
  options.shouldStop = [&] { return ++asked == 3; };
  auto stopped = expectFailure([&] { fm.copyItemAtPath(source + "/large", inHome("bounded/stopped"), options); });
  EXPECT_EQ(stopped.kind(), FileManagerError::Case::cancelled);
  EXPECT_EQ(stopped.path(), source + "/large");
  // The file written so far stays in place after a stop; it is up to the caller to remove it.
  EXPECT_EQ(std::filesystem::file_size(inHome("bounded/stopped")), FileManager::copyChunkSize * 2);
  asked = 0;
  options.shouldStop = [&] { return ++asked > 1000; };
  fm.copyItemAtPath(source + "/large", inHome("bounded/whole"), options);
  // A single file is asked about once per chunk, with no further question before the first chunk
  // or after the last.
  EXPECT_EQ(asked, 3);
  options.shouldStop = [] { return true; };
  EXPECT_EQ(expectFailure([&] { fm.copyItemAtPath(source, inHome("bounded/never"), options); }).kind(),
            FileManagerError::Case::cancelled);
  // The destination folder is created before the first question, so a copy stopped at once still
  // leaves an empty folder behind.
  EXPECT_TRUE(std::filesystem::is_empty(inHome("bounded/never"))) << "stopped before its first item";

  // The floor is a tenth of the given size, rounded down, but at most 1 GiB: 64 MiB gives 6710886
  // bytes, while a tenth of 20 GiB would be 2 GiB and is cut to 1 GiB.
  EXPECT_EQ(FileManager::freeSpaceFloor(std::uint64_t(64) << 20), (std::uint64_t(64) << 20) / 10);
  EXPECT_EQ(FileManager::freeSpaceFloor(std::uint64_t(20) << 30), std::uint64_t(1) << 30);
}

TEST(FileManager, ItemReplacementFolders) {
  auto& fm = FileManager::default_();
  using foundation::SearchPathDirectory;
  using foundation::SearchPathDomainMask;
  using foundation::URL;
  fm.createDirectoryAtPath(inHome("packages/App"), true);
  auto make = [&](const std::string& near) {
    return fm.urlForDirectory(SearchPathDirectory::itemReplacementDirectory, SearchPathDomainMask::userDomainMask,
                              URL::fileURLWithPath(near, true), true);
  };
  auto first = make(inHome("packages/App"));
  auto second = make(inHome("packages/App"));
  // Two requests for the same item get separate folders, so two replacements under way at once do
  // not write into each other.
  EXPECT_NE(first, second);
  for (const auto& folder : {first, second}) {
    struct stat info;
    ASSERT_EQ(::stat(folder.path().c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mask takes in the special bits too, so the folder must be open to its owner and to
    // nobody else.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(std::filesystem::path(folder.path()).parent_path(), inHome("cache"));
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
  }
  EXPECT_EQ(expectFailure([&] { make(inHome("missing")); }).kind(), FileManagerError::Case::couldNotCreateDirectory);

  // On another file system (shared memory is one, where it exists) the folder
  // goes beside the item.
  struct stat home, shared;
  // Continues only if shared memory exists, is another device than the test home and can be
  // written to. Otherwise the test is reported as skipped, though the checks above have run.
  if (::stat(inHome("").c_str(), &home) != 0 || ::stat("/dev/shm", &shared) != 0 || home.st_dev == shared.st_dev ||
      ::access("/dev/shm", W_OK) != 0) {
    GTEST_SKIP() << "no second writable file system";
  }
  // mkdtemp writes the chosen name over the X characters, so this has to be an array that can be
  // changed, not a pointer to a literal.
  char pattern[] = "/dev/shm/wendaro-test-XXXXXX";
  ASSERT_TRUE(::mkdtemp(pattern));
  const std::string elsewhere = std::string(pattern) + "/App";
  fm.createDirectoryAtPath(elsewhere, false);
  auto beside = make(elsewhere);
  // A rename cannot cross file systems, so a folder in the cache would not allow the item to be
  // swapped in by renaming.
  EXPECT_EQ(std::filesystem::path(beside.path()).parent_path(), pattern);
  // This folder lies outside the test home and is removed here, together with the replacement
  // folder inside it.
  fm.removeItemAtPath(pattern);
}

// Folders named with an owner that no longer runs (ended, or its process ID
// reused by a process started at another time) are abandoned; a running
// owner's, another program's, one without an owner record and a file are
// not. Hidden ones beside the given items count too.
TEST(FileManager, AbandonedItemReplacementFoldersAreThoseWhoseOwnerIsGone) {
  auto& fm = FileManager::default_();
  using foundation::ProcessInfo;
  using foundation::URL;
  fm.createDirectoryAtPath(inHome("packages/App"), true);
  const URL app = URL::fileURLWithPath(inHome("packages/App"), true);
  auto running = fm.urlForDirectory(foundation::SearchPathDirectory::itemReplacementDirectory,
                                    foundation::SearchPathDomainMask::userDomainMask, app, true);
  const pid_t ended = ::fork();
  // _exit ends the child at once, without running exit handlers or flushing output buffers
  // inherited from the test program. Waiting for it then clears its process entry, so its ID
  // really belongs to no process.
  if (ended == 0) ::_exit(0);
  ::waitpid(ended, nullptr, 0);
  const int pid = ProcessInfo::processInfo().processIdentifier();
  const auto started = ProcessInfo::startTimeOfProcess(pid);
  ASSERT_TRUE(started);
  EXPECT_FALSE(ProcessInfo::startTimeOfProcess(ended));
  const std::string stem = ProcessInfo::processInfo().processName() + "-item-replacement-";
  // The process ID is that of the running test, but the start time is one off. To the file manager
  // this looks like an owner that ended and whose ID went to a new process.
  const std::string reused = inHome("cache/" + stem + std::to_string(pid) + "-" + std::to_string(*started + 1) + "-AbCdE1");
  const std::string gone = inHome("cache/" + stem + std::to_string(ended) + "-42-AbCdE2");
  // The leading dot marks the hidden form used beside an item; it is found because `app`, which
  // lies in the same folder, is passed to the search.
  const std::string hidden = inHome("packages/." + stem + std::to_string(ended) + "-42-AbCdE3");
  for (const auto& path : {reused, gone, hidden, inHome("cache/" + stem + "AbCdE4"),
                           inHome("cache/other-item-replacement-" + std::to_string(ended) + "-42-AbCdE5")}) {
    fm.createDirectoryAtPath(path, false);
  }
  // Named like an abandoned folder of the ended process, but a plain file, so it must not be
  // listed.
  writeFile(inHome("cache/" + stem + std::to_string(ended) + "-42-AbCdE6"));

  std::vector<std::string> found;
  for (const auto& url : fm.abandonedItemReplacementDirectories({app})) found.push_back(url.path());
  std::sort(found.begin(), found.end());
  std::vector<std::string> expected{reused, gone, hidden};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected);
  // Ties the names made up above to the real ones: program, fixed middle part, process ID, start
  // time and a random ending. If the format changes, the names in this test have to change with
  // it.
  EXPECT_TRUE(std::filesystem::path(running.path()).filename().string().starts_with(
      stem + std::to_string(pid) + "-" + std::to_string(*started) + "-"));
}

TEST(FileManager, ContentsOfRegularFilesUpToTheLimit) {
  auto& fm = FileManager::default_();
  std::ofstream(inHome("text"), std::ios::binary) << "0123456789";
  std::filesystem::create_symlink(inHome("text"), inHome("link"));
  std::ofstream(inHome("empty"), std::ios::binary);
  // The limit is inclusive: ten bytes pass with a limit of 10 and are refused with a limit of 9.
  EXPECT_EQ(fm.contentsAtPath(inHome("text"), 10).textView(), "0123456789");
  // A link to a regular file is that file.
  EXPECT_EQ(fm.contentsAtPath(inHome("link"), 10).textView(), "0123456789");
  EXPECT_TRUE(fm.contentsAtPath(inHome("empty"), 0).empty());
  // Files of /proc say they hold nothing; they are read to their end.
  EXPECT_FALSE(fm.contentsAtPath("/proc/self/status", 1 << 20).empty());

  auto missing = expectFailure([&] { fm.contentsAtPath(inHome("missing"), 10); });
  EXPECT_EQ(missing.kind(), FileManagerError::Case::couldNotRead);
  EXPECT_EQ(missing.code(), ENOENT);
  auto tooLarge = expectFailure([&] { fm.contentsAtPath(inHome("text"), 9); });
  EXPECT_EQ(tooLarge.kind(), FileManagerError::Case::tooLarge);
  EXPECT_EQ(tooLarge.message(), "10 bytes, more than the limit of 9 bytes");
  EXPECT_EQ(tooLarge.description(),
            "tooLarge(path: \"" + inHome("text") + "\", message: \"10 bytes, more than the limit of 9 bytes\")");
  // A file that grows past the limit while it is read: /proc says 0 bytes.
  auto grows = expectFailure([&] { fm.contentsAtPath("/proc/self/maps", 16); });
  // The size given beforehand was within the limit, so the excess shows only while reading. The
  // message therefore names the limit but no size.
  EXPECT_EQ(grows.message(), "more than the limit of 16 bytes");
}

TEST(FileManager, ContentsRefuseWhatIsNoRegularFileAtOnce) {
  using wendaro::testing::HostileFile;
  const struct {
    HostileFile kind;
    FileManagerError::Case error;
    const char* message;
  } cases[] = {
      {HostileFile::devZero, FileManagerError::Case::notARegularFile, "a character device, not a regular file"},
      {HostileFile::fifo, FileManagerError::Case::notARegularFile, "a FIFO, not a regular file"},
      {HostileFile::folder, FileManagerError::Case::notARegularFile, "a folder, not a regular file"},
      {HostileFile::oversize, FileManagerError::Case::tooLarge, "67108865 bytes, more than the limit of 64 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(wendaro::testing::nameOf(c.kind));
    const std::string path = inHome("hostile");
    wendaro::testing::placeHostileFile(path, c.kind, FileManager::documentReadLimit);
    auto error = expectFailure([&] { FileManager::default_().contentsAtPath(path, FileManager::documentReadLimit); });
    EXPECT_EQ(error.kind(), c.error);
    // No system call failed; the refusal follows from the type or size alone, so there is no errno
    // to report.
    EXPECT_EQ(error.code(), 0);
    EXPECT_EQ(error.message(), c.message);
  }
}

TEST(FileManager, SizeTexts) {
  EXPECT_EQ(FileManager::sizeText(64u << 20), "64 MiB");
  EXPECT_EQ(FileManager::sizeText(16u << 10), "16 KiB");
  // A larger unit is used only when it divides the size exactly, so one byte more than 1 MiB is
  // written out in bytes and nothing is rounded away.
  EXPECT_EQ(FileManager::sizeText((1u << 20) + 1), "1048577 bytes");
  EXPECT_EQ(FileManager::sizeText(1), "1 byte");
}
