#include "Platform/Foundation/LimitedRun.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <sanitizer/asan_interface.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "Platform/Foundation/ChildSignals.h"

namespace foundation {

namespace {

// What the child sets up for itself before exec (async-signal-safe calls
// only). The data lives on the starting thread's stack while it starts.
struct ChildLimits {
  pid_t parent = 0;
  rlim_t processorSeconds = 0;
  rlim_t memoryBytes = 0;
};

void setUpChild(gpointer data) {
  const auto* limits = static_cast<const ChildLimits*>(data);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != limits->parent) ::_exit(127);
  // SIGXCPU at the soft limit, SIGKILL a second later.
  struct rlimit processor {limits->processorSeconds, limits->processorSeconds + 1};
  ::setrlimit(RLIMIT_CPU, &processor);
  if (limits->memoryBytes > 0) {
    struct rlimit memory {limits->memoryBytes, limits->memoryBytes};
    ::setrlimit(RLIMIT_DATA, &memory);
  }
  // A helper that runs out of time or memory leaves no core file behind.
  struct rlimit noCore {0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  restoreDefaultSignalsInChild({SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD, SIGXCPU});
}

// The child's start. It shares the parent's memory, and holds the starting
// thread, until it has run the program (the way posix_spawn starts one): a
// fork would copy the page tables of the whole program, tens of
// milliseconds of a large one's main thread, and leave each of its pages to
// fault once more when next written.
struct ChildStart {
  const char* path = nullptr;
  char* const* argv = nullptr;
  char* const* envp = nullptr;
  int input = -1;   // becomes its standard input
  int answer = -1;  // becomes its answer descriptor
  ChildLimits limits;
  // Why it could not run the program, set by the child; 0 when it did.
  int error = 0;
};

// Closes every descriptor from `first` on.
void closeDescriptorsFrom(int first) {
  if (::syscall(SYS_close_range, first, ~0U, 0) == 0) return;
  struct rlimit open {};
  ::getrlimit(RLIMIT_NOFILE, &open);
  const rlim_t last = open.rlim_cur == RLIM_INFINITY ? 65536 : std::min<rlim_t>(open.rlim_cur, 65536);
  for (rlim_t fd = static_cast<rlim_t>(first); fd < last; ++fd) ::close(static_cast<int>(fd));
}

// Runs in the child on a stack of its own: async-signal-safe calls only,
// nothing allocated, nothing of the parent's written but `error`.
int runChild(void* data) {
  auto* start = static_cast<ChildStart*>(data);
  // A handler of the parent's would run on the parent's memory: every
  // signal that has one gets the default action (all are blocked so far).
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction action {};
    if (::sigaction(signal, nullptr, &action) != 0) continue;
    if (action.sa_handler == SIG_DFL || action.sa_handler == SIG_IGN) continue;
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(signal, &standard, nullptr);
  }
  // Out of the way of the descriptors they become first (either may be 0
  // or 3 itself); dup2 leaves the new ones open across exec.
  const int input = ::fcntl(start->input, F_DUPFD, 10);
  const int answer = ::fcntl(start->answer, F_DUPFD, 10);
  if (input < 0 || answer < 0 || ::dup2(input, STDIN_FILENO) < 0 ||
      ::dup2(answer, LimitedRun::answerDescriptor) < 0) {
    start->error = errno;
    ::_exit(127);
  }
  closeDescriptorsFrom(LimitedRun::answerDescriptor + 1);
  setUpChild(&start->limits);
  ::execve(start->path, start->argv, start->envp);
  start->error = errno;
  ::_exit(127);
}

// Starts the child; its process ID, or -1 with errno set.
pid_t startChild(ChildStart& start) {
  // Large enough for a sanitizer's instrumented frames.
  constexpr std::size_t stackSize = 256 * 1024;
  void* stack = ::mmap(nullptr, stackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) return -1;
  // No handler may run in the child before it has reset them.
  sigset_t all, previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t pid = ::clone(runChild, static_cast<char*>(stack) + stackSize, CLONE_VM | CLONE_VFORK | SIGCHLD, &start);
  const int code = errno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  // The child's frames never returned: under AddressSanitizer their marks
  // would stay on whatever is mapped here next.
  ASAN_UNPOISON_MEMORY_REGION(stack, stackSize);
  ::munmap(stack, stackSize);
  errno = code;
  return pid;
}

LimitedRun::Outcome endedBy(LimitedRun::Ending ending, int status = 0, std::string reason = {}) {
  LimitedRun::Outcome outcome;
  outcome.ending = ending;
  outcome.status = status;
  outcome.reason = std::move(reason);
  return outcome;
}

std::string limitedRunErrorText(int code) {
  char buffer[256];
  return strerror_r(code, buffer, sizeof buffer);
}

}  // namespace

struct LimitedRun::State : std::enable_shared_from_this<State> {
  Limits limits;
  Completion completion;
  AnswerCheck isWholeAnswer;
  GMainContext* context = nullptr;
  int pid = 0;
  // Reaps the child whenever it ends, also after the run has ended.
  GSource* childWatch = nullptr;
  // The read end of the child's descriptor 3.
  int answerFd = -1;
  GSource* answerSource = nullptr;
  // The parent's end of the child's standard input (a socket, written
  // without SIGPIPE), and what is left to write.
  int inputFd = -1;
  std::string input;
  std::size_t written = 0;
  GSource* inputSource = nullptr;
  GSource* timer = nullptr;
  std::string output;
  bool readDone = false;
  bool exited = false;
  bool ended = false;
  Outcome exitOutcome;

  ~State() {
    stopSources();
    if (childWatch) g_source_unref(childWatch);
    if (context) g_main_context_unref(context);
  }

  // A reference for a callback; given back by release().
  gpointer hold() { return new std::shared_ptr<State>(shared_from_this()); }
  static std::shared_ptr<State> held(gpointer data) { return *static_cast<std::shared_ptr<State>*>(data); }
  static void release(gpointer data) { delete static_cast<std::shared_ptr<State>*>(data); }

  void attach(GSource* source, GSourceFunc callback) {
    g_source_set_callback(source, callback, hold(), release);
    g_source_attach(source, context);
  }

  void stopSources() {
    for (GSource** source : {&inputSource, &answerSource, &timer}) {
      if (*source) {
        g_source_destroy(*source);
        g_source_unref(*source);
        *source = nullptr;
      }
    }
    for (int* fd : {&inputFd, &answerFd}) {
      if (*fd >= 0) {
        ::close(*fd);
        *fd = -1;
      }
    }
  }

  void kill() {
    if (pid > 0 && !exited) ::kill(pid, SIGKILL);
  }

  // Ends the run: no more reading or waiting, and the completion once.
  void finish(Outcome outcome) {
    if (ended) return;
    ended = true;
    stopSources();
    auto done = std::move(completion);
    completion = nullptr;
    if (done) done(std::move(outcome));
  }

  void finishIfComplete() {
    if (!readDone || !exited) return;
    Outcome outcome = std::move(exitOutcome);
    outcome.output = std::move(output);
    finish(std::move(outcome));
  }

  // Reads what the answer's pipe holds now, `chunks` at most (the main
  // loop goes on between them); false once it is closed or the run has
  // ended.
  bool readAnswer(std::size_t chunks = 16) {
    char chunk[64 * 1024];
    for (std::size_t reads = 0; reads < chunks; ++reads) {
      const ssize_t count = ::read(answerFd, chunk, sizeof chunk);
      if (count < 0 && errno == EINTR) continue;
      if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      if (count <= 0) {
        readDone = true;
        finishIfComplete();
        return false;
      }
      const auto size = static_cast<std::size_t>(count);
      if (size > limits.outputBytes - std::min(limits.outputBytes, output.size())) {
        kill();
        finish(endedBy(Ending::outputLimit));
        return false;
      }
      output.append(chunk, size);
    }
    return true;
  }

  // Whether the child has exited, reaped or not: its answer then has all
  // come, and the child watch is about to end the run with its status.
  bool hasExited() const {
    if (exited) return true;
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      // GLib's child watch reaps it from a thread of its own.
      return errno == ECHILD;
    }
    return info.si_pid == pid;
  }

  // At the time limit. The main loop may have been held past it while the
  // child wrote its answer and exited, and the timer may come before the
  // sources that would have read it: what came in time is taken.
  void timeLimitReached() {
    if (answerFd >= 0 && !readDone) readAnswer(SIZE_MAX);
    if (ended) return;
    // The child watch ends the run with the child's own outcome.
    if (readDone && hasExited()) return;
    if (isWholeAnswer && isWholeAnswer(output)) {
      kill();
      Outcome outcome = endedBy(Ending::answeredThenKilled);
      outcome.output = std::move(output);
      finish(std::move(outcome));
      return;
    }
    kill();
    finish(endedBy(Ending::timeLimit));
  }

  void waitForExit() {
    childWatch = g_child_watch_source_new(pid);
    g_source_set_callback(
        childWatch, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(+[](GPid, gint status, gpointer data) {
          auto self = held(data);
          // Reaped: its ID is no longer its own to signal.
          self->exited = true;
          if (self->ended) return;
          if (WIFSIGNALED(status)) {
            self->exitOutcome = endedBy(Ending::signaled, WTERMSIG(status));
          } else {
            self->exitOutcome = endedBy(Ending::exited, WEXITSTATUS(status));
          }
          self->finishIfComplete();
        })),
        hold(), release);
    g_source_attach(childWatch, context);
  }

  // Writes what the socket takes now; false once all is written or the
  // child closed its end.
  bool writeInput() {
    while (written < input.size()) {
      const ssize_t count = ::send(inputFd, input.data() + written, input.size() - written, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (count > 0) {
        written += static_cast<std::size_t>(count);
        continue;
      }
      if (count < 0 && errno == EINTR) continue;
      if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      break;  // the child stopped reading: its outcome tells why
    }
    // The end of its input.
    ::close(inputFd);
    inputFd = -1;
    std::string().swap(input);
    return false;
  }
};

LimitedRun::LimitedRun(std::shared_ptr<State> state) : state_(std::move(state)) {}

LimitedRun::~LimitedRun() { cancel(); }

std::shared_ptr<LimitedRun> LimitedRun::start(const std::string& path, const std::vector<std::string>& arguments,
                                              std::string input, const Limits& limits, Completion completion,
                                              AnswerCheck isWholeAnswer) {
  auto state = std::make_shared<State>();
  state->limits = limits;
  state->completion = std::move(completion);
  state->isWholeAnswer = std::move(isWholeAnswer);
  state->context = g_main_context_ref_thread_default();
  auto run = std::shared_ptr<LimitedRun>(new LimitedRun(state));

  auto failLater = [&](std::string reason) {
    // Never inside start: the caller keeps the run first.
    GSource* idle = g_idle_source_new();
    state->exitOutcome = endedBy(Ending::couldNotStart, 0, std::move(reason));
    state->attach(idle, [](gpointer data) -> gboolean {
      auto self = State::held(data);
      self->finish(std::move(self->exitOutcome));
      return G_SOURCE_REMOVE;
    });
    g_source_unref(idle);
    return run;
  };

  int sockets[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) return failLater(limitedRunErrorText(errno));
  int answerPipe[2];
  if (!g_unix_open_pipe(answerPipe, FD_CLOEXEC, nullptr)) {
    const int code = errno;
    ::close(sockets[0]);
    ::close(sockets[1]);
    return failLater(limitedRunErrorText(code));
  }
  // A pipe holds 64 KiB unless asked for more (a mebibyte without
  // privileges): an answer that fits is written whole, and its child can
  // exit, while the main loop is held.
  constexpr std::size_t pipeRoom = 1 << 20;
  if (limits.outputBytes > 64 * 1024) {
    ::fcntl(answerPipe[0], F_SETPIPE_SZ, static_cast<int>(std::min(limits.outputBytes, pipeRoom)));
  }
  const auto seconds = (limits.time.count() + 999) / 1000;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  ChildStart child{.path = path.c_str(),
                   .argv = argv.data(),
                   .envp = environ,
                   .input = sockets[1],
                   .answer = answerPipe[1],
                   .limits = {::getpid(), static_cast<rlim_t>(seconds + 1), static_cast<rlim_t>(limits.memoryBytes)}};
  const pid_t pid = startChild(child);
  const int startError = pid < 0 ? errno : child.error;
  // The child's ends are its own now.
  ::close(sockets[1]);
  ::close(answerPipe[1]);
  if (pid < 0 || child.error != 0) {
    // One that could not run the program has exited already.
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    ::close(sockets[0]);
    ::close(answerPipe[0]);
    return failLater("could not run " + path + ": " + limitedRunErrorText(startError));
  }
  state->pid = pid;
  state->answerFd = answerPipe[0];
  g_unix_set_fd_nonblocking(state->answerFd, TRUE, nullptr);
  state->inputFd = sockets[0];
  state->input = std::move(input);

  // The wait's callback runs on the context that was the starting thread's.
  state->waitForExit();
  state->answerSource =
      g_unix_fd_source_new(state->answerFd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR));
  state->attach(state->answerSource, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(
                                         +[](gint, GIOCondition, gpointer data) -> gboolean {
                                           auto self = State::held(data);
                                           if (self->readAnswer()) return G_SOURCE_CONTINUE;
                                           if (self->answerSource) {
                                             g_source_unref(self->answerSource);
                                             self->answerSource = nullptr;
                                           }
                                           return G_SOURCE_REMOVE;
                                         })));

  if (state->writeInput()) {
    state->inputSource = g_unix_fd_source_new(state->inputFd, static_cast<GIOCondition>(G_IO_OUT | G_IO_ERR | G_IO_HUP));
    state->attach(state->inputSource, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(
                                          +[](gint, GIOCondition, gpointer data) -> gboolean {
                                            auto self = State::held(data);
                                            if (self->writeInput()) return G_SOURCE_CONTINUE;
                                            // (Destroyed by stopSources otherwise.)
                                            g_source_unref(self->inputSource);
                                            self->inputSource = nullptr;
                                            return G_SOURCE_REMOVE;
                                          })));
  }
  state->timer = g_timeout_source_new(static_cast<guint>(std::max<std::int64_t>(limits.time.count(), 0)));
  state->attach(state->timer, [](gpointer data) -> gboolean {
    auto self = State::held(data);
    g_source_unref(self->timer);
    self->timer = nullptr;
    self->timeLimitReached();
    return G_SOURCE_REMOVE;
  });
  return run;
}

void LimitedRun::cancel() {
  if (!state_ || state_->ended) return;
  state_->completion = nullptr;
  state_->kill();
  state_->finish({});
}

int LimitedRun::processIdentifier() const { return state_ ? state_->pid : 0; }

bool LimitedRun::isRunning() const { return state_ && !state_->ended; }

}  // namespace foundation
