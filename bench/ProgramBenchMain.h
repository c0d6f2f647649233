#pragma once
// The main of a benchmark that starts the program (or its harness) as a
// process of its own: an Xvfb display of its own for the program's windows,
// drawn with Cairo unless the environment chose a renderer, then the
// benchmarks. The benchmark's own process draws nothing.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/PrivateDisplay.h"

inline int runProgramBenchmarksOnPrivateDisplay(int argc, char** argv, const char* name) {
  setenv("GSK_RENDERER", "cairo", 0);
  if (!wendaro::testing::usePrivateDisplay()) {
    std::fprintf(stderr, "%s needs Xvfb\n", name);
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
