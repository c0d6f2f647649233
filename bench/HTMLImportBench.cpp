// The attributed string's HTML import over cmark-gfm's HTML of a generated
// Markdown text of about 30 KB (headings, paragraphs with emphasis, code
// and links, lists and task lists, code blocks), in one run:
//   (a) CmarkToHtml: bare cmark-gfm's HTML of the Markdown (the
//       application's extensions and options), the step before the import
//       in a text block;
//   (b) ReadHTMLText: the GTK-free reader alone on (a)'s HTML;
//   (c) ImportHTML: NSMutableAttributedString::withHTML of the same HTML
//       (reader, fonts, links, paragraph styles); `vs_cmark` is its time
//       over (a)'s.
//
// Run: scripts/bench html_import_30k (Release build in build-release/).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "Platform/AppKit/HTML/HTMLTextReader.h"
#include "Platform/AppKit/Text/NSAttributedString.h"

#include "bench/BareCmarkGFM.h"
#include "bench/BenchSupport.h"
#include "bench/MarkdownSample.h"

namespace {

const std::string& markdown() { return bench::markdownSample30k(); }

const std::string& html() {
  static const std::string text = bench::bareCmarkGFMHTML(markdown());
  return text;
}

double cmarkSecondsPerIteration = 0;

using bench::secondsPerIteration;

void CmarkToHtml(benchmark::State& state) {
  const std::string& text = markdown();
  cmarkSecondsPerIteration = secondsPerIteration(state, [&] {
    char* converted = bench::bareCmarkGFMToHTML(text);
    benchmark::DoNotOptimize(converted);
    std::free(converted);
  });
  state.counters["bytes"] = static_cast<double>(text.size());
}

void ReadHTMLText(benchmark::State& state) {
  std::size_t runs = 0;
  for (auto _ : state) {
    auto read = appkit::readHTMLText(html());
    if (!read) state.SkipWithError("the import gave nothing");
    runs = read ? read->runs.size() : 0;
    benchmark::DoNotOptimize(read);
  }
  state.counters["runs"] = static_cast<double>(runs);
}

void ImportHTML(benchmark::State& state) {
  appkit::NSMutableAttributedString::withHTML(html());  // fonts listed once, as in a running application
  double seconds = secondsPerIteration(state, [&] {
    auto text = appkit::NSMutableAttributedString::withHTML(html());
    if (!text) state.SkipWithError("the import gave nothing");
    benchmark::DoNotOptimize(text);
  });
  if (cmarkSecondsPerIteration > 0) state.counters["vs_cmark"] = seconds / cmarkSecondsPerIteration;
}

BENCHMARK(CmarkToHtml)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadHTMLText)->Unit(benchmark::kMillisecond);
BENCHMARK(ImportHTML)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
