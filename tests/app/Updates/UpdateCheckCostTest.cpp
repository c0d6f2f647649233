// What an update check's copy costs and how it ends, through the updates
// service and through `package-tool check`: the build products under
// `.build` stay out (what `swift package update` reads there stays in); a
// link out to a sparse file allocates no more than that file; a link to more
// than a small file system can take fails the check with one line naming the
// folder, the bound and the sizes, and leaves the file system as it was; a
// check reports, and the next one runs, before its copy is removed, and a
// copy that would pass the floor only while a removal is under way waits for
// it; Cancel, SIGTERM, SIGHUP, the time-out and the exit stop a copy that
// would never end by itself, and remove it (the exit what it can, the next
// start the rest); and no check starts once quitting has begun.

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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Foundation/OperationQueue.h"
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

// Six hard links to one file of 16 MiB: 96 MiB to copy, 16 MiB on disk.
fs::path makeLargeAssets(const fs::path& outside) {
  fs::create_directories(outside);
  testing::writeText(outside / "part0", std::string(16 << 20, 'p'));
  for (int i = 1; i < 6; ++i) fs::create_hard_link(outside / "part0", outside / ("part" + std::to_string(i)));
  return outside;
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
    CostCheck::holdRemovals(false);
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

  // With removals held, checks of the two folders queued one after the
  // other (the first sorts first by name): their packages.
  std::pair<std::shared_ptr<LocalPackageInfo>, std::shared_ptr<LocalPackageInfo>> checkOneAfterTheOther(
      const fs::path& first, const fs::path& second) {
    CostCheck::holdRemovals(true);
    service_->addPackages({folderURL(first)});
    service_->addPackages({folderURL(second)});
    EXPECT_EQ(service_->trackedPackages()[0]->url(), folderURL(first));
    return {service_->trackedPackages()[0], service_->trackedPackages()[1]};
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
  const fs::path outside = makeLargeAssets(root_ / "assets");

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
    CostCheck::waitForRemovals();
    EXPECT_EQ(namesIn(small), before) << "nothing left behind";
    ASSERT_EQ(::statvfs(small.c_str(), &fileSystem), 0);
    EXPECT_EQ(fileSystem.f_bfree, freeBefore);
  }
}

// A check that stops at its bound reports its failure, and the check queued
// behind it runs, while the removal of its partial copy is still under way
// (held here until both have happened): neither waits for the removal.
TEST_F(UpdateCheckCostTest, ACheckStoppedAtItsBoundReportsAndTheNextRunsBeforeItsCopyIsRemoved) {
  const auto tmpfs = insideTmpfs(64 << 20);
  if (!tmpfs) return;
  const fs::path bounded = makeUpdatingPackage(*tmpfs / "Bounded");
  fs::create_symlink(makeLargeAssets(root_ / "assets"), bounded / "assets");
  const fs::path next = makeUpdatingPackage(*tmpfs / "Next");
  const auto before = namesIn(*tmpfs);
  const auto [first, second] = checkOneAfterTheOther(bounded, next);

  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return !first->isLoading(); }));
  EXPECT_EQ(PackageRowTexts::of(*first).state, failedText);
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return !second->isLoading(); }));
  EXPECT_EQ(PackageRowTexts::of(*second).buttonTitle, "Update") << "the next check ran to its end";
  EXPECT_EQ(runs().size(), 1u);
  ASSERT_EQ(CostCheck::liveTemporaryFolders().size(), 2u) << "both copies are still being removed";
  EXPECT_NE(namesIn(*tmpfs), before);

  CostCheck::holdRemovals(false);
  CostCheck::waitForRemovals();
  EXPECT_TRUE(CostCheck::liveTemporaryFolders().empty());
  EXPECT_EQ(namesIn(*tmpfs), before);
}

// A copy that would leave less than the floor free only because the
// removal of an earlier copy is under way waits for that removal (held
// here), then goes on, rather than fail.
TEST_F(UpdateCheckCostTest, ACopyWaitsForARemovalUnderWayRatherThanStopAtTheFloor) {
  const auto tmpfs = insideTmpfs(64 << 20);
  if (!tmpfs) return;
  basalt::testing::LogCapture log;
  const fs::path bounded = makeUpdatingPackage(*tmpfs / "Bounded");
  fs::create_symlink(makeLargeAssets(root_ / "assets"), bounded / "assets");
  // 16 MiB: more than the 64 MiB file system has free above its floor
  // while the bounded check's partial copy (48 MiB) is there.
  const fs::path waiting = makeUpdatingPackage(*tmpfs / "Waiting");
  fs::create_symlink(root_ / "assets" / "part0", waiting / "part");
  const auto [first, second] = checkOneAfterTheOther(bounded, waiting);

  ASSERT_TRUE(testing::spinMainLoopUntil([&] {
    return linesWith(log.lines(), "copy waits for a removal under way to free space on its file system:") == 1;
  })) << json(log.lines()).dump(1);
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return !first->isLoading(); }));
  EXPECT_EQ(PackageRowTexts::of(*first).state, failedText);
  EXPECT_TRUE(second->isLoading()) << "waiting, not failed";
  CostCheck::holdRemovals(false);
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return !second->isLoading(); }));
  EXPECT_EQ(PackageRowTexts::of(*second).buttonTitle, "Update") << PackageRowTexts::of(*second).state;
  EXPECT_EQ(linesWith(log.lines(), "would leave less than"), 1u) << "the bounded check's line alone";
  CostCheck::waitForRemovals();
}

// Cancel 0.2 s into a copy that would never end: the copy is removed, the
// check queued behind it runs, and the row stays cancelled.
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
  EXPECT_TRUE(testing::spinMainLoopUntil([&] { return !fs::exists(copy); })) << "the copy is gone";
  EXPECT_TRUE(testing::spinMainLoopUntil([&] { return !runs().empty(); })) << "the next check's swift ran";
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return !waiting->isLoading(); }));
  EXPECT_EQ(PackageRowTexts::of(*stuck).state, "Fetch operation was cancelled.");
  EXPECT_EQ(PackageRowTexts::of(*waiting).buttonTitle, "Update");
  EXPECT_EQ(linesWith(log.lines(), "copy duration:"), 1u) << "only the next check's copy ended";
  EXPECT_EQ(linesWith(log.lines(), "ERROR:"), 0u) << json(log.lines()).dump(1);
  CostCheck::waitForRemovals();
  EXPECT_TRUE(CostCheck::liveTemporaryFolders().empty());
}

// `package-tool check` of the folder, started with the environment changed
// by `variables`, standard error to `err`.
pid_t spawnPackageToolCheck(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& variables,
                            const fs::path& err) {
  std::vector<std::string> words{PACKAGE_TOOL, "check"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    if (!variables.contains(text.substr(0, text.find('=')))) environment.push_back(text);
  }
  for (const auto& [name, value] : variables) environment.push_back(name + "=" + value);
  std::vector<char*> argv, envp;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, PACKAGE_TOOL, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

// The item-replacement folders in a folder.
std::vector<std::string> copiesIn(const fs::path& folder) {
  std::vector<std::string> copies;
  for (const auto& name : fs::exists(folder) ? namesIn(folder) : std::vector<std::string>{}) {
    if (name.find("-item-replacement-") != std::string::npos) copies.push_back(name);
  }
  return copies;
}

// `package-tool check` of a folder whose copy would never end by itself,
// made in the caches folder, the temporary folder or beside the package
// (whichever lies on the package's file system): `--timeout 2`, SIGTERM, SIGINT and
// SIGHUP stop it and it ends, with the status of each, once its copy is
// removed; nothing of it is left in any of the three places. One killed
// with SIGKILL leaves its copy, which the next run removes. (The tool ends
// only when the copy stops: an endless one cannot end by itself.)
TEST_F(UpdateCheckCostTest, PackageToolRemovesItsCopyOnEveryWayItEnds) {
  const auto memory = insideTmpfs();
  if (!memory) return;
  const fs::path endless = makeUpdatingPackage(*memory / "packages" / "Endless");
  fs::create_symlink(makeEndlessFolder(*memory / "endless"), endless / "tree");
  const fs::path quick = makeUpdatingPackage(*memory / "packages" / "Quick");
  const fs::path err = testing::testHome() / "package-tool-err";
  struct Place {
    std::string name;
    std::map<std::string, std::string> variables;
    fs::path copies;
  };
  const fs::path caches = testing::testHome() / "cache";
  const std::vector<Place> places{
      {"caches folder", {{"XDG_CACHE_HOME", (*memory / "caches").string()}}, *memory / "caches"},
      {"temporary folder", {{"TMPDIR", (*memory / "tmp").string()}}, *memory / "tmp"},
      {"beside the package", {}, endless.parent_path()},
  };
  fs::create_directories(*memory / "caches");
  fs::create_directories(*memory / "tmp");
  auto nothingLeft = [&] {
    for (const auto& folder : {*memory / "caches", *memory / "tmp", endless.parent_path(), caches, fs::path(g_get_tmp_dir())}) {
      if (!copiesIn(folder).empty()) return ::testing::AssertionFailure() << "left in " << folder << ": " << copiesIn(folder)[0];
    }
    return ::testing::AssertionSuccess();
  };
  for (const auto& place : places) {
    for (const int stop : {0, SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
      SCOPED_TRACE(place.name + ", " + (stop ? strsignal(stop) : "--timeout 2"));
      std::vector<std::string> arguments{endless.string()};
      if (!stop) arguments.insert(arguments.begin(), {"--timeout", "2"});
      const pid_t pid = spawnPackageToolCheck(arguments, place.variables, err);
      ASSERT_GT(pid, 0);
      ASSERT_TRUE(testing::eventually([&] { return !copiesIn(place.copies).empty(); })) << "the copy never started";
      const auto signalled = std::chrono::steady_clock::now();
      if (stop) ::kill(pid, stop);
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      std::printf("%s, %s: ended %lld ms after the signal\n", place.name.c_str(), stop ? strsignal(stop) : "time-out",
                  static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::steady_clock::now() - signalled).count()));
      if (stop == SIGKILL) {
        ASSERT_TRUE(WIFSIGNALED(status));
        ASSERT_EQ(copiesIn(place.copies).size(), 1u) << "left by the killed run";
        // The next run, of another package beside it, removes it.
        auto logged = place.variables;
        logged["LOGLEVEL"] = "log";
        const pid_t next = spawnPackageToolCheck({quick.string()}, logged, err);
        ASSERT_EQ(::waitpid(next, &status, 0), next);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << testing::fileText(err);
        EXPECT_NE(testing::fileText(err).find("removed a temporary folder left by an earlier run:"), std::string::npos)
            << testing::fileText(err);
      } else {
        ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
        EXPECT_EQ(WEXITSTATUS(status), stop ? 128 + stop : 1) << testing::fileText(err);
        if (!stop) {
          EXPECT_NE(testing::fileText(err).find("check timed out after 2 s"), std::string::npos) << testing::fileText(err);
        }
      }
      EXPECT_TRUE(nothingLeft());
    }
  }
  EXPECT_EQ(runs().size(), 3u) << "only the quick package's swift ran";
}

// Exits while a check's copy that would never end goes on, a second check
// queued behind it.
TEST_CHILD(endlessCopyAtExit) {
  setenv("XDG_CACHE_HOME", std::getenv("CHECK_CACHES"), 1);
  auto queue = foundation::OperationQueue::serial("exit test");
  queue->addOperation(std::make_shared<CostCheck>(foundation::URL::fileURLWithPath(std::getenv("CHECK_PACKAGE"), true)));
  queue->addOperation(std::make_shared<CostCheck>(foundation::URL::fileURLWithPath(std::getenv("CHECK_NEXT"), true)));
  // Under way: the copy holds a few levels.
  if (!testing::eventually([] {
        const auto live = CostCheck::liveTemporaryFolders();
        if (live.size() != 1) return false;
        std::error_code error;
        for (const auto& copy : fs::directory_iterator(live[0].path(), error)) {
          if (fs::exists(copy.path() / "tree", error) && !fs::is_empty(copy.path() / "tree", error)) return true;
        }
        return false;
      }))
    std::_Exit(5);
  for (const auto& folder : CostCheck::liveTemporaryFolders()) std::printf("%s\n", folder.path().c_str());
  // The steady clock is the system's monotonic one, the same in the test.
  std::printf("exit at %lld\n", static_cast<long long>(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::fflush(stdout);
  std::exit(0);
}

// The exit stops the copy and removes what it can within its time; the
// check queued behind it never starts; what is left of the copy, the next
// start removes.
TEST_F(UpdateCheckCostTest, TheExitStopsACopyAndLeavesTheRestToTheNextStart) {
  const auto memory = insideTmpfs();
  if (!memory) return;
  const fs::path endless = makeUpdatingPackage(*memory / "Endless");
  fs::create_symlink(makeEndlessFolder(*memory / "endless"), endless / "tree");
  const fs::path next = makeUpdatingPackage(*memory / "Next");
  const fs::path caches = *memory / "caches";
  fs::create_directories(caches);
  auto child = testing::runTestChild("endlessCopyAtExit",
                                     {{"CHECK_CACHES", caches.string()},
                                      {"CHECK_PACKAGE", endless.string()},
                                      {"CHECK_NEXT", next.string()},
                                      {"LOGLEVEL", "log"}},
                                     60s);
  const auto ended = std::chrono::steady_clock::now();
  ASSERT_EQ(child.exitCode, 0) << child.out << child.err;
  const std::size_t exitAt = child.out.find("exit at ");
  ASSERT_NE(exitAt, std::string::npos) << child.out;
  const std::chrono::steady_clock::time_point exited{
      std::chrono::steady_clock::duration(std::stoll(child.out.substr(exitAt + 8)))};
  std::printf("ended %lld ms after the exit began\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(ended - exited).count()));
  // Log lines at level log go to standard output too.
  const std::size_t start = child.out.find(caches.string() + "/");
  ASSERT_NE(start, std::string::npos) << child.out;
  const fs::path copy = child.out.substr(start, child.out.find('\n', start) - start);
  EXPECT_EQ(copy.parent_path(), caches);
  EXPECT_EQ(child.out.find("copy duration:"), std::string::npos) << child.out;
  for (const std::string never : {"could not delete tmpdir", "failed to create temporary directory", "no pins yet"}) {
    EXPECT_EQ(child.out.find(never), std::string::npos) << child.out;
    EXPECT_EQ(child.err.find(never), std::string::npos) << child.err;
  }
  EXPECT_TRUE(runs().empty()) << "no swift ran: the next check never started";
  setenv("XDG_CACHE_HOME", caches.c_str(), 1);
  CostCheck::removeAbandonedTemporaryFolders({});
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_TRUE(namesIn(caches).empty());
}

// Once quitting has begun no check starts: none reports, makes a folder or
// runs its tool.
TEST_CHILD(checkAfterQuitting) {
  CostCheck::beginQuitting();
  auto check = std::make_shared<CostCheck>(foundation::URL::fileURLWithPath(std::getenv("CHECK_PACKAGE"), true));
  check->main();
  std::printf("output: %d, error: %d, folders: %zu\n", bool(check->output()), bool(check->error()),
              CostCheck::liveTemporaryFolders().size());
}

TEST_F(UpdateCheckCostTest, NoCheckStartsOnceQuittingHasBegun) {
  const fs::path package = makeUpdatingPackage(root_ / "Quitting");
  auto child = testing::runTestChild("checkAfterQuitting", {{"CHECK_PACKAGE", package.string()}});
  ASSERT_EQ(child.exitCode, 0) << child.err;
  EXPECT_EQ(child.out, "output: 0, error: 0, folders: 0\n");
  EXPECT_TRUE(runs().empty());
}

}  // namespace
}  // namespace wendaro
