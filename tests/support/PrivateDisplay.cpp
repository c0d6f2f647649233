/*
 * Forks an Xvfb child, learns its display number through a pipe and points the environment at it,
 * once per process. The child's pid is kept so that an exit handler can end and reap it; a start
 * that yields no number is cleaned up the same way at once.
 */
#include "tests/support/PrivateDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace wendaro::testing {

namespace {

pid_t serverPid = 0;

void stopServer() {
  if (serverPid <= 0) return;
  kill(serverPid, SIGTERM);
  waitpid(serverPid, nullptr, 0);
  serverPid = 0;
}

// Xvfb writes its display number to the descriptor once it accepts
// connections.
bool startServer() {
  int fds[2];
  if (pipe(fds) != 0) return false;
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (pid == 0) {
    // The server goes when the test process goes, however it ends.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    close(fds[0]);
    std::string fd = std::to_string(fds[1]);
    if (int null = open("/dev/null", O_RDWR); null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
    }
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  // With this write end left open, a child that died early would not show as end of file, and the
  // loop below would sit out its timeout.
  close(fds[1]);
  serverPid = pid;
  std::string number;
  pollfd wait{fds[0], POLLIN, 0};
  // The ten seconds apply to each byte, not to the whole number. Reading "12" and a newline makes
  // DISPLAY ":12".
  while (poll(&wait, 1, 10000) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) {
    std::fprintf(stderr, "Xvfb did not start\n");
    stopServer();
    return false;
  }
  std::atexit(stopServer);
  setenv("DISPLAY", (":" + number).c_str(), 1);
  setenv("GDK_BACKEND", "x11", 1);
  unsetenv("WAYLAND_DISPLAY");
  return true;
}

}  // namespace

bool usePrivateDisplay() {
  // A failed start is remembered too, so later calls return false without another try.
  static const bool started = startServer();
  return started;
}

}  // namespace wendaro::testing
