// The account store, in one run:
// (a) reloadAccounts over 1,000 accounts in four groups (250 each, every
//     object already loaded), beside reading the four group dictionaries
//     alone (UserDefaults.dictionary); each twice: with the suite as this
//     process last read it (changed:0, a reload after the store's own
//     write) and right after another writer replaced the suite's file
//     (changed:1, the file is parsed again);
// (b) a cloud sync pass over four groups whose cache and cloud copies are
//     equal (separate values read from separate files), beside one deep
//     equality of the two copies per key.
// Each figure is the median of 5 repetitions; the ratios (a)/(read) and
// (b)/(equality), with their goals (at most 2 and 1.5), and the writes the
// passes made (0 expected) are printed at the end.
//
// Run: scripts/bench account_store. It works in a temporary home folder of
// its own and touches no session bus.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "Platform/Foundation/NSUbiquitousKeyValueStore.h"
#include "Platform/Foundation/UserDefaults.h"
#include "ToveCore/Accounts/AtomicKeyValueStore.h"
#include "ToveCore/Accounts/PropertyListEquality.h"
#include "ToveCore/Accounts/ToveAccountManager.h"
#include "ToveCore/Accounts/ToveService.h"
#include "ToveCore/Accounts/ToveServiceManager.h"
#include "ToveCore/Accounts/ToveSyncKVSAccountsOperation.h"
#include "bench/IsolatedHome.h"

namespace {

using foundation::AnyDictionary;
using foundation::AnyValue;
using foundation::UUID;
using namespace tove;

constexpr int kinds = 4;
constexpr int accountsPerKind = 250;

// An account kind as a real one looks: a few fields taken from the stored
// configuration.
class BenchAccount : public ToveAccount {
 public:
  BenchAccount(ToveServiceID kind, UUID uuid, const AnyDictionary& configuration) : kind_(std::move(kind)), uuid_(uuid) {
    applyConfiguration(configuration);
  }
  std::string name() const override { return name_; }
  ToveServiceID serviceIdentifier() const override { return kind_; }
  UUID uuid() const override { return uuid_; }
  AnyDictionary configuration() const override {
    return {{"name", AnyValue(name_)}, {"host", AnyValue(host_)}, {"login", AnyValue(login_)}, {"port", AnyValue(port_)}};
  }
  std::optional<std::string> keychainAccount() const override { return login_; }
  bool applyConfiguration(const AnyDictionary& configuration) override {
    static const std::string empty;
    auto text = [&](const char* key) -> const std::string& {
      auto it = configuration.find(key);
      const auto* value = it == configuration.end() ? nullptr : it->second.asString();
      return value ? *value : empty;
    };
    auto it = configuration.find("port");
    std::int64_t port = it == configuration.end() ? 0 : it->second.numberAsInt64().value_or(0);
    const std::string& name = text("name");
    const std::string& host = text("host");
    const std::string& login = text("login");
    if (name == name_ && host == host_ && login == login_ && port == port_) return false;
    name_ = name;
    host_ = host;
    login_ = login;
    port_ = port;
    return true;
  }

 private:
  ToveServiceID kind_;
  UUID uuid_;
  std::string name_, host_, login_;
  std::int64_t port_ = 0;
};

template <int N>
class BenchService : public ToveServiceKind<BenchService<N>> {
 public:
  BenchService(std::shared_ptr<ToveAccount>, std::shared_ptr<ToveServiceManager>) {}
  static ToveServiceID serviceIdentifier() { return ToveServiceID("org.orvane.bench.kind" + std::to_string(N)); }
  static std::shared_ptr<ToveAccount> make(const UUID& uuid, const AnyDictionary& configuration) {
    return std::make_shared<BenchAccount>(serviceIdentifier(), uuid, configuration);
  }
  bool isOnline() const override { return false; }
  void start() override {}
  void stop() override {}
  ToveServiceState state() const override { return {}; }
  bool onAccountChange(const std::shared_ptr<ToveAccount>&) override { return false; }
  void reachabilityChanged(bool) override {}
  void computerDidWake() override {}
  void computerWillSleep() override {}
};

std::string groupKey(int kind) { return "accounts_org_orvane_bench_kind" + std::to_string(kind); }

// A fresh group each call, so two copies never share storage.
AnyDictionary makeGroup(int kind) {
  AnyDictionary group;
  for (int i = 0; i < accountsPerKind; ++i) {
    int n = kind * accountsPerKind + i;
    UUID uuid(UUID::Bytes{static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(i), 0x42, 0x40, 1, 2, 0x40, 3,
                          0x80, 4, 5, 6, 7, 8, 9, 10});
    group[uuid.uuidString()] = AnyValue(AnyDictionary{{"name", AnyValue("Account " + std::to_string(n))},
                                                      {"host", AnyValue("host" + std::to_string(n) + ".example.org")},
                                                      {"login", AnyValue("user" + std::to_string(n))},
                                                      {"port", AnyValue(443 + n)},
                                                      {"LM", AnyValue(1700000000 + n)}});
  }
  return group;
}

struct Fixture {
  std::shared_ptr<ToveAccountManager> store;
  std::set<std::string> cloudKeys;
  std::map<std::string, AnyDictionary> cache, cloud;  // separate copies for the equality baseline
};

Fixture& fixture() {
  static Fixture* made = [] {
    auto* f = new Fixture();
    ToveServiceManager::shared()->registerServiceTypes({ToveServiceType::of<BenchService<0>>(),
                                                        ToveServiceType::of<BenchService<1>>(),
                                                        ToveServiceType::of<BenchService<2>>(),
                                                        ToveServiceType::of<BenchService<3>>()});
    auto defaults = foundation::UserDefaults::standard();
    auto kvs = foundation::NSUbiquitousKeyValueStore::defaultStore();
    for (int kind = 0; kind < kinds; ++kind) {
      defaults->set(AnyValue(makeGroup(kind)), groupKey(kind));
      std::string cloudKey = "kvs_bench_" + groupKey(kind);
      defaults->set(AnyValue(makeGroup(kind)), cloudKey);
      kvs->set(AnyValue(makeGroup(kind)), cloudKey);
      f->cloudKeys.insert(cloudKey);
      f->cache[cloudKey] = *defaults->dictionary(cloudKey);
      f->cloud[cloudKey] = *kvs->dictionary(cloudKey);
    }
    f->store = std::make_shared<ToveAccountManager>();
    f->store->resume();
    if (f->store->accounts.size() != kinds * accountsPerKind) {
      std::fprintf(stderr, "loaded %zu accounts\n", f->store->accounts.size());
      std::exit(1);
    }
    return f;
  }();
  return *made;
}

// Counts the writes that reach a store.
class CountingStore : public AtomicKeyValueStore {
 public:
  explicit CountingStore(std::shared_ptr<AtomicKeyValueStore> inner) : inner_(std::move(inner)) {}
  std::optional<std::string> string(const std::string& key) override { return inner_->string(key); }
  std::optional<foundation::AnyArray> array(const std::string& key) override { return inner_->array(key); }
  std::optional<AnyDictionary> dictionary(const std::string& key) override { return inner_->dictionary(key); }
  AnyValue object(const std::string& key) override { return inner_->object(key); }
  void set(const AnyValue& value, const std::string& key) override {
    ++writes;
    inner_->set(value, key);
  }
  void updateDictionary(const std::string& key, foundation::FunctionRef<bool(AnyDictionary&)> change) override {
    ++writes;
    inner_->updateDictionary(key, change);
  }
  std::atomic<long> writes = 0;

 private:
  std::shared_ptr<AtomicKeyValueStore> inner_;
};

// Gives the suite's file a new time stamp, as a write of another process
// would: the next read parses the file again.
void touchSuite(const Fixture& f) {
  static long tick = 0;
  timespec times[2] = {{1700000000 + ++tick, 0}, {1700000000 + tick, 0}};
  utimensat(AT_FDCWD, f.store->sharedDefaults->filePath().c_str(), times, 0);
}

// With argument 1, before each timed round, untimed.
void touchSuiteWhenAsked(benchmark::State& state, const Fixture& f) {
  if (!state.range(0)) return;
  state.PauseTiming();
  touchSuite(f);
  state.ResumeTiming();
}

void reload_1000_accounts_in_4_groups(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    touchSuiteWhenAsked(state, f);
    f.store->reloadAccounts();
  }
  state.counters["accounts"] = static_cast<double>(f.store->accounts.size());
}

void read_the_4_group_dictionaries(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    touchSuiteWhenAsked(state, f);
    for (int kind = 0; kind < kinds; ++kind) benchmark::DoNotOptimize(f.store->sharedDefaults->dictionary(groupKey(kind)));
  }
}

void sync_pass_over_equal_copies(benchmark::State& state) {
  auto& f = fixture();
  auto defaults = std::make_shared<CountingStore>(atomicKeyValueStore(foundation::UserDefaults::standard()));
  auto kvs = std::make_shared<CountingStore>(atomicKeyValueStore(foundation::NSUbiquitousKeyValueStore::defaultStore()));
  for (auto _ : state) {
    auto pass = ToveSyncKVSAccountsOperation::withKeys(f.cloudKeys, defaults, kvs, f.store->log);
    pass->start();
    if (!pass->didComplete) state.SkipWithError("the pass did not complete");
  }
  state.counters["writes"] = static_cast<double>(defaults->writes + kvs->writes);
}

void deep_equality_per_key(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    for (const auto& key : f.cloudKeys) benchmark::DoNotOptimize(propertyListsEqual(f.cache.at(key), f.cloud.at(key)));
  }
}

// Keeps the median real time of each benchmark and the passes' writes.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.aggregate_name != "median") continue;
      medians[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedRealTime();
      if (auto it = run.counters.find("writes"); it != run.counters.end()) writes = it->second.value;
    }
  }
  std::map<std::string, double> medians;
  double writes = -1;
};

}  // namespace

int main(int argc, char** argv) {
  // Before anything reads the folders: the user's own settings stay untouched.
  std::filesystem::path home = isolatedHome();
  auto configure = [](benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true)->MinTime(0.3)->UseRealTime();
  };
  // Argument 0: the suite is as this process last read it; 1: another
  // process has just written it (the case that brings a reload).
  configure(benchmark::RegisterBenchmark("reload_1000_accounts_in_4_groups", reload_1000_accounts_in_4_groups)
                ->ArgName("changed")->Arg(0)->Arg(1));
  configure(benchmark::RegisterBenchmark("read_the_4_group_dictionaries", read_the_4_group_dictionaries)
                ->ArgName("changed")->Arg(0)->Arg(1));
  configure(benchmark::RegisterBenchmark("sync_pass_over_equal_copies", sync_pass_over_equal_copies));
  configure(benchmark::RegisterBenchmark("deep_equality_per_key", deep_equality_per_key));
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&](const char* a, const char* b) {
    if (!reporter.medians.count(a) || !reporter.medians.count(b)) return -1.0;
    return reporter.medians[a] / reporter.medians[b];
  };
  for (const char* arg : {"changed:0", "changed:1"}) {
    std::printf("ratio reload / read, %s:          %.2f (goal <= 2)\n", arg,
                ratio(("reload_1000_accounts_in_4_groups/" + std::string(arg)).c_str(),
                      ("read_the_4_group_dictionaries/" + std::string(arg)).c_str()));
  }
  std::printf("ratio sync pass / equality:                %.2f (goal <= 1.5)\n",
              ratio("sync_pass_over_equal_copies/", "deep_equality_per_key/"));
  std::printf("writes of the sync passes:                 %.0f\n", reporter.writes);
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  return 0;
}
