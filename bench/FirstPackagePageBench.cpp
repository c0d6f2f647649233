// first_package_page: the application started as a new process (the shell
// harness in `package` mode, every remote host sent to its fixture server)
// opens a package page at the first frame of its first section, as a user
// who clicks a cell at once; timed from the page's opening until the page
// has the repository's GitHub record (`facts_ms`) and until its README view
// has loaded the README's page (`readme_ms`, the iteration's time; the
// README's text reached the view at `readme_text_ms`). Each
// run gets a new empty home. Goal: both <= 1000 ms.
//
// first_package_page/pointer_rest: the same, but the pointer first comes
// onto a package cell of the section (near it, then onto it, as a hand
// brings it) and rests there 500 ms before the page opens, as a user's
// pointing and clicking takes (`package-rest` mode); timed from the page's
// opening as well. Goal: both <= 1000 ms.
//
// Run: scripts/bench first_package_page. The child draws on an Xvfb display
// of the benchmark's own, with GTK's Cairo renderer unless GSK_RENDERER says
// otherwise.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/HarnessRun.h"
#include "bench/ProgramBenchMain.h"
#include "tests/support/PrivateDisplay.h"

namespace {

void FirstPackagePage(benchmark::State& state, const char* mode) {
  // Once, untimed: the program's files come into the page cache.
  bench::runHarness(mode);
  std::vector<double> facts, texts;
  for (auto _ : state) {
    const bench::HarnessRun run = bench::runHarness(mode);
    const auto readme = run.value("readme_ms");
    const auto fact = run.value("facts_ms");
    if (!run.ok || !readme || !fact) {
      state.SkipWithError("the package page did not show its README and record");
      std::fputs(run.output.c_str(), stderr);
      break;
    }
    state.SetIterationTime(*readme / 1000);
    facts.push_back(*fact);
    texts.push_back(run.value("readme_text_ms").value_or(0));
  }
  if (facts.empty()) return;
  for (auto* figures : {&facts, &texts}) std::sort(figures->begin(), figures->end());
  state.counters["facts_ms_median"] = facts[facts.size() / 2];
  state.counters["readme_text_ms_median"] = texts[texts.size() / 2];
}
BENCHMARK_CAPTURE(FirstPackagePage, at_once, "package")
    ->Name("first_package_page")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);
BENCHMARK_CAPTURE(FirstPackagePage, pointer_rest, "package-rest")
    ->Name("first_package_page/pointer_rest")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);

}  // namespace

int main(int argc, char** argv) { return runProgramBenchmarksOnPrivateDisplay(argc, argv, "first_package_page"); }
