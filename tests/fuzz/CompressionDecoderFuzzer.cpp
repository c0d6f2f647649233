// Fuzzes one decoder of the compression stream (the algorithm is chosen at
// build time) through the loop of Data.applyingCompression: any input ends
// in an output or a failure, never a crash, a hang or an endless loop. The
// same input handed over in small pieces as it would arrive (the decoders
// look at it before the last piece) must end the same way. For our own
// codecs, the input and whatever it decoded to must also come back through
// the encoder.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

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

// Decodes the input handed over in pieces of 7 bytes, as compression-tool
// reads a pipe: rounds without the finalize flag until the stream ends or
// the input is all there, then finalizing rounds. True with the output when
// it ended.
bool decodeInPieces(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& output) {
  using namespace compression;
  compression_stream stream;
  if (compression_stream_init(&stream, COMPRESSION_STREAM_DECODE, kAlgorithm) != COMPRESSION_STATUS_OK) __builtin_trap();
  std::vector<std::uint8_t> buffer(kBufferSize);
  bool ended = false;
  for (std::size_t at = 0;; at += 7) {
    const bool last = at >= input.size();
    stream.src_ptr = input.data() + std::min(at, input.size());
    stream.src_size = last ? 0 : std::min<std::size_t>(7, input.size() - at);
    compression_status status;
    bool progress;
    do {
      stream.dst_ptr = buffer.data();
      stream.dst_size = buffer.size();
      const std::size_t before = stream.src_size;
      status = compression_stream_process(&stream, last ? COMPRESSION_STREAM_FINALIZE : 0);
      const std::size_t written = buffer.size() - stream.dst_size;
      output.insert(output.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(written));
      progress = written > 0 || stream.src_size != before;
      if (!last && stream.src_size == 0 && written < buffer.size()) break;
    } while (status == COMPRESSION_STATUS_OK && progress);
    if (status != COMPRESSION_STATUS_OK || last) {
      ended = status == COMPRESSION_STATUS_END;
      break;
    }
  }
  compression_stream_destroy(&stream);
  return ended;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  basalt::CompressionPass decoded = run(input, compression::COMPRESSION_STREAM_DECODE);
  if (decoded.outcome == basalt::CompressionPass::Outcome::failed && decoded.status != compression::COMPRESSION_STATUS_ERROR) {
    __builtin_trap();
  }
  std::vector<std::uint8_t> pieces;
  const bool ended = decodeInPieces(input, pieces);
  if (ended != (decoded.outcome == basalt::CompressionPass::Outcome::done)) __builtin_trap();
  if (ended && !std::ranges::equal(pieces, decoded.output.bytes())) __builtin_trap();
  if (kRoundTrip) {
    roundTrip(input);
    if (decoded.outcome == basalt::CompressionPass::Outcome::done) roundTrip(decoded.output);
  }
  return 0;
}
