#pragma once
// Child processes. A child is started from an argument vector (never through
// a shell) with standard input from /dev/null, the environment inherited plus
// GIT_TERMINAL_PROMPT=0 and a random token of its run (runTokenVariable, see
// GroupRecord), and as the leader of its own session and process group, so
// it has no controlling terminal and it and everything it starts can be
// signalled as one. Its standard output and standard error are read
// at the same time, to their end. The child gets SIGKILL when the thread
// that launched it ends (the parent-death signal), so it never outlives the
// program, also one killed with SIGKILL; launch from a thread that waits
// for the child or lives as long as it should.
//
// After the child has exited, reading goes on until both pipes are closed or
// `killGrace` has passed (a grandchild may hold a pipe); the rest of the
// group then gets SIGKILL. `terminate` sends SIGTERM to the group and SIGKILL
// after `killGrace`. Running children are kept in a process-wide registry so
// that `terminateRunningChildren` can end them at quit and at exit.
//
// A child may instead get a PID namespace of its own (setOwnPidNamespace),
// where the system can make one: it is started by bubblewrap ("bwrap
// --unshare-pid --die-with-parent --dev-bind / /": environment, network,
// files and working folder as they are), which the kernel ends, with every
// process in the namespace, when the child ends, also what left the child's
// process group or session; and which dies with the launching thread like
// any child. Its process ID is then bwrap's. Such a child is ended with
// SIGKILL at once (the namespace's first process ignores SIGTERM from
// outside, and nothing in it outlives it). Its statuses read as without:
// bwrap's exit status 128 + n is the signal n, and a tool bwrap could not
// start is exit status 127 with bwrap's message.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/Error.h"

namespace foundation {

// A child that could not be started: the path tried and the system's reason.
class ProcessError : public ErrorType {
 public:
  enum class Case { couldNotLaunch };

  ProcessError(Case kind, std::string path, std::string reason)
      : kind_(kind), path_(std::move(path)), reason_(std::move(reason)) {}

  Case kind() const { return kind_; }
  const std::string& path() const { return path_; }
  const std::string& reason() const { return reason_; }
  // "couldNotLaunch(path: \"/usr/bin/swift\", reason: \"…\")"
  std::string description() const override;

 private:
  Case kind_;
  std::string path_;
  std::string reason_;
};

class Process : public std::enable_shared_from_this<Process> {
 public:
  enum class TerminationReason { exit, uncaughtSignal };

  static std::shared_ptr<Process> make();
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Set before `launch`. The executable is run as it is named (a path; the
  // search path is not consulted); it is also the child's argv[0].
  void setExecutablePath(std::string path);
  void setArguments(std::vector<std::string> arguments);
  // The child's working folder (and its PWD); none or empty: the caller's.
  void setCurrentDirectoryPath(std::optional<std::string> path);
  // Whether the child gets a PID namespace of its own (see the top of this
  // file) when ownPidNamespacesAvailable(); off unless set.
  void setOwnPidNamespace(bool own);
  // Whether the launched child runs in a PID namespace of its own.
  bool runsInOwnPidNamespace() const;
  // Whether what the child leaves running in its process group ends with
  // it: once it has ended, and before it is reaped (so the group's ID can
  // name no other group), the group gets SIGKILL. In a PID namespace of its
  // own, the namespace's end does that. Without one, the group is also
  // recorded in groupRecordsFolder() while it runs, so that a later run can
  // end it after this one was killed (endAbandonedGroups). Off unless set.
  void setEndsGroupWithChild(bool ends);
  // Whether PID namespaces can be made here: decided at the first call by
  // one trial run of bwrap (the first on the search path), not by reading a
  // setting, as some systems refuse them. Blocks for that run.
  static bool ownPidNamespacesAvailable();
  // Why they cannot, when they cannot: bwrap's message, or that there is
  // no bwrap.
  static std::string ownPidNamespacesRefusal();

  // Starts the child; throws ProcessError when it cannot be started (no such
  // file, not executable, a script whose interpreter is missing; in a PID
  // namespace of its own, the last shows as exit status 127 instead). At
  // most once per process object.
  void launch();
  // Blocks until the child has ended and its output is collected (see the
  // top of this file). Returns at once for a process that never launched.
  // The first waiting thread does the reading; others wait for it.
  void waitUntilExit();
  // SIGTERM to the child's process group, SIGKILL after `killGrace` when the
  // group is still there (SIGKILL at once to a child in a PID namespace of
  // its own). Before `launch` it is remembered and done as soon as the child
  // has started; after the child has ended it does nothing. Safe from any
  // thread.
  void terminate();

  bool isRunning() const;
  // The child's process ID (also its process group and session ID); 0
  // before launch.
  int processIdentifier() const;
  // Valid after `waitUntilExit`: the exit status, or the number of the
  // signal that ended the child.
  int terminationStatus() const;
  TerminationReason terminationReason() const;
  // What the child wrote, complete after `waitUntilExit`.
  const Data& standardOutputData() const;
  const Data& standardErrorData() const;

  // The time a terminated group gets before SIGKILL, and that a grandchild
  // holding a pipe gets after the child exited; 2 seconds unless changed
  // (tests shorten it). Process-wide.
  static std::chrono::milliseconds killGrace();
  static void setKillGrace(std::chrono::milliseconds grace);

  // Sends SIGTERM to every running child's group (SIGKILL to those in a PID
  // namespace of their own), waits up to `grace` for them to end and sends
  // SIGKILL to the groups still running. For the application's quit and its
  // exit handlers; safe from any thread.
  static void terminateRunningChildren(std::chrono::milliseconds grace);
  // How many launched children have not yet been waited for to the end.
  static std::size_t runningChildrenCount();

  // The variable that holds a child's run token in its environment, and so
  // in the environment of everything it starts that keeps it.
  static constexpr std::string_view runTokenVariable = "WENDARO_RUN_TOKEN";

  // A launched child's process group as a later run of the program can find
  // it again after this one was killed (the child dies with the program,
  // what it started may not): the child's ID, its group's ID, its start
  // time, the boot it ran in, and the SHA-256 digest (hex) of its run token.
  // The token itself is never written down: a record is a file that others
  // of the same user can write, and the token in a process's environment is
  // what shows that the child or something it started is that process.
  struct GroupRecord {
    int pid = 0;
    int processGroup = 0;
    std::uint64_t startTime = 0;
    std::string bootIdentifier;
    std::string tokenDigest;

    // "<pid> <process group> <start time> <boot ID> <token digest>" and a
    // line feed.
    std::string line() const;
    // None for a line that is no record.
    static std::optional<GroupRecord> fromLine(std::string_view line);
  };
  // The record of the launched child while it runs; none before launch and
  // once it has ended.
  std::optional<GroupRecord> groupRecord() const;
  // What ending a recorded group did: the processes signalled, and those of
  // the group left alone as not surely the run's own.
  struct GroupEnding {
    std::vector<int> ended;
    std::vector<int> spared;
  };
  // Sends SIGKILL to each process of the recorded group (of this boot) that
  // surely belongs to the recorded run: it holds the run's token in its
  // environment and started no earlier than the run's child. Every other
  // process of the group is spared, whatever the record says (also one the
  // run started that dropped its environment); so is every process when the
  // record has no start time or digest. Each process is checked and
  // signalled through a descriptor of its own (pidfd), so an ID that passed
  // to another process meanwhile is never signalled.
  static GroupEnding endRecordedGroup(const GroupRecord& record);
  // Where this program records its children's groups while they run: a
  // folder of its own (0700) in the user's runtime folder, made on demand;
  // none when it cannot be made or is not private.
  static std::optional<std::string> groupRecordsFolder();
  // A record of a run that ended before it could remove it, and what ending
  // its group did.
  struct AbandonedGroup {
    GroupRecord record;
    GroupEnding ending;
  };
  // Ends the groups recorded by runs of this program that no longer run
  // (killed before their children ended), as endRecordedGroup does, and
  // removes their records; records of runs that still run are kept.
  static std::vector<AbandonedGroup> endAbandonedGroups();

  // Defined in app/Updates/ProcessRun.cpp
  // What a finished child gave: its termination status (0 is success; a
  // signal's number for a child a signal ended; 127 when it could not be
  // started, with the reason as `errorData`) and everything it wrote.
  struct FancyResult {
    std::int64_t status = 0;
    Data outputData;
    Data errorData;

    bool succeeded() const { return status == 0; }
    // The bytes as UTF-8 text; "<binary data>" when they are not UTF-8.
    std::string outputText() const;
    std::string errorText() const;
    // `outputText` split at every occurrence of the separator, empty pieces
    // left out.
    std::vector<std::string> outputLines(char32_t separator = U'\n') const;
    // The output's preview alone for a success without error output; else
    // "<ProcessResult:", the status unless 0, the quoted output preview and,
    // when there is error output, " stderr=" and its quoted preview, ">".
    // A preview is the text when it has at most 72 characters (grapheme
    // clusters), else its first 72 and "..."; bytes that are no UTF-8 show
    // their count ("5 bytes").
    std::string description() const;
  };
  // Runs the tool with the arguments (no shell) in the folder (none or
  // empty: the caller's) and blocks until it has ended and its output is
  // read. The tool gets a PID namespace of its own where one can be made;
  // where not, the first run logs one warn line saying so. Either way what
  // it leaves running in its process group ends with it
  // (setEndsGroupWithChild). `willLaunch` receives the process object just
  // before the child is started (so another thread can terminate it). Never
  // throws.
  static FancyResult run(const std::string& toolPath, const std::vector<std::string>& arguments,
                         const std::optional<std::string>& currentDirectory = std::nullopt,
                         const std::function<void(const std::shared_ptr<Process>&)>& willLaunch = {});

 private:
  struct Run;
  Process();

  void startKillTimerLocked();
  // Writes the launched child's record into groupRecordsFolder().
  void recordGroupLocked();

  mutable std::mutex mutex_;
  std::condition_variable endedCondition_;
  std::string executablePath_;
  std::vector<std::string> arguments_;
  std::optional<std::string> currentDirectoryPath_;
  std::unique_ptr<Run> run_;
  int pid_ = 0;
  bool ownPidNamespace_ = false;
  bool inOwnPidNamespace_ = false;
  bool endsGroupWithChild_ = false;
  std::string tokenDigest_;
  std::string recordPath_;
  bool launched_ = false;
  bool ended_ = false;
  bool terminateRequested_ = false;
  int terminationStatus_ = 0;
  TerminationReason terminationReason_ = TerminationReason::exit;
  Data output_;
  Data error_;
};

}  // namespace foundation
