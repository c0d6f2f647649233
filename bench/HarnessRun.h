#pragma once
// One run of the shell harness as a new process, for the benchmarks that
// start it: in a new empty home, timed from spawning until the harness itself
// has exited (helpers it started, such as WebKit's, may outlive it by a
// moment; the home is removed once they have ended, untimed). Its output
// goes to a file of the home and is handed back.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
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
  // The harness's peak resident memory, from the kernel's accounting of the
  // ended child.
  double peakRssMb = 0;

  // The number after "<key>=" in the output, if printed.
  std::optional<double> value(const char* key) const {
    const std::string marker = std::string(key) + "=";
    const auto at = output.find(marker);
    if (at == std::string::npos) return std::nullopt;
    return std::strtod(output.c_str() + at + marker.size(), nullptr);
  }
};

// One run of the harness in the mode, in the home the environment names now
// (HOME and the XDG folders), its output written to the file.
inline HarnessRun runHarnessWritingTo(const char* mode, const std::string& outputFile) {
  char* const argv[] = {const_cast<char*>(SHELL_HARNESS), const_cast<char*>(mode), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  HarnessRun run;
  pid_t child = 0;
  int status = 0;
  struct rusage usage {};
  const auto start = std::chrono::steady_clock::now();
  const int error = posix_spawn(&child, SHELL_HARNESS, &actions, nullptr, argv, environ);
  if (error == 0) ::wait4(child, &status, 0, &usage);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    std::fprintf(stderr, "shell harness: %s\n", std::strerror(error));
  } else {
    run.output = fileText(outputFile.c_str());
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.peakRssMb = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes
  }
  return run;
}

inline HarnessRun runHarness(const char* mode) {
  const std::filesystem::path home = isolatedHome(false);
  HarnessRun run = runHarnessWritingTo(mode, (home / "harness-output").string());
  wendaro::testing::removeHomeOnceUnused(home);
  return run;
}

}  // namespace bench
