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
// Goal: vs_window <= 1.25, with the Cairo renderer and with GL.
//
// Run: scripts/bench cold_start_first_section, and
// GSK_RENDERER=gl scripts/bench cold_start_first_section. The children draw
// on an Xvfb display of the benchmark's own, with GTK's Cairo renderer
// unless GSK_RENDERER says otherwise. bench/first_frame sets the first frame
// beside a plain C window's, started as a user starts it.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "bench/HarnessRun.h"
#include "bench/ProgramBenchMain.h"
#include "tests/support/PrivateDisplay.h"

namespace {

struct StartRun {
  double seconds = 0;
  double frameMs = 0;
  bool ok = false;
};

StartRun startHarness(const char* mode) {
  const bench::HarnessRun run = bench::runHarness(mode);
  const auto frameMs = run.value("frame_ms");
  return {run.seconds, frameMs.value_or(0), run.ok && frameMs};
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

int main(int argc, char** argv) { return runProgramBenchmarksOnPrivateDisplay(argc, argv, "cold_start_first_section"); }
