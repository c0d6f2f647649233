// The repository cache benchmark: a table of 10,000 generated records (all
// with a package part, about half with a README part, a third with a GitHub
// part), in one run:
//   (a) ParseJSON: bare nlohmann::json::parse of the cache's JSON text;
//   (b) LoadCache: loadCache, that is reading the LZFSE file, decoding the
//       records and filling the table; `vs_parse` is its time over (a)'s;
//   (c) Snapshot: the main thread's share of a save;
//   (d) the phases of a write, encoding the JSON, compressing it, and
//       replacing the file (temporary file, fsync, rename) beside writing the
//       same bytes in place without fsync; then WriteCache, the whole
//       writeRepositoryInfoCache of the snapshot, whose `fsync_share` counter
//       is the part of its time that the durable replace costs over the
//       plain write.
//
// Run: scripts/bench repository_cache (Release build in build-release/).
// The files go to a temporary folder, which XDG_CACHE_HOME points at.

#include <benchmark/benchmark.h>
#include <glib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "Basalt/Foundation/DataCompression.h"
#include "Platform/Foundation/Date.h"
#include "app/Data/RepositoryInfoCache.h"
#include "app/Data/RepositoryInfoService.h"
#include "app/Data/Utilities/FileHelpers.h"

namespace {

using foundation::Data;
using foundation::Date;
using foundation::URL;
using wendaro::RepositoryInfo;

// Every index from 0 to 9,999 goes into its record's package name, so no two records share a URL.
// LoadCache compares the loaded count with this number.
constexpr int recordCount = 10'000;

// The text must be a valid URL, as the optional result is dereferenced without a check.
URL url(const std::string& text) { return *URL::withString(text); }

// The index alone decides which parts a record has. Record 1000 belongs to owner3 (1000 % 997) and
// gets a README part but no GitHub part, since 1000 is even and not a multiple of 3; record 6 gets
// all three parts.
RepositoryInfo makeRecord(int i) {
  const std::string owner = "owner" + std::to_string(i % 997);
  const std::string name = "package-" + std::to_string(i);
  const URL at = url("https://github.com/" + owner + "/" + name + ".git");
  // Spreads the stamps back from now, with fractions of a second: record 1000 lies 1000 +
  // 123.456789 = 1123.456789 seconds in the past. As they count from the current time, the JSON
  // text differs between runs.
  const Date stamp = Date::now().addingTimeInterval(-(i % 86'400) - 0.123456789 * i);
  auto record = RepositoryInfo::withURL(at);
  record.packageInfo.emplace(RepositoryInfo::PackageInfo{at, name, "A Swift package that does thing number " + std::to_string(i) + " well and quickly."}, stamp);
  if (i % 2 == 0) {
    RepositoryInfo::ReadmeInfo readme{std::nullopt, std::nullopt,
                                      {"Swift-5.9-orange", "platforms-macOS%20|%20iOS-lightgrey", "license-MIT-blue"},
                                      {url("https://raw.githubusercontent.com/" + owner + "/" + name + "/main/docs/screenshot.png"),
                                       url("https://img.shields.io/badge/build-passing-green.png")}};
    // The README and GitHub parts are set 3.5 and 7.25 seconds before the package part, so the
    // parts of one record carry different times.
    record.readmeInfo.emplace(std::move(readme), stamp.addingTimeInterval(-3.5));
  }
  if (i % 3 == 0) {
    // The product is taken before the remainder, so stars stay below 40,000: record 6000 gives
    // 42,000 % 40,000 = 2,000.
    RepositoryInfo::GitHubInfo gitHub{.id = 100'000'000 + i, .name = name, .owner = owner, .license = "MIT License",
                                      .stars = i * 7 % 40'000, .summary = "Does thing number " + std::to_string(i) + "."};
    record.gitHubInfo.emplace(std::move(gitHub), stamp.addingTimeInterval(-7.25));
  }
  return record;
}

struct Fixture {
  std::filesystem::path folder;
  wendaro::RepositoryInfoCacheSnapshot records;
  std::string json;

  // The order matters: the folder must exist and XDG_CACHE_HOME must name it before the cache is
  // written, or the write would not go to the temporary folder.
  Fixture() {
    // A writable array, because mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/wendaro-bench-XXXXXX";
    folder = mkdtemp(pattern);
    setenv("XDG_CACHE_HOME", folder.c_str(), 1);
    for (int i = 0; i < recordCount; ++i) records.push_back(std::make_shared<const RepositoryInfo>(makeRecord(i)));
    // Copied into a string of its own, because the encoder's result is a temporary that ends with
    // this statement.
    json = std::string(wendaro::encodeRepositoryInfoCacheJSON(records).textView());
    wendaro::writeRepositoryInfoCache(records);
  }
  ~Fixture() {
    // With an error code, remove_all reports a failed removal there instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

// Built on the first call and destroyed at program exit, which removes the folder. Benchmarks call
// it before their loops, so that building the records is not timed.
Fixture& fixture() {
  static Fixture f;
  return f;
}

std::shared_ptr<wendaro::RepositoryInfoService> loadedService() {
  auto service = wendaro::RepositoryInfoService::make({});
  service->loadCache();
  return service;
}

// Set by ParseJSON and read by LoadCache; 0 means that ParseJSON has not run. The library may call
// a benchmark several times with different iteration counts, and the last call's value stays.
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

void LoadCache(benchmark::State& state) {
  // Called for its effects alone: the cache file must exist and the environment must point at it
  // before the first load, even when a filter selects only this benchmark.
  fixture();
  std::size_t loaded = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto service = loadedService();
    loaded = service->snapshot().size();
    // Freeing the service and its table is kept out of the time that the library reports.
    state.PauseTiming();
    service.reset();
    state.ResumeTiming();
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                   static_cast<double>(state.iterations());
  // Without this check, a load that failed or stopped early would pass for a fast one.
  if (loaded != recordCount) state.SkipWithError("the table lacks records");
  state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(wendaro::repositoryInfoCacheURL().path()));
  // Left out when there is no parse time to divide by. A load of 60 ms against a parse of 20 ms
  // gives 3.
  if (parseSecondsPerIteration > 0) state.counters["vs_parse"] = seconds / parseSecondsPerIteration;
}

void Snapshot(benchmark::State& state) {
  auto service = loadedService();
  for (auto _ : state) {
    auto records = service->snapshot();
    benchmark::DoNotOptimize(records.data());
  }
}

void EncodeJSON(benchmark::State& state) {
  const auto& records = fixture().records;
  for (auto _ : state) {
    auto json = wendaro::encodeRepositoryInfoCacheJSON(records);
    benchmark::DoNotOptimize(json.data());
  }
}

void Compress(benchmark::State& state) {
  Data json = Data::fromText(fixture().json);
  for (auto _ : state) {
    auto bytes = basalt::applyingCompression(json, basalt::OvCompressionAlgorithm::lzfse, basalt::OvCompressionOperation::compress);
    benchmark::DoNotOptimize(bytes);
  }
}

double plainWriteSecondsPerIteration = 0;
// Holds only the extra cost of the durable replace, not its whole time: ReplaceFile stores its own
// time less that of WriteInPlace.
double durableWriteSecondsPerIteration = 0;

void WriteInPlace(benchmark::State& state) {
  Data bytes = *basalt::applyingCompression(Data::fromText(fixture().json), basalt::OvCompressionAlgorithm::lzfse,
                                            basalt::OvCompressionOperation::compress);
  const std::string path = (fixture().folder / "plain.cache").string();
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    g_file_set_contents_full(path.c_str(), reinterpret_cast<const gchar*>(bytes.data()), static_cast<gssize>(bytes.size()),
                             G_FILE_SET_CONTENTS_NONE, 0666, nullptr);
  }
  plainWriteSecondsPerIteration = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                                  static_cast<double>(state.iterations());
}

void ReplaceFile(benchmark::State& state) {
  // Compresses the same JSON as WriteInPlace, once and before the clock starts, so that the two
  // times differ by the way of writing and not by the content.
  Data bytes = *basalt::applyingCompression(Data::fromText(fixture().json), basalt::OvCompressionAlgorithm::lzfse,
                                            basalt::OvCompressionOperation::compress);
  const std::string path = (fixture().folder / "replaced.cache").string();
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) wendaro::writeFileAtomically(path, bytes);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                   static_cast<double>(state.iterations());
  state.counters["bytes"] = static_cast<double>(bytes.size());
  // A replace of 9 ms and a plain write of 2 ms leave 7 ms. If WriteInPlace has not run, its time
  // is 0 and the whole replace counts.
  durableWriteSecondsPerIteration = seconds - plainWriteSecondsPerIteration;
}

void WriteCache(benchmark::State& state) {
  const auto& records = fixture().records;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) wendaro::writeRepositoryInfoCache(records);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                   static_cast<double>(state.iterations());
  // An extra cost of 7 ms in a whole write of 70 ms gives 0.1. The share is 0 when ReplaceFile has
  // not run.
  state.counters["fsync_share"] = durableWriteSecondsPerIteration / seconds;
}

// Benchmarks run in the order of registration, and the counters depend on it: ParseJSON must come
// before LoadCache, and WriteInPlace before ReplaceFile before WriteCache.
BENCHMARK(ParseJSON)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadCache)->Unit(benchmark::kMillisecond);
BENCHMARK(Snapshot)->Unit(benchmark::kMillisecond);
BENCHMARK(EncodeJSON)->Unit(benchmark::kMillisecond);
BENCHMARK(Compress)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteInPlace)->Unit(benchmark::kMillisecond);
BENCHMARK(ReplaceFile)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteCache)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
