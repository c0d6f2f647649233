// cold_start_first_section: the application started as a new process (the
// shell harness in `app` mode: fixture server and host redirections, then
// the library entry) until it exits at the first frame that shows the
// catalog's first section; beside it, in each iteration, the same harness
// in `window` mode (same fixture server, a bare GtkApplication opening an
// empty window of the main window's size, exit at its first frame).
// Both load the same program, so the ratio is the application's own start-up
// over GTK's. Each run gets a new empty home (no caches, the shipped
// catalog). The time is from spawning to the child's exit; `frame_ms` is the
// child's own time from main to the frame, the rest being the loader and
// the exit. `vs_window` is the application's time over the window's.
// Goal: vs_window <= 1.2.
//
// Run: scripts/bench cold_start_first_section. The children draw on an
// Xvfb display of the benchmark's own, with GTK's Cairo renderer unless
// GSK_RENDERER says otherwise.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/BenchSupport.h"
#include "bench/IsolatedHome.h"
#include "tests/support/PrivateDisplay.h"

namespace {

using Clock = std::chrono::steady_clock;

struct StartRun {
  double seconds = 0;
  double frameMs = 0;
  bool ok = false;
};

// One start of the harness in the mode, in a new home, timed until the
// harness itself has exited (helpers it started, such as WebKit's, may
// outlive it by a moment; they are not waited for). Its output goes to a
// file of the home.
StartRun startHarness(const char* mode) {
  const std::filesystem::path home = isolatedHome();
  const std::string output = (home / "harness-output").string();
  char* const argv[] = {const_cast<char*>(SHELL_HARNESS), const_cast<char*>(mode), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  StartRun run;
  pid_t child = 0;
  int status = 0;
  const auto start = Clock::now();
  const int error = posix_spawn(&child, SHELL_HARNESS, &actions, nullptr, argv, environ);
  if (error == 0) waitpid(child, &status, 0);
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    std::fprintf(stderr, "shell harness: %s\n", std::strerror(error));
  } else {
    const std::string text = bench::fileText(output.c_str());
    const auto at = text.find("frame_ms=");
    if (at != std::string::npos) run.frameMs = std::strtod(text.c_str() + at + std::strlen("frame_ms="), nullptr);
    run.ok = at != std::string::npos && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  return run;
}

void ColdStartFirstSection(benchmark::State& state) {
  // Once each, untimed: the program's files come into the page cache.
  startHarness("app");
  startHarness("window");
  double app = 0, appFrame = 0, window = 0, windowFrame = 0;
  for (auto _ : state) {
    StartRun ours = startHarness("app");
    StartRun bare = startHarness("window");
    if (!ours.ok || !bare.ok) {
      state.SkipWithError("a harness run did not reach its frame");
      break;
    }
    state.SetIterationTime(ours.seconds);
    app += ours.seconds;
    appFrame += ours.frameMs;
    window += bare.seconds;
    windowFrame += bare.frameMs;
  }
  const double n = static_cast<double>(state.iterations());
  if (n == 0 || window == 0) return;
  state.counters["frame_ms"] = appFrame / n;
  state.counters["window_ms"] = window / n * 1000;
  state.counters["window_frame_ms"] = windowFrame / n;
  state.counters["vs_window"] = app / window;
}
BENCHMARK(ColdStartFirstSection)
    ->Name("cold_start_first_section")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);

}  // namespace

int main(int argc, char** argv) {
  setenv("GSK_RENDERER", "cairo", 0);
  if (!wendaro::testing::usePrivateDisplay()) {
    std::fprintf(stderr, "cold_start_first_section needs Xvfb\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
