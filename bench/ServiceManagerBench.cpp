// The service manager's synchronisation, in one run:
// (a) sync() over 1,000 and over 10,000 accounts of the sample kind whose
//     services all stay (every service is asked about its account, none
//     changes): the ratio 10,000 / 1,000 shows whether the pass is linear
//     (goal at most 12);
// (b) sync() over 10,000 beside the set difference of the same two UUID
//     sets alone (goal at most 10).
// Each figure is the median of 5 repetitions; the ratios are printed at the
// end. Lines below level error are dropped unformatted, so the figures are
// those of the pass and not of a console.
//
// Run: scripts/bench service_manager. It works in a temporary home folder
// of its own, touches no session or system bus and looks no host up (the
// test network backend stands in for the network monitor).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <unordered_set>

#include "Basalt/Foundation/ArrayExtensions.h"
#include "Basalt/console/Logger.h"
#include "ToveCore/Accounts/ToveAccountManager.h"
#include "ToveCore/Accounts/ToveFakeService.h"
#include "ToveCore/Accounts/ToveServiceManager.h"
#include "tests/support/FakeNetwork.h"
#include "bench/IsolatedHome.h"

namespace {

using namespace tove;

class QuietLogger : public basalt::Logger {
 public:
  basalt::LogLevel logLevel() const override { return basalt::LogLevel::error; }
  void primaryLog(basalt::LogLevel level, basalt::LogMessage message, std::span<const basalt::LogValue> values) override {
    if (level > basalt::LogLevel::error) return;
    benchmark::DoNotOptimize(message());
    for (const auto& value : values) benchmark::DoNotOptimize(value.text());
  }
};

// A store holding `count` active accounts of the sample kind and an active
// manager with one running service for each.
struct Fixture {
  explicit Fixture(int count) {
    manager = std::make_shared<ToveServiceManager>();
    ToveServiceManager::setShared(manager);
    manager->registerServiceTypes({ToveServiceType::of<ToveFakeService>()});
    store = std::make_shared<ToveAccountManager>();
    for (int i = 0; i < count; ++i) {
      auto account = FakeAccount::withName("account " + std::to_string(i), ToveFakeService::serviceIdentifier());
      store->accounts.emplace(account->uuid(), account);
    }
    ToveAccountManager::setShared(store);
    manager->activate();
    for (const auto& [uuid, service] : manager->accountToService) old.insert(uuid);
    for (const auto& account : store->activeAccounts()) current.insert(account->uuid());
    if (manager->services().size() != static_cast<std::size_t>(count)) {
      std::fprintf(stderr, "made %zu services of %d\n", manager->services().size(), count);
      std::exit(2);
    }
  }

  std::shared_ptr<ToveServiceManager> manager;
  std::shared_ptr<ToveAccountManager> store;
  std::unordered_set<foundation::UUID> old;
  std::unordered_set<foundation::UUID> current;
};

Fixture& fixture(int count) {
  static std::map<int, std::unique_ptr<Fixture>> made;
  auto& slot = made[count];
  if (!slot) slot = std::make_unique<Fixture>(count);
  return *slot;
}

void sync_kept_accounts(benchmark::State& state) {
  auto& f = fixture(static_cast<int>(state.range(0)));
  for (auto _ : state) f.manager->sync();
}

void set_differences(benchmark::State& state) {
  auto& f = fixture(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(basalt::differences(f.old, f.current));
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.aggregate_name == "median") medians[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedRealTime();
    }
  }
  std::map<std::string, double> medians;
};

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path home = isolatedHome();
  basalt::setGlobalLogger(std::make_shared<QuietLogger>());
  wendaro::testing::FakeNetwork::install();
  auto configure = [](benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true)->MinTime(0.3)->UseRealTime();
  };
  configure(benchmark::RegisterBenchmark("sync_kept_accounts", sync_kept_accounts)->ArgName("accounts")->Arg(1000)->Arg(10000));
  configure(benchmark::RegisterBenchmark("set_differences", set_differences)->ArgName("accounts")->Arg(10000));
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&](const char* a, const char* b) {
    if (!reporter.medians.count(a) || !reporter.medians.count(b)) return -1.0;
    return reporter.medians[a] / reporter.medians[b];
  };
  std::printf("ratio sync 10,000 / sync 1,000:            %.2f (goal <= 12)\n",
              ratio("sync_kept_accounts/accounts:10000", "sync_kept_accounts/accounts:1000"));
  std::printf("ratio sync 10,000 / set differences:       %.2f (goal <= 10)\n",
              ratio("sync_kept_accounts/accounts:10000", "set_differences/accounts:10000"));
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  return 0;
}
