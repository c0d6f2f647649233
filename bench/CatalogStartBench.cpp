// The catalog start benchmark: a generated catalog document of about 1 MB
// (top-level sections with subsections, each with Markdown text, repository
// lists and searches) in "Sections.json", in one run:
//   (a) ParseJSON: bare nlohmann::json::parse of the document's text;
//   (b) ShowCachedCatalog: the synchronous part of CatalogService::start on
//       a new service, that is reading the file, parsing it and making the
//       sections (the template copy does not run: the file exists);
//       `vs_parse` is its time over (a)'s.
//
// Run: scripts/bench catalog_start (Release build in build-release/). The
// file goes to a temporary folder.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "app/Data/CatalogService.h"

namespace {

using foundation::URL;

constexpr std::size_t targetBytes = 1'000'000;

nlohmann::json makeSection(int index, int depth) {
  const std::string number = std::to_string(index);
  nlohmann::json repositories = nlohmann::json::array();
  for (int r = 0; r < 24; ++r) {
    repositories.push_back("https://github.com/owner" + std::to_string((index * 7 + r) % 311) + "/package-" + number + "-" +
                           std::to_string(r) + ".git");
  }
  nlohmann::json section = {
      {"title", "Section " + number},
      {"content",
       {
           {{"type", "text"},
            {"title", "About " + number},
            {"value", "## Topic " + number + "\n\nPackages that help with **topic " + number +
                          "**, picked for their documentation, tests and activity. Select one to read its README."}},
           {{"type", "list"}, {"title", "Picks"}, {"rows", 3}, {"repositories", repositories}},
           {{"type", "small-list"}, {"title", "More"}, {"needle", "topic " + number}, {"rows", 2}},
           {{"type", "snapshot-list"}, {"repositories", {repositories[0], repositories[1], repositories[2]}}},
           {{"type", "search"}, {"needle", "swift " + number}},
       }},
  };
  if (depth == 0) {
    section["image"] = "ImSection" + number;
    section["subsections"] = {makeSection(index * 10 + 1, 1), makeSection(index * 10 + 2, 1)};
  }
  return section;
}

struct Fixture {
  std::filesystem::path folder;
  std::string json;
  std::size_t sectionCount = 0;

  Fixture() {
    char pattern[] = "/tmp/wendaro-bench-XXXXXX";
    folder = mkdtemp(pattern);
    nlohmann::json sidebar = nlohmann::json::array();
    for (int i = 0; json.size() < targetBytes; ++i) {
      sidebar.push_back(makeSection(i, 0));
      sectionCount += 3;
      if (i % 20 == 19) json = nlohmann::json({{"sidebar", sidebar}}).dump(2);
    }
    std::ofstream(folder / "Sections.json", std::ios::binary) << json;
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

void ParseJSON(benchmark::State& state) {
  const std::string& json = fixture().json;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto parsed = nlohmann::json::parse(json);
    benchmark::DoNotOptimize(parsed);
  }
  parseSecondsPerIteration = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                             static_cast<double>(state.iterations());
  state.counters["json_bytes"] = static_cast<double>(json.size());
}

std::size_t countSections(const wendaro::CatalogSections& sections) {
  std::size_t count = 0;
  for (const auto& section : sections) count += 1 + countSections(section->subsections());
  return count;
}

void ShowCachedCatalog(benchmark::State& state) {
  const URL cacheFile = URL::fileURLWithPath((fixture().folder / "Sections.json").string());
  std::size_t shown = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto service = wendaro::CatalogService::make({
        .forceTemplateCopy = false,
        .catalogInfoURL = cacheFile,
        .imageFallbackURL = cacheFile,
        .repoInfoURL = cacheFile,
        .cacheFileURL = cacheFile,
        .templateURL = std::nullopt,
    });
    service->showCachedCatalog();
    shown = countSections(service->sections());
    state.PauseTiming();
    service.reset();
    state.ResumeTiming();
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                   static_cast<double>(state.iterations());
  if (shown != fixture().sectionCount) state.SkipWithError("sections are missing");
  state.counters["sections"] = static_cast<double>(shown);
  if (parseSecondsPerIteration > 0) state.counters["vs_parse"] = seconds / parseSecondsPerIteration;
}

BENCHMARK(ParseJSON)->Unit(benchmark::kMillisecond);
BENCHMARK(ShowCachedCatalog)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
