#pragma once
// The main of a benchmark that draws: a home of its own, an Xvfb display of
// its own, GTK, then the benchmarks. Software rendering (cairo) unless the
// environment chose a renderer, when `cairo` is set.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

#include "bench/IsolatedHome.h"
#include "tests/support/PrivateDisplay.h"

inline int runBenchmarksOnPrivateDisplay(int argc, char** argv, const char* name, bool cairo = true) {
  isolatedHome();
  if (cairo) setenv("GSK_RENDERER", "cairo", 0);
  if (!wendaro::testing::usePrivateDisplay() || !gtk_init_check()) {
    std::fprintf(stderr, "%s needs Xvfb\n", name);
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
