// The updates page on an Xvfb display of the benchmark's own:
// - updates_add_10000, updates_add_20000: one choice of a folder that holds
//   10,000 (20,000) package folders (a Package.swift each, never resolved),
//   from addFolders until every row is there and every check has ended.
//   The sidebar's badge is read at every change the service announces, as
//   the program's sidebar reads it. Timed: the longest main-loop stall
//   meanwhile (the longest gap between two turns of a 1 ms timer of high
//   priority), which is what the user feels as a window that does not
//   answer. Counters: the whole time, and the log lines the add and its
//   checks wrote. Anchor: one frame, 16 ms; goals: the longest stall <=
//   200 ms on two quiet cores, and 20,000 folders' whole time within 2.2
//   times 10,000's (the work grows with the folders, not with their
//   square).
//
// `swift` is not run: checks of folders that were never resolved end
// before it would be, so all 10,000 end within seconds (the most the main
// thread gets to do).

#include <benchmark/benchmark.h>
#include <glib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "Basalt/UI/AppKit/WindowControllers/OvWindowController.h"
#include "Basalt/console/Logger.h"
#include "app/Updates/UpdateOverviewPageVC.h"
#include "bench/DisplayBenchMain.h"

using namespace appkit;

namespace {

class UpdatesAddBenchWC : public basalt::OvWindowController {
  APPKIT_CLASS(UpdatesAddBenchWC, basalt::OvWindowController)
  void setup() override {
    page = make<wendaro::UpdateOverviewPageVC>();
    setMainComponent(page);
    setDefaultWindowContentSize({760, 720});
  }
  std::shared_ptr<wendaro::UpdateOverviewPageVC> page;
};

APPKIT_DEFINE_CLASS(UpdatesAddBenchWC, basalt::OvWindowController)

// Counts the lines written, and passes them on to nobody.
class CountingLogger : public basalt::Logger {
 public:
  basalt::LogLevel logLevel() const override { return basalt::LogLevel::trace; }
  void primaryLog(basalt::LogLevel, basalt::LogMessage, std::span<const basalt::LogValue>) override { ++lines; }
  std::atomic<long> lines = 0;
};

// The longest gap between two turns of the main loop, while it runs.
struct StallMeter {
  gint64 last = g_get_monotonic_time();
  gint64 longest = 0;
  guint source = 0;
  void start() {
    last = g_get_monotonic_time();
    longest = 0;
    source = g_timeout_add_full(G_PRIORITY_HIGH, 1, +[](gpointer data) -> gboolean {
      auto* meter = static_cast<StallMeter*>(data);
      const gint64 now = g_get_monotonic_time();
      meter->longest = std::max(meter->longest, now - meter->last);
      meter->last = now;
      return G_SOURCE_CONTINUE;
    }, this, nullptr);
  }
  void stop() {
    g_source_remove(source);
    longest = std::max(longest, g_get_monotonic_time() - last);
  }
};

// Runs the main loop until the condition holds or the time is up.
template <class Condition>
bool spinUntil(Condition condition, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, TRUE);
  }
  return true;
}

std::filesystem::path makeFolders(std::size_t packageCount) {
  const std::filesystem::path root = std::filesystem::path(std::getenv("HOME")) / ("many-" + std::to_string(packageCount));
  for (std::size_t i = 0; i < packageCount; ++i) {
    const auto folder = root / ("Package" + std::to_string(100000 + i));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "Package.swift") << "// swift-tools-version:5.9\n";
  }
  return root;
}

void UpdatesAdd(benchmark::State& state) {
  const auto packageCount = static_cast<std::size_t>(state.range(0));
  const auto root = makeFolders(packageCount);
  auto wc = make<UpdatesAddBenchWC>();
  wc->showWindow(nullptr);
  auto service = wendaro::PackageUpdateService::shared();
  // The badge beside the sidebar's "Package Updates", as the sidebar keeps it.
  std::size_t badge = 0;
  auto badgeListener = service->onChange([&](const auto&) { badge = service->numberOfPackagesWithUpdates(); });
  const auto shown = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  spinUntil([&] { return std::chrono::steady_clock::now() > shown; }, std::chrono::seconds(1));
  auto logger = std::make_shared<CountingLogger>();
  auto previous = basalt::globalLogger();
  for (auto _ : state) {
    basalt::setGlobalLogger(logger);
    StallMeter meter;
    const auto start = std::chrono::steady_clock::now();
    meter.start();
    bool added = false;
    wc->page->addFolders({foundation::URL::fileURLWithPath(root.string(), true)}, true, [&] { added = true; });
    const bool settled = spinUntil(
        [&] {
          if (!added || service->trackedPackages().size() != packageCount || service->swiftQueue->operationCount() > 0) return false;
          for (const auto& package : service->trackedPackages()) {
            if (package->isLoading()) return false;
          }
          return true;
        },
        std::chrono::seconds(600));
    meter.stop();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    basalt::setGlobalLogger(previous);
    if (!settled) state.SkipWithError("the packages did not settle");
    if (badge != 0) state.SkipWithError("folders never resolved have no updates");
    state.SetIterationTime(static_cast<double>(meter.longest) / 1e6);
    state.counters["wholeSeconds"] = seconds;
    state.counters["logLines"] = static_cast<double>(logger->lines.load());
  }
  service->removeListener(badgeListener);
  // The next size starts from an empty list.
  std::vector<foundation::URL> urls;
  for (const auto& package : service->trackedPackages()) urls.push_back(package->url());
  service->removePackages(urls);
  wc->close();
}
BENCHMARK(UpdatesAdd)->Name("updates_add")->Arg(10'000)->Arg(20'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return runBenchmarksOnPrivateDisplay(argc, argv, "UpdatesAddBench"); }
