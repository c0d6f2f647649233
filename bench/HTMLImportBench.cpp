// The attributed string's HTML import over cmark's HTML of a generated
// Markdown text of about 30 KB (headings, paragraphs with emphasis, code
// and links, lists and task lists, code blocks), in one run:
//   (a) CmarkToHtml: cmark_markdown_to_html of the Markdown, the step before
//       the import in a text block;
//   (b) ReadHTMLText: the GTK-free reader alone on (a)'s HTML;
//   (c) ImportHTML: NSMutableAttributedString::withHTML of the same HTML
//       (reader, fonts, links, paragraph styles); `vs_cmark` is its time
//       over (a)'s.
//
// Run: scripts/bench html_import_30k (Release build in build-release/).

#include <benchmark/benchmark.h>
#include <cmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "Platform/AppKit/HTML/HTMLTextReader.h"
#include "Platform/AppKit/Text/NSAttributedString.h"

#include "bench/BenchSupport.h"

namespace {

const std::string& markdown() {
  static const std::string text = [] {
    std::string out;
    for (int i = 0; out.size() < 30000; ++i) {
      std::string n = std::to_string(i);
      out += "## Section " + n + "\n\nPackages that *gather* the **useful** parts of `Module" + n +
             "` with [a guide](https://example.org/guide/" + n + ") and plain words that run on for a while.\n\n"
             "- first item\n- [ ] a task\n- [x] done task\n  - nested " + n + "\n\n"
             "```swift\nlet value = " + n + "\nprint(value)\n```\n\n";
    }
    return out;
  }();
  return text;
}

const std::string& html() {
  static const std::string text = [] {
    char* converted = cmark_markdown_to_html(markdown().data(), markdown().size(), CMARK_OPT_DEFAULT);
    std::string out = converted;
    std::free(converted);
    return out;
  }();
  return text;
}

double cmarkSecondsPerIteration = 0;

using bench::secondsPerIteration;

void CmarkToHtml(benchmark::State& state) {
  const std::string& text = markdown();
  cmarkSecondsPerIteration = secondsPerIteration(state, [&] {
    char* converted = cmark_markdown_to_html(text.data(), text.size(), CMARK_OPT_DEFAULT);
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
