// update_records_start: the application started as a new process (the shell
// harness in `updates` mode) until the first frame of its updates page with
// a row for each of 20 tracked folders, in a home whose caches hold 2,000
// update records of 21 KB and 20 of 22 MB for folders no longer tracked, as
// earlier versions wrote them (one JSON document, the previous
// Package.resolved in base64); then the next start in the same home. Beside
// them, in each iteration, the same start in a home without records. The
// harness stays until the start's records are read (off the main thread),
// so the next start finds what the first one left.
//
// Counters:
//   first_ms          the first start's time from main to that frame
//   next_ms           the next start's
//   none_ms           the start's without records
//   first_vs_none     first_ms over none_ms (goal: at most 1.2)
//   next_vs_none      next_ms over none_ms (goal: at most 1.2)
//   records_ms        the first start's time from main until its records
//                     were read and those of no tracked folder set aside
//   records_left      the records the first start left where a start
//                     reads them (goal: 0)
//   first_peak_rss_mb, none_peak_rss_mb
//                     the peak resident memory of those starts, records read
//
// Run: scripts/bench update_records_start. The children draw on an Xvfb
// display of the benchmark's own, with GTK's Cairo renderer unless
// GSK_RENDERER says otherwise.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <glib.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/IsolatedHome.h"
#include "bench/HarnessRun.h"
#include "bench/ProgramBenchMain.h"
#include "tests/support/HomeRemoval.h"
#include "tests/support/PrivateDisplay.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* identifier = "org.orvane.kit.tove1.apps.Wendaro";
constexpr int trackedCount = 20;
constexpr int smallRecords = 2'000;
constexpr int largeRecords = 20;
// Previous files whose records (in base64, with their fields) come to
// about 21 KB and 22 MB.
constexpr std::size_t smallPrevious = 15'600;
constexpr std::size_t largePrevious = 16'500'000;

struct StartRun {
  double frameMs = 0;
  double recordsMs = 0;
  double peakRssMb = 0;
  bool ok = false;
};

// A Package.resolved of about `size` bytes.
std::string resolvedOfSize(std::size_t size, int seed) {
  auto pinsFile = [&](int count) {
    nlohmann::json pins = nlohmann::json::array();
    for (int pin = 0; pin < count; ++pin) {
      pins.push_back({{"package", "package-" + std::to_string(seed) + "-" + std::to_string(pin % 10)},
                      {"repositoryURL", "https://github.com/owner/package-" + std::to_string(pin % 10) + ".git"},
                      {"state", {{"branch", nullptr}, {"revision", std::string(40, 'a' + pin % 26)}, {"version", "1.0.0"}}}});
    }
    return nlohmann::json{{"object", {{"pins", pins}}}, {"version", 1}}.dump(2);
  };
  // Pins of one size each: as many as the size takes.
  const std::size_t one = pinsFile(1).size(), perPin = pinsFile(2).size() - one;
  return pinsFile(static_cast<int>(1 + (size > one ? (size - one) / perPin : 0)));
}

// The records, written once into a folder of their own; each start's home
// gets links to them, which the program removes without touching these.
const fs::path& recordTemplates() {
  static const fs::path folder = [] {
    char pattern[] = "/tmp/wendaro-bench-records-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) {
      std::perror("mkdtemp");
      std::exit(2);
    }
    fs::path templates(made);
    wendaro::testing::removeHomeAfterThisProcess(templates);
    const std::string small = resolvedOfSize(smallPrevious, 0);
    const std::string large = resolvedOfSize(largePrevious, 1);
    for (int i = 0; i < smallRecords + largeRecords; ++i) {
      const std::string& previous = i < smallRecords ? small : large;
      gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, previous.data(), static_cast<gssize>(previous.size()));
      gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(previous.data()), previous.size());
      const std::string folder = "/home/someone/work/untracked-" + std::to_string(i);
      const nlohmann::json record = {{"url", "file://" + folder + "/"},
                                     {"path", folder},
                                     {"device", "2049"},
                                     {"inode", std::to_string(100000 + i)},
                                     {"previous", encoded},
                                     {"previousDigest", digest}};
      char name[64];
      std::snprintf(name, sizeof name, "update-00000000-0000-4000-8000-%012d.json", i);
      std::ofstream(templates / name, std::ios::binary) << record.dump();
      g_free(encoded);
      g_free(digest);
    }
    return templates;
  }();
  return folder;
}

// A new home with 20 tracked package folders (not checked at start), and
// links to the records when asked.
fs::path homeWithFolders(bool records) {
  const fs::path home = isolatedHome(false);
  std::string list;
  for (int i = 0; i < trackedCount; ++i) {
    const fs::path folder = home / "work" / ("Tracked-" + std::to_string(i));
    fs::create_directories(folder);
    std::ofstream(folder / "Package.swift") << "// swift-tools-version:5.9\n";
    std::ofstream(folder / "Package.resolved") << resolvedOfSize(2'000, i);
    list += "    <string>file://" + folder.string() + "/</string>\n";
  }
  const fs::path settings = home / "XDG_CONFIG_HOME" / identifier;
  fs::create_directories(settings);
  std::ofstream(settings / (std::string(identifier) + ".plist"))
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">\n<dict>\n  <key>FetchUpdatesOnStart</key>\n  <false/>\n"
         "  <key>TrackedDirectories</key>\n  <array>\n"
      << list << "  </array>\n</dict>\n</plist>\n";
  if (records) {
    const fs::path keeping = home / "XDG_CACHE_HOME" / "Wendaro" / "UpdateUndo";
    fs::create_directories(keeping);
    fs::permissions(keeping, fs::perms::owner_all, fs::perm_options::replace);
    for (const auto& entry : fs::directory_iterator(recordTemplates())) {
      fs::create_hard_link(entry.path(), keeping / entry.path().filename());
    }
  }
  return home;
}

std::size_t recordsIn(const fs::path& home) {
  const fs::path keeping = home / "XDG_CACHE_HOME" / "Wendaro" / "UpdateUndo";
  std::error_code error;
  std::size_t count = 0;
  for (auto it = fs::directory_iterator(keeping, error); !error && it != fs::directory_iterator(); it.increment(error)) {
    if (it->path().filename().string().starts_with("update-")) ++count;
  }
  return count;
}

// One start of the harness in the home, until it exits once its records
// are read; its peak resident memory from the kernel's accounting.
StartRun startHarness(const fs::path& home) {
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
    setenv(name, (home / name).c_str(), 1);
  }
  setenv("HOME", home.c_str(), 1);
  const bench::HarnessRun harness = bench::runHarnessWritingTo("updates", (home / "harness-output").string());
  StartRun run;
  run.frameMs = harness.value("frame_ms").value_or(-1);
  run.recordsMs = harness.value("records_ms").value_or(-1);
  run.peakRssMb = harness.peakRssMb;
  run.ok = run.frameMs >= 0 && run.recordsMs >= 0 && harness.ok;
  return run;
}

void UpdateRecordsStart(benchmark::State& state) {
  recordTemplates();
  // Once each, untimed: the program's files come into the page cache.
  {
    const fs::path home = homeWithFolders(false);
    startHarness(home);
    wendaro::testing::removeHomeOnceUnused(home);
  }
  double first = 0, next = 0, none = 0, records = 0, left = 0, firstPeak = 0, nonePeak = 0;
  for (auto _ : state) {
    const fs::path withRecords = homeWithFolders(true);
    const fs::path without = homeWithFolders(false);
    const StartRun firstRun = startHarness(withRecords);
    const std::size_t remaining = recordsIn(withRecords);
    const StartRun nextRun = startHarness(withRecords);
    const StartRun noneRun = startHarness(without);
    wendaro::testing::removeHomeOnceUnused(withRecords);
    wendaro::testing::removeHomeOnceUnused(without);
    if (!firstRun.ok || !nextRun.ok || !noneRun.ok) {
      state.SkipWithError("a harness run did not reach its frame or did not read its records");
      break;
    }
    state.SetIterationTime(firstRun.frameMs / 1000);
    first += firstRun.frameMs;
    next += nextRun.frameMs;
    none += noneRun.frameMs;
    records += firstRun.recordsMs;
    left += static_cast<double>(remaining);
    firstPeak += firstRun.peakRssMb;
    nonePeak += noneRun.peakRssMb;
  }
  const double n = static_cast<double>(state.iterations());
  if (n == 0) return;
  state.counters["first_ms"] = first / n;
  state.counters["next_ms"] = next / n;
  state.counters["none_ms"] = none / n;
  state.counters["first_vs_none"] = first / none;
  state.counters["next_vs_none"] = next / none;
  state.counters["records_ms"] = records / n;
  state.counters["records_left"] = left / n;
  state.counters["first_peak_rss_mb"] = firstPeak / n;
  state.counters["none_peak_rss_mb"] = nonePeak / n;
}
BENCHMARK(UpdateRecordsStart)
    ->Name("update_records_start")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return runProgramBenchmarksOnPrivateDisplay(argc, argv, "update_records_start"); }
