// What converting a README in the converter program (wendaro-markdown,
// MarkdownConversion) costs beside converting it in the program's own
// process, as the README view did before: ordinary READMEs of about 5, 20
// and 200 KB (the start of the generated README of
// tests/app/Data/fixtures/MakeLargeReadme.cmake, cut at a line end), in one
// run:
//   (a) InProcess/N: renderReadme, the page and the text for screen
//       readers;
//   (b) Converter/N: the same through the converter, from its start to its
//       answer read on the main loop; `added_ms` is its time less (a)'s,
//       what the process, its libraries and the pipes add. Goal: at most
//       50 ms on two quiet cores (taskset -c 6,7), a fraction of the time
//       the web view takes to show the page. (Most of it is loading the
//       converter's forty shared libraries.)
//
// Run: scripts/bench markdown_converter (Release build in build-release/).

#include <benchmark/benchmark.h>
#include <glib.h>

#include <map>
#include <string>

#include "app/Pages/MarkdownConversion.h"
#include "app/Pages/MarkdownToHTML.h"
#include "bench/BenchSupport.h"

namespace {

const std::string& generatedReadme() {
  static const std::string text = bench::fileText(LARGE_README);
  return text;
}

// The README's first `size` bytes, cut at a line end.
std::string readmeOfSize(std::size_t size) {
  std::string text = generatedReadme().substr(0, size);
  return text.substr(0, text.rfind('\n') + 1);
}

std::map<std::int64_t, double> inProcessSeconds;

void InProcess(benchmark::State& state) {
  const std::string text = readmeOfSize(static_cast<std::size_t>(state.range(0)));
  inProcessSeconds[state.range(0)] = bench::secondsPerIteration(state, [&] {
    auto rendering = wendaro::renderReadme(text, false);
    benchmark::DoNotOptimize(rendering.page.data());
  });
  state.counters["bytes"] = static_cast<double>(text.size());
}

void Converter(benchmark::State& state) {
  const std::string text = readmeOfSize(static_cast<std::size_t>(state.range(0)));
  std::size_t pageSize = 0;
  const double seconds = bench::secondsPerIteration(state, [&] {
    bool done = false;
    auto conversion = wendaro::MarkdownConversion::convertReadme(text, false, [&](wendaro::MarkdownConversion::ReadmeOutcome outcome) {
      if (!outcome.rendering) {
        state.SkipWithError(("no page: " + outcome.failure).c_str());
      } else {
        pageSize = outcome.rendering->page.size();
      }
      done = true;
    });
    while (!done) g_main_context_iteration(nullptr, TRUE);
  });
  state.counters["bytes"] = static_cast<double>(text.size());
  state.counters["page_bytes"] = static_cast<double>(pageSize);
  if (auto in = inProcessSeconds.find(state.range(0)); in != inProcessSeconds.end()) {
    state.counters["added_ms"] = (seconds - in->second) * 1000;
  }
}

}  // namespace

BENCHMARK(InProcess)->Arg(5'000)->Arg(20'000)->Arg(200'000)->Unit(benchmark::kMillisecond);
BENCHMARK(Converter)->Arg(5'000)->Arg(20'000)->Arg(200'000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
