#include "Platform/Foundation/Process.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <glib-unix.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <map>

#include "Platform/Foundation/ChildSignals.h"
#include "Platform/Foundation/Description.h"
#include "Platform/Foundation/FatalError.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/ProcessInfo.h"

namespace foundation {
namespace {

std::atomic<std::int64_t> killGraceMilliseconds{2000};

// A launched child's process group, and whether it is a PID namespace's
// (then SIGKILL ends it at once).
struct RunningGroup {
  int group = 0;
  bool ownPidNamespace = false;
  friend bool operator==(const RunningGroup&, const RunningGroup&) = default;
};

// The children launched and not yet waited for to the end, with their
// process groups. Never destroyed: exit handlers use it after static
// destructors may have run.
struct Registry {
  std::mutex mutex;
  std::condition_variable changed;
  std::map<const Process*, RunningGroup> running;
};

Registry& registry() {
  static auto* shared = new Registry;
  return *shared;
}

void unregister(const Process* process) {
  Registry& shared = registry();
  {
    std::lock_guard lock(shared.mutex);
    if (shared.running.erase(process) == 0) return;
  }
  shared.changed.notify_all();
}

// Runs in the child between fork and exec: only async-signal-safe calls. A
// new session detaches the child from any terminal (a credential prompt
// cannot open /dev/tty) and makes it the leader of a group that can be
// signalled as a whole. The child dies with the thread that started it, and
// so with the program however it ends (kill -9, a crash): a parent gone
// before the signal was set up is seen by the parent's ID. Signal mask and
// ignored signals of the forking thread must not reach the tool.
void childSetup(gpointer parent) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != static_cast<pid_t>(GPOINTER_TO_INT(parent))) ::_exit(127);
  setsid();
  restoreDefaultSignalsInChild({SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD});
}

std::string errnoText(int code) {
  char buffer[256];
  return strerror_r(code, buffer, sizeof buffer);
}

// Whether PID namespaces can be made, found by one trial run of bwrap.
struct NamespaceSupport {
  std::string bwrap;  // its path, when it works
  std::string refusal;
};

const NamespaceSupport& namespaceSupport() {
  // Never destroyed: a check may still start its tool while the process exits.
  static const NamespaceSupport& support = *new NamespaceSupport([] {
    NamespaceSupport found;
    gchar* path = g_find_program_in_path("bwrap");
    if (!path) {
      found.refusal = "no bwrap on the search path";
      return found;
    }
    const std::string bwrap = path;
    g_free(path);
    const gchar* argv[] = {bwrap.c_str(), "--unshare-pid", "--die-with-parent", "--dev-bind", "/", "/", "true", nullptr};
    gchar* errorOutput = nullptr;
    gint status = 0;
    GError* error = nullptr;
    if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr, nullptr, nullptr,
                      &errorOutput, &status, &error)) {
      found.refusal = bwrap + ": " + (error ? error->message : "could not be started");
      g_clear_error(&error);
    } else if (!g_spawn_check_wait_status(status, nullptr)) {
      std::string message = errorOutput ? g_strstrip(errorOutput) : "";
      found.refusal = message.empty() ? bwrap + " failed (wait status " + std::to_string(status) + ")" : message;
    } else {
      found.bwrap = bwrap;
    }
    g_free(errorOutput);
    return found;
  }());
  return support;
}

// A descriptor of the process with the ID (pidfd), which keeps naming that
// process when the ID passes to another; -1 when it cannot be had (ended,
// or a kernel without pidfds).
int openProcess(int pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

bool signalProcess(int pidfd, int signal) {
  return ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0;
}

// waitid's type for a pidfd (Linux 5.4), which the C library may not name.
constexpr idtype_t waitForPidfd = static_cast<idtype_t>(3);

// 128 random bits as hex, from the kernel's generator; empty when it gives
// none.
std::string randomToken() {
  unsigned char bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t count = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (count < 0) {
      if (errno == EINTR) continue;
      return {};
    }
    got += static_cast<std::size_t>(count);
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string token;
  for (unsigned char byte : bytes) {
    token += digits[byte >> 4];
    token += digits[byte & 15];
  }
  return token;
}

std::string digestOf(std::string_view token) {
  gchar* digest = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(token.data()), token.size());
  std::string text = digest;
  g_free(digest);
  return text;
}

// Whether the process's environment holds a run token of the digest.
bool holdsToken(int pid, const std::string& digest) {
  const int fd = ::open(("/proc/" + std::to_string(pid) + "/environ").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string environment;
  char buffer[16384];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    environment.append(buffer, static_cast<std::size_t>(count));
    // An environment is at most a few MiB: stop reading past that.
    if (environment.size() > (std::size_t(8) << 20)) break;
  }
  ::close(fd);
  std::string prefix(Process::runTokenVariable);
  prefix += '=';
  for (std::size_t start = 0; start < environment.size();) {
    std::size_t end = environment.find('\0', start);
    if (end == std::string::npos) end = environment.size();
    const std::string_view entry(environment.data() + start, end - start);
    if (entry.starts_with(prefix)) return digestOf(entry.substr(prefix.size())) == digest;
    start = end + 1;
  }
  return false;
}

// The name of a run's record: "<owner pid>-<owner start time>-<child pid>".
struct RecordName {
  int owner = 0;
  std::uint64_t ownerStarted = 0;
  int child = 0;

  static std::optional<RecordName> parse(std::string_view name) {
    RecordName parsed;
    const char* at = name.data();
    const char* end = name.data() + name.size();
    auto [afterOwner, ownerError] = std::from_chars(at, end, parsed.owner);
    if (ownerError != std::errc() || afterOwner == end || *afterOwner != '-') return std::nullopt;
    auto [afterStart, startError] = std::from_chars(afterOwner + 1, end, parsed.ownerStarted);
    if (startError != std::errc() || afterStart == end || *afterStart != '-') return std::nullopt;
    auto [afterChild, childError] = std::from_chars(afterStart + 1, end, parsed.child);
    if (childError != std::errc() || afterChild != end || parsed.owner <= 0) return std::nullopt;
    return parsed;
  }
};

std::string ownRecordPrefix() {
  // Never destroyed, like everything a running child's waiter may read.
  static const std::string& prefix = *new std::string([] {
    const int pid = ProcessInfo::processInfo().processIdentifier();
    return std::to_string(pid) + "-" + std::to_string(ProcessInfo::startTimeOfProcess(pid).value_or(0)) + "-";
  }());
  return prefix;
}

// What a launch in a PID namespace can no longer tell itself (bwrap starts
// whatever it is given): a working folder that cannot be entered and an
// executable that is none. Throws ProcessError.
void checkLaunchable(const std::string& executable, const std::string& folder) {
  struct stat info;
  int code = 0;
  if (!folder.empty()) {
    if (::stat(folder.c_str(), &info) != 0) {
      code = errno;
    } else if (!S_ISDIR(info.st_mode)) {
      code = ENOTDIR;
    } else if (::access(folder.c_str(), X_OK) != 0) {
      code = errno;
    }
    if (code != 0) {
      throw ProcessError(ProcessError::Case::couldNotLaunch, executable,
                         "cannot enter the working folder " + folder + ": " + errnoText(code));
    }
  }
  const std::string path =
      executable.empty() || executable.starts_with('/') || folder.empty() ? executable : folder + "/" + executable;
  if (path.empty()) {
    code = ENOENT;
  } else if (::stat(path.c_str(), &info) != 0) {
    code = errno;
  } else if (S_ISDIR(info.st_mode)) {
    code = EACCES;
  } else if (::access(path.c_str(), X_OK) != 0) {
    code = errno;
  }
  if (code != 0) throw ProcessError(ProcessError::Case::couldNotLaunch, executable, errnoText(code));
}

// One pipe's read end and what came out of it. Reads go straight into
// blocks that grow with the output (no copy per read, no zero-filling), which
// are joined once at the end.
struct PipeReader {
  struct Block {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t capacity = 0;
    std::size_t used = 0;
  };

  int fd = -1;
  bool open = false;
  std::vector<Block> blocks;
  std::size_t total = 0;

  // Reads what is there now; false at end of file (or a read error).
  bool drain() {
    for (;;) {
      if (blocks.empty() || blocks.back().used == blocks.back().capacity) {
        const std::size_t capacity = std::clamp<std::size_t>(total, 64 * 1024, 4 * 1024 * 1024);
        blocks.push_back(Block{std::unique_ptr<std::uint8_t[]>(new std::uint8_t[capacity]), capacity, 0});
      }
      Block& block = blocks.back();
      ssize_t count = ::read(fd, block.bytes.get() + block.used, block.capacity - block.used);
      if (count > 0) {
        block.used += static_cast<std::size_t>(count);
        total += static_cast<std::size_t>(count);
        continue;
      }
      if (count < 0 && errno == EINTR) continue;
      if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      open = false;
      return false;
    }
  }

  std::vector<std::uint8_t> takeBytes() {
    std::vector<std::uint8_t> joined;
    joined.reserve(total);
    for (const Block& block : blocks) joined.insert(joined.end(), block.bytes.get(), block.bytes.get() + block.used);
    blocks.clear();
    return joined;
  }
};

gboolean onReadable(gint, GIOCondition, gpointer data) {
  return static_cast<PipeReader*>(data)->drain() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

}  // namespace

// What a launched child holds: its PID (not reaped until a waiter has seen
// it end, so signals to its group cannot reach another), the read ends, and
// while a thread waits, that thread's private main context (where the
// terminate timer is attached).
struct Process::Run {
  GPid pid = 0;
  int pidfd = -1;
  bool reaped = false;
  PipeReader out;
  PipeReader err;
  GMainContext* context = nullptr;
  GSource* killTimer = nullptr;

  ~Run() {
    for (PipeReader* pipe : {&out, &err}) {
      if (pipe->fd >= 0) ::close(pipe->fd);
    }
    if (pidfd >= 0) ::close(pidfd);
    // Nobody waited: the main loop reaps the child whenever it ends.
    if (!reaped && pid > 0) g_child_watch_add(pid, [](GPid ended, gint, gpointer) { g_spawn_close_pid(ended); }, nullptr);
  }
};

std::string ProcessError::description() const {
  return "couldNotLaunch(path: " + foundation::quoted(path_) + ", reason: " + foundation::quoted(reason_) + ")";
}

Process::Process() = default;

std::shared_ptr<Process> Process::make() { return std::shared_ptr<Process>(new Process()); }

Process::~Process() {
  // A child that nobody waited for keeps running.
  unregister(this);
}

void Process::setExecutablePath(std::string path) {
  std::lock_guard lock(mutex_);
  executablePath_ = std::move(path);
}

void Process::setArguments(std::vector<std::string> arguments) {
  std::lock_guard lock(mutex_);
  arguments_ = std::move(arguments);
}

void Process::setCurrentDirectoryPath(std::optional<std::string> path) {
  std::lock_guard lock(mutex_);
  currentDirectoryPath_ = std::move(path);
}

void Process::setOwnPidNamespace(bool own) {
  std::lock_guard lock(mutex_);
  ownPidNamespace_ = own;
}

bool Process::runsInOwnPidNamespace() const {
  std::lock_guard lock(mutex_);
  return inOwnPidNamespace_;
}

void Process::setEndsGroupWithChild(bool ends) {
  std::lock_guard lock(mutex_);
  endsGroupWithChild_ = ends;
}

bool Process::ownPidNamespacesAvailable() { return !namespaceSupport().bwrap.empty(); }

std::string Process::ownPidNamespacesRefusal() { return namespaceSupport().refusal; }

std::chrono::milliseconds Process::killGrace() { return std::chrono::milliseconds(killGraceMilliseconds.load()); }

void Process::setKillGrace(std::chrono::milliseconds grace) { killGraceMilliseconds.store(grace.count()); }

void Process::launch() {
  bool wrapped = false;
  {
    std::lock_guard lock(mutex_);
    wrapped = ownPidNamespace_;
  }
  // The trial run, the first time, outside the locks.
  wrapped = wrapped && ownPidNamespacesAvailable();
  // The registry lock is held across the start, so a concurrent
  // terminateRunningChildren either sees the child or runs before it exists.
  Registry& shared = registry();
  std::lock_guard registryLock(shared.mutex);
  std::lock_guard lock(mutex_);
  if (launched_) fatalError("Process: launched twice");

  std::string folder;
  if (currentDirectoryPath_ && !currentDirectoryPath_->empty()) {
    gchar* absolute = g_canonicalize_filename(currentDirectoryPath_->c_str(), nullptr);
    folder = absolute;
    g_free(absolute);
  }
  if (wrapped) checkLaunchable(executablePath_, folder);

  int outPipe[2];
  int errPipe[2];
  if (!g_unix_open_pipe(outPipe, FD_CLOEXEC, nullptr)) {
    throw ProcessError(ProcessError::Case::couldNotLaunch, executablePath_, errnoText(errno));
  }
  if (!g_unix_open_pipe(errPipe, FD_CLOEXEC, nullptr)) {
    int code = errno;
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    throw ProcessError(ProcessError::Case::couldNotLaunch, executablePath_, errnoText(code));
  }
  auto run = std::make_unique<Run>();
  run->out.fd = outPipe[0];
  run->err.fd = errPipe[0];

  // Standard input is /dev/null: no pipe and no inheriting asked for.
  gchar** environment = g_get_environ();
  environment = g_environ_setenv(environment, "GIT_TERMINAL_PROMPT", "0", TRUE);
  // Only the digest is kept: the token lives in the child's environment alone.
  const std::string token = randomToken();
  environment = g_environ_setenv(environment, std::string(runTokenVariable).c_str(), token.c_str(), TRUE);
  tokenDigest_ = token.empty() ? std::string() : digestOf(token);
  if (!folder.empty()) environment = g_environ_setenv(environment, "PWD", folder.c_str(), TRUE);
  std::vector<const gchar*> argv;
  // bwrap would look a bare name up on the search path.
  const std::string executable =
      wrapped && executablePath_.find('/') == std::string::npos ? "./" + executablePath_ : executablePath_;
  if (wrapped) {
    const NamespaceSupport& support = namespaceSupport();
    argv.insert(argv.end(), {support.bwrap.c_str(), "--unshare-pid", "--die-with-parent", "--dev-bind", "/", "/"});
    if (!folder.empty()) argv.insert(argv.end(), {"--chdir", folder.c_str()});
    argv.push_back("--");
  }
  argv.push_back(executable.c_str());
  for (const auto& argument : arguments_) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  GError* error = nullptr;
  GPid pid = 0;
  const bool started = g_spawn_async_with_pipes_and_fds(
      folder.empty() ? nullptr : folder.c_str(), argv.data(), environment, G_SPAWN_DO_NOT_REAP_CHILD, childSetup,
      GINT_TO_POINTER(::getpid()), -1, outPipe[1], errPipe[1], nullptr, nullptr, 0, &pid, nullptr, nullptr, nullptr, &error);
  g_strfreev(environment);
  // The child has its copies; the pipes end when it and its own children do.
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  if (!started) {
    std::string reason = error ? error->message : "unknown error";
    g_clear_error(&error);
    throw ProcessError(ProcessError::Case::couldNotLaunch, executablePath_, reason);
  }

  for (PipeReader* pipe : {&run->out, &run->err}) {
    g_unix_set_fd_nonblocking(pipe->fd, TRUE, nullptr);
    pipe->open = true;
  }
  run->pid = pid;
  // Its end is seen without reaping it, so that its group's ID names no other.
  run->pidfd = openProcess(pid);
  pid_ = pid;
  run_ = std::move(run);
  launched_ = true;
  inOwnPidNamespace_ = wrapped;
  if (endsGroupWithChild_ && !wrapped) recordGroupLocked();
  shared.running[this] = RunningGroup{pid_, wrapped};
  if (terminateRequested_) ::kill(-pid_, wrapped ? SIGKILL : SIGTERM);
}

void Process::startKillTimerLocked() {
  // A namespace's child got SIGKILL already.
  if (!run_ || !run_->context || run_->killTimer || inOwnPidNamespace_) return;
  GSource* timer = g_timeout_source_new(static_cast<guint>(killGrace().count()));
  g_source_set_callback(
      timer,
      [](gpointer data) -> gboolean {
        ::kill(-static_cast<Process*>(data)->pid_, SIGKILL);
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  g_source_attach(timer, run_->context);
  run_->killTimer = timer;
}

void Process::waitUntilExit() {
  std::unique_lock lock(mutex_);
  if (!launched_ || ended_) return;
  if (run_->context) {
    endedCondition_.wait(lock, [this] { return ended_; });
    return;
  }
  Run& run = *run_;
  GMainContext* context = g_main_context_new();
  run.context = context;
  if (terminateRequested_) startKillTimerLocked();
  const bool endsGroup = endsGroupWithChild_ && !inOwnPidNamespace_;
  const int pid = pid_;
  lock.unlock();

  g_main_context_push_thread_default(context);
  struct Waiting {
    Run* run;
    GMainContext* context;
    bool endsGroup = false;
    int pid = 0;
    bool exited = false;
    int waitStatus = 0;
    bool drainExpired = false;
    GSource* drainTimer = nullptr;

    void childEnded(int status) {
      exited = true;
      waitStatus = status;
      // What it left in its group goes with it (while its ID is still its
      // own, when it is not yet reaped).
      if (endsGroup) ::kill(-pid, SIGKILL);
      if (!run->out.open && !run->err.open) return;
      // A grandchild may hold a pipe open for as long as it likes.
      drainTimer = g_timeout_source_new(static_cast<guint>(killGrace().count()));
      g_source_set_callback(
          drainTimer,
          [](gpointer data) -> gboolean {
            static_cast<Waiting*>(data)->drainExpired = true;
            return G_SOURCE_REMOVE;
          },
          this, nullptr);
      g_source_attach(drainTimer, context);
    }
  } waiting{&run, context};

  GSource* sources[2] = {nullptr, nullptr};
  int index = 0;
  for (PipeReader* pipe : {&run.out, &run.err}) {
    GSource* source = g_unix_fd_source_new(pipe->fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR));
    g_source_set_callback(source, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(onReadable)), pipe, nullptr);
    g_source_attach(source, context);
    sources[index++] = source;
  }
  waiting.endsGroup = endsGroup;
  waiting.pid = pid;
  GSource* exitWatch = nullptr;
  if (run.pidfd >= 0) {
    // Seen through its pidfd and left unreaped (a zombie still holds its
    // ID, and so its group's) until what it left in its group is ended.
    exitWatch = g_unix_fd_source_new(run.pidfd, G_IO_IN);
    g_source_set_callback(exitWatch, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(+[](gint, GIOCondition, gpointer data) -> gboolean {
      auto* state = static_cast<Waiting*>(data);
      siginfo_t info{};
      if (::waitid(waitForPidfd, static_cast<id_t>(state->run->pidfd), &info, WEXITED | WNOWAIT | WNOHANG) != 0) {
        if (errno == EINTR) return G_SOURCE_CONTINUE;
        // Reaped elsewhere: its status is lost.
        state->run->reaped = true;
        state->childEnded(W_EXITCODE(255, 0));
        return G_SOURCE_REMOVE;
      }
      if (info.si_pid == 0) return G_SOURCE_CONTINUE;  // not yet
      const int waitStatus = info.si_code == CLD_EXITED ? (info.si_status & 0xff) << 8
                                                        : (info.si_status & 0x7f) | (info.si_code == CLD_DUMPED ? 0x80 : 0);
      state->childEnded(waitStatus);
      return G_SOURCE_REMOVE;
    })), &waiting, nullptr);
  } else {
    exitWatch = g_child_watch_source_new(run.pid);
    g_source_set_callback(exitWatch, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(+[](GPid, gint status, gpointer data) {
      auto* state = static_cast<Waiting*>(data);
      state->run->reaped = true;
      state->childEnded(status);
    })), &waiting, nullptr);
  }
  g_source_attach(exitWatch, context);

  while (!waiting.exited || ((run.out.open || run.err.open) && !waiting.drainExpired)) {
    g_main_context_iteration(context, TRUE);
  }

  if (run.out.open || run.err.open) {
    ::kill(-pid, SIGKILL);
    NSLog("Process: " + executablePath_ + " (pid " + std::to_string(pid) +
          ") exited, but its output pipes stayed open; the rest of its process group was killed");
    for (PipeReader* pipe : {&run.out, &run.err}) {
      if (pipe->open) pipe->drain();
    }
  }
  if (!run.reaped) {
    // A zombie by now: reaped at once.
    while (::waitpid(run.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    run.reaped = true;
  }
  for (GSource* source : {sources[0], sources[1], exitWatch}) {
    g_source_destroy(source);
    g_source_unref(source);
  }
  if (waiting.drainTimer) {
    g_source_destroy(waiting.drainTimer);
    g_source_unref(waiting.drainTimer);
  }

  lock.lock();
  if (run.killTimer) {
    g_source_destroy(run.killTimer);
    g_source_unref(run.killTimer);
    run.killTimer = nullptr;
  }
  run.context = nullptr;
  // Nothing of the group is left to find again.
  if (!recordPath_.empty()) {
    ::unlink(recordPath_.c_str());
    recordPath_.clear();
  }
  output_ = Data(run.out.takeBytes());
  error_ = Data(run.err.takeBytes());
  if (WIFSIGNALED(waiting.waitStatus)) {
    terminationReason_ = TerminationReason::uncaughtSignal;
    terminationStatus_ = WTERMSIG(waiting.waitStatus);
  } else {
    terminationReason_ = TerminationReason::exit;
    terminationStatus_ = WEXITSTATUS(waiting.waitStatus);
    if (inOwnPidNamespace_) {
      // What bwrap makes of the tool's end.
      if (terminationStatus_ > 128 && terminationStatus_ < 128 + NSIG) {
        terminationReason_ = TerminationReason::uncaughtSignal;
        terminationStatus_ -= 128;
      } else if (terminationStatus_ == 1 && error_.textView().starts_with("bwrap: execvp ")) {
        terminationStatus_ = 127;
      }
    }
  }
  ended_ = true;
  run_.reset();
  lock.unlock();
  endedCondition_.notify_all();

  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  unregister(this);
}

void Process::terminate() {
  std::lock_guard lock(mutex_);
  if (ended_) return;
  terminateRequested_ = true;
  if (!launched_) return;
  ::kill(-pid_, inOwnPidNamespace_ ? SIGKILL : SIGTERM);
  startKillTimerLocked();
}

bool Process::isRunning() const {
  std::lock_guard lock(mutex_);
  return launched_ && !ended_;
}

int Process::processIdentifier() const {
  std::lock_guard lock(mutex_);
  return pid_;
}

int Process::terminationStatus() const {
  std::lock_guard lock(mutex_);
  return terminationStatus_;
}

Process::TerminationReason Process::terminationReason() const {
  std::lock_guard lock(mutex_);
  return terminationReason_;
}

const Data& Process::standardOutputData() const { return output_; }

const Data& Process::standardErrorData() const { return error_; }

void Process::terminateRunningChildren(std::chrono::milliseconds grace) {
  Registry& shared = registry();
  std::unique_lock lock(shared.mutex);
  const std::map<const Process*, RunningGroup> targets = shared.running;
  if (targets.empty()) return;
  for (const auto& [process, group] : targets) ::kill(-group.group, group.ownPidNamespace ? SIGKILL : SIGTERM);
  auto anyLeft = [&] {
    for (const auto& [process, group] : targets) {
      auto it = shared.running.find(process);
      if (it != shared.running.end() && it->second == group) return true;
    }
    return false;
  };
  if (!shared.changed.wait_for(lock, grace, [&] { return !anyLeft(); })) {
    for (const auto& [process, group] : targets) {
      auto it = shared.running.find(process);
      if (it != shared.running.end() && it->second == group) ::kill(-group.group, SIGKILL);
    }
    // Killed groups end at once; their waiters still have to notice.
    shared.changed.wait_for(lock, grace, [&] { return !anyLeft(); });
  }
}

std::string Process::GroupRecord::line() const {
  return std::to_string(pid) + " " + std::to_string(processGroup) + " " + std::to_string(startTime) + " " +
         bootIdentifier + " " + tokenDigest + "\n";
}

std::optional<Process::GroupRecord> Process::GroupRecord::fromLine(std::string_view line) {
  if (line.ends_with('\n')) line.remove_suffix(1);
  GroupRecord record;
  const char* at = line.data();
  const char* end = line.data() + line.size();
  auto number = [&](auto& value) {
    auto [stop, error] = std::from_chars(at, end, value);
    if (error != std::errc() || stop == end || *stop != ' ') return false;
    at = stop + 1;
    return true;
  };
  if (!number(record.pid) || !number(record.processGroup) || !number(record.startTime)) return std::nullopt;
  const std::string_view rest(at, static_cast<std::size_t>(end - at));
  const std::size_t blank = rest.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  record.bootIdentifier = rest.substr(0, blank);
  record.tokenDigest = rest.substr(blank + 1);
  if (record.pid <= 0 || record.processGroup <= 0 || record.bootIdentifier.empty() || record.tokenDigest.empty() ||
      record.tokenDigest.find(' ') != std::string::npos) {
    return std::nullopt;
  }
  return record;
}

std::optional<Process::GroupRecord> Process::groupRecord() const {
  std::lock_guard lock(mutex_);
  if (!launched_ || ended_) return std::nullopt;
  auto status = ProcessInfo::statusOfProcess(pid_);
  if (!status) return std::nullopt;
  return GroupRecord{pid_, status->processGroup, status->startTime, ProcessInfo::bootIdentifier(), tokenDigest_};
}

void Process::recordGroupLocked() {
  auto folder = groupRecordsFolder();
  auto status = ProcessInfo::statusOfProcess(pid_);
  if (!folder || !status) {
    if (!folder) NSLog("WARN:  no folder to record a child's processes in: what it leaves running after a kill of this program stays");
    return;
  }
  const GroupRecord record{pid_, status->processGroup, status->startTime, ProcessInfo::bootIdentifier(), tokenDigest_};
  const std::string path = *folder + "/" + ownRecordPrefix() + std::to_string(pid_);
  const std::string line = record.line();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    NSLog("WARN:  could not record a child's processes: " + path + ": " + errnoText(errno));
    if (fd >= 0) {
      ::close(fd);
      ::unlink(path.c_str());
    }
    return;
  }
  ::close(fd);
  recordPath_ = path;
}

Process::GroupEnding Process::endRecordedGroup(const GroupRecord& record) {
  GroupEnding ending;
  // Nothing of another boot runs; group 1 and groups of the kernel are never
  // a child's.
  if (record.bootIdentifier != ProcessInfo::bootIdentifier() || record.processGroup <= 1) return ending;
  // Without a start time or a digest nothing tells the run's processes from others.
  const bool provable = record.startTime > 0 && !record.tokenDigest.empty();
  for (int pid : ProcessInfo::runningProcessIdentifiers()) {
    auto member = ProcessInfo::statusOfProcess(pid);
    if (!member || member->processGroup != record.processGroup) continue;
    const int pidfd = provable ? openProcess(pid) : -1;
    bool ours = false;
    if (pidfd >= 0) {
      // Looked at through the ID after the pidfd was opened; the process
      // still running then (signal 0) means that what was read was its own.
      auto status = ProcessInfo::statusOfProcess(pid);
      ours = status && status->processGroup == record.processGroup && status->startTime >= record.startTime &&
             holdsToken(pid, record.tokenDigest) && signalProcess(pidfd, 0);
      if (ours) ours = signalProcess(pidfd, SIGKILL);
      ::close(pidfd);
    }
    (ours ? ending.ended : ending.spared).push_back(pid);
  }
  return ending;
}

std::optional<std::string> Process::groupRecordsFolder() {
  const char* runtime = g_get_user_runtime_dir();
  if (!runtime || !*runtime) return std::nullopt;
  const std::string folder = std::string(runtime) + "/" + ProcessInfo::processInfo().processName() + "-child-groups";
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  struct stat info;
  // Only a folder of this user's that nobody else can write into.
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
      (info.st_mode & 077) != 0) {
    return std::nullopt;
  }
  return folder;
}

std::vector<Process::AbandonedGroup> Process::endAbandonedGroups() {
  std::vector<AbandonedGroup> found;
  const char* runtime = g_get_user_runtime_dir();
  if (!runtime || !*runtime) return found;
  const std::string folder = std::string(runtime) + "/" + ProcessInfo::processInfo().processName() + "-child-groups";
  DIR* listing = ::opendir(folder.c_str());
  if (!listing) return found;
  std::vector<std::string> abandoned;
  while (const struct dirent* entry = ::readdir(listing)) {
    auto name = RecordName::parse(entry->d_name);
    if (name && ProcessInfo::hasEnded(name->owner, name->ownerStarted)) abandoned.emplace_back(entry->d_name);
  }
  ::closedir(listing);
  for (const std::string& name : abandoned) {
    const std::string path = folder + "/" + name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    std::string text;
    struct stat info;
    if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
      char buffer[4096];
      ssize_t count = 0;
      // A record is a line or a few: more is no record of this program's.
      while (text.size() < 65536 && ((count = ::read(fd, buffer, sizeof buffer)) > 0 || (count < 0 && errno == EINTR))) {
        if (count > 0) text.append(buffer, static_cast<std::size_t>(count));
      }
    }
    if (fd >= 0) ::close(fd);
    for (std::size_t start = 0; start < text.size();) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      if (auto record = GroupRecord::fromLine(std::string_view(text).substr(start, end - start))) {
        found.push_back({*record, endRecordedGroup(*record)});
      }
      start = end + 1;
    }
    ::unlink(path.c_str());
  }
  return found;
}

std::size_t Process::runningChildrenCount() {
  Registry& shared = registry();
  std::lock_guard lock(shared.mutex);
  return shared.running.size();
}

}  // namespace foundation
