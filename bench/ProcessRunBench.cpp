// The child-process benchmark: a child printing 8 MiB on standard output
// ("head -c 8388608 /dev/zero"), in one run:
//   (a) SpawnSync: GLib's g_spawn_sync collecting standard output and error,
//       of the child as Process::run starts it (through bwrap, in a PID
//       namespace of its own, where namespaces can be made);
//   (b) ProcessRun: Process::run of the same child (own session and process
//       group, both pipes read at once to their end); `vs_spawn_sync` is its
//       time over (a)'s. The goal is at most 1.2.
//   (c) SpawnSyncPlain: (a) without bwrap; (a)'s time over it shows what the
//       namespace adds to each run.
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

// bwrap as Process::run puts it before the tool, or nothing.
std::vector<std::string> namespacePrefix() {
  if (!foundation::Process::ownPidNamespacesAvailable()) return {};
  gchar* bwrap = g_find_program_in_path("bwrap");
  std::vector<std::string> prefix{bwrap, "--unshare-pid", "--die-with-parent", "--dev-bind", "/", "/", "--"};
  g_free(bwrap);
  return prefix;
}

double spawnSeconds(benchmark::State& state, const std::vector<std::string>& prefix) {
  std::vector<gchar*> argv;
  for (const auto& word : prefix) argv.push_back(const_cast<gchar*>(word.c_str()));
  argv.push_back(const_cast<gchar*>(tool.c_str()));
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
      return 0;
    }
    length = out ? std::char_traits<char>::length(out) : 0;
    benchmark::DoNotOptimize(length);
    g_free(out);
    g_free(err);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
         static_cast<double>(state.iterations());
}

void SpawnSync(benchmark::State& state) { spawnSecondsPerIteration = spawnSeconds(state, namespacePrefix()); }

void SpawnSyncPlain(benchmark::State& state) {
  const double seconds = spawnSeconds(state, {});
  if (seconds > 0 && spawnSecondsPerIteration > 0) state.counters["namespaced_vs_plain"] = spawnSecondsPerIteration / seconds;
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
BENCHMARK(SpawnSyncPlain)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
