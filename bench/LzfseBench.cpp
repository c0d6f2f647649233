// The lzfse benchmark: encode and decode of records-200k.json and
// random-1m.bin, warm and in process, with the whole-buffer codec call and
// with Data.applyingCompression beside it.
//
// Run: scripts/bench LzfseBench (Release build in build-release/).
// Counters (rates are shown per second): MB, 10^6 uncompressed bytes;
// vs_reference, that rate divided by the reference codec's in-process
// figure from the test vectors' manifest (measured on another machine);
// compressed, the compressed size in bytes. Figures are medians of 5 runs.

#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "Basalt/Foundation/DataCompression.h"
#include "Platform/Compression/CompressionStream.h"
#include "Platform/Compression/Lzfse.h"
#include "tests/Platform/Compression/LzfseTestData.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// One test file with its packed form and the reference rates, in 10^6 uncompressed bytes per
// second, that report divides by.
struct Input {
  Bytes raw;
  Bytes compressed;
  double referenceEncodeMBps;
  double referenceDecodeMBps;
};

const Input& input(const std::string& name) {
  // Filled on the first call, which each benchmark makes before its timed loop, so loading and the
  // first encoding are not measured. The map is not changed afterwards, so the returned references
  // stay valid; an unknown name makes at() throw.
  static std::map<std::string, Input> inputs = [] {
    std::map<std::string, Input> m;
    m["records-200k.json"] = {wendaro::testing::lzfseInput("records-200k.json"), {}, 115, 1580};
    m["random-1m.bin"] = {wendaro::testing::lzfseInput("random-1m.bin"), {}, 150, 830};
    // The decode benchmarks therefore read what this codec's own encoder produced.
    for (auto& [name, in] : m) in.compressed = compression::lzfseEncode(in.raw);
    return m;
  }();
  return inputs.at(name);
}

void report(benchmark::State& state, const Input& in, double referenceMBps, std::size_t compressedSize) {
  // The total over all iterations, since kIsRate divides a counter by the elapsed time. For
  // example, 2,000,000 bytes over 50 iterations make 100; in 0.5 s that shows as 200 per second,
  // and against a reference of 100 as a vs_reference of 2.
  const double mb = static_cast<double>(in.raw.size()) * static_cast<double>(state.iterations()) / 1e6;
  state.counters["MB"] = benchmark::Counter(mb, benchmark::Counter::kIsRate);
  state.counters["vs_reference"] = benchmark::Counter(mb / referenceMBps, benchmark::Counter::kIsRate);
  state.counters["compressed"] = static_cast<double>(compressedSize);
}

void codecEncode(benchmark::State& state, const std::string& name) {
  const Input& in = input(name);
  std::size_t size = 0;
  for (auto _ : state) {
    Bytes out = compression::lzfseEncode(in.raw);
    // Kept outside the loop because the output is gone when the iteration ends, and report needs
    // its size.
    size = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  report(state, in, in.referenceEncodeMBps, size);
}

void codecDecode(benchmark::State& state, const std::string& name) {
  const Input& in = input(name);
  for (auto _ : state) {
    Bytes out = compression::lzfseDecode(in.compressed, compression::kDefaultOutputLimit);
    // Comparing lengths alone keeps the check from adding a pass over the data to the timing.
    if (out.size() != in.raw.size()) state.SkipWithError("decoded size differs");
    benchmark::DoNotOptimize(out.data());
  }
  report(state, in, in.referenceDecodeMBps, in.compressed.size());
}

void applyingEncode(benchmark::State& state, const std::string& name) {
  const Input& in = input(name);
  std::size_t size = 0;
  for (auto _ : state) {
    auto out = basalt::applyingCompression(in.raw, basalt::OvCompressionAlgorithm::lzfse, basalt::OvCompressionOperation::compress);
    // A missing result is recorded as size 0 instead of being dereferenced.
    size = out ? out->size() : 0;
    benchmark::DoNotOptimize(out);
  }
  report(state, in, in.referenceEncodeMBps, size);
}

void applyingDecode(benchmark::State& state, const std::string& name) {
  const Input& in = input(name);
  for (auto _ : state) {
    auto out = basalt::decompressed(in.compressed, basalt::OvCompressionAlgorithm::lzfse);
    // The empty result is tested first, so the size is read only when there is output.
    if (!out || out->size() != in.raw.size()) state.SkipWithError("decoding failed");
    benchmark::DoNotOptimize(out);
  }
  report(state, in, in.referenceDecodeMBps, in.compressed.size());
}

void registerAll() {
  for (const std::string name : {"records-200k.json", "random-1m.bin"}) {
    auto configure = [](benchmark::internal::Benchmark* b) {
      // Each of the five repetitions runs for at least 0.3 s, and only the aggregates, the median
      // among them, are printed.
      b->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true)->MinTime(0.3);
    };
    // The library keeps its own copies of the label and of name, so both may end with this loop
    // pass.
    configure(benchmark::RegisterBenchmark(("lzfse/encode/codec/" + name).c_str(), codecEncode, name));
    configure(benchmark::RegisterBenchmark(("lzfse/encode/applyingCompression/" + name).c_str(), applyingEncode, name));
    configure(benchmark::RegisterBenchmark(("lzfse/decode/codec/" + name).c_str(), codecDecode, name));
    configure(benchmark::RegisterBenchmark(("lzfse/decode/applyingCompression/" + name).c_str(), applyingDecode, name));
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Registration has to come before RunSpecifiedBenchmarks, which runs only what is registered by
  // then.
  registerAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
