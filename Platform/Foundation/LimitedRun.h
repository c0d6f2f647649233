#pragma once
// One run of a helper program within limits, on the main loop: the child is
// started from an argument vector (never through a shell), gets its input on
// its standard input and writes its answer to descriptor 3, which is read as
// it comes without blocking (its standard output and error are the
// program's, so its log lines go where the program's go). What it may take
// is bounded: its wall-clock time (the parent kills it at the limit, unless
// its whole answer had come by then: see `start`), its processor time (a little more, set in the child, so that it also ends
// while the parent's main loop is held), its data memory (what it allocates
// fails past the limit) and its answer's size (the parent kills it past
// that). It gets SIGKILL when the thread that started it ends (the
// parent-death signal; a parent gone before that was set up is seen by its
// ID), so start it from the main thread, which lives as long as the program.
//
// The completion runs once on the main context of the thread that started
// the run (never inside `start`), unless `cancel` came first. Main thread
// only.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace foundation {

class LimitedRun {
 public:
  struct Limits {
    std::chrono::milliseconds time{0};
    std::uint64_t memoryBytes = 0;
    std::size_t outputBytes = 0;
  };

  enum class Ending {
    // The child exited on its own (any status): `status` is its exit status.
    exited,
    // A signal ended it: `status` is the signal (SIGXCPU at the processor
    // limit).
    signaled,
    // It ran past the time limit and was killed.
    timeLimit,
    // Its whole answer (as the run's `isWholeAnswer` judged it) was there
    // at the time limit, though it had not exited: it was killed, and
    // `output` is the answer.
    answeredThenKilled,
    // It wrote more than the output limit and was killed.
    outputLimit,
    // It could not be started: `reason` says why.
    couldNotStart,
  };

  struct Outcome {
    Ending ending = Ending::exited;
    int status = 0;
    // What it wrote to descriptor 3 (up to the limit).
    std::string output;
    std::string reason;
  };

  using Completion = std::function<void(Outcome)>;
  // Whether what the child wrote so far is its whole answer.
  using AnswerCheck = std::function<bool(std::string_view answer)>;

  // The descriptor the child writes its answer to.
  static constexpr int answerDescriptor = 3;

  // An answer that came in time is taken: when the time limit comes while
  // the main loop was held (the child's answer and exit then wait unread),
  // the answer's pipe is read first, and a child that has exited with its
  // answer written ends the run as if the loop had never been held. One
  // still running ends with `answeredThenKilled` when `isWholeAnswer` (if
  // given) finds its answer whole, else with the time limit. The answer's
  // pipe holds up to a mebibyte, so a child can write an answer that large
  // and exit while nothing reads it.
  static std::shared_ptr<LimitedRun> start(const std::string& path, const std::vector<std::string>& arguments,
                                           std::string input, const Limits& limits, Completion completion,
                                           AnswerCheck isWholeAnswer = nullptr);
  // Kills the child at once (SIGKILL); the completion is not called.
  // Nothing happens after the run has ended.
  void cancel();
  ~LimitedRun();
  LimitedRun(const LimitedRun&) = delete;
  LimitedRun& operator=(const LimitedRun&) = delete;

  // The child's process ID; 0 when it could not be started.
  int processIdentifier() const;
  // Whether the run has neither ended nor been cancelled.
  bool isRunning() const;

 private:
  struct State;
  explicit LimitedRun(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace foundation
