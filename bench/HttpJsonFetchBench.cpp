// JSON over HTTP from the fixture server on 127.0.0.1, keep-alive, one GET at
// a time: URLSession.jsonDataTask (completion awaited on this thread) beside
// a bare libsoup session on this thread plus nlohmann::json::parse. Bodies of
// 200 bytes and 1 MB. At the end the run prints each pair's time ratio.

#include <benchmark/benchmark.h>
#include <libsoup/soup.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Foundation/URLSession.h"
#include "Platform/Foundation/URLSessionDataTask.h"
#include "tests/support/HttpFixtures.h"

namespace {

using wendaro::testing::FixtureReply;
using wendaro::testing::HttpFixtureServer;

// A JSON array of repository-like records, about `size` bytes long.
std::string jsonOfSize(std::size_t size) {
  // Records are added while 120 bytes still fit; one takes fewer, comma included, so the closing
  // bracket has room. For 200, the first record brings the text to 83 bytes, 83 + 120 is over 200,
  // the bracket makes 84, and 116 spaces follow.
  std::string text = "[";
  for (int i = 0; text.size() + 120 < size; ++i) {
    if (i > 0) text += ",";
    text += R"({"id":)" + std::to_string(i) + R"(,"name":"package-)" + std::to_string(i) +
            R"(","owner":"owner)" + std::to_string(i % 97) + R"(","stars":)" + std::to_string(i * 7 % 5000) +
            R"(,"summary":"A Swift package"})";
  }
  text += "]";
  // JSON permits whitespace after the array, so padding gives the exact size. The comparison keeps
  // the unsigned subtraction from wrapping when the text is already longer.
  text.append(size > text.size() ? size - text.size() : 0, ' ');
  return text;
}

HttpFixtureServer& server() {
  // Started on first use and never deleted, so both benchmarks share one server and no destructor
  // runs at exit.
  static HttpFixtureServer* made = [] {
    auto* s = new HttpFixtureServer();
    s->route("/200", FixtureReply::json(jsonOfSize(200)));
    s->route("/1M", FixtureReply::json(jsonOfSize(1'000'000)));
    return s;
  }();
  return *made;
}

std::string pathFor(const benchmark::State& state) { return state.range(0) == 200 ? "/200" : "/1M"; }

void http_json_fetch_URLSession(benchmark::State& state) {
  auto session = foundation::URLSession::withConfiguration(foundation::URLSessionConfiguration::default_());
  auto request = foundation::URLRequest::withURL(*foundation::URL::withString(server().url(pathFor(state))));
  for (auto _ : state) {
    // The completion captures these locals by reference, so the wait below must come before the
    // iteration ends. That wait blocks this thread, so the completion has to run on another one.
    dispatch::DispatchSemaphore done(0);
    bool parsed = false;
    auto task = session->jsonDataTask(request, nullptr, [&](std::optional<foundation::Error> error, foundation::AnyValue value) {
      parsed = !error && value.asArray();
      done.signal();
    });
    task->resume();
    done.wait();
    if (!parsed) state.SkipWithError("fetch failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * state.range(0)));
}
// Wall time counts the waiting that this thread's CPU time would miss. It also adds the
// "/real_time" suffix that Finalize looks up.
BENCHMARK(http_json_fetch_URLSession)->Arg(200)->Arg(1'000'000)->UseRealTime();

void http_json_fetch_bare_soup(benchmark::State& state) {
  SoupSession* session = soup_session_new();
  std::string url = server().url(pathFor(state));
  for (auto _ : state) {
    SoupMessage* message = soup_message_new("GET", url.c_str());
    GBytes* body = soup_session_send_and_read(session, message, nullptr, nullptr);
    gsize size = 0;
    const auto* bytes = static_cast<const char*>(g_bytes_get_data(body, &size));
    // With exceptions off, malformed input yields a discarded value, which fails the array check
    // below.
    auto value = nlohmann::json::parse(bytes, bytes + size, nullptr, false);
    if (!value.is_array()) state.SkipWithError("fetch failed");
    benchmark::DoNotOptimize(value);
    // Released only after parsing, since `bytes` points into this buffer; the parsed value keeps
    // its own copies.
    g_bytes_unref(body);
    g_object_unref(message);
  }
  g_object_unref(session);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * state.range(0)));
}
BENCHMARK(http_json_fetch_bare_soup)->Arg(200)->Arg(1'000'000)->UseRealTime();

// Prints, after the usual table, URLSession's time per fetch over the bare
// session's for each body size.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      // Aggregate rows such as means are left out, and zero iterations would divide by zero. With
      // repetitions, the last run of a name replaces the earlier ones.
      if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      times_[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // The sizes must match the Arg values as they appear in benchmark names. A pair with one side
    // filtered out prints no ratio.
    for (const auto& [size, goal] : {std::pair<std::string, double>{"200", 1.5}, {"1000000", 1.1}}) {
      auto ours = times_.find("http_json_fetch_URLSession/" + size + "/real_time");
      auto bare = times_.find("http_json_fetch_bare_soup/" + size + "/real_time");
      if (ours == times_.end() || bare == times_.end() || bare->second <= 0) continue;
      double ratio = ours->second / bare->second;
      // The goal is checked against the unrounded ratio: 1.504 prints as 1.50 but is NOT met.
      std::printf("ratio URLSession/bare for %s bytes: %.2f (goal <= %.1f) %s\n", size.c_str(), ratio, goal,
                  ratio <= goal ? "met" : "NOT met");
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has removed the flags it knows, so whatever remains is a mistake and stops the run.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
