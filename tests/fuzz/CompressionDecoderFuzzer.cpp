// Fuzzes one decoder of the compression stream (the algorithm is chosen at
// build time) through the loop of Data.applyingCompression: any input ends
// in an output or a failure, never a crash, a hang or an endless loop. For
// our own codecs, the input and whatever it decoded to must also come back
// through the encoder.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "Basalt/Foundation/DataCompression.h"

namespace {

constexpr auto kAlgorithm = static_cast<compression::compression_algorithm>(FUZZ_ALGORITHM);
// liblzma's encoder needs some 90 MiB per stream and is not ours to test.
constexpr bool kRoundTrip = kAlgorithm != compression::COMPRESSION_LZMA;
constexpr std::size_t kBufferSize = 32768;

basalt::CompressionPass run(std::span<const std::uint8_t> input, compression::compression_stream_operation operation) {
  basalt::CompressionPass pass = basalt::runCompressionStream(input, operation, kAlgorithm, kBufferSize);
  if (pass.outcome == basalt::CompressionPass::Outcome::noStream) __builtin_trap();
  return pass;
}

void roundTrip(std::span<const std::uint8_t> bytes) {
  basalt::CompressionPass encoded = run(bytes, compression::COMPRESSION_STREAM_ENCODE);
  if (encoded.outcome != basalt::CompressionPass::Outcome::done) __builtin_trap();
  basalt::CompressionPass decoded = run(encoded.output, compression::COMPRESSION_STREAM_DECODE);
  if (decoded.outcome != basalt::CompressionPass::Outcome::done) __builtin_trap();
  if (!std::ranges::equal(decoded.output.bytes(), bytes)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  basalt::CompressionPass decoded = run(input, compression::COMPRESSION_STREAM_DECODE);
  if (decoded.outcome == basalt::CompressionPass::Outcome::failed && decoded.status != compression::COMPRESSION_STATUS_ERROR) {
    __builtin_trap();
  }
  if (kRoundTrip) {
    roundTrip(input);
    if (decoded.outcome == basalt::CompressionPass::Outcome::done) roundTrip(decoded.output);
  }
  return 0;
}
