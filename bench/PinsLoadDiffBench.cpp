// The pins benchmark: two Package.resolved files of 5,000 pins each (format
// 2, as current toolchains write them; about a tenth of the new pins moved to
// another revision, a few added and removed), in one run:
//   (a) BareParse: nlohmann::json::parse of both files' bytes;
//   (b) LoadAndDiff: PackagePins::load of both files and PackagePins::changes
//       between them, as an update check does; `vs_parse` is its time over
//       (a)'s. The goal is at most 1.5.
//
// Run: scripts/bench pins_load_diff_5000 (Release build in build-release/).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "Platform/Foundation/URL.h"
#include "app/Updates/PackagePins.h"

namespace {

constexpr int pinCount = 5'000;

std::string revision(int i, int salt) {
  char text[41];
  std::snprintf(text, sizeof text, "%08x%08x%08x%08x%08x", i * 2654435761u, salt * 40503u + i, i ^ 0x5bd1e995,
                static_cast<unsigned>(i * 97 + salt), 0xdeadbeefu - i);
  return text;
}

// Pins `first` to `first + pinCount`; every tenth one at another revision
// when `moved` is set.
std::string resolvedFile(int first, bool moved) {
  nlohmann::ordered_json pins = nlohmann::ordered_json::array();
  for (int i = first; i < first + pinCount; ++i) {
    const std::string name = "package-" + std::to_string(i);
    pins.push_back({{"identity", name},
                    {"kind", "remoteSourceControl"},
                    {"location", "https://github.com/owner" + std::to_string(i % 613) + "/" + name + ".git"},
                    {"state", {{"revision", revision(i, moved && i % 10 == 0 ? 1 : 0)}, {"version", "1." + std::to_string(i % 40) + ".0"}}}});
  }
  return nlohmann::ordered_json{{"originHash", revision(first, 7)}, {"pins", pins}, {"version", 3}}.dump(2);
}

struct Fixture {
  std::filesystem::path folder;
  std::string oldText, newText;
  foundation::URL oldFile = foundation::URL::fileURLWithPath("/"), newFile = oldFile;

  Fixture() {
    char pattern[] = "/tmp/wendaro-bench-XXXXXX";
    folder = mkdtemp(pattern);
    oldText = resolvedFile(0, false);
    newText = resolvedFile(25, true);
    std::ofstream(folder / "old.resolved") << oldText;
    std::ofstream(folder / "new.resolved") << newText;
    oldFile = foundation::URL::fileURLWithPath((folder / "old.resolved").string());
    newFile = foundation::URL::fileURLWithPath((folder / "new.resolved").string());
  }
  ~Fixture() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

double parseSecondsPerIteration = 0;

void BareParse(benchmark::State& state) {
  const Fixture& f = fixture();
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto old = nlohmann::json::parse(f.oldText);
    auto updated = nlohmann::json::parse(f.newText);
    benchmark::DoNotOptimize(old);
    benchmark::DoNotOptimize(updated);
  }
  parseSecondsPerIteration = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                             static_cast<double>(state.iterations());
  state.counters["bytes"] = static_cast<double>(f.oldText.size() + f.newText.size());
}

void LoadAndDiff(benchmark::State& state) {
  const Fixture& f = fixture();
  std::size_t changed = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto old = wendaro::PackagePins::load(f.oldFile, [](const std::string&) {});
    auto updated = wendaro::PackagePins::load(f.newFile, [](const std::string&) {});
    if (!old || !updated) {
      state.SkipWithError("the pins did not load");
      return;
    }
    changed = wendaro::PackagePins::changes(old, *updated).count();
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                   static_cast<double>(state.iterations());
  state.counters["changes"] = static_cast<double>(changed);
  if (parseSecondsPerIteration > 0) state.counters["vs_parse"] = seconds / parseSecondsPerIteration;
}

BENCHMARK(BareParse)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadAndDiff)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
