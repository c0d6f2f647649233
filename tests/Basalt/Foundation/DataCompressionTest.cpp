// Data.applyingCompression with each algorithm: round trips around the
// buffer size, the empty input, failures and their one log line.

#include "Basalt/Foundation/DataCompression.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "tests/Basalt/Foundation/RecordingLogger.h"

namespace {

using basalt::OvCompressionAlgorithm;
using basalt::OvCompressionOperation;
using foundation::Data;
using wendaro::testing::RecordingLogger;
using Bytes = std::vector<std::uint8_t>;

// Shared by the tests that hold for every algorithm; the truncation test spells out its own
// shorter list.
const OvCompressionAlgorithm kAlgorithms[] = {OvCompressionAlgorithm::lz4, OvCompressionAlgorithm::zlib,
                                              OvCompressionAlgorithm::lzma, OvCompressionAlgorithm::lz4Raw,
                                              OvCompressionAlgorithm::lzfse};

// Labels for failure messages. A value outside the enumerators, which a cast can produce, falls
// through the switch to "?".
std::string nameOf(OvCompressionAlgorithm algorithm) {
  switch (algorithm) {
    case OvCompressionAlgorithm::lz4: return "lz4";
    case OvCompressionAlgorithm::zlib: return "zlib";
    case OvCompressionAlgorithm::lzma: return "lzma";
    case OvCompressionAlgorithm::lz4Raw: return "lz4Raw";
    case OvCompressionAlgorithm::lzfse: return "lzfse";
  }
  return "?";
}

// Text-like bytes: compressible, but not trivially.
Bytes sample(std::size_t n, std::uint32_t seed = 1) {
  // The generator's state wraps modulo 2^32, which unsigned arithmetic defines, so a seed gives
  // the same bytes on each run. With seed 1 the first state is 1015568748; its top byte is 60, and
  // 60 % 8 = 4 picks "readme ".
  static const char* const kWords[] = {"repository ", "package ", "swift ", "catalog ", "readme ", "owner ", "stars ", "\n"};
  Bytes out;
  std::uint32_t x = seed;
  while (out.size() < n) {
    x = x * 1664525 + 1013904223;
    std::string_view word = kWords[(x >> 24) % 8];
    out.insert(out.end(), word.begin(), word.end());
    // The low three bits run through all eight values in turn, so one word in eight is followed by
    // an odd byte that breaks up the repetition.
    if ((x & 7) == 0) out.push_back(static_cast<std::uint8_t>(x >> 8));
  }
  // The last word usually runs past n; cutting it gives the exact sizes that the buffer tests
  // depend on.
  out.resize(n);
  return out;
}

std::optional<Data> compress(const Bytes& input, OvCompressionAlgorithm algorithm) {
  return basalt::applyingCompression(input, algorithm, OvCompressionOperation::compress);
}

// Installs a fresh recording logger for each test. Tests that check several inputs call take()
// after each one and expect a single line, so they rely on it handing over the lines and clearing
// them.
class DataCompression : public ::testing::Test {
 protected:
  RecordingLogger::Installed log;
};

TEST_F(DataCompression, EveryAlgorithmRoundTripsAroundTheBufferSize) {
  std::vector<Bytes> inputs;
  // One byte, then one below, exactly at and one above the 32,768-byte buffer, where an off-by-one
  // in the loop would show, and 1 MiB, which is 32 full buffers.
  for (std::size_t n : {std::size_t(1), std::size_t(32767), std::size_t(32768), std::size_t(32769), std::size_t(1) << 20}) {
    inputs.push_back(sample(n));
  }
  inputs.push_back(Bytes(std::size_t(1) << 20, 0));  // decodes to many times the buffer
  for (OvCompressionAlgorithm algorithm : kAlgorithms) {
    for (const Bytes& input : inputs) {
      SCOPED_TRACE(nameOf(algorithm) + " " + std::to_string(input.size()));
      std::optional<Data> compressed = compress(input, algorithm);
      // Asserted, not expected, because the next step dereferences the optional.
      ASSERT_TRUE(compressed);
      std::optional<Data> back = basalt::decompressed(*compressed, algorithm);
      ASSERT_TRUE(back);
      EXPECT_TRUE(back->bytes() == input);
    }
  }
  EXPECT_TRUE(log.take().empty());
}

// Empty input and a failure both return none; only the missing log line tells them apart, so
// callers may pass empty data without filling the log.
TEST_F(DataCompression, EmptyInputGivesNoneWithoutALogLine) {
  for (OvCompressionAlgorithm algorithm : kAlgorithms) {
    EXPECT_FALSE(compress({}, algorithm)) << nameOf(algorithm);
    EXPECT_FALSE(basalt::decompressed({}, algorithm)) << nameOf(algorithm);
  }
  EXPECT_TRUE(log.take().empty());
}

// The assertion leaves only this helper, which is enough to protect lines[0]; the calling test
// goes on with its next case. The one value is the platform's error status, -1, as text.
void expectOneFailureLine(std::vector<RecordingLogger::Line> lines) {
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, basalt::LogLevel::error);
  EXPECT_EQ(lines[0].message, "compression failed with error:");
  EXPECT_EQ(lines[0].values, std::vector<std::string>({"-1"}));
}

TEST_F(DataCompression, InputThatIsNotAStreamGivesNoneAndOneLine) {
  // Each input is wrong for its own codec. The first two differ from the block marks "bvx2" and
  // "bv41" only in their last character, so the decoder has to compare the whole mark.
  const std::pair<OvCompressionAlgorithm, Bytes> cases[] = {
      {OvCompressionAlgorithm::lzfse, {'b', 'v', 'x', '3', 0, 0, 0, 0}},
      {OvCompressionAlgorithm::lz4, {'b', 'v', '4', '2', 0, 0, 0, 0}},
      // A match from before the start of the output.
      {OvCompressionAlgorithm::lz4Raw, {0x10, 'a', 0x10, 0x00, 0x00}},
      // A final block of the reserved type 3.
      {OvCompressionAlgorithm::zlib, {0x07, 0x00, 0x00}},
      {OvCompressionAlgorithm::lzma, {'n', 'o', 't', ' ', 'x', 'z', '!', '!', '!', '!', '!', '!'}},
  };
  for (const auto& [algorithm, input] : cases) {
    SCOPED_TRACE(nameOf(algorithm));
    EXPECT_FALSE(basalt::decompressed(input, algorithm));
    expectOneFailureLine(log.take());
  }
}

// Cut streams: zlib and LZMA answer them with rounds that make no progress,
// which must end the loop. (A raw LZ4 block cut after its literals is a
// shorter valid block, so it has no place here.)
TEST_F(DataCompression, TruncatedInputGivesNoneAndOneLine) {
  const Bytes input = sample(100000);
  for (OvCompressionAlgorithm algorithm : {OvCompressionAlgorithm::lz4, OvCompressionAlgorithm::zlib, OvCompressionAlgorithm::lzma,
                                           OvCompressionAlgorithm::lzfse}) {
    const Bytes stream = compress(input, algorithm)->bytes();
    // Half a stream lacks much of its data; one byte less lacks only the very end, such as the "$"
    // of LZ4's "bv4$". Both must give none rather than the part decoded so far.
    for (std::size_t keep : {stream.size() / 2, stream.size() - 1}) {
      SCOPED_TRACE(nameOf(algorithm) + " cut to " + std::to_string(keep));
      EXPECT_FALSE(basalt::decompressed(std::span(stream).first(keep), algorithm));
      expectOneFailureLine(log.take());
    }
  }
}

TEST_F(DataCompression, AnUnknownAlgorithmLogsThatNoStreamCouldBeMade) {
  // The input must not be empty, since empty input returns none without logging. The failure comes
  // from creating the stream, so it has its own message and no status value.
  EXPECT_FALSE(compress(sample(10), static_cast<OvCompressionAlgorithm>(0x999)));
  auto lines = log.take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, basalt::LogLevel::error);
  EXPECT_EQ(lines[0].message, "could not create compression stream!");
  EXPECT_TRUE(lines[0].values.empty());
}

TEST_F(DataCompression, WritesThePlatformsContainers) {
  const Bytes input = sample(5000);
  // zlib: raw DEFLATE, no RFC 1950 header (CM 8 and a check multiple of 31).
  const Bytes deflate = compress(input, OvCompressionAlgorithm::zlib)->bytes();
  // A usual zlib header is 0x78 0x9C: the low four bits of 0x78 are 8, and 0x789C = 30876 = 31 *
  // 996. Both conditions together would mean that such a header had been written.
  EXPECT_FALSE((deflate[0] & 0x0F) == 8 && ((deflate[0] << 8) | deflate[1]) % 31 == 0);
  // LZMA: the xz container.
  const Bytes xz = compress(input, OvCompressionAlgorithm::lzma)->bytes();
  EXPECT_EQ(Bytes(xz.begin(), xz.begin() + 6), Bytes({0xFD, '7', 'z', 'X', 'Z', 0x00}));
  // LZ4: "bv41" blocks ended by "bv4$".
  const Bytes lz4 = compress(input, OvCompressionAlgorithm::lz4)->bytes();
  EXPECT_EQ(std::string(lz4.begin(), lz4.begin() + 4), "bv41");
  // The marks are checked at both ends, because a stream that lost its end block would still start
  // correctly.
  EXPECT_EQ(std::string(lz4.end() - 4, lz4.end()), "bv4$");
  // LZFSE: "bvx2" blocks ended by "bvx$".
  const Bytes lzfse = compress(input, OvCompressionAlgorithm::lzfse)->bytes();
  EXPECT_EQ(std::string(lzfse.begin(), lzfse.begin() + 4), "bvx2");
  EXPECT_EQ(std::string(lzfse.end() - 4, lzfse.end()), "bvx$");
}

// Eight threads with ten rounds over five algorithms make 400 round trips. The seeds t * 100 +
// round do not repeat, so a buffer shared between calls would show up as foreign bytes.
TEST_F(DataCompression, CallsOnManyThreadsAtOnceStayApart) {
  std::vector<std::thread> threads;
  std::atomic<int> mismatches = 0;
  for (std::uint32_t t = 0; t < 8; ++t) {
    // The thread number is captured by value because the loop goes on changing its own; the
    // counter is shared by reference and therefore atomic.
    threads.emplace_back([t, &mismatches] {
      for (int round = 0; round < 10; ++round) {
        const Bytes input = sample(40000 + t * 1000, t * 100 + static_cast<std::uint32_t>(round));
        for (OvCompressionAlgorithm algorithm : kAlgorithms) {
          // A failed compression becomes empty data, which decompresses to none and so counts as a
          // mismatch instead of dereferencing an empty optional.
          auto back = basalt::decompressed(compress(input, algorithm).value_or(Data()), algorithm);
          if (!back || back->bytes() != input) ++mismatches;
        }
      }
    });
  }
  // All threads must have ended before the counter is read, and before it and the thread objects
  // go out of scope.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
