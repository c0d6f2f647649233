#pragma once
// Removing the home of a test or a benchmark run once nothing runs in it any
// more. The web engine's network and web processes, a session bus or an X
// server started for the run outlive the process that started them by a
// moment; a home removed under them was made again by their last writes (the
// web engine's storage records, its caches), half, and left in the temporary
// folder for good. Nothing here signals them: they end on their own once
// their owner has gone, and ending them from inside their owner while it
// still runs would make the web engine start new ones.

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace wendaro::testing {

namespace homeremoval {

// The whole of a file of /proc; empty when it cannot be read (the process
// gone, or not the user's). Read with plain calls: a stream throws when the
// process goes while it reads.
inline std::string procFile(long long pid, const char* name) {
  std::string text;
  const int fd = ::open(("/proc/" + std::to_string(pid) + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      text.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(fd);
  return text;
}

// Whether `pid` was started with the environment entry `entry` (what
// /proc/<pid>/environ holds: changes the process made later do not count).
inline bool startedWith(pid_t pid, const std::string& entry) {
  const std::string environment = procFile(pid, "environ");
  for (std::size_t at = 0; at < environment.size();) {
    const std::size_t next = environment.find('\0', at);
    const std::size_t length = (next == std::string::npos ? environment.size() : next) - at;
    if (environment.compare(at, length, entry) == 0) return true;
    if (next == std::string::npos) break;
    at = next + 1;
  }
  return false;
}

}  // namespace homeremoval

// Whether `pid` has ended: gone, or a zombie waiting for its parent.
inline bool processEnded(long long pid) {
  const std::string stat = homeremoval::procFile(pid, "stat");
  const auto close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return true;
  const char state = stat[close + 2];
  return state == 'Z' || state == 'X';
}

// The running processes, other than this one, that were started with HOME
// set to `home`.
inline std::vector<pid_t> processesOfHome(const std::filesystem::path& home) {
  const std::string entry = "HOME=" + home.string();
  std::vector<pid_t> found;
  DIR* proc = ::opendir("/proc");
  if (!proc) return found;
  while (const dirent* item = ::readdir(proc)) {
    char* end = nullptr;
    const long number = std::strtol(item->d_name, &end, 10);
    if (number <= 0 || *end != '\0' || number == ::getpid()) continue;
    const auto pid = static_cast<pid_t>(number);
    if (homeremoval::startedWith(pid, entry) && !processEnded(pid)) found.push_back(pid);
  }
  ::closedir(proc);
  return found;
}

// Waits until no process of `home` (processesOfHome) runs, at most `bound`;
// then removes the home with all it holds.
inline void removeHomeOnceUnused(const std::filesystem::path& home,
                                 std::chrono::seconds bound = std::chrono::seconds(60)) {
  if (home.empty()) return;
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (auto running = processesOfHome(home); !running.empty() && std::chrono::steady_clock::now() < deadline;
       running = processesOfHome(home)) {
    for (pid_t pid : running) {
      while (!processEnded(pid) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
}

// Removes `home` (removeHomeOnceUnused) after this process has ended,
// however it ends, from a process of its own that holds none of this one's
// files (standard output and error included, which a test runner reads to
// their end). The forked process uses only plain calls and the allocator,
// which the C library keeps usable in a child of a process with threads.
inline void removeHomeAfterThisProcess(const std::filesystem::path& home) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return;
  const pid_t watcher = ::fork();
  if (watcher != 0) {
    // Here the writing end stays open until this process, and any child
    // forked without a new program, has ended.
    ::close(ends[0]);
    if (watcher < 0) ::close(ends[1]);
    return;
  }
  // Out of the runner's process group, so what ends the test does not end
  // the removal.
  ::setsid();
  const int nothing = ::open("/dev/null", O_RDWR);
  for (int fd = 0; fd < 3; ++fd) ::dup2(nothing, fd);
  for (int fd = 3; fd < 1024; ++fd) {
    if (fd != ends[0]) ::close(fd);
  }
  char byte = 0;
  for (;;) {
    const ssize_t got = ::read(ends[0], &byte, 1);
    if (got == 0 || (got < 0 && errno != EINTR)) break;
  }
  removeHomeOnceUnused(home);
  ::_exit(0);
}

}  // namespace wendaro::testing
