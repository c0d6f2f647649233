// large_catalog_start: the application started as a new process (the shell
// harness in `app` mode) with a cached catalog of 16,000 top-level sections
// (about 5.6 MB, tests/app/Shell/LargeCatalog.h) until its first frame that
// shows the first section, in a new home each run; the catalog address is
// set (to a closed port), so the cached catalog is the one shown. Beside it,
// in each iteration, the same start with the shipped catalog.
//
// long_title_start: the same with the shipped catalog as the cached one,
// but for a first section whose title is 5 MB long; long_titles_start: the
// titles of that section's list block and text block are 5 MB too (15 MB
// in all), and the page it opens on shows all three.
//
// huge_list_start: the same with a cached catalog of one section whose one
// list block names 900,000 repositories (44 MB); the page it opens on shows
// that block.
//
// many_lists_start: the same with a cached catalog of one section of 900
// list blocks of 1,000 repositories each (32 MB); each iteration also
// starts with huge_list_start's catalog, for
//   frame_vs_huge_list frame_ms over that start's (goal: at most 1.2; and
//                      frame_vs_shipped at most 2)
//
// hostile_text_start: the same with the shipped catalog as the cached one,
// but for its first section's text block, 200 KB of quote marks (which the
// converter would take minutes over); each iteration also starts with a
// text block of 2 KB of them, for
//   frame_vs_small_text frame_ms over that start's (goal: frame_ms at most
//                      1.5 times that start's, plus 1 s)
//
// text_block_start/KIND: the same with the shipped catalog as the cached
// one, but for its first section's text block, a text a hostile or careless
// catalog may hold (60 to 240 KB of web addresses, 240 KB of links, 224 KB
// of links, emphasis and code, 256 KB of emphasis: text_block_stall's
// texts); each iteration also starts with a one-line text block, for
//   frame_vs_one_line  frame_ms over that start's (goal: at most 1.2)
//
// Counters (of the large or long-titled start, the other over the shipped):
//   frame_ms           its own time from main to that frame
//                      (goals: at most 2,000; long titles and the huge
//                      list: at most twice the shipped catalog's)
//   shipped_frame_ms   the same for the shipped catalog
//   frame_vs_shipped   frame_ms over shipped_frame_ms
//   catalog_mb         the catalog file's size
//   rss_mb             its resident memory at that frame
//   shipped_rss_mb     the shipped catalog's
//   rss_growth_vs_file the extra resident memory at the frame over the
//                      file's size (goal: at most 4)
//   peak_rss_mb, shipped_peak_rss_mb, peak_growth_vs_file
//                      the same for the peak resident memory until then
//                      (the catalog file and the sections while they are read)
//
// Run: scripts/bench large_catalog_start (all of them). The children draw on an
// Xvfb display of the benchmark's own, with GTK's Cairo renderer unless
// GSK_RENDERER says otherwise.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "bench/BenchSupport.h"
#include "bench/HarnessRun.h"
#include "bench/HostileTexts.h"
#include "bench/IsolatedHome.h"
#include "bench/ProgramBenchMain.h"
#include "tests/app/Shell/LargeCatalog.h"
#include "tests/support/PrivateDisplay.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int sectionCount = 16'000;
constexpr const char* identifier = "org.orvane.kit.tove1.apps.Wendaro";

struct StartRun {
  double frameMs = 0;
  double frameRssMb = 0;
  double peakRssMb = 0;
  bool ok = false;
};

const std::string& largeCatalog() {
  static const std::string document = wendaro::testing::largeCatalogDocument(sectionCount);
  return document;
}

// The shipped catalog behind a first section with a 5 MB title, and with
// 5 MB titles for its two blocks too when `blocksToo`.
std::string longTitlesCatalog(bool blocksToo) {
  auto shipped = nlohmann::json::parse(bench::fileText(SHIPPED_CATALOG));
  const std::string title(5 * 1024 * 1024, 'W');
  const std::string blockTitle = blocksToo ? title : "A block";
  nlohmann::json section = {
      {"title", title},
      {"image", "ImDiscover"},
      {"content",
       {{{"type", "text"}, {"title", blockTitle}, {"value", "A *text* block."}},
        {{"type", "list"},
         {"title", blockTitle},
         {"rows", 1},
         {"repositories", {"https://github.com/apple/swift-log.git", "https://github.com/vapor/vapor.git"}}}}}};
  shipped["sidebar"].insert(shipped["sidebar"].begin(), section);
  return shipped.dump();
}

// The shipped catalog with its first text block holding the text.
std::string textBlockCatalog(const std::string& text) {
  auto shipped = nlohmann::json::parse(bench::fileText(SHIPPED_CATALOG));
  for (auto& block : shipped["sidebar"][0]["content"]) {
    if (block["type"] == "text") {
      block["value"] = text;
      break;
    }
  }
  return shipped.dump();
}

// The same with `size` bytes of quote marks.
std::string quotesTextCatalog(std::size_t size) {
  std::string quotes;
  while (quotes.size() < size) quotes += "\"'";
  return textBlockCatalog(quotes);
}

// A port on 127.0.0.1 that nothing listens on: bound, read, closed.
int closedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// The cached catalog and a settings file that sets the catalog address, so
// the cached one is kept rather than replaced by the shipped one.
void placeCatalog(const std::filesystem::path& home, const std::string& document) {
  const auto caches = home / "XDG_CACHE_HOME" / "Wendaro";
  std::filesystem::create_directories(caches);
  std::ofstream(caches / "Sections.json", std::ios::binary) << document;
  const auto settings = home / "XDG_CONFIG_HOME" / identifier;
  std::filesystem::create_directories(settings);
  std::ofstream(settings / (std::string(identifier) + ".plist"))
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">\n<dict>\n  <key>CatalogInfoURL</key>\n  <string>http://127.0.0.1:"
      << closedPort() << "/catalog.json</string>\n</dict>\n</plist>\n";
}

// One start of the harness in a new home with the cached catalog (none:
// the shipped one), until it exits at the frame; its peak resident memory
// from the kernel's accounting of the ended child.
StartRun startHarness(const std::string* document) {
  const std::filesystem::path home = isolatedHome();
  if (document) placeCatalog(home, *document);
  const bench::HarnessRun harness = bench::runHarnessWritingTo("app", (home / "harness-output").string());
  StartRun run;
  const auto frame = harness.value("frame_ms");
  run.frameMs = frame.value_or(0);
  run.frameRssMb = harness.value("rss_kb").value_or(0) / 1024.0;
  run.peakRssMb = harness.peakRssMb;
  run.ok = frame && harness.ok;
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  return run;
}

// Starts with the document and with the shipped catalog in turn (and with
// `other`, when given, for frame_vs_<otherName>).
void compareStarts(benchmark::State& state, const std::string& document, const std::string* other = nullptr,
                   const char* otherName = nullptr) {
  // Once each, untimed: the program's files come into the page cache.
  startHarness(&document);
  startHarness(nullptr);
  if (other) startHarness(other);
  double frame = 0, rss = 0, shippedFrame = 0, shippedRss = 0, peak = 0, shippedPeak = 0, otherFrame = 0;
  for (auto _ : state) {
    StartRun run = startHarness(&document);
    StartRun shipped = startHarness(nullptr);
    StartRun compared = other ? startHarness(other) : StartRun{0, 0, 0, true};
    if (!run.ok || !shipped.ok || !compared.ok) {
      state.SkipWithError("a harness run did not reach its frame");
      break;
    }
    otherFrame += compared.frameMs;
    state.SetIterationTime(run.frameMs / 1000);
    frame += run.frameMs;
    rss += run.frameRssMb;
    peak += run.peakRssMb;
    shippedFrame += shipped.frameMs;
    shippedRss += shipped.frameRssMb;
    shippedPeak += shipped.peakRssMb;
  }
  const double n = static_cast<double>(state.iterations());
  if (n == 0) return;
  const double catalogMb = static_cast<double>(document.size()) / (1024.0 * 1024.0);
  state.counters["frame_ms"] = frame / n;
  state.counters["shipped_frame_ms"] = shippedFrame / n;
  state.counters["frame_vs_shipped"] = frame / shippedFrame;
  state.counters["catalog_mb"] = catalogMb;
  state.counters["rss_mb"] = rss / n;
  state.counters["shipped_rss_mb"] = shippedRss / n;
  state.counters["rss_growth_vs_file"] = (rss - shippedRss) / n / catalogMb;
  state.counters["peak_rss_mb"] = peak / n;
  state.counters["shipped_peak_rss_mb"] = shippedPeak / n;
  state.counters["peak_growth_vs_file"] = (peak - shippedPeak) / n / catalogMb;
  if (other) state.counters[std::string("frame_vs_") + otherName] = frame / otherFrame;
}

const std::string& hugeListCatalog() {
  static const std::string document = wendaro::testing::hugeListCatalogDocument(900'000);
  return document;
}

void LargeCatalogStart(benchmark::State& state) { compareStarts(state, largeCatalog()); }
BENCHMARK(LargeCatalogStart)
    ->Name("large_catalog_start")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void HugeListStart(benchmark::State& state) { compareStarts(state, hugeListCatalog()); }
BENCHMARK(HugeListStart)
    ->Name("huge_list_start")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void ManyListsStart(benchmark::State& state) {
  static const std::string document = wendaro::testing::manyListsCatalogDocument(900, 1000);
  compareStarts(state, document, &hugeListCatalog(), "huge_list");
}
BENCHMARK(ManyListsStart)
    ->Name("many_lists_start")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void LongTitleStart(benchmark::State& state) { compareStarts(state, longTitlesCatalog(false)); }
BENCHMARK(LongTitleStart)
    ->Name("long_title_start")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void LongTitlesStart(benchmark::State& state) { compareStarts(state, longTitlesCatalog(true)); }
BENCHMARK(LongTitlesStart)
    ->Name("long_titles_start")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void HostileTextStart(benchmark::State& state) {
  static const std::string small = quotesTextCatalog(2'000);
  compareStarts(state, quotesTextCatalog(200'000), &small, "small_text");
}
BENCHMARK(HostileTextStart)
    ->Name("hostile_text_start")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void TextBlockStart(benchmark::State& state) {
  const bench::HostileText& kind = bench::hostileTexts[state.range(0)];
  state.SetLabel(kind.name);
  static const std::string oneLine = textBlockCatalog("One line of text.");
  compareStarts(state, textBlockCatalog(kind.text()), &oneLine, "one_line");
}
BENCHMARK(TextBlockStart)
    ->Name("text_block_start")
    ->DenseRange(0, 5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return runProgramBenchmarksOnPrivateDisplay(argc, argv, "large_catalog_start"); }
