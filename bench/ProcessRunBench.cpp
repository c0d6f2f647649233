// The child-process benchmark: a child printing 8 MiB on standard output
// ("head -c 8388608 /dev/zero"), in one run:
//   (a) SpawnSync: GLib's g_spawn_sync collecting standard output and error;
//   (b) ProcessRun: Process::run of the same child (own session and process
//       group, both pipes read at once to their end); `vs_spawn_sync` is its
//       time over (a)'s. The goal is at most 1.2.
//
// Run: scripts/bench process_run_8mib (Release build in build-release/).

#include <benchmark/benchmark.h>
#include <glib.h>

#include <chrono>
#include <string>
#include <vector>

#include "Platform/Foundation/Process.h"

namespace {

constexpr std::size_t outputSize = 8 << 20;
const std::string tool = "/usr/bin/head";
const std::vector<std::string> arguments = {"-c", std::to_string(outputSize), "/dev/zero"};

double spawnSecondsPerIteration = 0;

void SpawnSync(benchmark::State& state) {
  std::vector<gchar*> argv{const_cast<gchar*>(tool.c_str())};
  for (const auto& argument : arguments) argv.push_back(const_cast<gchar*>(argument.c_str()));
  argv.push_back(nullptr);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint status = 0;
    gsize length = 0;
    if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &status, nullptr)) {
      state.SkipWithError("g_spawn_sync failed");
      return;
    }
    length = out ? std::char_traits<char>::length(out) : 0;
    benchmark::DoNotOptimize(length);
    g_free(out);
    g_free(err);
  }
  spawnSecondsPerIteration = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                             static_cast<double>(state.iterations());
}

void ProcessRun(benchmark::State& state) {
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto result = foundation::Process::run(tool, arguments);
    if (result.status != 0 || result.outputData.size() != outputSize) {
      state.SkipWithError("the child's output is incomplete");
      return;
    }
    benchmark::DoNotOptimize(result.outputData.data());
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                   static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * outputSize));
  if (spawnSecondsPerIteration > 0) state.counters["vs_spawn_sync"] = seconds / spawnSecondsPerIteration;
}

BENCHMARK(SpawnSync)->Unit(benchmark::kMillisecond);
BENCHMARK(ProcessRun)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
