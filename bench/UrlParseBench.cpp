// URL(string:) plus path over clone URLs, beside GLib's g_uri_parse of the
// same texts (which decodes the path as part of parsing).

#include <benchmark/benchmark.h>
#include <glib.h>

#include <string>
#include <vector>

#include "Platform/Foundation/URL.h"

namespace {

// Builds the texts on the first call and keeps them, so both benchmarks parse the same strings and
// neither times the building.
const std::vector<std::string>& cloneURLs() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> made;
    made.reserve(10'000);
    for (int i = 0; i < 10'000; ++i) {
      std::string owner = (i % 7 == 0) ? "Swift-Server" : "owner" + std::to_string(i % 1000);
      std::string name = (i % 5 == 0) ? "swift-nio-http%2B" + std::to_string(i) : "Package" + std::to_string(i) + "-Kit";
      made.push_back("https://github.com/" + owner + "/" + name + ".git");
    }
    return made;
  }();
  return texts;
}

void url_parse_URL(benchmark::State& state) {
  const auto& texts = cloneURLs();
  for (auto _ : state) {
    for (const auto& text : texts) {
      // The result is used unchecked, so each text made above has to be one that parses.
      auto url = foundation::URL::withString(text);
      std::string path = url->path();
      benchmark::DoNotOptimize(path.data());
    }
  }
  // Counts texts, not passes: one iteration adds 10,000 items.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * texts.size()));
}
BENCHMARK(url_parse_URL);

void url_parse_g_uri_parse(benchmark::State& state) {
  const auto& texts = cloneURLs();
  for (auto _ : state) {
    for (const auto& text : texts) {
      GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
      // The path belongs to the GUri, so it is read before the unref.
      benchmark::DoNotOptimize(g_uri_get_path(uri));
      g_uri_unref(uri);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * texts.size()));
}
BENCHMARK(url_parse_g_uri_parse);

}  // namespace

BENCHMARK_MAIN();
