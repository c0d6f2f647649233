// A helper run within limits on the main loop: its input in, its answer out
// through descriptor 3, and each limit ending it (wall-clock time, answer
// size, data memory, processor time), a cancel and the end of the thread
// that started it killing it; no call blocks the main loop, and starting
// one leaves the program's memory as it was.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Platform/Foundation/LimitedRun.h"
#include "tests/support/HomeRemoval.h"
#include "tests/support/TestSupport.h"

namespace {

using foundation::LimitedRun;
using namespace std::chrono_literals;
using wendaro::testing::processEnded;
using wendaro::testing::spinMainLoopUntil;

constexpr LimitedRun::Limits roomy{.time = 60s, .memoryBytes = 256 << 20, .outputBytes = 64 << 20};

struct Finished {
  std::shared_ptr<LimitedRun> run;
  std::optional<LimitedRun::Outcome> outcome;
};

// Starts a shell script as the helper; the outcome comes into the result.
std::shared_ptr<Finished> startScript(const std::string& script, std::string input = {}, LimitedRun::Limits limits = roomy) {
  auto finished = std::make_shared<Finished>();
  finished->run = LimitedRun::start("/bin/sh", {"-c", script}, std::move(input), limits,
                                    [finished](LimitedRun::Outcome outcome) { finished->outcome = std::move(outcome); });
  return finished;
}

LimitedRun::Outcome outcomeOf(Finished& finished) {
  EXPECT_TRUE(spinMainLoopUntil([&] { return finished.outcome.has_value(); }, 60s)) << "the run never ended";
  EXPECT_FALSE(finished.run->isRunning());
  return finished.outcome.value_or(LimitedRun::Outcome{});
}

TEST(LimitedRun, TheInputGoesInAndTheAnswerComesOutWithTheStatus) {
  // More than any pipe or socket holds at once, both ways.
  std::string input;
  for (int i = 0; input.size() < (3u << 20); ++i) input += "line " + std::to_string(i) + "\n";
  auto echo = startScript("cat >&3", input);
  EXPECT_GT(echo->run->processIdentifier(), 0);
  EXPECT_TRUE(echo->run->isRunning());
  EXPECT_FALSE(echo->outcome) << "never inside start";
  auto outcome = outcomeOf(*echo);
  EXPECT_EQ(outcome.ending, LimitedRun::Ending::exited);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output, input);

  struct Case {
    const char* script;
    LimitedRun::Ending ending;
    int status;
    const char* output;
  };
  for (const auto& c : {Case{"printf partial >&3; exit 7", LimitedRun::Ending::exited, 7, "partial"},
                        Case{"printf before >&3; kill -SEGV $$", LimitedRun::Ending::signaled, SIGSEGV, "before"},
                        // Standard output is not the answer.
                        Case{"echo to the log", LimitedRun::Ending::exited, 0, ""}}) {
    SCOPED_TRACE(c.script);
    auto run = startScript(c.script);
    auto ended = outcomeOf(*run);
    EXPECT_EQ(ended.ending, c.ending);
    EXPECT_EQ(ended.status, c.status);
    EXPECT_EQ(ended.output, c.output);
  }

  auto missing = std::make_shared<Finished>();
  missing->run = LimitedRun::start("/nonexistent/helper", {}, "text", roomy,
                                   [missing](LimitedRun::Outcome outcome) { missing->outcome = std::move(outcome); });
  EXPECT_FALSE(missing->outcome) << "never inside start";
  auto failed = outcomeOf(*missing);
  EXPECT_EQ(failed.ending, LimitedRun::Ending::couldNotStart);
  EXPECT_NE(failed.reason.find("No such file"), std::string::npos) << failed.reason;
  EXPECT_EQ(missing->run->processIdentifier(), 0);
}

// Each limit ends the helper (it is gone), with what was written before.
TEST(LimitedRun, EachLimitEndsTheHelper) {
  struct Case {
    const char* name;
    const char* script;
    LimitedRun::Limits limits;
    LimitedRun::Ending ending;
  };
  for (const auto& c : {
           // It never reads its input, of more than a socket holds: the main
           // loop goes on all the same.
           Case{"time", "exec sleep 600", {.time = 300ms, .memoryBytes = 256 << 20, .outputBytes = 1024},
                LimitedRun::Ending::timeLimit},
           Case{"output", "exec yes >&3", {.time = 60s, .memoryBytes = 256 << 20, .outputBytes = 100'000},
                LimitedRun::Ending::outputLimit},
       }) {
    SCOPED_TRACE(c.name);
    auto run = startScript(c.script, std::string(4 << 20, 'x'), c.limits);
    const int pid = run->run->processIdentifier();
    auto outcome = outcomeOf(*run);
    EXPECT_EQ(outcome.ending, c.ending);
    EXPECT_TRUE(outcome.output.empty()) << "a run past a limit has no answer";
    EXPECT_TRUE(spinMainLoopUntil([&] { return processEnded(pid); })) << "the helper lives on";
  }

  // Past its data memory, what it allocates fails: the shell cannot hold a
  // variable of 64 MiB in 16 MiB (with room for it, it tells the size).
  const std::string script = "x=$(head -c 67108864 /dev/zero | tr '\\0' a) && echo ${#x} >&3";
  auto roomyRun = startScript(script);
  EXPECT_EQ(outcomeOf(*roomyRun).output, "67108864\n");
  auto tight = startScript(script, {}, {.time = 60s, .memoryBytes = 16 << 20, .outputBytes = 1024});
  auto outcome = outcomeOf(*tight);
  EXPECT_TRUE(outcome.ending != LimitedRun::Ending::exited || outcome.status != 0) << outcome.output;
  EXPECT_EQ(outcome.output, "");
}

// The processor limit ends a helper whose parent holds its main loop (and
// so cannot kill it at its time limit): a second or two past that limit.
TEST(LimitedRun, TheProcessorLimitEndsAHelperWhileTheMainLoopIsHeld) {
  auto busy = startScript("while :; do :; done", {}, {.time = 1s, .memoryBytes = 256 << 20, .outputBytes = 1024});
  const int pid = busy->run->processIdentifier();
  const auto deadline = std::chrono::steady_clock::now() + wendaro::testing::scaledTimeout(60s);
  while (!processEnded(pid) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(processEnded(pid)) << "the busy helper outlived its processor limit";
  EXPECT_FALSE(busy->outcome);
  auto outcome = outcomeOf(*busy);
  EXPECT_TRUE(outcome.ending == LimitedRun::Ending::timeLimit ||
              (outcome.ending == LimitedRun::Ending::signaled && outcome.status == SIGXCPU));
}

// Holds the main loop (runs none of it) until the condition holds, or for
// a generous while; tells whether it came true.
bool holdMainLoopUntil(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + wendaro::testing::scaledTimeout(30s);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// The main loop held past the time limit while the helper wrote its answer
// (when it came back, the time limit's timer was due with the answer): a
// helper that exited with its answer written ends as it ended, also with
// an answer larger than a pipe holds by default, and one still running
// whose answer is whole (as the caller judges it) ends with that answer;
// one still working is killed at the limit as ever.
TEST(LimitedRun, AnAnswerThatCameInTimeIsTakenThoughTheMainLoopWasHeld) {
  const std::string mark = (wendaro::testing::testHome() / "answer-written").string();
  const std::string large(512 * 1024, 'a');
  struct Case {
    const char* name;
    std::string script;
    bool exits;
    LimitedRun::Ending ending;
    int status;
    std::string output;
  };
  for (const auto& c : std::vector<Case>{
           {"exited", "printf answer >&3", true, LimitedRun::Ending::exited, 0, "answer"},
           {"exited with a status", "printf answer >&3; exit 5", true, LimitedRun::Ending::exited, 5, "answer"},
           {"exited with a large answer", "head -c 524288 /dev/zero | tr '\\0' a >&3", true, LimitedRun::Ending::exited, 0,
            large},
           {"whole, still running", "printf answer >&3; : >'" + mark + "'; exec sleep 600", false,
            LimitedRun::Ending::answeredThenKilled, 0, "answer"},
           {"still working", "printf ans >&3; : >'" + mark + "'; exec sleep 600", false, LimitedRun::Ending::timeLimit, 0, ""},
       }) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(mark);
    auto finished = std::make_shared<Finished>();
    finished->run = LimitedRun::start(
        "/bin/sh", {"-c", c.script}, {}, {.time = 1ms, .memoryBytes = 256 << 20, .outputBytes = 64 << 20},
        [finished](LimitedRun::Outcome outcome) { finished->outcome = std::move(outcome); },
        [](std::string_view answer) { return answer == "answer"; });
    const int pid = finished->run->processIdentifier();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(holdMainLoopUntil([&] { return c.exits ? processEnded(pid) : std::filesystem::exists(mark); }))
        << "the helper never got so far while the main loop was held";
    auto outcome = outcomeOf(*finished);
    EXPECT_EQ(outcome.ending, c.ending);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.output, c.output);
    EXPECT_TRUE(spinMainLoopUntil([&] { return processEnded(pid); })) << "the helper lives on";
  }
}

TEST(LimitedRun, CancelKillsTheHelperAndCallsNothing) {
  auto run = startScript("exec sleep 600", std::string(1 << 20, 'x'));
  const int pid = run->run->processIdentifier();
  ASSERT_TRUE(spinMainLoopUntil([&] { return !processEnded(pid); }));
  run->run->cancel();
  EXPECT_FALSE(run->run->isRunning());
  EXPECT_TRUE(spinMainLoopUntil([&] { return processEnded(pid); })) << "the helper lives on";
  wendaro::testing::spinMainLoopFor(200ms);
  EXPECT_FALSE(run->outcome);

  // Going away does the same.
  auto dropped = startScript("exec sleep 600");
  const int droppedPid = dropped->run->processIdentifier();
  dropped->run.reset();
  EXPECT_TRUE(spinMainLoopUntil([&] { return processEnded(droppedPid); })) << "the helper lives on";
  EXPECT_FALSE(dropped->outcome);
}

// A program that ends while its helper runs takes the helper along (also
// one killed with SIGKILL, which runs none of its own code).
TEST_CHILD(startsASleepingHelperAndDies) {
  auto run = LimitedRun::start("/bin/sleep", {"600"}, {}, roomy, [](LimitedRun::Outcome) {});
  std::printf("%d\n", run->processIdentifier());
  std::fflush(stdout);
  ::kill(::getpid(), SIGKILL);
}

long pageFaultsOfThisThread() {
  struct rusage usage {};
  ::getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

// Starting a helper copies nothing of the program: its pages stay writable,
// so writing them afterwards takes no page fault (a fork would have made
// each one fault once more, in the main thread of a large program).
TEST(LimitedRun, StartingAHelperLeavesTheProgramsMemoryWritable) {
  constexpr std::size_t size = 64 << 20;
  void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(memory, MAP_FAILED);
  // Pages of 4 KiB, each faulting on its own.
  ::madvise(memory, size, MADV_NOHUGEPAGE);
  std::memset(memory, 1, size);
  auto finished = startScript("exit 0");
  const long before = pageFaultsOfThisThread();
  std::memset(memory, 2, size);
  const long faults = pageFaultsOfThisThread() - before;
  EXPECT_LT(faults, 100) << "pages written after the start: " << size / 4096;
  EXPECT_EQ(outcomeOf(*finished).ending, LimitedRun::Ending::exited);
  ::munmap(memory, size);
}

TEST(LimitedRun, TheHelperEndsWithTheProgram) {
  auto child = wendaro::testing::runTestChild("startsASleepingHelperAndDies", {}, 60s);
  EXPECT_EQ(child.signal, SIGKILL);
  const long helper = std::atol(child.out.c_str());
  ASSERT_GT(helper, 0) << child.out << child.err;
  EXPECT_TRUE(spinMainLoopUntil([&] { return processEnded(helper); })) << "the helper outlived its program";
}

}  // namespace
