// The compression stream: set-up, rounds, the output limit, and the
// library-specific forms behind zlib and LZMA.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>

#include "Platform/Compression/CompressionStream.h"

namespace {

using namespace compression;
using Bytes = std::vector<std::uint8_t>;

const compression_algorithm kAlgorithms[] = {COMPRESSION_LZ4, COMPRESSION_LZ4_RAW, COMPRESSION_ZLIB, COMPRESSION_LZMA,
                                             COMPRESSION_LZFSE};

struct Outcome {
  compression_status status;
  Bytes output;
  std::string error;
};

// Drives a stream over the input given in `pieces` parts (only the last
// one finalizing), with a small output buffer, until the status is no
// longer ok or a round makes no progress.
Outcome drive(compression_stream_operation operation, compression_algorithm algorithm, const Bytes& input,
              std::size_t pieces = 1, std::size_t limit = kDefaultOutputLimit) {
  compression_stream stream;
  EXPECT_EQ(compression_stream_init(&stream, operation, algorithm), COMPRESSION_STATUS_OK);
  stream.output_limit = limit;
  Outcome outcome{COMPRESSION_STATUS_OK, {}, {}};
  std::uint8_t buffer[4096];
  auto round = [&](int flags) {
    stream.dst_ptr = buffer;
    stream.dst_size = sizeof buffer;
    outcome.status = compression_stream_process(&stream, flags);
    const std::size_t written = sizeof buffer - stream.dst_size;
    outcome.output.insert(outcome.output.end(), buffer, buffer + written);
    return written;
  };
  const std::size_t step = input.size() / pieces;
  for (std::size_t i = 0; i + 1 < pieces; ++i) {
    stream.src_ptr = input.data() + i * step;
    stream.src_size = step;
    while (outcome.status == COMPRESSION_STATUS_OK && stream.src_size > 0) round(0);
  }
  stream.src_ptr = input.data() + (pieces - 1) * step;
  stream.src_size = input.size() - (pieces - 1) * step;
  while (outcome.status == COMPRESSION_STATUS_OK) {
    const std::uint8_t* before = stream.src_ptr;
    if (round(COMPRESSION_STREAM_FINALIZE) == 0 && stream.src_ptr == before && outcome.status == COMPRESSION_STATUS_OK) break;
  }
  outcome.error = compression_stream_error_message(&stream);
  if (outcome.status == COMPRESSION_STATUS_ERROR) {
    EXPECT_EQ(compression_stream_process(&stream, COMPRESSION_STREAM_FINALIZE), COMPRESSION_STATUS_ERROR)
        << "a failed stream stays failed";
  }
  compression_stream_destroy(&stream);
  return outcome;
}

Bytes sample(std::size_t n) {
  Bytes out(n);
  std::uint32_t x = 12345;
  for (auto& b : out) {
    x = x * 1103515245 + 12345;
    b = static_cast<std::uint8_t>("abcdefgh  \n"[(x >> 16) % 11]);
  }
  return out;
}

TEST(CompressionStream, RefusesUnknownAlgorithmsAndOperations) {
  compression_stream stream;
  EXPECT_EQ(compression_stream_init(&stream, COMPRESSION_STREAM_ENCODE, static_cast<compression_algorithm>(0x999)),
            COMPRESSION_STATUS_ERROR);
  EXPECT_EQ(compression_stream_init(&stream, static_cast<compression_stream_operation>(2), COMPRESSION_LZFSE),
            COMPRESSION_STATUS_ERROR);
  EXPECT_EQ(compression_stream_process(&stream, COMPRESSION_STREAM_FINALIZE), COMPRESSION_STATUS_ERROR);
}

TEST(CompressionStream, TakesInputOverSeveralRoundsAndHandsOutputInPieces) {
  const Bytes input = sample(100000);
  for (compression_algorithm algorithm : kAlgorithms) {
    SCOPED_TRACE(algorithm);
    Outcome encoded = drive(COMPRESSION_STREAM_ENCODE, algorithm, input, 7);
    ASSERT_EQ(encoded.status, COMPRESSION_STATUS_END) << encoded.error;
    Outcome decoded = drive(COMPRESSION_STREAM_DECODE, algorithm, encoded.output, 3);
    ASSERT_EQ(decoded.status, COMPRESSION_STATUS_END) << decoded.error;
    EXPECT_EQ(decoded.output, input);
  }
}

// Feeds the input in pieces of `piece` bytes, never finalizing, until the
// stream ends, fails or has taken all and given all it can.
Outcome feedWithoutFinalizing(compression_algorithm algorithm, const Bytes& input, std::size_t piece) {
  compression_stream stream;
  EXPECT_EQ(compression_stream_init(&stream, COMPRESSION_STREAM_DECODE, algorithm), COMPRESSION_STATUS_OK);
  Outcome outcome{COMPRESSION_STATUS_OK, {}, {}};
  std::uint8_t buffer[4096];
  for (std::size_t at = 0; at < input.size() && outcome.status == COMPRESSION_STATUS_OK; at += piece) {
    stream.src_ptr = input.data() + at;
    stream.src_size = std::min(piece, input.size() - at);
    std::size_t written = 0;
    do {
      stream.dst_ptr = buffer;
      stream.dst_size = sizeof buffer;
      outcome.status = compression_stream_process(&stream, 0);
      written = sizeof buffer - stream.dst_size;
      outcome.output.insert(outcome.output.end(), buffer, buffer + written);
    } while (outcome.status == COMPRESSION_STATUS_OK && (stream.src_size > 0 || written == sizeof buffer));
  }
  outcome.error = compression_stream_error_message(&stream);
  compression_stream_destroy(&stream);
  return outcome;
}

// A decoder looks at the input as it arrives: input that is no stream of
// its kind fails before the end of the input is known (zeros from a device
// that never ends), and a whole stream ends before it (what follows it is
// never needed).
TEST(CompressionStream, DecodersLookAtTheInputAsItArrives) {
  const Bytes input = sample(100000);
  const Bytes zeros(4096, 0);
  for (compression_algorithm algorithm : kAlgorithms) {
    SCOPED_TRACE(algorithm);
    Outcome garbage = feedWithoutFinalizing(algorithm, zeros, 64);
    EXPECT_EQ(garbage.status, COMPRESSION_STATUS_ERROR);
    if (algorithm == COMPRESSION_LZ4_RAW) continue;  // it has no end but the input's
    Bytes encoded = drive(COMPRESSION_STREAM_ENCODE, algorithm, input).output;
    encoded.insert(encoded.end(), zeros.begin(), zeros.end());
    Outcome decoded = feedWithoutFinalizing(algorithm, encoded, 1000);
    EXPECT_EQ(decoded.status, COMPRESSION_STATUS_END) << decoded.error;
    EXPECT_EQ(decoded.output, input);
  }
}

TEST(CompressionStream, RefusesToProduceMoreThanItsLimit) {
  const Bytes zeros(1 << 20, 0);
  for (compression_algorithm algorithm : kAlgorithms) {
    SCOPED_TRACE(algorithm);
    const Bytes encoded = drive(COMPRESSION_STREAM_ENCODE, algorithm, zeros).output;
    Outcome within = drive(COMPRESSION_STREAM_DECODE, algorithm, encoded, 1, zeros.size());
    EXPECT_EQ(within.status, COMPRESSION_STATUS_END);
    EXPECT_EQ(within.output.size(), zeros.size());
    Outcome beyond = drive(COMPRESSION_STREAM_DECODE, algorithm, encoded, 1, zeros.size() - 1);
    EXPECT_EQ(beyond.status, COMPRESSION_STATUS_ERROR);
    EXPECT_NE(beyond.error.find("output exceeds the limit"), std::string::npos) << beyond.error;
  }
}

TEST(CompressionStream, ZlibIsRawDeflateAtLevelFive) {
  const Bytes input = sample(50000);
  const Bytes encoded = drive(COMPRESSION_STREAM_ENCODE, COMPRESSION_ZLIB, input).output;

  // zlib's own raw deflate at level 5 writes the same bits.
  z_stream z{};
  ASSERT_EQ(deflateInit2(&z, 5, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  Bytes expected(deflateBound(&z, input.size()));
  z.next_in = const_cast<Bytef*>(input.data());
  z.avail_in = static_cast<uInt>(input.size());
  z.next_out = expected.data();
  z.avail_out = static_cast<uInt>(expected.size());
  ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  expected.resize(z.total_out);
  deflateEnd(&z);
  EXPECT_EQ(encoded, expected);

  // A stream with the zlib header and trailer is not this format.
  Bytes wrapped(compressBound(input.size()));
  uLongf size = wrapped.size();
  ASSERT_EQ(compress2(wrapped.data(), &size, input.data(), input.size(), 5), Z_OK);
  wrapped.resize(size);
  EXPECT_EQ(drive(COMPRESSION_STREAM_DECODE, COMPRESSION_ZLIB, wrapped).status, COMPRESSION_STATUS_ERROR);
}

TEST(CompressionStream, LzmaIsXzAndRefusesStreamsNeedingTooMuchMemory) {
  const Bytes encoded = drive(COMPRESSION_STREAM_ENCODE, COMPRESSION_LZMA, sample(1000)).output;
  ASSERT_GT(encoded.size(), 24u);
  EXPECT_EQ(Bytes(encoded.begin(), encoded.begin() + 6), Bytes({0xFD, '7', 'z', 'X', 'Z', 0x00}));
  // CRC64 check: stream flags 00 04.
  EXPECT_EQ(encoded[6], 0x00);
  EXPECT_EQ(encoded[7], 0x04);

  // The block header after the 12-byte stream header: size, flags, filter
  // 0x21 (LZMA2) with one property byte, the dictionary size. Ask for a
  // 4 GiB dictionary and fix the header's CRC32.
  Bytes greedy = encoded;
  const std::size_t header = 12, headerSize = (greedy[header] + 1u) * 4;
  ASSERT_EQ(greedy[header + 2], 0x21);
  greedy[header + 4] = 40;
  const uLong crc = crc32(0, greedy.data() + header, static_cast<uInt>(headerSize - 4));
  for (int i = 0; i < 4; ++i) greedy[header + headerSize - 4 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
  Outcome outcome = drive(COMPRESSION_STREAM_DECODE, COMPRESSION_LZMA, greedy);
  EXPECT_EQ(outcome.status, COMPRESSION_STATUS_ERROR);
  EXPECT_EQ(outcome.error, "xz: stream needs more memory than allowed");
}

}  // namespace
