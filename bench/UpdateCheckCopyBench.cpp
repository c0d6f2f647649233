// An update check of a package folder of 100,000 files of 1,000 bytes (100
// folders of 1,000), in one run:
//   (a) CpAndRm: `cp -a` of the folder beside it, then `rm -rf` of that
//       copy: what copying and removing the same items costs with the
//       system's tools.
//   (b) Check: the updates page's check of the folder (its copy in the
//       caches folder on the same file system, a `swift` that only writes
//       the copy's Package.resolved, and the copy's removal, waited for to
//       its end). `vs_cp_rm` is its time over (a)'s; the goal is at most 1.2.
//   (c) RmRf and Removal: `rm -rf` of a `cp -a` copy of the folder, and the
//       check's removal (FileManager::removeItemAtPath with a stop
//       question) of another; `vs_rm_rf` is (c)'s second over its first, the
//       goal at most 1. The copies are made outside the timed part.
// Each iteration starts with the disk's dirty pages written (sync), so
// neither pays for the other's writes.
//
// Run: scripts/bench update_check_copy_100k (Release build in
// build-release/). The folder is made in a home of its own under /tmp (about
// 400 MB of blocks, twice while a copy exists), so the file system of /tmp
// is the one measured; it is removed at the end.

#include <benchmark/benchmark.h>
#include <glib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Foundation/FileManager.h"
#include "app/Updates/FetchAvailablePackageUpdatesOperation.h"
#include "bench/IsolatedHome.h"

namespace {

namespace fs = std::filesystem;

constexpr int folderCount = 100;
constexpr int filesPerFolder = 1000;

const char* const resolvedBefore =
    R"({"object": {"pins": [{"package": "a", "repositoryURL": "https://github.com/o/a.git",)"
    R"( "state": {"branch": null, "revision": "1", "version": "1.0.0"}}]}, "version": 1})";
const char* const resolvedAfter =
    R"({"object": {"pins": [{"package": "a", "repositoryURL": "https://github.com/o/a.git",)"
    R"( "state": {"branch": null, "revision": "2", "version": "1.1.0"}}]}, "version": 1})";

struct Scene {
  fs::path home;
  fs::path package;
};

// The home, the package folder and the `swift` first on the search path,
// made once.
const Scene& scene() {
  static const Scene* made = [] {
    auto* s = new Scene{isolatedHome(), {}};
    s->package = s->home / "Package";
    const std::string data(1000, 'x');
    for (int folder = 0; folder < folderCount; ++folder) {
      const fs::path sources = s->package / "Sources" / ("Module" + std::to_string(folder));
      fs::create_directories(sources);
      for (int file = 0; file < filesPerFolder; ++file) {
        std::ofstream(sources / ("File" + std::to_string(file) + ".swift"), std::ios::binary) << data;
      }
    }
    std::ofstream(s->package / "Package.swift") << "// swift-tools-version:5.9\n";
    std::ofstream(s->package / "Package.resolved") << resolvedBefore;
    const fs::path bin = s->home / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / "swift") << "#!/bin/sh\nprintf '%s' '" << resolvedAfter << "' >Package.resolved\n";
    fs::permissions(bin / "swift", fs::perms(0755));
    setenv("PATH", (bin.string() + ":" + std::getenv("PATH")).c_str(), 1);
    // The check's log lines (durations, the copy's place) stay quiet.
    setenv("LOGLEVEL", "error", 1);
    return s;
  }();
  return *made;
}

bool runCommand(const std::vector<std::string>& words) {
  std::vector<gchar*> argv;
  for (const auto& word : words) argv.push_back(const_cast<gchar*>(word.c_str()));
  argv.push_back(nullptr);
  gint status = 0;
  return g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, &status,
                      nullptr) &&
         g_spawn_check_wait_status(status, nullptr);
}

// Times `body` per iteration, each after `setUp` (not timed) and after the
// dirty pages are written.
template <class F>
double measured(benchmark::State& state, F body, const std::function<bool()>& setUp = [] { return true; }) {
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const bool ready = setUp();
    ::sync();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    if (!ready || !body()) {
      state.SkipWithError("a step failed");
      return 0;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    total += seconds;
  }
  return total / static_cast<double>(state.iterations());
}

double cpAndRmSeconds = 0;

void CpAndRm(benchmark::State& state) {
  const Scene& s = scene();
  const fs::path copy = s.home / "cp-copy";
  cpAndRmSeconds = measured(state, [&] {
    return runCommand({"cp", "-a", s.package.string(), copy.string()}) && runCommand({"rm", "-rf", copy.string()});
  });
}

void Check(benchmark::State& state) {
  const Scene& s = scene();
  const double seconds = measured(state, [&] {
    auto check = std::make_shared<wendaro::FetchAvailablePackageUpdatesOperation>(
        foundation::URL::fileURLWithPath(s.package.string(), true));
    check->main();
    wendaro::FetchAvailablePackageUpdatesOperation::waitForRemovals();
    return check->output().has_value();
  });
  if (seconds > 0 && cpAndRmSeconds > 0) state.counters["vs_cp_rm"] = seconds / cpAndRmSeconds;
}

double rmRfSeconds = 0;

// Times `remove` of a fresh `cp -a` copy of the folder.
double removalSeconds(benchmark::State& state, const std::function<bool(const fs::path&)>& remove) {
  const Scene& s = scene();
  const fs::path copy = s.home / "removed-copy";
  return measured(
      state, [&] { return remove(copy); }, [&] { return runCommand({"cp", "-a", s.package.string(), copy.string()}); });
}

void RmRf(benchmark::State& state) {
  rmRfSeconds = removalSeconds(state, [](const fs::path& copy) { return runCommand({"rm", "-rf", copy.string()}); });
}

void Removal(benchmark::State& state) {
  const double seconds = removalSeconds(state, [](const fs::path& copy) {
    return foundation::FileManager::default_().removeItemAtPath(copy.string(), [] { return false; });
  });
  if (seconds > 0 && rmRfSeconds > 0) state.counters["vs_rm_rf"] = seconds / rmRfSeconds;
}

}  // namespace

BENCHMARK(CpAndRm)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(Check)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(RmRf)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(Removal)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  scene();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(scene().home, ignored);
  return 0;
}
