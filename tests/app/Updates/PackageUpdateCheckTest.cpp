// The package update operation and the available-updates check against the
// fake `swift`: every outcome, the tracked folder left exactly as it was, the
// private copy (links inside kept, FIFOs skipped, distinct names) removed after
// every outcome, a cancelled check that ends its hung tool, a check still
// running at exit stopped and cleaned up by the exit handler, nothing the tool
// started outliving the check (also after kill -9, and as before where no PID
// namespace can be made), the copy of a killed run removed by a later one,
// and folders of any legal name.

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Process.h"
#include "Platform/Foundation/ProcessInfo.h"
#include "app/Updates/FetchAvailablePackageUpdatesOperation.h"
#include "app/Updates/PackageUpdateOperation.h"
#include "app/Updates/SwiftPackageOperation.h"
#include "tests/Basalt/Foundation/LogCapture.h"
#include "tests/app/Updates/FakeSwiftFixture.h"

namespace wendaro {
namespace {

using foundation::Error;
using testing::json;
using testing::resolvedV1;
using Check = FetchAvailablePackageUpdatesOperation;
using CheckError = Check::UpdateError;
using UpdateError = PackageUpdateOperation::UpdateError;
using SwiftPackageError = SwiftPackageOperation::SwiftPackageError;

std::vector<std::string> names(const PackagePins& pins) {
  std::vector<std::string> result;
  for (const auto& pin : pins.pins) result.push_back(pin.package + "@" + pin.revision);
  return result;
}

std::vector<std::string> entries(const std::filesystem::path& folder) {
  std::vector<std::string> result;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) result.push_back(entry.path().filename());
  return result;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class PackageUpdateTest : public testing::FakeSwiftTest {};

TEST_F(PackageUpdateTest, Outcomes) {
  struct Case {
    std::string name;
    json behaviour;
    json resolved;  // null: no Package.resolved before
    std::optional<std::vector<std::string>> old, new_;
    std::optional<UpdateError::Case> error;
    std::optional<SwiftPackageError::Case> toolError;
  };
  const json updated = resolvedV1({{"a", "2"}});
  for (const auto& c : std::vector<Case>{
           {"first resolution", {{"resolved", updated}}, nullptr, std::nullopt, std::vector<std::string>{"a@2"}, {}, {}},
           {"update", {{"resolved", updated}}, resolvedV1({{"a", "1"}}), std::vector<std::string>{"a@1"},
            std::vector<std::string>{"a@2"}, {}, {}},
           {"unreadable pins before", {{"resolved", updated}}, "{", std::nullopt, std::vector<std::string>{"a@2"}, {}, {}},
           {"no pins after", json::object(), nullptr, {}, {}, UpdateError::Case::missingPinsAfterUpdate, {}},
           {"broken pins after", {{"resolved", "{\"object\": "}}, resolvedV1({{"a", "1"}}), {}, {},
            UpdateError::Case::missingPinsAfterUpdate, {}},
           {"tool failed", {{"exit", 1}, {"stderr", "error: x"}, {"resolved", updated}}, resolvedV1({{"a", "1"}}), {}, {},
            UpdateError::Case::packageUpdateFailed, SwiftPackageError::Case::callFailed},
       }) {
    SCOPED_TRACE(c.name);
    auto folder = makePackage(c.name, c.behaviour, c.resolved);
    auto op = std::make_shared<PackageUpdateOperation>(folderURL(folder));
    op->main();
    auto output = op->output();
    if (c.error) {
      ASSERT_TRUE(op->error());
      const UpdateError* error = op->error()->as<UpdateError>();
      ASSERT_TRUE(error) << op->error()->description();
      EXPECT_EQ(error->kind(), *c.error);
      if (c.toolError) {
        ASSERT_TRUE(error->error() && error->error()->as<SwiftPackageError>());
        EXPECT_EQ(error->error()->as<SwiftPackageError>()->kind(), *c.toolError);
      }
      EXPECT_FALSE(output);
      continue;
    }
    ASSERT_TRUE(output) << op->error()->description();
    EXPECT_EQ(output->old ? std::optional(names(*output->old)) : std::nullopt, c.old);
    EXPECT_EQ(names(output->new_), *c.new_);
  }
  EXPECT_EQ(UpdateError::packageUpdateFailed(SwiftPackageError::noOutput()),
            UpdateError::packageUpdateFailed(SwiftPackageError::swiftMissing("x")));
  EXPECT_NE(UpdateError::packageUpdateFailed(SwiftPackageError::noOutput()), UpdateError::missingPinsAfterUpdate());
}

TEST_F(PackageUpdateTest, CancellationIsSeenBeforeAndAfterTheTool) {
  auto before = std::make_shared<PackageUpdateOperation>(folderURL(makePackage("before", {{"resolved", resolvedV1({})}})));
  before->cancel();
  before->main();
  EXPECT_FALSE(before->output());
  EXPECT_FALSE(before->error());
  EXPECT_TRUE(runs().empty());

  // The running tool is ended (one that ignores SIGTERM by SIGKILL after
  // the grace); the update then reports nothing.
  auto during = std::make_shared<PackageUpdateOperation>(
      folderURL(makePackage("during", {{"resolved", resolvedV1({})}, {"delay_ms", 60'000}, {"ignore_sigterm", true}})));
  std::thread worker([during] { during->main(); });
  ASSERT_TRUE(testing::eventually([&] { return !runs().empty(); }));
  during->cancel();
  worker.join();
  EXPECT_FALSE(during->output());
  EXPECT_FALSE(during->error());
  EXPECT_TRUE(testing::eventually([&] { return testing::processGone(runs()[0]["pid"].get<long long>()); }));
}

class UpdateCheckTest : public testing::FakeSwiftTest {
 protected:
  std::filesystem::path caches() const { return testing::testHome() / "cache"; }

  // The records of this program's children's groups (its test children
  // share the program and the runtime folder).
  static std::vector<std::filesystem::path> recordsOfThisProgram() {
    std::vector<std::filesystem::path> records;
    for (const auto& entry : std::filesystem::directory_iterator(foundation::Process::groupRecordsFolder().value())) {
      records.push_back(entry.path());
    }
    return records;
  }
};

TEST_F(UpdateCheckTest, ReportsThePinsBeforeAndAfterWithoutTouchingTheFolder) {
  auto folder = makePackage("App", {{"resolved", resolvedV1({{"a", "1"}, {"b", "3"}, {"c", "1"}})}},
                            resolvedV1({{"a", "1"}, {"b", "2"}}));
  std::filesystem::create_directories(folder / "Sources" / "App");
  testing::writeText(folder / "Sources" / "App" / "main.swift", "print(1)\n");
  testing::writeText(folder / "run.sh", "#!/bin/sh\n");
  std::filesystem::permissions(folder / "run.sh", std::filesystem::perms(0755));
  testing::writeText(folder / "secret", "s");
  std::filesystem::permissions(folder / "secret", std::filesystem::perms(0600));
  std::filesystem::create_symlink("Sources/App/main.swift", folder / "link");
  std::filesystem::create_symlink("/nonexistent/target", folder / "dangling");
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0644), 0);
  std::filesystem::permissions(folder / "Sources", std::filesystem::perms(0555));
  const auto before = testing::treeSnapshot(folder);
  const auto cachesBefore = entries(caches());

  auto check = std::make_shared<Check>(folderURL(folder));
  check->main();
  ASSERT_TRUE(check->output()) << check->error()->description();
  EXPECT_EQ(names(check->output()->old), (std::vector<std::string>{"a@1", "b@2"}));
  EXPECT_EQ(names(check->output()->new_), (std::vector<std::string>{"a@1", "b@3", "c@1"}));
  auto changes = PackagePins::changes(check->output()->old, check->output()->new_);
  EXPECT_EQ(changes.added.size(), 1u);
  EXPECT_EQ(changes.updated.size(), 1u);

  // The copy goes on a thread of its own.
  Check::waitForRemovals();
  EXPECT_EQ(testing::treeSnapshot(folder), before);
  EXPECT_EQ(entries(caches()), cachesBefore);
  EXPECT_TRUE(Check::liveTemporaryFolders().empty());

  // The tool ran in the copy: a link inside stays a link; a link to nothing
  // outside and the FIFO are left out.
  auto logged = runs();
  ASSERT_EQ(logged.size(), 1u);
  const std::string copy = logged[0]["cwd"];
  EXPECT_EQ(std::filesystem::path(copy).parent_path().parent_path(), caches());
  EXPECT_TRUE(std::filesystem::path(copy).filename().string().starts_with("App-"));
  EXPECT_EQ(logged[0]["entries"]["link"], "link");
  EXPECT_FALSE(logged[0]["entries"].contains("dangling"));
  EXPECT_EQ(logged[0]["entries"]["Sources"], "dir");
  EXPECT_FALSE(logged[0]["entries"].contains("pipe"));
  EXPECT_FALSE(std::filesystem::exists(copy));
  std::filesystem::permissions(folder / "Sources", std::filesystem::perms(0755));
}

TEST_F(UpdateCheckTest, FailuresAndStops) {
  struct Case {
    std::string name;
    json behaviour;
    json resolved;
    bool cancelled;
    std::optional<CheckError::Case> error;
    bool toolRan;
    std::string carried;  // start of the carried error's description
  };
  const json pins = resolvedV1({{"a", "1"}});
  for (const auto& c : std::vector<Case>{
           {"no pins yet", {{"resolved", pins}}, nullptr, false, CheckError::Case::notResolvedYet, false, ""},
           {"pins not readable as pins", {{"resolved", pins}}, R"({"version": 1})", false, CheckError::Case::couldNotLoadPins,
            false, ""},
           {"pins not JSON", {{"resolved", pins}}, "not json", false, CheckError::Case::couldNotLoadPins, false, ""},
           {"tool failed", {{"exit", 1}, {"stderr", "error: unreachable"}}, pins, false, CheckError::Case::packageUpdateFailed,
            true, "packageUpdateFailed(callFailed(status: 1, error: \"error: unreachable\"))"},
           {"no pins after the update", {{"resolved", "garbage"}}, pins, false, CheckError::Case::packageUpdateFailed, true,
            "missingPinsAfterUpdate"},
           {"cancelled before it started", {{"resolved", pins}}, pins, true, std::nullopt, false, ""},
       }) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(logFile_);
    auto folder = makePackage(c.name, c.behaviour, c.resolved);
    const auto before = testing::treeSnapshot(folder);
    auto check = std::make_shared<Check>(folderURL(folder));
    if (c.cancelled) check->cancel();
    check->main();
    EXPECT_FALSE(check->output());
    if (c.error) {
      ASSERT_TRUE(check->error());
      const CheckError* error = check->error()->as<CheckError>();
      ASSERT_TRUE(error);
      EXPECT_EQ(error->kind(), *c.error);
      if (!c.carried.empty()) {
        ASSERT_TRUE(error->error());
        EXPECT_TRUE(error->error()->description().starts_with(c.carried)) << error->error()->description();
      }
    } else {
      EXPECT_FALSE(check->error());
    }
    EXPECT_EQ(!runs().empty(), c.toolRan);
    EXPECT_EQ(testing::treeSnapshot(folder), before);
    Check::waitForRemovals();
    EXPECT_TRUE(Check::liveTemporaryFolders().empty());
  }
}

TEST_F(UpdateCheckTest, AFailedCopyLeavesNothing) {
  // A path that fits here but not below the longer temporary folder.
  auto folder = makePackage("deep", {{"resolved", resolvedV1({})}}, resolvedV1({}));
  std::filesystem::path deep = folder;
  while (deep.string().size() < 4060) deep /= std::string(std::min<std::size_t>(200, 4060 - deep.string().size() + 1), 'd');
  std::filesystem::create_directories(deep);
  const auto cachesBefore = entries(caches());

  auto check = std::make_shared<Check>(folderURL(folder));
  check->main();
  ASSERT_TRUE(check->error());
  const CheckError* error = check->error()->as<CheckError>();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), CheckError::Case::couldNotCopyToTemporaryDirectory);
  EXPECT_TRUE(error->error() && error->error()->is<foundation::FileManagerError>());
  EXPECT_TRUE(runs().empty());
  Check::waitForRemovals();
  EXPECT_EQ(entries(caches()), cachesBefore);
  EXPECT_TRUE(Check::liveTemporaryFolders().empty());
}

TEST_F(UpdateCheckTest, FoldersWithOneNameGetTheirOwnCopies) {
  const json behaviour = {{"resolved", resolvedV1({{"a", "2"}})}};
  auto first = makePackage("one/Same", behaviour, resolvedV1({{"a", "1"}}));
  auto second = makePackage("two/Same", behaviour, resolvedV1({{"a", "1"}}));
  for (const auto& folder : {first, second}) {
    auto check = std::make_shared<Check>(folderURL(folder));
    check->main();
    EXPECT_TRUE(check->output());
  }
  auto logged = runs();
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_NE(logged[0]["cwd"], logged[1]["cwd"]);
  for (const auto& run : logged) {
    const std::string name = std::filesystem::path(run["cwd"].get<std::string>()).filename();
    EXPECT_EQ(name.size(), std::string("Same-").size() + 36) << name;
  }
}

TEST_F(UpdateCheckTest, AFolderThatCannotBeReadFailsTheCheck) {
  auto file = root_ / "packages" / "a-file";
  std::filesystem::create_directories(file.parent_path());
  testing::writeText(file, "not a folder");
  for (const auto& path : {root_ / "packages" / "unmounted", file}) {
    SCOPED_TRACE(path.string());
    auto check = std::make_shared<Check>(folderURL(path));
    check->main();
    ASSERT_TRUE(check->error());
    const CheckError* error = check->error()->as<CheckError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), CheckError::Case::couldNotCopyToTemporaryDirectory) << "not merely unresolved";
    EXPECT_EQ(Check::unreadableFolderError(folderURL(path))->kind(), error->kind());
  }
  EXPECT_FALSE(Check::unreadableFolderError(folderURL(root_)));
  EXPECT_TRUE(runs().empty());
}

// A cancel while `swift` hangs (ignoring SIGTERM, with a grandchild) ends
// the tool's whole group and removes the copy; the check reports neither a
// result nor an error.
TEST_F(UpdateCheckTest, CancellingARunningCheckEndsItsToolAndRemovesItsCopy) {
  auto folder = makePackage("Hung", {{"delay_ms", 60'000}, {"ignore_sigterm", true}, {"grandchild_ms", 60'000}},
                            resolvedV1({{"a", "1"}}));
  const auto cachesBefore = entries(caches());
  auto check = std::make_shared<Check>(folderURL(folder));
  std::thread worker([check] { check->main(); });
  ASSERT_TRUE(testing::eventually([&] { return !runs().empty(); }));
  check->cancel();
  worker.join();
  EXPECT_FALSE(check->output());
  EXPECT_FALSE(check->error());
  auto logged = runs();
  EXPECT_TRUE(testing::eventually([&] { return testing::processGone(logged[0]["pid"].get<long long>()); }));
  EXPECT_TRUE(testing::eventually([&] { return testing::processGone(logged[0]["grandchild"].get<long long>()); }));
  Check::waitForRemovals();
  EXPECT_TRUE(Check::liveTemporaryFolders().empty());
  EXPECT_EQ(entries(caches()), cachesBefore);
}

TEST(UpdateCheckError, ComparesCasesOnly) {
  EXPECT_EQ(CheckError::packageUpdateFailed(SwiftPackageError::noOutput()),
            CheckError::packageUpdateFailed(CheckError::missingPinsAfterUpdate()));
  EXPECT_EQ(CheckError::couldNotLoadPins(), CheckError::couldNotLoadPins());
  EXPECT_NE(CheckError::couldNotLoadPins(), CheckError::notResolvedYet());
  EXPECT_EQ(CheckError::packageUpdateFailed(CheckError::missingPinsAfterUpdate()).description(),
            "packageUpdateFailed(missingPinsAfterUpdate)");
}

// Runs a check whose tool never ends and exits the process while it runs.
TEST_CHILD(checkRunningAtExit) {
  setenv("XDG_CACHE_HOME", std::getenv("CHECK_CACHES"), 1);
  foundation::Process::setKillGrace(std::chrono::milliseconds(300));
  auto check = std::make_shared<Check>(foundation::URL::fileURLWithPath(std::getenv("CHECK_PACKAGE"), true));
  std::thread([check] { check->main(); }).detach();
  const std::filesystem::path log = std::getenv("CHECK_LOG");
  // The tool creates its log before it writes its line: wait for the line.
  if (!testing::eventually([&] {
        const std::string text = testing::readFile(log);
        return !text.empty() && text.back() == '\n';
      }))
    std::_Exit(5);
  // The program records the tool's group right after starting it; a loaded
  // machine can run the tool that far first.
  if (std::getenv("CHECK_WAIT_RECORD") && !testing::eventually([] {
        const auto folder = foundation::Process::groupRecordsFolder();
        return folder && !std::filesystem::is_empty(*folder);
      }))
    std::_Exit(6);
  for (const auto& folder : Check::liveTemporaryFolders()) std::printf("%s\n", folder.path().c_str());
  std::fflush(stdout);
  std::exit(0);
}

TEST_F(UpdateCheckTest, TheExitHandlerStopsARunningCheckAndRemovesItsFolder) {
  auto folder = makePackage("Running", {{"delay_ms", 60'000}, {"grandchild_ms", 60'000}}, resolvedV1({{"a", "1"}}));
  const auto cachesBefore = entries(caches());
  auto child = testing::runTestChild(
      "checkRunningAtExit",
      {{"CHECK_CACHES", caches().string()}, {"CHECK_PACKAGE", folder.string()}, {"CHECK_LOG", logFile_.string()}});
  EXPECT_EQ(child.exitCode, 0) << child.err;
  // The check's folder was made among the caches, and is gone.
  const std::filesystem::path temporary = child.out.substr(0, child.out.find('\n'));
  EXPECT_EQ(temporary.parent_path(), caches());
  EXPECT_FALSE(std::filesystem::exists(temporary));
  auto logged = runs();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_TRUE(testing::eventually([&] { return testing::processGone(logged[0]["pid"].get<long long>()); }));
  EXPECT_TRUE(testing::eventually([&] { return testing::processGone(logged[0]["grandchild"].get<long long>()); }));
  EXPECT_EQ(entries(caches()), cachesBefore);
}

// Runs a check whose tool never ends, prints its temporary folder and the
// tool's ID, and dies by SIGKILL: nothing of its own runs.
TEST_CHILD(checkRunningWhenKilled) {
  setenv("XDG_CACHE_HOME", std::getenv("CHECK_CACHES"), 1);
  setenv("XDG_RUNTIME_DIR", std::getenv("CHECK_RUNTIME"), 1);
  auto check = std::make_shared<Check>(foundation::URL::fileURLWithPath(std::getenv("CHECK_PACKAGE"), true));
  std::thread([check] { check->main(); }).detach();
  const std::filesystem::path log = std::getenv("CHECK_LOG");
  const std::size_t before = testing::readFile(log).size();
  if (!testing::eventually([&] {
        const std::string text = testing::readFile(log);
        return text.size() > before && text.back() == '\n';
      }))
    std::_Exit(5);
  // The program records the tool's group right after starting it; a loaded
  // machine can run the tool that far first.
  if (std::getenv("CHECK_WAIT_RECORD") && !testing::eventually([] {
        const auto folder = foundation::Process::groupRecordsFolder();
        return folder && !std::filesystem::is_empty(*folder);
      }))
    std::_Exit(6);
  for (const auto& folder : Check::liveTemporaryFolders()) std::printf("%s\n", folder.path().c_str());
  std::fflush(stdout);
  std::raise(SIGKILL);
}

// kill -9 during a check, whose tool has started a child in its process
// group and one that left group and session (setsid). In a PID namespace of
// its own everything the tool started dies with the program. Without one
// (forced here by a bwrap that refuses, as some systems do; one warn line
// says so) the tool dies with the program (parent-death signal), the child
// in its group sleeps on until a later run ends that group (recorded in the
// program's runtime folder), and the one that left it is out of reach. Either way the copy
// stays behind and a later run removes it, since its recorded owner is gone;
// a folder whose owner runs is kept.
TEST_F(UpdateCheckTest, AKilledRunLeavesNoProcessOfItsToolAndALaterOneRemovesItsCopy) {
  for (const bool namespaces : {true, false}) {
    SCOPED_TRACE(namespaces ? "own PID namespace" : "process group only");
    if (namespaces && !foundation::Process::ownPidNamespacesAvailable()) {
      ADD_FAILURE() << "no PID namespaces here: " << foundation::Process::ownPidNamespacesRefusal();
      continue;
    }
    auto folder = makePackage(namespaces ? "KilledInNamespace" : "KilledInGroup",
                              {{"delay_ms", 60'000}, {"child_sleep_ms", 60'000}, {"setsid_child_ms", 60'000}},
                              resolvedV1({{"a", "1"}}));
    std::map<std::string, std::optional<std::string>> environment{{"CHECK_CACHES", caches().string()},
                                                                  {"CHECK_PACKAGE", folder.string()},
                                                                  {"CHECK_LOG", logFile_.string()},
                                                                  {"CHECK_RUNTIME", g_get_user_runtime_dir()},
                                                                  {"LOGLEVEL", "warn"}};
    if (!namespaces) {
      environment["PATH"] = pathWithoutPidNamespaces();
      environment["CHECK_WAIT_RECORD"] = "1";
    }
    auto child = testing::runTestChild("checkRunningWhenKilled", environment);
    ASSERT_EQ(child.signal, SIGKILL) << child.err;
    // Warnings go to standard output, like the folder's path.
    EXPECT_EQ(occurrences(child.out, "without a PID namespace"), namespaces ? 0u : 1u) << child.out;
    const std::size_t start = child.out.find(caches().string() + "/");
    ASSERT_NE(start, std::string::npos) << child.out;
    const std::filesystem::path left = child.out.substr(start, child.out.find('\n', start) - start);
    ASSERT_EQ(left.parent_path(), caches());
    EXPECT_TRUE(std::filesystem::exists(left));
    const json run = runs().back();
    const long long tool = run["pid"].get<long long>();
    const long long sleeper = run["sleeper"].get<long long>();
    const long long detached = run["setsid_child"].get<long long>();
    EXPECT_TRUE(testing::eventually([&] { return testing::processGone(tool); })) << "the tool outlived the program";
    const auto records = recordsOfThisProgram();
    if (namespaces) {
      EXPECT_TRUE(testing::eventually([&] { return testing::processGone(sleeper); }));
      EXPECT_TRUE(testing::eventually([&] { return testing::processGone(detached); }));
      EXPECT_TRUE(records.empty()) << "nothing to record";
    } else {
      EXPECT_FALSE(testing::processGone(sleeper)) << "nothing ended the tool's child yet";
      ASSERT_EQ(records.size(), 1u);
      EXPECT_EQ(testing::fileText(records[0]).substr(0, std::to_string(tool).size() + 1), std::to_string(tool) + " ");
    }

    auto ours = Check::createTemporaryFolder(folderURL(folder));
    ASSERT_TRUE(ours);
    Check::removeAbandonedTemporaryFolders({folderURL(folder)});
    EXPECT_TRUE(testing::eventually([&] { return testing::processGone(sleeper); }));
    EXPECT_FALSE(std::filesystem::exists(left));
    EXPECT_TRUE(recordsOfThisProgram().empty());
    EXPECT_TRUE(std::filesystem::exists(ours->path())) << "a folder of a running owner";
    Check::removeTemporaryFolder(*ours);
    if (!namespaces) {
      EXPECT_FALSE(testing::processGone(detached)) << "out of the group's reach";
      ::kill(static_cast<pid_t>(detached), SIGKILL);
    }
  }
}

// Whatever the tool started ends with the check: when the tool ends, and on
// Cancel. A child in its process group ends with the group; one that left it
// (setsid) ends with the tool's PID namespace.
TEST_F(UpdateCheckTest, ACheckLeavesNoProcessOfItsToolBehind) {
  const bool namespaces = foundation::Process::ownPidNamespacesAvailable();
  if (!namespaces) ADD_FAILURE() << "no PID namespaces here: " << foundation::Process::ownPidNamespacesRefusal();
  for (const bool cancelled : {false, true}) {
    SCOPED_TRACE(cancelled ? "cancelled" : "ended");
    json behaviour = {{"resolved", resolvedV1({{"a", "2"}})}, {"child_sleep_ms", 60'000}, {"setsid_child_ms", 60'000}};
    if (cancelled) behaviour["delay_ms"] = 60'000;
    auto folder = makePackage(cancelled ? "Cancelled" : "Ends", behaviour, resolvedV1({{"a", "1"}}));
    const std::size_t before = runs().size();
    auto check = std::make_shared<Check>(folderURL(folder));
    std::thread worker([check] { check->main(); });
    if (cancelled) {
      ASSERT_TRUE(testing::eventually([&] { return runs().size() > before; }));
      check->cancel();
    }
    worker.join();
    EXPECT_EQ(bool(check->output()), !cancelled);
    ASSERT_EQ(runs().size(), before + 1);
    const json run = runs().back();
    EXPECT_TRUE(testing::eventually([&] { return testing::processGone(run["sleeper"].get<long long>()); }));
    if (namespaces) {
      EXPECT_TRUE(testing::eventually([&] { return testing::processGone(run["setsid_child"].get<long long>()); }));
    } else {
      ::kill(static_cast<pid_t>(run["setsid_child"].get<long long>()), SIGKILL);
    }
  }
}

// Two checks (one with CHECK_ONCE) in a process where bwrap refuses namespaces.
TEST_CHILD(checksWithoutPidNamespaces) {
  if (const char* runtime = std::getenv("CHECK_RUNTIME")) setenv("XDG_RUNTIME_DIR", runtime, 1);
  for (int i = std::getenv("CHECK_ONCE") ? 1 : 0; i < 2; ++i) {
    auto check = std::make_shared<Check>(foundation::URL::fileURLWithPath(std::getenv("CHECK_PACKAGE"), true));
    check->main();
    if (!check->output()) std::_Exit(4);
  }
}

// Where no PID namespace can be made, the tools run in their own process
// group as before: one warn line the first time, and the group ended with
// each check.
TEST_F(UpdateCheckTest, WithoutPidNamespacesOneWarningAndEachGroupEnded) {
  auto folder = makePackage("Fallback", {{"resolved", resolvedV1({{"a", "2"}})}, {"child_sleep_ms", 60'000}},
                            resolvedV1({{"a", "1"}}));
  auto child = testing::runTestChild("checksWithoutPidNamespaces", {{"CHECK_PACKAGE", folder.string()},
                                                                    {"PATH", pathWithoutPidNamespaces()},
                                                                    {"LOGLEVEL", "warn"}});
  ASSERT_EQ(child.exitCode, 0) << child.err;
  // Warnings go to standard output.
  EXPECT_EQ(occurrences(child.out, "WARN:"), 1u) << child.out;
  EXPECT_EQ(occurrences(child.out, "without a PID namespace of their own"), 1u) << child.out;
  EXPECT_NE(child.out.find("bwrap: No permissions to create new namespace"), std::string::npos) << child.out;
  auto logged = runs();
  ASSERT_EQ(logged.size(), 2u);
  for (const auto& run : logged) {
    EXPECT_EQ(run["pgid"], run["pid"]) << "the tool leads its own group";
    EXPECT_TRUE(testing::eventually([&] { return testing::processGone(run["sleeper"].get<long long>()); }));
  }
}

// A process the test started on its own, in a session of its own; it never
// holds a run token.
pid_t startVictim() {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    ::execl("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

// A `swift` that writes records naming a process the check did not start
// (the test's), as a forger would: beside its copy, where records were once
// kept; into the check's own record, without a PID namespace; and as the
// record of a run that is gone; each with the victim's real start time or
// with 1, and the digest of the check's own token. With a PID namespace and
// without, the check still ends what its tool started, and neither it nor
// the next start's clean-up signals the victim: that clean-up says so in one
// log line.
TEST_F(UpdateCheckTest, ARecordNamingAProcessTheCheckDidNotStartEndsNothingOfIt) {
  const std::string records = foundation::Process::groupRecordsFolder().value();
  for (const bool namespaces : {true, false}) {
    for (const bool realStart : {true, false}) {
      SCOPED_TRACE(std::string(namespaces ? "own PID namespace" : "process group") + (realStart ? ", real start time" : ", start time 1"));
      if (namespaces && !foundation::Process::ownPidNamespacesAvailable()) {
        ADD_FAILURE() << "no PID namespaces here: " << foundation::Process::ownPidNamespacesRefusal();
        continue;
      }
      const pid_t victim = startVictim();
      ASSERT_TRUE(testing::eventually([&] { return foundation::ProcessInfo::startTimeOfProcess(victim).has_value() &&
                                                    testing::fileText("/proc/" + std::to_string(victim) + "/cmdline").starts_with("sleep"); }));
      const pid_t gone = ::fork();
      if (gone == 0) ::_exit(0);
      ::waitpid(gone, nullptr, 0);
      json forged = {{"victim", victim},
                     {"start", realStart ? *foundation::ProcessInfo::startTimeOfProcess(victim) : 1},
                     {"paths", {"../owner", records + "/" + std::to_string(gone) + "-42-" + std::to_string(victim)}}};
      if (!namespaces) forged["into_files_in"] = records;
      static int next = 0;
      auto folder = makePackage("Forger" + std::to_string(next++),
                                {{"resolved", resolvedV1({{"a", "2"}})}, {"forge_record", forged}, {"child_sleep_ms", 60'000}},
                                resolvedV1({{"a", "1"}}));
      const std::string path = namespaces ? std::string(std::getenv("PATH")) : pathWithoutPidNamespaces();
      // Where namespaces are refused the choice is made once per process: a
      // child of its own.
      json result;
      if (namespaces) {
        auto check = std::make_shared<Check>(folderURL(folder));
        check->main();
        EXPECT_TRUE(check->output());
      } else {
        auto child = testing::runTestChild("checksWithoutPidNamespaces", {{"CHECK_PACKAGE", folder.string()}, {"PATH", path}, {"CHECK_ONCE", "1"}, {"CHECK_RUNTIME", g_get_user_runtime_dir()}});
        EXPECT_EQ(child.exitCode, 0) << child.err;
      }
      const json run = runs().back();
      EXPECT_TRUE(testing::eventually([&] { return testing::processGone(run["sleeper"].get<long long>()); }))
          << "the check's own child is ended";
      EXPECT_FALSE(testing::processGone(victim));

      basalt::testing::LogCapture log;
      Check::removeAbandonedTemporaryFolders({folderURL(folder)});
      std::vector<std::string> named;
      for (const auto& line : log.lines()) {
        if (line.find(std::to_string(victim)) != std::string::npos) named.push_back(line);
      }
      ASSERT_EQ(named.size(), 1u) << json(log.lines()).dump(1);
      EXPECT_TRUE(named[0].starts_with("WARN:")) << named[0];
      EXPECT_NE(named[0].find("a check did not start"), std::string::npos) << named[0];
      EXPECT_FALSE(testing::processGone(victim)) << "the victim runs on";
      EXPECT_TRUE(recordsOfThisProgram().empty());
      ::kill(victim, SIGKILL);
      ::waitpid(victim, nullptr, 0);
    }
  }
}

// Any name a folder may have: bytes that are no UTF-8, and names so long
// that the copy's name ("-" and a UUID added) is cut to the 255 bytes a name
// may have, at a character boundary.
TEST_F(UpdateCheckTest, FoldersOfAnyLegalName) {
  struct Case {
    std::string label;
    std::string name;
    std::size_t kept;  // bytes of the name in the copy's name
  };
  for (const auto& c : std::vector<Case>{
           {"Latin 1", "caf\xE9 \xFF", 6},
           {"long", std::string(250, 'n'), 218},
           {"long, two-byte characters", [] {
              std::string name;
              for (int i = 0; i < 125; ++i) name += "\xC3\xA9";
              return name;
            }(), 218},
           {"long, three-byte characters", [] {
              std::string name;
              for (int i = 0; i < 80; ++i) name += "\xE2\x82\xAC";
              return name;
            }(), 216},
       }) {
    SCOPED_TRACE(c.label);
    auto folder = makePackage(c.name, {{"resolved", resolvedV1({{"a", "2"}})}}, resolvedV1({{"a", "1"}}));
    auto check = std::make_shared<Check>(folderURL(folder));
    check->main();
    ASSERT_TRUE(check->output()) << check->error()->description();
    EXPECT_EQ(names(check->output()->new_), std::vector<std::string>{"a@2"});
    gsize length = 0;
    guchar* bytes = g_base64_decode(runs().back()["cwd_base64"].get<std::string>().c_str(), &length);
    const std::string copy = std::filesystem::path(std::string(reinterpret_cast<char*>(bytes), length)).filename();
    g_free(bytes);
    EXPECT_EQ(copy.size(), c.kept + 37) << copy;
    EXPECT_EQ(copy.substr(0, c.kept), c.name.substr(0, c.kept));
    Check::waitForRemovals();
    EXPECT_TRUE(Check::liveTemporaryFolders().empty());
  }
}

}  // namespace
}  // namespace wendaro
