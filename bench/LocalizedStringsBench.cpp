// The shared localized strings, in one run:
// (a) the first lookup of every key of the five shipped tables through a
//     fresh bundle (choice of localisation, reading and parsing each table,
//     the lookups), beside (b) reading and parsing the five files alone;
// (c) reading a computed member beside reading a plain static string, by
//     reference and as a copy; and, to tell the call from the once-flag, a
//     plain static string behind an exported function of a shared library.

#include <benchmark/benchmark.h>
#include <glib.h>

#include <string>
#include <utility>
#include <vector>

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/StringsFile.h"
#include "ToveCoreResourcesAppKit/Localized.h"
#include "bench/PlainStringLibrary.h"

namespace {

const std::string bundleFolder = TOVE_BUNDLE_DIR;
const char* const tableNames[] = {"Localizable", "GitHubService", "SlackService", "GitLabService", "HomeMaticService"};

std::string tablePath(const char* table) { return bundleFolder + "/en.lproj/" + table + ".strings"; }

foundation::StringsTable readAndParse(const char* table) {
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(tablePath(table).c_str(), &contents, &length, nullptr)) return {};
  auto parsed = foundation::parseStringsFile(std::span(reinterpret_cast<const std::uint8_t*>(contents), length));
  g_free(contents);
  return parsed;
}

// (table, key) for every key of the shipped tables.
const std::vector<std::pair<std::string, std::string>>& allKeys() {
  static const auto keys = [] {
    std::vector<std::pair<std::string, std::string>> all;
    for (const char* table : tableNames) {
      for (const auto& [key, text] : readAndParse(table)) all.emplace_back(table, key);
    }
    return all;
  }();
  return keys;
}

void first_lookup_of_every_key_in_a_fresh_bundle(benchmark::State& state) {
  const auto& keys = allKeys();
  for (auto _ : state) {
    auto bundle = std::make_shared<foundation::Bundle>(bundleFolder);
    for (const auto& [table, key] : keys) benchmark::DoNotOptimize(bundle->localizedStringForKey(key, "", table));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(keys.size()));
  state.counters["keys"] = static_cast<double>(keys.size());
}

void read_and_parse_the_five_tables(benchmark::State& state) {
  for (auto _ : state) {
    for (const char* table : tableNames) benchmark::DoNotOptimize(readAndParse(table));
  }
}

const std::string plainText = "Cancel";

void member_read_by_reference(benchmark::State& state) {
  Localized::Buttons::cancel();
  for (auto _ : state) {
    const std::string& text = Localized::Buttons::cancel();
    benchmark::DoNotOptimize(text.data());
    benchmark::DoNotOptimize(text.size());
  }
}

void plain_static_read_by_reference(benchmark::State& state) {
  for (auto _ : state) {
    const std::string& text = plainText;
    benchmark::DoNotOptimize(text.data());
    benchmark::DoNotOptimize(text.size());
  }
}

void plain_static_behind_a_library_call_by_reference(benchmark::State& state) {
  for (auto _ : state) {
    const std::string& text = plainStringInLibrary();
    benchmark::DoNotOptimize(text.data());
    benchmark::DoNotOptimize(text.size());
  }
}

void member_read_as_copy(benchmark::State& state) {
  Localized::Buttons::cancel();
  for (auto _ : state) {
    std::string copy = Localized::Buttons::cancel();
    benchmark::DoNotOptimize(copy);
  }
}

void plain_static_read_as_copy(benchmark::State& state) {
  for (auto _ : state) {
    std::string copy = plainText;
    benchmark::DoNotOptimize(copy);
  }
}

}  // namespace

BENCHMARK(first_lookup_of_every_key_in_a_fresh_bundle);
BENCHMARK(read_and_parse_the_five_tables);
BENCHMARK(member_read_by_reference);
BENCHMARK(plain_static_read_by_reference);
BENCHMARK(plain_static_behind_a_library_call_by_reference);
BENCHMARK(member_read_as_copy);
BENCHMARK(plain_static_read_as_copy);
BENCHMARK_MAIN();
