// The child-process stand-in: launch failures, exit statuses and signals,
// the child's own session and process group, output read to the end while
// a grandchild holding a pipe is not waited for, terminate with its SIGKILL
// escalation (also before the launch), the registry of running children, a
// group that ends with its child and its record, and which processes a
// record can get ended.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "Platform/Foundation/Process.h"
#include "Platform/Foundation/ProcessInfo.h"
#include "tests/support/TestSupport.h"

namespace {

using foundation::Process;
using foundation::ProcessError;
using namespace std::chrono_literals;

std::shared_ptr<Process> shell(const std::string& script, std::optional<std::string> folder = std::nullopt) {
  auto process = Process::make();
  process->setExecutablePath("/bin/sh");
  process->setArguments({"-c", script});
  process->setCurrentDirectoryPath(std::move(folder));
  return process;
}

std::string output(const Process& process) { return std::string(process.standardOutputData().textView()); }

bool gone(long long pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return true;
  std::string line;
  std::getline(stat, line);
  auto close = line.rfind(')');
  return close == std::string::npos || line.size() <= close + 2 || line[close + 2] == 'Z';
}

bool eventuallyGone(long long pid) {
  for (int i = 0; i < 2000; ++i) {
    if (gone(pid)) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { Process::setKillGrace(200ms); }
  void TearDown() override { Process::setKillGrace(2000ms); }

  // Starts the script with a background `sleep 60` whose PID it prints, and
  // returns once the script has set itself up (its traps included). The
  // shell makes the file itself: a `touch` could still be in the group,
  // ending, when a test looks at who is in it.
  std::shared_ptr<Process> launchSleeper(const std::string& setup) {
    static int next = 0;
    const auto ready = wendaro::testing::testHome() / ("ready-" + std::to_string(next++));
    auto process = shell(setup + " sleep 60 & echo $!; : >'" + ready.string() + "'; wait");
    process->launch();
    EXPECT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return std::filesystem::exists(ready); }));
    return process;
  }
};

TEST_F(ProcessTest, LaunchFailuresThrow) {
  const auto plain = wendaro::testing::testHome() / "plain";
  std::ofstream(plain) << "not a program";
  for (const std::string& path : {std::string("/nonexistent/tool"), plain.string(), std::string("/")}) {
    SCOPED_TRACE(path);
    auto process = Process::make();
    process->setExecutablePath(path);
    try {
      process->launch();
      ADD_FAILURE() << "launched";
    } catch (const ProcessError& error) {
      EXPECT_EQ(error.kind(), ProcessError::Case::couldNotLaunch);
      EXPECT_EQ(error.path(), path);
      EXPECT_FALSE(error.reason().empty());
    }
    EXPECT_FALSE(process->isRunning());
    process->waitUntilExit();  // returns at once
  }
  EXPECT_EQ(Process::runningChildrenCount(), 0u);
}

TEST_F(ProcessTest, StatusesOutputAndEnvironment) {
  auto folder = wendaro::testing::testHome() / "work dir";
  std::filesystem::create_directories(folder);
  struct Case {
    std::string script;
    int status;
    Process::TerminationReason reason;
    std::string out, err;
  };
  for (const auto& c : std::vector<Case>{
           {"printf out; printf err >&2; exit 7", 7, Process::TerminationReason::exit, "out", "err"},
           {"kill -KILL $$", SIGKILL, Process::TerminationReason::uncaughtSignal, "", ""},
           {"cat; printf done", 0, Process::TerminationReason::exit, "done", ""},
           {"printf '%s|%s|%s' \"$(pwd)\" \"$PWD\" \"$GIT_TERMINAL_PROMPT\"", 0, Process::TerminationReason::exit,
            folder.string() + "|" + folder.string() + "|0", ""},
           {"head -c 3000000 /dev/zero | tr '\\0' a; head -c 2000000 /dev/zero | tr '\\0' b >&2", 0,
            Process::TerminationReason::exit, std::string(3'000'000, 'a'), std::string(2'000'000, 'b')},
       }) {
    SCOPED_TRACE(c.script.substr(0, 40));
    auto process = shell(c.script, folder.string());
    process->launch();
    EXPECT_TRUE(process->isRunning());
    process->waitUntilExit();
    EXPECT_FALSE(process->isRunning());
    EXPECT_EQ(process->terminationStatus(), c.status);
    EXPECT_EQ(process->terminationReason(), c.reason);
    EXPECT_EQ(output(*process), c.out);
    EXPECT_EQ(std::string(process->standardErrorData().textView()), c.err);
  }
}

TEST_F(ProcessTest, TheChildLeadsItsOwnSessionAndGroup) {
  auto process = shell("cut -d' ' -f5,6 /proc/$$/stat");
  process->launch();
  process->waitUntilExit();
  const std::string pid = std::to_string(process->processIdentifier());
  EXPECT_EQ(output(*process), pid + " " + pid + "\n");
}

TEST_F(ProcessTest, AGrandchildHoldingAPipeIsKilledAfterTheGrace) {
  auto process = shell("sleep 60 & echo $!; echo started >&2");
  process->launch();
  auto start = std::chrono::steady_clock::now();
  process->waitUntilExit();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
  EXPECT_EQ(process->terminationStatus(), 0);
  EXPECT_EQ(std::string(process->standardErrorData().textView()), "started\n");
  EXPECT_TRUE(eventuallyGone(std::stoll(output(*process))));
  EXPECT_EQ(Process::runningChildrenCount(), 0u);
}

TEST_F(ProcessTest, TerminateEndsTheGroup) {
  struct Case {
    std::string script;
    int signal;
  };
  // A group that ignores SIGTERM gets SIGKILL after the grace.
  for (const auto& c : {Case{"", SIGTERM}, Case{"trap '' TERM;", SIGKILL}}) {
    SCOPED_TRACE(c.script);
    auto process = launchSleeper(c.script);
    std::thread waiter([process] { process->waitUntilExit(); });
    process->terminate();
    waiter.join();
    EXPECT_EQ(process->terminationReason(), Process::TerminationReason::uncaughtSignal);
    EXPECT_EQ(process->terminationStatus(), c.signal);
    EXPECT_TRUE(eventuallyGone(std::stoll(output(*process))));
    process->terminate();  // after the end: nothing
  }
}

TEST_F(ProcessTest, EveryWaiterReturnsAtTheEnd) {
  auto process = shell("sleep 0.2; printf done");
  process->launch();
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) waiters.emplace_back([process] { process->waitUntilExit(); });
  for (auto& waiter : waiters) waiter.join();
  EXPECT_FALSE(process->isRunning());
  EXPECT_EQ(output(*process), "done");
}

TEST_F(ProcessTest, TerminateBeforeLaunchEndsTheChildOnceStarted) {
  auto process = shell("sleep 60");
  process->terminate();
  process->launch();
  process->waitUntilExit();
  EXPECT_EQ(process->terminationStatus(), SIGTERM);
}

TEST_F(ProcessTest, TerminateRunningChildrenEndsEveryGroup) {
  std::vector<std::shared_ptr<Process>> processes;
  std::vector<std::thread> waiters;
  for (const char* setup : {"", "trap '' TERM;"}) {
    processes.push_back(launchSleeper(setup));
    waiters.emplace_back([process = processes.back()] { process->waitUntilExit(); });
  }
  EXPECT_EQ(Process::runningChildrenCount(), 2u);
  Process::terminateRunningChildren(200ms);
  for (auto& waiter : waiters) waiter.join();
  EXPECT_EQ(processes[0]->terminationStatus(), SIGTERM);
  EXPECT_EQ(processes[1]->terminationStatus(), SIGKILL);
  for (const auto& process : processes) EXPECT_TRUE(eventuallyGone(std::stoll(output(*process))));
  EXPECT_EQ(Process::runningChildrenCount(), 0u);
  Process::terminateRunningChildren(200ms);  // none left: returns at once
}

// In a PID namespace of its own, what the child started ends with it, also
// a process that left its group and session; terminate ends it at once, by
// SIGKILL; its statuses read as without the namespace.
TEST_F(ProcessTest, AChildInItsOwnPidNamespaceTakesWhatItStartedAlong) {
  ASSERT_TRUE(Process::ownPidNamespacesAvailable()) << Process::ownPidNamespacesRefusal();
  struct Case {
    std::string script;
    bool terminated;
    Process::TerminationReason reason;
    int status;
  };
  for (const auto& c : std::vector<Case>{
           {"exit 7", false, Process::TerminationReason::exit, 7},
           {"kill -SEGV $$", false, Process::TerminationReason::uncaughtSignal, SIGSEGV},
           {"sleep 60", true, Process::TerminationReason::uncaughtSignal, SIGKILL},
       }) {
    SCOPED_TRACE(c.script);
    static int next = 0;
    const auto pidFile = wendaro::testing::testHome() / ("namespaced-" + std::to_string(next++));
    // The shell reads its ID as /proc shows it ($$ is the namespace's number).
    auto process = shell("setsid sh -c 'read -r pid rest </proc/self/stat; echo $pid >\"$0.new\"; mv \"$0.new\" \"$0\"; "
                         "exec sleep 60' '" + pidFile.string() + "' >/dev/null 2>&1 & "
                         "while [ ! -e '" + pidFile.string() + "' ]; do sleep 0.01; done; " + c.script);
    process->setOwnPidNamespace(true);
    process->launch();
    EXPECT_TRUE(process->runsInOwnPidNamespace());
    std::thread waiter([process] { process->waitUntilExit(); });
    ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return std::filesystem::exists(pidFile); }));
    const long long detached = std::stoll(wendaro::testing::readFile(pidFile));
    if (c.terminated) process->terminate();
    waiter.join();
    EXPECT_EQ(process->terminationReason(), c.reason);
    EXPECT_EQ(process->terminationStatus(), c.status);
    EXPECT_TRUE(eventuallyGone(detached));
  }
  // What bwrap cannot start reads as a launch that failed.
  auto missing = Process::make();
  missing->setExecutablePath("/nonexistent/tool");
  missing->setOwnPidNamespace(true);
  EXPECT_THROW(missing->launch(), ProcessError);
  EXPECT_EQ(Process::runningChildrenCount(), 0u);
}

// A recorded group is ended only where its processes surely are the run's:
// each process of the group that holds the run's token and started no
// earlier than the record. The rest of the group is spared whatever the
// record says: a process the run started that dropped its environment,
// every process when the record has another start time, token, or none.
TEST_F(ProcessTest, EndRecordedGroupEndsOnlyTheRunsOwnProcesses) {
  using Record = Process::GroupRecord;
  struct Case {
    std::string name;
    bool leaderExits;  // the leader ends, its two sleeping children stay in the group
    std::function<void(Record&)> change;
    bool ended;        // the sleeper that holds the token, and the leader
    bool bareSpared;   // the sleeper that dropped its environment
  };
  for (const auto& c : std::vector<Case>{
           {"leader runs", false, [](Record&) {}, true, true},
           {"leader gone, its children left", true, [](Record&) {}, true, true},
           {"the group started before the record", true, [](Record& r) { r.startTime += 100'000; }, false, true},
           {"another run's token", false, [](Record& r) { r.tokenDigest = std::string(64, 'a'); }, false, true},
           {"another run's token, start time 1", true,
            [](Record& r) {
              r.startTime = 1;
              r.tokenDigest = std::string(64, 'a');
            },
            false, true},
           {"no start time", false, [](Record& r) { r.startTime = 0; }, false, true},
           {"another boot", false, [](Record& r) { r.bootIdentifier = "another-boot"; }, false, false},
       }) {
    SCOPED_TRACE(c.name);
    static int next = 0;
    const auto pidFile = wendaro::testing::testHome() / ("group-sleepers-" + std::to_string(next++));
    // The sleepers' output goes elsewhere, so that the leader's end is the end of the run.
    // A leader that exits does so once the test has its record (a record is
    // given only while the process runs).
    const auto go = pidFile.string() + ".go";
    auto process = shell("sleep 60 >/dev/null 2>&1 & a=$!; env -i /bin/sleep 60 >/dev/null 2>&1 & echo $a $! >'" +
                         pidFile.string() + ".new'; mv '" + pidFile.string() + ".new' '" + pidFile.string() + "';" +
                         (c.leaderExits ? " while [ ! -e '" + go + "' ]; do sleep 0.01; done" : " wait"));
    process->launch();
    auto record = process->groupRecord();
    std::ofstream{go};
    ASSERT_TRUE(record);
    EXPECT_EQ(record->processGroup, process->processIdentifier());
    EXPECT_EQ(Record::fromLine(record->line()).value().line(), record->line());
    std::thread waiter([process] { process->waitUntilExit(); });
    ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return std::filesystem::exists(pidFile); }));
    long long sleeper = 0, bare = 0;
    std::istringstream(wendaro::testing::readFile(pidFile)) >> sleeper >> bare;
    // Both run `sleep` by now, the second with the environment it dropped.
    for (long long pid : {sleeper, bare}) {
      ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] {
        const std::string command = wendaro::testing::readFile("/proc/" + std::to_string(pid) + "/cmdline");
        return command.starts_with(std::string("sleep\0", 6)) || command.starts_with(std::string("/bin/sleep\0", 11));
      }));
    }
    if (c.leaderExits) waiter.join();
    c.change(*record);

    const auto ending = Process::endRecordedGroup(*record);
    auto has = [](const std::vector<int>& pids, long long pid) { return std::find(pids.begin(), pids.end(), pid) != pids.end(); };
    EXPECT_EQ(has(ending.ended, sleeper), c.ended);
    EXPECT_EQ(has(ending.spared, sleeper), !c.ended && c.bareSpared);
    EXPECT_EQ(has(ending.spared, bare), c.bareSpared);
    EXPECT_FALSE(has(ending.ended, bare));
    if (c.ended) {
      EXPECT_TRUE(eventuallyGone(sleeper));
    } else {
      EXPECT_FALSE(gone(sleeper));
      ::kill(static_cast<pid_t>(sleeper), SIGKILL);
    }
    EXPECT_FALSE(gone(bare)) << "it holds no token";
    ::kill(static_cast<pid_t>(bare), SIGKILL);
    if (!c.leaderExits) {
      process->terminate();
      waiter.join();
    }
  }
  for (const char* line : {"", "1 2 3", "x 1 2 b d", "1 1 2 a b c", "-4 -4 1 b d", "1 1 2 b", "1 1 2 b "}) {
    EXPECT_FALSE(Process::GroupRecord::fromLine(line)) << line;
  }
}

// A child whose group ends with it: once it has ended, what it left in its
// group ends too. While it runs, its group is recorded (not its token,
// which only its environment holds) where a later run finds it; a later run
// ends the groups of a run that is gone and removes their records, and
// keeps those of a run that still runs. In a PID namespace of its own
// nothing is recorded.
TEST_F(ProcessTest, AGroupThatEndsWithItsChildIsRecordedWhileItRuns) {
  const auto folder = Process::groupRecordsFolder();
  ASSERT_TRUE(folder);
  EXPECT_EQ(std::filesystem::status(*folder).permissions(), std::filesystem::perms::owner_all);
  auto recordsIn = [&] {
    std::vector<std::filesystem::path> records;
    for (const auto& entry : std::filesystem::directory_iterator(*folder)) records.push_back(entry.path());
    return records;
  };
  for (const bool namespaced : {false, true}) {
    SCOPED_TRACE(namespaced ? "own PID namespace" : "process group");
    if (namespaced && !Process::ownPidNamespacesAvailable()) {
      ADD_FAILURE() << "no PID namespaces here: " << Process::ownPidNamespacesRefusal();
      continue;
    }
    static int next = 0;
    const auto pidFile = wendaro::testing::testHome() / ("left-sleeper-" + std::to_string(next++));
    const auto go = wendaro::testing::testHome() / ("go-" + std::to_string(next));
    auto process = shell("sleep 60 >/dev/null 2>&1 & echo $! >'" + pidFile.string() + ".new'; mv '" + pidFile.string() +
                         ".new' '" + pidFile.string() + "'; while [ ! -e '" + go.string() + "' ]; do sleep 0.01; done");
    process->setOwnPidNamespace(namespaced);
    process->setEndsGroupWithChild(true);
    process->launch();
    std::thread waiter([process] { process->waitUntilExit(); });
    ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return std::filesystem::exists(pidFile); }));
    const auto records = recordsIn();
    if (namespaced) {
      EXPECT_TRUE(records.empty());
    } else {
      ASSERT_EQ(records.size(), 1u);
      const std::string text = wendaro::testing::readFile(records[0]);
      EXPECT_EQ(text, process->groupRecord().value().line());
      const std::string environment = wendaro::testing::readFile("/proc/" + std::to_string(process->processIdentifier()) + "/environ");
      const std::size_t at = environment.find(std::string(Process::runTokenVariable) + "=");
      ASSERT_NE(at, std::string::npos);
      const std::string token = environment.substr(at + Process::runTokenVariable.size() + 1, 32);
      EXPECT_EQ(token.size(), 32u);
      EXPECT_EQ(text.find(token), std::string::npos) << "the record holds no token";
    }
    std::ofstream(go) << "";
    waiter.join();
    // Read by the ID /proc shows (in a namespace, $! is the namespace's number).
    long long sleeper = std::stoll(wendaro::testing::readFile(pidFile));
    if (!namespaced) {
      EXPECT_TRUE(eventuallyGone(sleeper)) << "ended with the child";
    }
    EXPECT_TRUE(recordsIn().empty()) << "nothing left to find again";
  }

  // A record of a run that is gone (an ID that no process has now), and one
  // of this run: the later run ends the first's group and removes its record.
  auto process = launchSleeper("");
  auto record = process->groupRecord();
  ASSERT_TRUE(record);
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ::waitpid(ended, nullptr, 0);
  const auto gonePath = *folder + "/" + std::to_string(ended) + "-42-" + std::to_string(record->pid);
  const int self = static_cast<int>(::getpid());
  const auto ownPath = *folder + "/" + std::to_string(self) + "-" +
                       std::to_string(foundation::ProcessInfo::startTimeOfProcess(self).value()) + "-1";
  std::ofstream(gonePath) << record->line();
  std::ofstream(ownPath) << record->line();
  const auto abandoned = Process::endAbandonedGroups();
  ASSERT_EQ(abandoned.size(), 1u);
  EXPECT_EQ(abandoned[0].record.line(), record->line());
  EXPECT_FALSE(abandoned[0].ending.ended.empty());
  EXPECT_TRUE(abandoned[0].ending.spared.empty());
  process->waitUntilExit();
  EXPECT_EQ(process->terminationStatus(), SIGKILL);
  EXPECT_FALSE(std::filesystem::exists(gonePath));
  EXPECT_TRUE(std::filesystem::exists(ownPath)) << "its run still runs";
  std::filesystem::remove(ownPath);
}

}  // namespace
