// The desktop service lookup: a GetPackageURL call from another connection
// of a private session bus (a dbus-daemon of the run's own) to the provider,
// answered once the package-index query against the fixture server on
// 127.0.0.1 has come back; beside it, in one run, the same query alone
// (QueryBrixAndMottOperation on brixQueue with the same session, its answer
// handed to the main thread as the lookup does), and a ShowPackage call for
// the bus's own share. Each iteration runs all three, so they share the
// machine's load; `vs_query` is the round trip's time over the query's.
//
// Run: scripts/bench dbus_get_package_url (Release build in build-release/).
// HOME and the XDG folders point at a temporary folder.

#include <benchmark/benchmark.h>
#include <gio/gio.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "Platform/AppKit/NSObject.h"
#include "Platform/Foundation/RunLoop.h"
#include "app/Data/Defaults.h"
#include "app/Data/Operations/QueryBrixAndMottOperation.h"
#include "app/Data/RepositoryInfoService.h"
#include "app/Shell/WendaroServiceProvider.h"
#include "bench/IsolatedHome.h"
#include "tests/support/HttpFixtures.h"

namespace {

using wendaro::QueryBrixAndMottOperation;
using wendaro::WendaroServiceProvider;
using wendaro::testing::FixtureReply;
using wendaro::testing::HttpFixtureServer;

// A reply of 20 packages, as a common search gives.
std::string indexReply() {
  std::string json = R"({"results": [)";
  for (int i = 0; i < 20; ++i) {
    if (i) json += ",";
    json += R"({"packageId": "id-)" + std::to_string(i) + R"(", "packageName": "package-)" + std::to_string(i) +
            R"(", "repositoryOwner": "owner)" + std::to_string(i) +
            R"(", "summary": "A Swift package that does one thing well.", "stars": 42, "keywords": ["swift"]})";
  }
  return json + "]}";
}

// The private bus, the index at the fixture server, the provider exported on
// one connection and a caller's connection.
struct Setup {
  GTestDBus* bus = nullptr;
  HttpFixtureServer index;
  std::unique_ptr<HttpFixtureServer::HostRedirection> redirect;
  GDBusConnection* service = nullptr;
  GDBusConnection* client = nullptr;
  std::shared_ptr<WendaroServiceProvider> provider = appkit::make<WendaroServiceProvider>();

  Setup() {
    isolatedHome();
    bus = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus);
    index.route("/api/search", FixtureReply::json(indexReply()));
    redirect = index.redirectHost(*foundation::URL::withString(wendaro::Defaults::defaultBrixAndMottEndpointURL)->host());
    service = connect();
    client = connect();
    GError* error = nullptr;
    if (!provider->registerOn(service, WendaroServiceProvider::applicationObjectPath, &error)) {
      std::fprintf(stderr, "export failed: %s\n", error->message);
      std::exit(1);
    }
    provider->register_();
  }
  ~Setup() {
    provider->unregisterFrom(service, WendaroServiceProvider::applicationObjectPath);
    g_object_unref(client);
    g_object_unref(service);
    g_test_dbus_stop(bus);
    g_object_unref(bus);
  }

  static GDBusConnection* connect() {
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        std::getenv("DBUS_SESSION_BUS_ADDRESS"),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!connection) {
      std::fprintf(stderr, "no private bus: %s\n", error->message);
      std::exit(1);
    }
    return connection;
  }
};

Setup& setup() {
  static Setup* made = new Setup;  // the bus goes with the process
  return *made;
}

void spinUntil(const bool& done) {
  while (!done) g_main_context_iteration(nullptr, TRUE);
}

// The query alone, its first package's URL handed to the main thread.
bool queryIndex(wendaro::RepositoryInfoService& service) {
  bool done = false;
  std::optional<foundation::URL> url;
  auto operation = std::make_shared<QueryBrixAndMottOperation>("package", service.urlSession());
  operation->onComplete<QueryBrixAndMottOperation>(
      [&](const auto&, const auto&, const std::optional<wendaro::brix::QueryOutput>& output) {
        std::optional<foundation::URL> first;
        if (output && !output->parsed.empty()) first = output->parsed.front().gitHubURL();
        foundation::RunLoop::main().perform([&, first] {
          url = first;
          done = true;
        });
      });
  service.brixQueue()->addOperation(operation);
  spinUntil(done);
  return url.has_value();
}

// One call of the method with the text, awaited on the main loop; false when
// it failed.
bool callProvider(Setup& s, const char* method, const char* text) {
  struct Outcome {
    bool done = false;
    bool ok = false;
  } outcome;
  g_dbus_connection_call(
      s.client, g_dbus_connection_get_unique_name(s.service), WendaroServiceProvider::applicationObjectPath,
      WendaroServiceProvider::interfaceName, method, g_variant_new("(s)", text), nullptr, G_DBUS_CALL_FLAGS_NONE,
      30000, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto& out = *static_cast<Outcome*>(data);
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        out.ok = reply != nullptr;
        if (reply) g_variant_unref(reply);
        out.done = true;
      },
      &outcome);
  spinUntil(outcome.done);
  return outcome.ok;
}

// Each iteration times the three in turn, so that they share the machine's
// load: the query alone, a ShowPackage call (the bus's own share, answered
// at once), and the GetPackageURL round trip.
void dbus_get_package_url(benchmark::State& state) {
  auto& s = setup();
  auto& service = *wendaro::RepositoryInfoService::shared();
  using Clock = std::chrono::steady_clock;
  Clock::duration query{}, bus{}, roundTrip{};
  for (auto _ : state) {
    auto t0 = Clock::now();
    bool found = queryIndex(service);
    auto t1 = Clock::now();
    bool shown = callProvider(s, "ShowPackage", "package");
    auto t2 = Clock::now();
    bool answered = callProvider(s, "GetPackageURL", "package");
    auto t3 = Clock::now();
    if (!found || !shown || !answered) state.SkipWithError("a query or a call failed");
    query += t1 - t0;
    bus += t2 - t1;
    roundTrip += t3 - t2;
  }
  auto micros = [&](Clock::duration total) {
    return std::chrono::duration<double, std::micro>(total).count() / static_cast<double>(state.iterations());
  };
  state.counters["query_us"] = micros(query);
  state.counters["bus_call_us"] = micros(bus);
  state.counters["round_trip_us"] = micros(roundTrip);
  state.counters["vs_query"] = micros(roundTrip) / micros(query);
}

BENCHMARK(dbus_get_package_url)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
