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
//   (d) BareCmark4MiB and ReadmeRendering4MiB: the same README repeated to
//       the 4 MiB a README may have, bare cmark-gfm beside what a README
//       view's worker does with it; `vs_cmark` is (d)'s ratio.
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

// Bare cmark-gfm's time for the text.
double timeBareCmark(benchmark::State& state, const std::string& text) {
  double seconds = secondsPerIteration(state, [&] {
    char* html = bench::bareCmarkGFMToHTML(text);
    benchmark::DoNotOptimize(html);
    std::free(html);
  });
  state.counters["bytes"] = static_cast<double>(text.size());
  return seconds;
}

// renderReadme's time for the text, beside bare cmark-gfm's.
void timeRendering(benchmark::State& state, const std::string& text, double cmark) {
  std::size_t textSize = 0, pageSize = 0;
  double seconds = secondsPerIteration(state, [&] {
    auto rendering = wendaro::renderReadme(text, false);
    textSize = rendering.text.size();
    pageSize = rendering.page.size();
    benchmark::DoNotOptimize(rendering.page.data());
  });
  state.counters["text_bytes"] = static_cast<double>(textSize);
  state.counters["page_bytes"] = static_cast<double>(pageSize);
  if (cmark > 0) state.counters["vs_cmark"] = seconds / cmark;
}

void BareCmark(benchmark::State& state) { cmarkSeconds = timeBareCmark(state, readme()); }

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

void ReadmeRendering(benchmark::State& state) { timeRendering(state, readme(), cmarkSeconds); }

const std::string& readme4MiB() {
  static const std::string text = [] {
    std::string repeated;
    while (repeated.size() + readme().size() <= wendaro::readmeSizeLimit) repeated += readme() + "\n\n";
    return repeated;
  }();
  return text;
}

double cmark4MiBSeconds = 0;

void BareCmark4MiB(benchmark::State& state) { cmark4MiBSeconds = timeBareCmark(state, readme4MiB()); }
void ReadmeRendering4MiB(benchmark::State& state) { timeRendering(state, readme4MiB(), cmark4MiBSeconds); }

}  // namespace

BENCHMARK(BareCmark)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadmePage)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadmeRendering)->Unit(benchmark::kMillisecond);
BENCHMARK(BareCmark4MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadmeRendering4MiB)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
