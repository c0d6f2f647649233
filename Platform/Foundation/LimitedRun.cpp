#include "Platform/Foundation/LimitedRun.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <glib-unix.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "Platform/Foundation/ChildSignals.h"

namespace foundation {

namespace {

// What the child sets up for itself between fork and exec (async-signal-safe
// calls only). The data lives on the starting thread's stack while it forks.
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
  GMainContext* context = nullptr;
  GSubprocess* process = nullptr;
  GCancellable* cancellable = nullptr;
  int pid = 0;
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
    if (cancellable) g_object_unref(cancellable);
    if (process) g_object_unref(process);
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
    if (process && !exited) g_subprocess_force_exit(process);
  }

  // Ends the run: no more reading or waiting, and the completion once.
  void finish(Outcome outcome) {
    if (ended) return;
    ended = true;
    stopSources();
    if (cancellable) g_cancellable_cancel(cancellable);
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

  // Reads what the answer's pipe holds now, a few chunks at a time (the
  // main loop goes on between them); false once it is closed or the run
  // has ended.
  bool readAnswer() {
    char chunk[64 * 1024];
    for (int reads = 0; reads < 16; ++reads) {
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

  void waitForExit() {
    g_subprocess_wait_async(
        process, cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto self = held(data);
          release(data);
          GError* error = nullptr;
          const bool waited = g_subprocess_wait_finish(G_SUBPROCESS(source), result, &error);
          g_clear_error(&error);
          if (!waited || self->ended) return;
          self->exited = true;
          auto* process = G_SUBPROCESS(source);
          if (g_subprocess_get_if_signaled(process)) {
            self->exitOutcome = endedBy(Ending::signaled, g_subprocess_get_term_sig(process));
          } else {
            self->exitOutcome = endedBy(Ending::exited, g_subprocess_get_exit_status(process));
          }
          self->finishIfComplete();
        },
        hold());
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
                                              std::string input, const Limits& limits, Completion completion) {
  auto state = std::make_shared<State>();
  state->limits = limits;
  state->completion = std::move(completion);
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
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
  // The launcher closes the child's ends in the parent when it goes.
  g_subprocess_launcher_take_stdin_fd(launcher, sockets[1]);
  g_subprocess_launcher_take_fd(launcher, answerPipe[1], answerDescriptor);
  const auto seconds = (limits.time.count() + 999) / 1000;
  ChildLimits childLimits{::getpid(), static_cast<rlim_t>(seconds + 1), static_cast<rlim_t>(limits.memoryBytes)};
  g_subprocess_launcher_set_child_setup(launcher, setUpChild, &childLimits, nullptr);
  std::vector<const gchar*> argv;
  argv.push_back(path.c_str());
  for (const auto& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  GError* error = nullptr;
  state->process = g_subprocess_launcher_spawnv(launcher, argv.data(), &error);
  g_object_unref(launcher);
  if (!state->process) {
    std::string reason = error ? error->message : "unknown error";
    g_clear_error(&error);
    ::close(sockets[0]);
    ::close(answerPipe[0]);
    return failLater(std::move(reason));
  }
  if (const char* identifier = g_subprocess_get_identifier(state->process)) {
    std::from_chars(identifier, identifier + std::strlen(identifier), state->pid);
  }
  state->cancellable = g_cancellable_new();
  state->answerFd = answerPipe[0];
  g_unix_set_fd_nonblocking(state->answerFd, TRUE, nullptr);
  state->inputFd = sockets[0];
  state->input = std::move(input);

  // The wait's callback runs on the context that was the starting thread's.
  g_main_context_push_thread_default(state->context);
  state->waitForExit();
  g_main_context_pop_thread_default(state->context);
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
    self->kill();
    self->finish(endedBy(Ending::timeLimit));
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
