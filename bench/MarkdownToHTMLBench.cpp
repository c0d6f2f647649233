// The README view's conversion, over the generated README of about 200 KB
// (tests/app/Data/fixtures/MakeLargeReadme.cmake), in one run:
//   (a) BareCmark: bare cmark-gfm with the view's extensions and options
//       (tables, strikethrough, bare links, task lists, the tag filter; raw
//       HTML, typography, footnotes), the floor;
//   (b) ReadmePage: makeReadmePageOfMarkdown (the 4 MiB cut, the table
//       bound, conversion, heading ids and the page around them);
//       `vs_cmark` is its time over (a)'s. Goal: <= 1.1;
//   (c) ReadmeRendering: renderReadme, the page and the plain text for
//       screen readers, what one render costs before WebKit; `vs_cmark`
//       is its time over (a)'s.
//
// Run: scripts/bench markdown_to_html (Release build in build-release/).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "app/Pages/MarkdownToHTML.h"

#include "bench/BareCmarkGFM.h"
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
    char* html = bench::bareCmarkGFMToHTML(text);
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

void ReadmeRendering(benchmark::State& state) {
  const std::string& text = readme();
  std::size_t textSize = 0;
  double seconds = secondsPerIteration(state, [&] {
    auto rendering = wendaro::renderReadme(text, false);
    textSize = rendering.text.size();
    benchmark::DoNotOptimize(rendering.page.data());
  });
  state.counters["text_bytes"] = static_cast<double>(textSize);
  if (cmarkSeconds > 0) state.counters["vs_cmark"] = seconds / cmarkSeconds;
}

}  // namespace

BENCHMARK(BareCmark)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadmePage)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadmeRendering)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
