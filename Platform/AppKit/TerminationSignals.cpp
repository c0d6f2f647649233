#include "Platform/AppKit/TerminationSignals.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/Process.h"

namespace appkit::termination {

namespace {

constexpr int handledSignals[] = {SIGTERM, SIGINT, SIGHUP};

// What the handler writes to; set before any handler is installed.
int signalPipeWrite = -1;

// Never destroyed: the watching thread outlives every static destructor.
struct State {
  std::mutex mutex;
  std::condition_variable finishedChanged;
  int readEnd = -1;
  bool watching = false;
  bool finished = false;
  std::optional<Clock::time_point> deadline;
  std::function<void()> terminate;  // main thread only
  struct sigaction previous[std::size(handledSignals)] = {};
  bool installed = false;
};

State& state() {
  static auto* shared = new State;
  return *shared;
}

void onSignal(int number) {
  const int saved = errno;
  const auto byte = static_cast<unsigned char>(number);
  // Non-blocking: a pipe full of unread signals loses the newest one.
  [[maybe_unused]] ssize_t written = ::write(signalPipeWrite, &byte, 1);
  errno = saved;
}

gboolean terminateOnMainThread(gpointer) {
  std::function<void()> terminate = state().terminate;
  if (terminate) terminate();
  return G_SOURCE_REMOVE;
}

// The main thread did not finish the quit path in time: what must not be
// left behind is done on a thread of its own, then the process ends. Not on
// the watching thread, which must reach its deadline whatever blocks here
// (a log line into a pipe nobody reads).
void endWithoutMainThread(int number) {
  std::thread([number] {
    foundation::NSLog("WARN:  quitting on signal " + std::to_string(number) +
                      " without the main thread, which did not finish the quit path in time");
    foundation::Process::terminateRunningChildren(std::min(foundation::Process::killGrace(), std::chrono::milliseconds(300)));
    std::fflush(nullptr);
    std::quick_exit(128 + number);
  }).detach();
}

void watch() {
  State& shared = state();
  unsigned char byte = 0;
  for (;;) {
    const ssize_t count = ::read(shared.readEnd, &byte, 1);
    if (count == 1) break;
    if (count < 0 && errno == EINTR) continue;
    return;
  }
  const int number = byte;
  const Clock::time_point signalled = Clock::now();
  {
    std::lock_guard lock(shared.mutex);
    shared.deadline = signalled + quitBudget;
  }
  // Ahead of whatever else the main loop has queued.
  g_idle_add_full(G_PRIORITY_HIGH, terminateOnMainThread, nullptr, nullptr);
  bool finished = false;
  {
    std::unique_lock lock(shared.mutex);
    finished = shared.finishedChanged.wait_until(lock, signalled + quitBudget, [&] { return shared.finished; });
  }
  if (!finished) endWithoutMainThread(number);
  // Nothing may keep the process beyond this: not a stuck exit handler, not
  // a clean-up that takes too long.
  std::this_thread::sleep_until(signalled + hardLimit);
  ::_exit(finished ? 0 : 128 + number);
}

}  // namespace

void install(std::function<void()> terminate) {
  State& shared = state();
  std::lock_guard lock(shared.mutex);
  shared.terminate = std::move(terminate);
  // Running again, unless a signal has already ended the running.
  if (!shared.deadline) shared.finished = false;
  if (!shared.watching) {
    int ends[2];
    GError* error = nullptr;
    if (!g_unix_open_pipe(ends, FD_CLOEXEC, &error)) {
      foundation::NSLog(std::string("ERROR: no pipe for the termination signals: ") + error->message);
      g_error_free(error);
      return;
    }
    g_unix_set_fd_nonblocking(ends[1], TRUE, nullptr);
    shared.readEnd = ends[0];
    signalPipeWrite = ends[1];
    std::thread(watch).detach();
    shared.watching = true;
  }
  if (shared.installed) return;
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(handledSignals); ++i) sigaction(handledSignals[i], &action, &shared.previous[i]);
  shared.installed = true;
}

void uninstall() {
  State& shared = state();
  std::lock_guard lock(shared.mutex);
  if (!shared.installed) return;
  for (std::size_t i = 0; i < std::size(handledSignals); ++i) sigaction(handledSignals[i], &shared.previous[i], nullptr);
  shared.installed = false;
}

void quitPathFinished() {
  State& shared = state();
  {
    std::lock_guard lock(shared.mutex);
    shared.finished = true;
  }
  shared.finishedChanged.notify_all();
}

std::optional<Clock::time_point> quitDeadline() {
  State& shared = state();
  std::lock_guard lock(shared.mutex);
  return shared.deadline;
}

}  // namespace appkit::termination
