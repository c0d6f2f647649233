// The README view's conversion, over the generated README of about 200 KB
// (tests/app/Data/fixtures/MakeLargeReadme.cmake), in one run:
//   (a) BareCmark: cmark_markdown_to_html with the view's options (raw HTML,
//       typography), the floor;
//   (b) ReadmePage: makeReadmePageOfMarkdown (the 4 MiB cut, conversion,
//       the task-list replacements and the page around them), what one
//       render costs before WebKit; `vs_cmark` is its time over (a)'s. Goal: <= 1.1.
//
// Run: scripts/bench markdown_to_html (Release build in build-release/).

#include <benchmark/benchmark.h>
#include <cmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "app/Pages/MarkdownToHTML.h"

#include "bench/BenchSupport.h"

namespace {

const std::string& readme() {
  static const std::string text = bench::fileText(LARGE_README);
  return text;
}

double cmarkSeconds = 0;

using bench::secondsPerIteration;

void BareCmark(benchmark::State& state) {
  const std::string& text = readme();
  cmarkSeconds = secondsPerIteration(state, [&] {
    char* html = cmark_markdown_to_html(text.data(), text.size(), CMARK_OPT_UNSAFE | CMARK_OPT_SMART);
    benchmark::DoNotOptimize(html);
    std::free(html);
  });
  state.counters["bytes"] = static_cast<double>(text.size());
}

void ReadmePage(benchmark::State& state) {
  const std::string& text = readme();
  std::size_t size = 0;
  double seconds = secondsPerIteration(state, [&] {
    auto page = wendaro::makeReadmePageOfMarkdown(text, false);
    size = page.size();
    benchmark::DoNotOptimize(page.data());
  });
  state.counters["page_bytes"] = static_cast<double>(size);
  if (cmarkSeconds > 0) state.counters["vs_cmark"] = seconds / cmarkSeconds;
}

}  // namespace

BENCHMARK(BareCmark)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadmePage)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
