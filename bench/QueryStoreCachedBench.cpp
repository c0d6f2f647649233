// The search cache benchmark: `dataSourceForQuery` of a text not asked
// before, whose cache file holds 200 fresh entries, so the call reads the
// file, parses it, turns the entries into packages and records, and shows
// them, and runs no query. Beside it, in one run:
//   (a) ParseFile: reading that file and a bare nlohmann::json::parse of it;
//   (b) NewText: the whole call for texts whose 200 repositories the table
//       has not met (200 records made); `vs_parse` is its time over (a)'s;
//   (c) NewTextKnownRepositories: the same for texts whose repositories the
//       table already holds with the same facts (200 records refreshed).
//
// Run: scripts/bench QueryStoreCachedBench (Release build in build-release/).
// HOME and the XDG folders point at a temporary folder.

#include <benchmark/benchmark.h>
#include <glib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "app/Data/QueryStore.h"
#include "app/Data/RepoURLStore.h"
#include "app/Data/RepositoryInfoService.h"

namespace {

constexpr int entryCount = 200;
constexpr int textCount = 400;

// The package-index store of a service that only applies results.
class IdleStore : public wendaro::RepoURLStore {
 public:
  void cancel(const foundation::URL&) override {}
  void fetch(const foundation::URL&) override {}
};

std::shared_ptr<wendaro::RepositoryInfoService> makeService() {
  auto idle = [](wendaro::RepositoryInfoService&) { return std::make_shared<IdleStore>(); };
  return wendaro::RepositoryInfoService::make({.infoStore = idle, .readmeStore = idle, .gitHubStore = idle});
}

// One search's "results": `set` names the repositories.
std::string resultsJSON(int set) {
  std::string json = "[";
  for (int j = 0; j < entryCount; ++j) {
    if (j) json += ",";
    std::string name = "package-" + std::to_string(set) + "-" + std::to_string(j);
    json += R"({"packageId":"3F2504E0-4F89-11D3-9A0C-0305E82C)" + std::to_string(3301 + j) + R"(","packageName":")" + name +
            R"(","repositoryOwner":"owner)" + std::to_string(j % 37) +
            R"(","summary":"A Swift package that does thing number )" + std::to_string(j) +
            R"( well and quickly.","stars":)" + std::to_string(j * 17) + R"(,"keywords":["swift","server","json"]})";
  }
  return json + "]";
}

struct Fixture {
  std::filesystem::path folder;

  Fixture() {
    char pattern[] = "/tmp/wendaro-bench-XXXXXX";
    folder = mkdtemp(pattern);
    for (const char* name : {"HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) setenv(name, folder.c_str(), 1);
  }
  ~Fixture() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  // Writes the cache files of `textCount` texts "<prefix><i>", each with the
  // repositories of set `set(i)`, and gives the texts.
  std::vector<std::string> writeTexts(const std::string& prefix, int (*set)(int)) {
    std::vector<std::string> texts;
    auto service = makeService();
    for (int i = 0; i < textCount; ++i) {
      texts.push_back(prefix + std::to_string(i));
      auto store = wendaro::QueryStore::make(service, texts.back());
      auto url = store->cacheURL();
      std::filesystem::create_directories(std::filesystem::path(url->path()).parent_path());
      std::ofstream(url->path()) << resultsJSON(set(i));
    }
    return texts;
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Lets the pending save timers of the table go between iterations.
void drainMainContext() {
  while (g_main_context_iteration(nullptr, false)) {
  }
}

double parseSecondsPerIteration = 0;

void ParseFile(benchmark::State& state) {
  auto texts = fixture().writeTexts("parse-", [](int) { return 0; });
  const std::string path = wendaro::QueryStore::make(makeService(), texts[0])->cacheURL()->path();
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto parsed = nlohmann::json::parse(readFile(path));
    benchmark::DoNotOptimize(parsed);
  }
  parseSecondsPerIteration = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                             static_cast<double>(state.iterations());
  state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(path));
}

void run(benchmark::State& state, const std::vector<std::string>& texts, const std::shared_ptr<wendaro::RepositoryInfoService>& service) {
  std::size_t index = 0;
  std::size_t shown = 0;
  double seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto source = service->dataSourceForQuery(texts[index++ % texts.size()]);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    shown = source->arrangedObjects().size();
    state.PauseTiming();
    drainMainContext();
    state.ResumeTiming();
  }
  if (shown != entryCount) state.SkipWithError("the cached results were not shown");
  state.counters["call_ms"] = seconds / static_cast<double>(state.iterations()) * 1000;
  if (parseSecondsPerIteration > 0) {
    state.counters["vs_parse"] = seconds / static_cast<double>(state.iterations()) / parseSecondsPerIteration;
  }
}

void NewText(benchmark::State& state) {
  auto texts = fixture().writeTexts("new-", [](int i) { return 1000 + i; });
  run(state, texts, makeService());
}

void NewTextKnownRepositories(benchmark::State& state) {
  auto texts = fixture().writeTexts("known-", [](int) { return 1; });
  auto service = makeService();
  // The first text brings the repositories into the table.
  service->dataSourceForQuery(texts[0]);
  std::vector<std::string> rest(texts.begin() + 1, texts.end());
  run(state, rest, service);
}

BENCHMARK(ParseFile)->Unit(benchmark::kMillisecond);
BENCHMARK(NewText)->Unit(benchmark::kMillisecond)->Iterations(textCount);
BENCHMARK(NewTextKnownRepositories)->Unit(benchmark::kMillisecond)->Iterations(textCount - 1);

}  // namespace

BENCHMARK_MAIN();
