// What an update check's copy costs and how it ends, through the updates
// service and through `package-tool check`: the build products under
// `.build` stay out (what `swift package update` reads there stays in); a
// link out to a sparse file allocates no more than that file; a link to more
// than a small file system can take fails the check with one line naming the
// folder, the bound and the sizes, and leaves the file system as it was; and
// Cancel, SIGTERM, the time-out and the exit stop a copy that would never
// end by itself, and remove it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/Updates/PackageRowTexts.h"
#include "app/Updates/PackageUpdateService.h"
#include "tests/Basalt/Foundation/LogCapture.h"
#include "tests/app/Updates/FakeSwiftFixture.h"
#include "tests/support/Sandbox.h"

namespace wendaro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::json;
using testing::resolvedV1;
using CostCheck = FetchAvailablePackageUpdatesOperation;

const std::string failedText = "\xE2\x9A\xA0\xEF\xB8\x8F Failed to fetch package dependencies.";

// A file of `size` bytes with 1 MiB of data at each offset, holes elsewhere.
void makeSparseFile(const fs::path& path, off_t size, const std::vector<off_t>& offsets) {
  fs::create_directories(path.parent_path());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  const std::string data(1 << 20, 'd');
  for (off_t offset : offsets) ASSERT_EQ(::pwrite(fd, data.data(), data.size(), offset), ssize_t(data.size()));
  ASSERT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
}

long long allocatedAt(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return static_cast<long long>(info.st_blocks) * 512;
}

// A folder whose copy would never end by itself, cheap to make and to
// remove: each level links twice to the next (the copy takes every path, 2^30
// of them) and once to one folder of FIFOs, which the copy looks at one by
// one and leaves out.
fs::path makeEndlessFolder(const fs::path& at) {
  constexpr int levels = 30;
  fs::create_directories(at / "fifos");
  for (int i = 0; i < 1000; ++i) ::mkfifo((at / "fifos" / ("f" + std::to_string(i))).c_str(), 0600);
  for (int level = 0; level <= levels; ++level) {
    const fs::path node = at / ("level" + std::to_string(level));
    fs::create_directories(node);
    if (level == levels) break;
    const fs::path next = at / ("level" + std::to_string(level + 1));
    fs::create_symlink(next, node / "a");
    fs::create_symlink(next, node / "b");
    fs::create_symlink(at / "fifos", node / "fifos");
  }
  return at / "level0";
}

// Runs the case again in a sandbox where a folder is a tmpfs of its own (of
// `size` bytes when given): none in the outer process, which only reports
// the inner one's result; the folder inside. Copies that go on until they
// are stopped run there: on a disk file system busy with other work, making
// and removing folders can take milliseconds each.
std::optional<fs::path> insideTmpfs(std::optional<std::size_t> size = std::nullopt) {
  constexpr const char* folderVariable = "WENDARO_TEST_TMPFS";
  if (const char* inside = std::getenv(folderVariable)) return fs::path(inside);
  const fs::path folder = testing::testHome() / "tmpfs";
  fs::create_directories(folder);
  std::vector<std::string> sandbox{"--dev-bind", "/", "/"};
  if (size) sandbox.insert(sandbox.end(), {"--size", std::to_string(*size)});
  sandbox.insert(sandbox.end(),
                 {"--tmpfs", folder.string(), "--setenv", folderVariable, folder.string(), "--die-with-parent"});
  testing::rerunCaseInSandbox("WENDARO_TEST_TMPFS_RUN", sandbox);
  return std::nullopt;
}

struct CheckToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

// `package-tool check` with the arguments, its environment changed by
// `variables` ("NAME=value ...").
CheckToolRun runPackageToolCheck(const std::string& arguments, const std::string& variables = "") {
  const fs::path out = testing::testHome() / "check-out", err = testing::testHome() / "check-err";
  const std::string command = variables + " " + std::string(PACKAGE_TOOL) + " check " + arguments + " >'" + out.string() +
                              "' 2>'" + err.string() + "'";
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, testing::fileText(out), testing::fileText(err)};
}

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::size_t linesWith(const std::vector<std::string>& lines, const std::string& text) {
  return static_cast<std::size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

class UpdateCheckCostTest : public testing::FakeSwiftTest {
 protected:
  void TearDown() override {
    service_->swiftQueue->cancelAllOperations();
    service_->swiftQueue->waitUntilAllOperationsAreFinished();
    testing::spinMainLoopFor(20ms);
    FakeSwiftTest::TearDown();
  }

  // A package whose `swift` finds an update, with a fresh folder outside it.
  fs::path makeUpdatingPackage(const fs::path& folder) {
    return makePackageAt(folder, {{"resolved", resolvedV1({{"a", "2"}})}}, resolvedV1({{"a", "1"}}));
  }

  // One check through the service, to its end: the row's state text.
  std::string checkThroughService(const fs::path& folder) {
    service_->addPackages({folderURL(folder)});
    auto package = *std::find_if(service_->trackedPackages().begin(), service_->trackedPackages().end(),
                                 [&](const auto& p) { return p->url() == folderURL(folder); });
    EXPECT_TRUE(testing::spinMainLoopUntil([&] { return !package->isLoading(); }, 60s));
    return PackageRowTexts::of(*package).state;
  }

  std::shared_ptr<PackageUpdateService> service_ = std::make_shared<PackageUpdateService>();
};

// What the copy holds, and what it allocates, as the `swift` in it saw it.
TEST_F(UpdateCheckCostTest, TheCopyHoldsWhatTheUpdateReadsAndAllocatesNoMoreThanItsOriginal) {
  const off_t gib = off_t(1) << 30;
  struct Case {
    std::string name;
    std::function<void(const fs::path& package, const fs::path& outside)> setUp;
    std::vector<std::string> present, absent;
  };
  const std::vector<Case> cases{
      {"build products",
       [&](const fs::path& package, const fs::path&) {
         const fs::path build = package / ".build";
         makeSparseFile(build / "debug" / "App", gib, {0});
         makeSparseFile(build / "release" / "Lib.o", gib / 2, {gib / 4});
         makeSparseFile(build / "arm64-apple-macosx" / "debug" / "index" / "store", gib / 2, {0});
         testing::writeText(build / "debug.yaml", "client: {}\n");
         fs::create_directories(build / "repositories" / "a-1234");
         testing::writeText(build / "repositories" / "a-1234" / "HEAD", "ref: refs/heads/main\n");
         fs::create_directories(build / "checkouts" / "a" / "Sources");
         testing::writeText(build / "checkouts" / "a" / "Package.swift", "// a\n");
         fs::create_directories(build / "artifacts" / "x");
         testing::writeText(build / "artifacts" / "x" / "x.zip", "zip");
         testing::writeText(build / "workspace-state.json", "{}");
         fs::create_directories(package / "Sources" / "App" / ".build");
         testing::writeText(package / "Sources" / "App" / ".build" / "kept", "not the package's .build");
       },
       {".build/repositories/a-1234/HEAD", ".build/checkouts/a/Package.swift", ".build/artifacts/x/x.zip",
        ".build/workspace-state.json", "Sources/App/.build/kept"},
       {".build/debug", ".build/release", ".build/arm64-apple-macosx", ".build/debug.yaml"}},
      {"link out to a sparse file",
       [&](const fs::path& package, const fs::path& outside) {
         makeSparseFile(outside / "disk.img", 5 * gib, {0, 3 * gib});
         fs::create_symlink(outside / "disk.img", package / "disk.img");
       },
       {"disk.img"},
       {}},
  };
  for (const std::string path : {"service", "package-tool"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(path + ": " + c.name);
      const fs::path package = makeUpdatingPackage(root_ / path / c.name);
      const fs::path outside = root_ / path / (c.name + " outside");
      fs::create_directories(outside);
      c.setUp(package, outside);
      const std::size_t before = runs().size();
      if (path == "service") {
        EXPECT_EQ(checkThroughService(package), "Package \xE2\x80\x9C" "a\xE2\x80\x9D has an update available.");
      } else {
        auto run = runPackageToolCheck("'" + package.string() + "'");
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(json::parse(run.out)["state"], "updatesAvailable");
      }
      ASSERT_EQ(runs().size(), before + 1);
      const json seen = runs().back();
      for (const auto& item : c.present) EXPECT_TRUE(seen["tree"].contains(item)) << item;
      for (const auto& item : c.absent) EXPECT_FALSE(seen["tree"].contains(item)) << item;
      if (seen["allocated"].contains("disk.img")) {
        EXPECT_GT(seen["allocated"]["disk.img"].get<long long>(), 0);
        EXPECT_LE(seen["allocated"]["disk.img"].get<long long>(), allocatedAt(outside / "disk.img"));
      }
    }
  }
}

// A link out to 96 MiB, on a file system of 64 MiB: the copy stops before it
// would leave less than 6.4 MiB free, the check fails with one line naming
// the folder, the bound and the sizes, and the file system is as before.
TEST_F(UpdateCheckCostTest, ACopyThatWouldFillItsFileSystemFailsAndLeavesItAsItWas) {
  const auto tmpfs = insideTmpfs(64 << 20);
  if (!tmpfs) return;
  const fs::path small = *tmpfs;
  const fs::path outside = root_ / "assets";
  fs::create_directories(outside);
  testing::writeText(outside / "part0", std::string(16 << 20, 'p'));
  for (int i = 1; i < 6; ++i) fs::create_hard_link(outside / "part0", outside / ("part" + std::to_string(i)));

  for (const std::string path : {"service", "package-tool"}) {
    SCOPED_TRACE(path);
    const fs::path package = makeUpdatingPackage(small / ("Bounded by the " + path));
    fs::create_symlink(outside, package / "assets");
    const auto before = namesIn(small);
    struct statvfs fileSystem {};
    ASSERT_EQ(::statvfs(small.c_str(), &fileSystem), 0);
    const auto freeBefore = fileSystem.f_bfree;

    std::vector<std::string> lines;
    if (path == "service") {
      basalt::testing::LogCapture log;
      EXPECT_EQ(checkThroughService(package), failedText);
      lines = log.lines();
    } else {
      auto run = runPackageToolCheck("'" + package.string() + "'");
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(json::parse(run.out)["text"], failedText);
      lines = linesOf(run.err);
    }
    ASSERT_EQ(linesWith(lines, "would leave less than"), 1u) << json(lines).dump(1);
    const std::string line = lines[std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
                                      return l.find("would leave less than") != std::string::npos;
                                    }) - lines.begin()];
    for (const std::string& named : std::vector<std::string>{"path: \"" + package.string() + "\"", "less than 6.4 MiB free",
                                                             "file system of 64.0 MiB",
                                                             "16.0 MiB more for " + (package / "assets" / "part").string()}) {
      EXPECT_NE(line.find(named), std::string::npos) << named << "\n" << line;
    }
    EXPECT_TRUE(runs().empty()) << "swift never ran";
    EXPECT_EQ(namesIn(small), before) << "nothing left behind";
    ASSERT_EQ(::statvfs(small.c_str(), &fileSystem), 0);
    EXPECT_EQ(fileSystem.f_bfree, freeBefore);
  }
}

// Cancel 0.2 s into a copy that would never end: the copy is gone within a
// second, the check queued behind it runs, and the row stays cancelled.
TEST_F(UpdateCheckCostTest, CancelStopsTheCopyAndTheNextCheckRuns) {
  const auto memory = insideTmpfs();
  if (!memory) return;
  basalt::testing::LogCapture log;
  const fs::path endless = makeUpdatingPackage(*memory / "Endless");
  fs::create_symlink(makeEndlessFolder(*memory / "endless"), endless / "tree");
  const fs::path next = makeUpdatingPackage(*memory / "Next");
  service_->addPackages({folderURL(endless)});
  service_->addPackages({folderURL(next)});
  auto stuck = service_->trackedPackages()[0];
  auto waiting = service_->trackedPackages()[1];
  ASSERT_EQ(stuck->url(), folderURL(endless));
  ASSERT_TRUE(testing::spinMainLoopUntil([] { return !CostCheck::liveTemporaryFolders().empty(); }));
  const fs::path copy = CostCheck::liveTemporaryFolders()[0].path();
  testing::spinMainLoopFor(200ms);
  ASSERT_TRUE(fs::exists(copy)) << "still copying";

  service_->cancelCheck(stuck);
  EXPECT_TRUE(testing::spinMainLoopUntil([&] { return !fs::exists(copy); }, 1s)) << "the copy is gone";
  EXPECT_TRUE(testing::spinMainLoopUntil([&] { return !runs().empty(); }, 2s)) << "the next check's swift ran";
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return !waiting->isLoading(); }));
  EXPECT_EQ(PackageRowTexts::of(*stuck).state, "Fetch operation was cancelled.");
  EXPECT_EQ(PackageRowTexts::of(*waiting).buttonTitle, "Update");
  EXPECT_EQ(linesWith(log.lines(), "copy duration:"), 1u) << "only the next check's copy ended";
  EXPECT_EQ(linesWith(log.lines(), "ERROR:"), 0u) << json(log.lines()).dump(1);
  EXPECT_TRUE(CostCheck::liveTemporaryFolders().empty());
}

// SIGTERM 0.2 s into a copy that would never end, and `--timeout 2`: the
// tool ends within a second of either, its copy removed.
TEST_F(UpdateCheckCostTest, PackageToolStopsAnEndlessCopyOnASignalOrItsTimeOut) {
  const auto memory = insideTmpfs();
  if (!memory) return;
  const fs::path endless = makeUpdatingPackage(*memory / "packages" / "Endless");
  fs::create_symlink(makeEndlessFolder(*memory / "endless"), endless / "tree");
  // The caches are on another file system: the copy is made beside the package.
  const fs::path copies = endless.parent_path();
  const auto before = namesIn(copies);

  auto start = std::chrono::steady_clock::now();
  auto timedOut = runPackageToolCheck("--timeout 2 '" + endless.string() + "'");
  EXPECT_LT(std::chrono::steady_clock::now() - start, testing::scaledTimeout(3s));
  EXPECT_EQ(timedOut.status, 1);
  EXPECT_NE(timedOut.err.find("check timed out after 2 s"), std::string::npos) << timedOut.err;
  EXPECT_EQ(namesIn(copies), before);

  const std::string tool = PACKAGE_TOOL;
  char* const argv[] = {const_cast<char*>(tool.c_str()), const_cast<char*>("check"), const_cast<char*>(endless.c_str()),
                        nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_TRUE(testing::eventually([&] { return namesIn(copies) != before; })) << "the copy never started";
  std::this_thread::sleep_for(200ms);
  ::kill(pid, SIGTERM);
  start = std::chrono::steady_clock::now();
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_LT(std::chrono::steady_clock::now() - start, testing::scaledTimeout(1s));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  EXPECT_EQ(namesIn(copies), before);
  EXPECT_TRUE(runs().empty());
}

// Exits 0.2 s into a check whose copy would never end.
TEST_CHILD(endlessCopyAtExit) {
  setenv("XDG_CACHE_HOME", std::getenv("CHECK_CACHES"), 1);
  auto check = std::make_shared<CostCheck>(foundation::URL::fileURLWithPath(std::getenv("CHECK_PACKAGE"), true));
  std::thread([check] { check->main(); }).detach();
  if (!testing::eventually([] { return !CostCheck::liveTemporaryFolders().empty(); })) std::_Exit(5);
  std::this_thread::sleep_for(200ms);
  for (const auto& folder : CostCheck::liveTemporaryFolders()) std::printf("%s\n", folder.path().c_str());
  // The steady clock is the system's monotonic one, the same in the test.
  std::printf("exit at %lld\n", static_cast<long long>(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::fflush(stdout);
  std::exit(0);
}

// The exit stops the copy within a second, so the exit handler removes it
// whole.
TEST_F(UpdateCheckCostTest, TheExitStopsACopyAndRemovesIt) {
  const auto memory = insideTmpfs();
  if (!memory) return;
  const fs::path endless = makeUpdatingPackage(*memory / "Endless");
  fs::create_symlink(makeEndlessFolder(*memory / "endless"), endless / "tree");
  const fs::path caches = *memory / "caches";
  fs::create_directories(caches);
  auto child = testing::runTestChild(
      "endlessCopyAtExit", {{"CHECK_CACHES", caches.string()}, {"CHECK_PACKAGE", endless.string()}, {"LOGLEVEL", "log"}},
      60s);
  const auto ended = std::chrono::steady_clock::now();
  ASSERT_EQ(child.exitCode, 0) << child.out << child.err;
  const std::size_t exitAt = child.out.find("exit at ");
  ASSERT_NE(exitAt, std::string::npos) << child.out;
  const std::chrono::steady_clock::time_point exited{
      std::chrono::steady_clock::duration(std::stoll(child.out.substr(exitAt + 8)))};
  EXPECT_LT(ended - exited, testing::scaledTimeout(1s));
  // Log lines at level log go to standard output too.
  const std::size_t start = child.out.find(caches.string() + "/");
  ASSERT_NE(start, std::string::npos) << child.out;
  const fs::path copy = child.out.substr(start, child.out.find('\n', start) - start);
  EXPECT_EQ(copy.parent_path(), caches);
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_TRUE(namesIn(caches).empty());
  EXPECT_EQ(child.out.find("copy duration:"), std::string::npos) << child.out;
  EXPECT_EQ(child.err.find("could not delete tmpdir"), std::string::npos) << child.err;
}

}  // namespace
}  // namespace wendaro
