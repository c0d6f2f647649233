#pragma once
// The main of a benchmark that draws: a home of its own, an Xvfb display of
// its own, GTK, then the benchmarks. Software rendering (cairo) unless the
// environment chose a renderer, when `cairo` is set. `afterRun`, when given,
// runs once the benchmarks have run (a summary of their figures).

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "bench/IsolatedHome.h"
#include "tests/support/PrivateDisplay.h"

inline int runBenchmarksOnPrivateDisplay(int argc, char** argv, const char* name, bool cairo = true,
                                         const std::function<void()>& afterRun = {}) {
  isolatedHome();
  if (cairo) setenv("GSK_RENDERER", "cairo", 0);
  if (!wendaro::testing::usePrivateDisplay() || !gtk_init_check()) {
    std::fprintf(stderr, "%s needs Xvfb\n", name);
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (afterRun) afterRun();
  benchmark::Shutdown();
  return 0;
}
