// How long the main loop stands still while a package page opens with a
// README that converts into a large page, on an Xvfb display of the
// benchmark's own: a reused page (cleared between rounds, as the page
// stack keeps one popped package page) gets the repository's URL, fetches
// the README from the local fixture server, converts it and loads its page,
// until the README view's load of that page finishes and a second more (its
// measurement, the frames after it). A timer of 1 ms at high priority
// notes the longest gap between its turns: the longest stall of the loop.
//   (a) SmallReadme: the fixture repository's README (about 2 KB), the
//       anchor: a page whose README costs the loop next to nothing;
//   (b) FootnoteReadme: 1.2 MB of 200,000 references to one footnote
//       ("x[^a] " repeated, then "[^a]: note"), which converted as it comes
//       is a page of 48 MB; `vs_small` is its longest stall over (a)'s.
//   (c) LargeReadme: 4 MiB of ordinary Markdown (headings, paragraphs with
//       links, lists, code, tables), the most a README may have, whose
//       page (5.4 MB) is shown whole; `vs_small` as in (b). Its stalls are
//       the frames that draw the README view at its tallest.
//   (d) SetextReadme: 4 MiB of setext headings ("Heading", "=======" and
//       a blank line, over and over), converted whole in 5 s or so: a page
//       of 350,000 headings.
//   (e) HeadingsOnlyReadme: 4 MiB of the shortest setext headings ("a",
//       "="), whose conversion passes the converter's memory limit: the
//       README shows as plain text.
// Goal: no stall above 100 ms (`stall_ms`, the longest of the rounds).
// Each case also gives the memory a second after its page loaded, the
// highest of its rounds: `rss_mb` and `peak_rss_mb` (the peak of the
// round), the program's own (not its converter's, a process of its own
// whose data memory is limited); `web_rss_mb` and `web_peak_rss_mb`, its
// web processes'.
//
// Run: scripts/bench readme_stall (Release build in build-release/).

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "Platform/WebKit/WebKitEngine.h"
#include "bench/DisplayBenchMain.h"
#include "tests/app/Pages/PackagePageDemoWindow.h"

using Clock = std::chrono::steady_clock;
using wendaro::testing::PackagePageServer;

namespace {

std::string testDataText(const std::string& relativePath) {
  std::ifstream in(std::filesystem::path(WENDARO_TEST_DATA_DIR) / relativePath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string footnoteReadme() {
  std::string text;
  text.reserve(200'000 * 6 + 16);
  for (int i = 0; i < 200'000; ++i) text += "x[^a] ";
  return text + "\n\n[^a]: note\n";
}

std::string largeReadme() {
  const std::string section =
      "## Section\n\nA paragraph with a [link](https://example.com/docs) and `code`, long enough to wrap over a "
      "line or two of the page as a real README's text does.\n\n- one item\n- another item with **bold** text\n\n"
      "```swift\nlet client = NetClient(base: URL(string: \"https://example.com\")!)\n```\n\n"
      "| Platform | Minimum |\n|---|---|\n| iOS | 13.0 |\n| macOS | 10.15 |\n\n";
  std::string text;
  while (text.size() + section.size() <= 4 * 1024 * 1024) text += section;
  return text;
}

std::string repeatedTo4MiB(const std::string& piece) {
  std::string text;
  while (text.size() + piece.size() <= 4 * 1024 * 1024) text += piece;
  return text;
}

// The resident memory ("VmRSS") or its peak ("VmHWM") of a process, in MB;
// 0 when it cannot be read.
double memoryMb(const std::string& pid, const char* field) {
  std::ifstream status("/proc/" + pid + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field)) return std::strtod(line.c_str() + std::strlen(field) + 1, nullptr) / 1024.0;
  }
  return 0;
}

// The IDs of this process's descendants whose command name starts so.
std::vector<std::string> descendantsNamed(const std::string& prefix) {
  std::map<long, long> parents;
  std::map<long, std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", std::filesystem::directory_options::skip_permission_denied)) {
    const std::string id = entry.path().filename().string();
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    parents[std::stol(id)] = std::strtol(stat.c_str() + close + 4, nullptr, 10);
    names[std::stol(id)] = stat.substr(open + 1, close - open - 1);
  }
  std::vector<std::string> found;
  for (const auto& [pid, name] : names) {
    if (!name.starts_with(prefix)) continue;
    for (long up = parents[pid]; up > 1; up = parents.count(up) ? parents[up] : 0) {
      if (up == ::getpid()) {
        found.push_back(std::to_string(pid));
        break;
      }
    }
  }
  return found;
}

struct Memory {
  double rss = 0, peak = 0, webRss = 0, webPeak = 0;
  static Memory now() {
    Memory memory{memoryMb("self", "VmRSS:"), memoryMb("self", "VmHWM:")};
    for (const auto& web : descendantsNamed("WebKitWebProces")) {
      memory.webRss += memoryMb(web, "VmRSS:");
      memory.webPeak += memoryMb(web, "VmHWM:");
    }
    return memory;
  }
  // The peaks start again from what is resident now.
  static void resetPeaks() {
    std::vector<std::string> pids = descendantsNamed("WebKitWebProces");
    pids.push_back(std::to_string(::getpid()));
    for (const auto& pid : pids) std::ofstream("/proc/" + pid + "/clear_refs") << "5";
  }
};

foundation::URL footnoteRepository() { return *foundation::URL::withString("https://github.com/orvane/footnotes"); }
foundation::URL setextRepository() { return *foundation::URL::withString("https://github.com/orvane/setext"); }
foundation::URL headingsRepository() { return *foundation::URL::withString("https://github.com/orvane/headings"); }
foundation::URL largeRepository() { return *foundation::URL::withString("https://github.com/orvane/large"); }

std::string readmeAddress(const foundation::URL& repository) {
  return repository.repositoryBlobURL("master").appendingPathComponent("README.md").absoluteString();
}

// The longest gap between turns of a 1 ms timer while it runs.
struct StallWatch {
  guint source = 0;
  Clock::time_point last;
  Clock::duration longest{};
  void start() {
    longest = {};
    last = Clock::now();
    source = g_timeout_add_full(
        G_PRIORITY_HIGH, 1,
        +[](gpointer data) -> gboolean {
          auto* watch = static_cast<StallWatch*>(data);
          auto now = Clock::now();
          watch->longest = std::max(watch->longest, now - watch->last);
          watch->last = now;
          return G_SOURCE_CONTINUE;
        },
        this, nullptr);
  }
  double stop() {
    g_source_remove(source);
    longest = std::max(longest, Clock::now() - last);
    return std::chrono::duration<double>(longest).count();
  }
};

void spinFor(std::chrono::milliseconds time) {
  bool done = false;
  g_timeout_add(
      static_cast<guint>(time.count()),
      +[](gpointer data) -> gboolean {
        *static_cast<bool*>(data) = true;
        return G_SOURCE_REMOVE;
      },
      &done);
  while (!done) g_main_context_iteration(nullptr, TRUE);
}

// Watches the README view's engine for the finished load of a README page.
struct FinishedLoads {
  std::string address;
  bool finished = false;
  static void changed(WebKitWebView* web, WebKitLoadEvent event, gpointer data) {
    auto* loads = static_cast<FinishedLoads*>(data);
    const char* uri = webkit_web_view_get_uri(web);
    if (event == WEBKIT_LOAD_FINISHED && uri && loads->address == uri) loads->finished = true;
  }
};

struct Scene {
  PackagePageServer server;
  std::unique_ptr<wendaro::testing::PackagePageDemoWindow> demo;
  FinishedLoads loads;
  WebKitWebView* watched = nullptr;

  // The longest stall from giving the page the URL until a second after
  // its README page loaded; negative when it did not load in a minute.
  double open(const foundation::URL& repository) {
    auto web = demo->page->readmeWeb();
    loads.address = readmeAddress(repository);
    loads.finished = false;
    StallWatch watch;
    watch.start();
    demo->page->setObject(repository);
    auto giveUp = Clock::now() + std::chrono::minutes(1);
    while (!loads.finished && Clock::now() < giveUp) {
      // The engine may be made once the page asks for it: follow it.
      if (web->hasEngine() && web->webKitWebView() != watched) {
        watched = web->webKitWebView();
        g_signal_connect(watched, "load-changed", G_CALLBACK(FinishedLoads::changed), &loads);
      }
      g_main_context_iteration(nullptr, TRUE);
    }
    if (loads.finished) spinFor(std::chrono::seconds(1));
    double stall = watch.stop();
    return loads.finished ? stall : -1;
  }
  void clear() {
    demo->page->setObject(std::nullopt);
    spinFor(std::chrono::seconds(1));
  }
};

Scene& scene() {
  static Scene* made = [] {
    auto* s = new Scene;
    s->server.serveFixtureRepository();
    s->server.serve({.url = footnoteRepository(),
                     .readme = footnoteReadme(),
                     .gitHubReply = testDataText("package-page/github.json"),
                     .catalogDocument = testDataText("package-page/repo-info.json")});
    s->server.serve({.url = largeRepository(),
                     .readme = largeReadme(),
                     .gitHubReply = testDataText("package-page/github.json"),
                     .catalogDocument = testDataText("package-page/repo-info.json")});
    s->server.serve({.url = setextRepository(),
                     .readme = repeatedTo4MiB("Heading\n=======\n\n"),
                     .gitHubReply = testDataText("package-page/github.json"),
                     .catalogDocument = testDataText("package-page/repo-info.json")});
    s->server.serve({.url = headingsRepository(),
                     .readme = repeatedTo4MiB("a\n=\n"),
                     .gitHubReply = testDataText("package-page/github.json"),
                     .catalogDocument = testDataText("package-page/repo-info.json")});
    wendaro::MarkdownInlineView::prewarm();
    spinFor(std::chrono::seconds(1));
    s->demo = std::make_unique<wendaro::testing::PackagePageDemoWindow>();
    s->demo->window->makeKeyAndOrderFront(nullptr);
    spinFor(std::chrono::seconds(1));
    // A first page of each, outside the figures: the web process warm.
    s->open(wendaro::testing::fixtureRepository());
    s->clear();
    return s;
  }();
  return *made;
}

double smallStall = 0;

void run(benchmark::State& state, const foundation::URL& repository, double* anchor) {
  auto& s = scene();
  double longest = 0, total = 0;
  Memory most;
  for (auto _ : state) {
    Memory::resetPeaks();
    double stall = s.open(repository);
    if (stall < 0) {
      state.SkipWithError("the README page did not load within a minute");
      break;
    }
    const Memory memory = Memory::now();
    most = {std::max(most.rss, memory.rss), std::max(most.peak, memory.peak), std::max(most.webRss, memory.webRss),
            std::max(most.webPeak, memory.webPeak)};
    state.SetIterationTime(stall);
    longest = std::max(longest, stall);
    total += stall;
    s.clear();
  }
  state.counters["rss_mb"] = most.rss;
  state.counters["peak_rss_mb"] = most.peak;
  state.counters["web_rss_mb"] = most.webRss;
  state.counters["web_peak_rss_mb"] = most.webPeak;
  double mean = total / static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
  state.counters["stall_ms"] = longest * 1000;
  state.counters["mean_stall_ms"] = mean * 1000;
  if (anchor) {
    *anchor = mean;
  } else if (smallStall > 0) {
    state.counters["vs_small"] = mean / smallStall;
  }
}

void SmallReadme(benchmark::State& state) { run(state, wendaro::testing::fixtureRepository(), &smallStall); }
void FootnoteReadme(benchmark::State& state) { run(state, footnoteRepository(), nullptr); }
void LargeReadme(benchmark::State& state) { run(state, largeRepository(), nullptr); }
void SetextReadme(benchmark::State& state) { run(state, setextRepository(), nullptr); }
void HeadingsOnlyReadme(benchmark::State& state) { run(state, headingsRepository(), nullptr); }

}  // namespace

BENCHMARK(SmallReadme)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(FootnoteReadme)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(LargeReadme)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(SetextReadme)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(HeadingsOnlyReadme)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  // Read once, before the catalog service first runs.
  wendaro::testing::useFixtureRepoInfoURL();
  return runBenchmarksOnPrivateDisplay(argc, argv, "readme_stall", false);
}
