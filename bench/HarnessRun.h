#pragma once
// One run of the shell harness as a new process, for the benchmarks that
// start it: in a new empty home, timed from spawning until the harness itself
// has exited (helpers it started, such as WebKit's, may outlive it by a
// moment; the home is removed once they have ended, untimed). Its output
// goes to a file of the home and is handed back.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "bench/BenchSupport.h"
#include "bench/IsolatedHome.h"
#include "tests/support/HomeRemoval.h"

namespace bench {

struct HarnessRun {
  double seconds = 0;
  std::string output;
  // Exited with status 0.
  bool ok = false;

  // The number after "<key>=" in the output, if printed.
  std::optional<double> value(const char* key) const {
    const std::string marker = std::string(key) + "=";
    const auto at = output.find(marker);
    if (at == std::string::npos) return std::nullopt;
    return std::strtod(output.c_str() + at + marker.size(), nullptr);
  }
};

inline HarnessRun runHarness(const char* mode) {
  const std::filesystem::path home = isolatedHome(false);
  const std::string output = (home / "harness-output").string();
  char* const argv[] = {const_cast<char*>(SHELL_HARNESS), const_cast<char*>(mode), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  HarnessRun run;
  pid_t child = 0;
  int status = 0;
  const auto start = std::chrono::steady_clock::now();
  const int error = posix_spawn(&child, SHELL_HARNESS, &actions, nullptr, argv, environ);
  if (error == 0) waitpid(child, &status, 0);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    std::fprintf(stderr, "shell harness: %s\n", std::strerror(error));
  } else {
    run.output = fileText(output.c_str());
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  wendaro::testing::removeHomeOnceUnused(home);
  return run;
}

}  // namespace bench
