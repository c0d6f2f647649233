#pragma once
// For a child process before it runs its program (async-signal-safe calls
// only): the signal mask and the ignored signals of the thread that started
// it must not reach the program it runs.

#include <signal.h>

#include <initializer_list>

namespace foundation {

// No signal blocked, and the default action for each of these.
inline void restoreDefaultSignalsInChild(std::initializer_list<int> signals) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  for (int signal : signals) sigaction(signal, &standard, nullptr);
}

}  // namespace foundation
