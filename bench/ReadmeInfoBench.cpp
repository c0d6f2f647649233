// The README information benchmark, over one generated README of about
// 200 KB with about 2,100 links, 300 pictures and 300 badges
// (tests/app/Data/fixtures/MakeLargeReadme.cmake), in one run:
//   (a) CmarkToHtml: bare cmark-gfm's HTML of the text (the application's
//       extensions and options), what rendering the README costs;
//   (b) ParseReadme: FetchReadmeInfoOperation::parseReadme of the same text;
//       `vs_cmark` is its time over (a)'s;
//   (c) ExtractURLs: the link finder alone, the first step of (b).
//
// Run: scripts/bench readme_info (Release build in build-release/).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "app/Data/Operations/FetchReadmeInfoOperation.h"
#include "app/Data/Utilities/ExtractURLs.h"

#include "bench/BareCmarkGFM.h"
#include "bench/BenchSupport.h"

namespace {

const std::string& readme() {
  static const std::string text = bench::fileText(LARGE_README);
  return text;
}

double cmarkSecondsPerIteration = 0;

using bench::secondsPerIteration;

void CmarkToHtml(benchmark::State& state) {
  const std::string& text = readme();
  cmarkSecondsPerIteration = secondsPerIteration(state, [&] {
    char* html = bench::bareCmarkGFMToHTML(text);
    benchmark::DoNotOptimize(html);
    std::free(html);
  });
  state.counters["bytes"] = static_cast<double>(text.size());
}

void ParseReadme(benchmark::State& state) {
  const std::string& text = readme();
  wendaro::ReadmeInfo info;
  double seconds = secondsPerIteration(state, [&] {
    info = wendaro::FetchReadmeInfoOperation::parseReadme(text);
    benchmark::DoNotOptimize(info);
  });
  if (info.images.size() != 300 || info.badges.size() != 300) state.SkipWithError("unexpected pictures or badges");
  state.counters["links"] = static_cast<double>(wendaro::extractURLs(text).size());
  state.counters["images"] = static_cast<double>(info.images.size());
  state.counters["badges"] = static_cast<double>(info.badges.size());
  if (cmarkSecondsPerIteration > 0) state.counters["vs_cmark"] = seconds / cmarkSecondsPerIteration;
}

void ExtractURLs(benchmark::State& state) {
  const std::string& text = readme();
  for (auto _ : state) {
    auto links = wendaro::extractURLs(text);
    benchmark::DoNotOptimize(links.data());
  }
}

BENCHMARK(CmarkToHtml)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseReadme)->Unit(benchmark::kMillisecond);
BENCHMARK(ExtractURLs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
