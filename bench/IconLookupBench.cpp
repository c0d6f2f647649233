// The icon lookup benchmark: a catalog service with 5,000 fallback icons
// (repositories of 500 owners) and 100 catalog icons, trace lines off, in
// one run:
//   (a) RepositoryKeys: computing the repository keys of 1,000 repository
//       URLs, the least any lookup must do;
//   (b) IconLookups: iconURL for the same 1,000 URLs, every one answered:
//       800 from the fallback icons, 100 from the catalog's icons and 100
//       from the remembered owner-search results; `vs_keys` is its time over
//       (a)'s.
//
// Run: scripts/bench icon_lookup (Release build in build-release/).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "Basalt/console/Logger.h"
#include "Platform/Foundation/JSONSerialization.h"
#include "app/Data/CatalogService.h"

namespace {

using foundation::URL;

URL url(const std::string& text) { return *URL::withString(text); }

std::string repository(int owner, int index) {
  return "https://github.com/Owner" + std::to_string(owner) + "/Swift-Package-" + std::to_string(index);
}

struct Fixture {
  std::shared_ptr<wendaro::CatalogService> service;
  std::vector<URL> lookups;

  Fixture() {
    unsetenv("LOGLEVEL");
    basalt::globalLogger()->trace("make the global logger at its level");
    const URL nowhere = URL::fileURLWithPath("/nonexistent/Sections.json");
    service = wendaro::CatalogService::make({
        .forceTemplateCopy = false,
        .catalogInfoURL = nowhere,
        .imageFallbackURL = nowhere,
        .repoInfoURL = nowhere,
        .cacheFileURL = nowhere,
        .templateURL = std::nullopt,
    });
    std::string icons;
    for (int i = 0; i < 100; ++i) {
      icons += std::string(icons.empty() ? "" : ",") + "\"" + repository(1000 + i, i) + ".git\": \"https://img.test/c" +
               std::to_string(i) + ".png\"";
    }
    service->processCatalogInfo(
        foundation::JSONSerialization::jsonObject(R"({"sidebar": [{"title": "T", "type": "update-overview"}], "icons": {)" + icons + "}}"));
    wendaro::CatalogService::URLMap fallback;
    for (int i = 0; i < 5'000; ++i) {
      fallback.emplace(url(repository(i % 500, i)).repositoryKey(), url("https://img.test/f" + std::to_string(i) + ".png"));
    }
    service->mergeFallbackIcons(fallback);
    for (int i = 0; i < 800; ++i) lookups.push_back(url(repository(i * 6 % 500, i * 6) + ".git"));
    for (int i = 0; i < 100; ++i) lookups.push_back(url(repository(1000 + i, i) + ".git"));
    // Other repositories of known owners: the first lookup searches, later
    // ones are remembered.
    for (int i = 0; i < 100; ++i) lookups.push_back(url(repository(i, 90'000 + i) + ".git"));
    for (const URL& lookup : lookups) {
      if (!service->iconURL(lookup)) std::abort();
    }
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

double keysSecondsPerIteration = 0;

void RepositoryKeys(benchmark::State& state) {
  const auto& lookups = fixture().lookups;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (const URL& lookup : lookups) {
      auto key = lookup.repositoryKey();
      benchmark::DoNotOptimize(key);
    }
  }
  keysSecondsPerIteration = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                            static_cast<double>(state.iterations());
}

void IconLookups(benchmark::State& state) {
  auto& f = fixture();
  std::size_t answered = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    answered = 0;
    for (const URL& lookup : f.lookups) {
      auto icon = f.service->iconURL(lookup);
      answered += icon.has_value();
      benchmark::DoNotOptimize(icon);
    }
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                   static_cast<double>(state.iterations());
  if (answered != f.lookups.size()) state.SkipWithError("a lookup gave no icon");
  state.counters["fallback_icons"] = static_cast<double>(f.service->fallbackIcons().size());
  if (keysSecondsPerIteration > 0) state.counters["vs_keys"] = seconds / keysSecondsPerIteration;
}

BENCHMARK(RepositoryKeys)->Unit(benchmark::kMicrosecond);
BENCHMARK(IconLookups)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
