// LZ4 in the platform's framing and raw.

#include <gtest/gtest.h>
#include <lz4.h>

#include <cstring>
#include <string>

#include "Platform/Compression/CodecError.h"
#include "Platform/Compression/CompressionStream.h"
#include "Platform/Compression/Lz4.h"
#include "tests/Platform/Compression/LzfseTestData.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
// The limit for cases in which the output size is not the point; the limit cases pass small
// numbers of their own.
constexpr std::size_t kLimit = compression::kDefaultOutputLimit;

Bytes textBytes(std::size_t n) {
  const std::string words = "the quick brown fox jumps over the lazy dog; ";
  Bytes out;
  // The phrase has 45 characters and 7 shares no factor with 45, so 45 steps visit each position
  // once. The i / 45 term then shifts the next round by one: i = 45 gives 315 + 1 = 316, which is
  // position 1. The text is thus the same on each run and compressible, without being a plain copy
  // of the phrase.
  for (std::size_t i = 0; out.size() < n; ++i) out.push_back(static_cast<std::uint8_t>(words[(i * 7 + i / 45) % words.size()]));
  out.resize(n);
  return out;
}

// Builds frames: "bv41"/"bv4-" blocks with the sizes given, "bv4$".
class Frame {
 public:
  // Declares the block's true encoded size. The form with three arguments lets a case declare a
  // size that does not match the bytes.
  Frame& compressed(std::uint32_t decoded, const Bytes& block) { return compressed(decoded, static_cast<std::uint32_t>(block.size()), block); }
  // The order is the format's: magic, decoded size, encoded size, then the block's bytes. Neither
  // size is checked here, since some cases need them wrong.
  Frame& compressed(std::uint32_t decoded, std::uint32_t encoded, const Bytes& block) {
    tag("bv41");
    put(decoded);
    put(encoded);
    bytes.insert(bytes.end(), block.begin(), block.end());
    return *this;
  }
  // The size is written as given and not taken from the data, so stored(4, abc) declares one byte
  // more than follows.
  Frame& stored(std::uint32_t size, const Bytes& data) {
    tag("bv4-");
    put(size);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return *this;
  }
  Frame& end() { return tag("bv4$"); }
  // Appends any text without checking it, so that it also serves for a partial magic, an unknown
  // one, or junk after the end block.
  Frame& tag(std::string_view magic) {
    bytes.insert(bytes.end(), magic.begin(), magic.end());
    return *this;
  }

  // Public so that a chain of calls on a temporary Frame can finish by reading the bytes.
  Bytes bytes;

 private:
  void put(std::uint32_t v) {
    std::uint8_t b[4];
    // The format's sizes are little-endian; the copy takes the host's byte order, so these frames
    // presume a little-endian machine.
    std::memcpy(b, &v, 4);
    bytes.insert(bytes.end(), b, b + 4);
  }
};

template <class F>
std::string lz4Rejection(F&& decode) {
  // Only a CodecError becomes a reason. Another kind of exception passes through and fails the
  // test, and an empty string means that the input was accepted.
  try {
    decode();
    return "";
  } catch (const compression::CodecError& e) {
    return e.reason();
  }
}

Bytes rawBlock(const Bytes& input) { return compression::lz4RawEncode(input); }

TEST(Lz4Frame, RoundTripsAcrossBlocksAndStoresWhatDoesNotShrink) {
  // Empty input gives no data block at all, just the end block.
  EXPECT_EQ(compression::lz4FrameEncode({}), Frame().end().bytes);

  // One byte more than a block holds, so the encoder has to start a second block and the decoder
  // has to join the two.
  const Bytes text = textBytes(compression::kLz4FrameBlockSize + 1);
  const Bytes framed = compression::lz4FrameEncode(text);
  EXPECT_EQ(std::string(framed.begin(), framed.begin() + 4), "bv41");
  EXPECT_EQ(std::string(framed.end() - 4, framed.end()), "bv4$");
  EXPECT_EQ(compression::lz4FrameDecode(framed, kLimit), text);

  // Random bytes do not get smaller, so the expected frame is a single stored block of the 1,000
  // bytes between its header and the end block.
  const Bytes random = wendaro::testing::lzfseInput("random-1000.bin");
  EXPECT_EQ(compression::lz4FrameEncode(random), Frame().stored(1000, random).end().bytes);
  EXPECT_EQ(compression::lz4FrameDecode(Frame().stored(1000, random).end().bytes, kLimit), random);
}

TEST(Lz4Frame, DecodesBlocksThatReferToEarlierOutput) {
  // Two linked blocks: the second is compressed against the first.
  const Bytes text = textBytes(2000);
  // The LZ4 stream remembers the text it has already compressed, so the second call can emit
  // matches into the first 1,000 bytes. Those must stay where they are in memory between the two
  // calls, which is why both halves come from one buffer.
  LZ4_stream_t* stream = LZ4_createStream();
  Bytes first(LZ4_compressBound(1000)), second(LZ4_compressBound(1000));
  const char* src = reinterpret_cast<const char*>(text.data());
  // The buffer starts at LZ4's worst-case size and is then cut to the number of bytes written.
  first.resize(static_cast<std::size_t>(LZ4_compress_fast_continue(stream, src, reinterpret_cast<char*>(first.data()), 1000,
                                                                   static_cast<int>(first.size()), 1)));
  second.resize(static_cast<std::size_t>(LZ4_compress_fast_continue(stream, src + 1000, reinterpret_cast<char*>(second.data()),
                                                                    1000, static_cast<int>(second.size()), 1)));
  LZ4_freeStream(stream);
  char alone[1000];
  // LZ4 returns a negative number for a block it cannot decode. Without this check the two blocks
  // might be independent, and the test would pass even with a decoder that forgets earlier output.
  ASSERT_LT(LZ4_decompress_safe(reinterpret_cast<const char*>(second.data()), alone, static_cast<int>(second.size()), 1000), 0)
      << "the second block must depend on the first";

  EXPECT_EQ(compression::lz4FrameDecode(Frame().compressed(1000, first).compressed(1000, second).end().bytes, kLimit), text);
}

// Input a decoder must refuse, and its reason.
struct Lz4RejectCase {
  const char* name;
  Bytes input;
  // The most output the decoder may produce for this case.
  std::size_t limit;
  const char* reason;
};

TEST(Lz4Frame, ChecksEveryDeclaredSize) {
  const Bytes abc = {'a', 'b', 'c'};
  const Bytes block = rawBlock(textBytes(500));
  // The declared sizes miss the truth by as little as possible where they can: the block decodes
  // to 500 bytes and is declared as 501 and 499, and its encoded size is one byte more than is
  // present. A single zero byte cannot yield 1,000,000 bytes. For the limit, two stored blocks of
  // 3 give 6 bytes, one more than the 5 allowed.
  const Lz4RejectCase cases[] = {
      {"empty input", {}, kLimit, "lz4: stream ends without bv4$"},
      {"no end block", Frame().stored(3, abc).bytes, kLimit, "lz4: stream ends without bv4$"},
      {"partial end block", Frame().stored(3, abc).tag("bv4").bytes, kLimit, "lz4: truncated block magic"},
      {"unknown block magic", Frame().tag("bv42").end().bytes, kLimit, "lz4: unknown block magic"},
      {"header cut short", Frame().tag("bv41").bytes, kLimit, "lz4: truncated block header"},
      {"stored block cut short", Frame().stored(4, abc).bytes, kLimit, "lz4: truncated block"},
      {"encoded size beyond the input", Frame().compressed(500, static_cast<std::uint32_t>(block.size() + 1), block).bytes, kLimit,
       "lz4: truncated block"},
      {"decoded size too large", Frame().compressed(501, block).end().bytes, kLimit, "lz4: block does not decode to its declared size"},
      {"decoded size too small", Frame().compressed(499, block).end().bytes, kLimit, "lz4: block does not decode to its declared size"},
      {"decoded size beyond what the block holds", Frame().compressed(1000000, {0x00}).end().bytes, kLimit,
       "lz4: declared size beyond what the block can hold"},
      {"output over the limit", Frame().stored(3, abc).stored(3, abc).end().bytes, 5, "lz4: output exceeds the limit"},
  };
  for (const Lz4RejectCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lz4Rejection([&] { compression::lz4FrameDecode(c.input, c.limit); }), c.reason);
  }
  // Bytes after the end block are ignored.
  EXPECT_EQ(compression::lz4FrameDecode(Frame().stored(3, abc).end().tag("junk").bytes, kLimit), abc);
}

TEST(Lz4Raw, RoundTripsWithTheSizeFoundFromTheSequences) {
  // A raw block carries no decoded size, so the decoder must add up literal and match lengths. The
  // inputs cover nothing, a single literal, ordinary matches, bytes that hardly compress, and a
  // run whose length needs many extension bytes.
  for (const Bytes& input : {Bytes(), Bytes{'x'}, textBytes(100000), wendaro::testing::lzfseInput("random-20000.bin"),
                             Bytes(300000, 0)}) {
    SCOPED_TRACE(input.size());
    EXPECT_EQ(compression::lz4RawDecode(rawBlock(input), kLimit), input);
  }
}

TEST(Lz4Raw, RejectsBlocksThatAreNotLz4) {
  // A sequence starts with a token whose high half is the literal count. 0x30 promises 3 literals
  // where 2 follow; 0xF0 means 15 or more, and the 0xFF after it asks for a further length byte
  // that is missing. 0x10 gives one literal, then a two-byte offset, low byte first: 2 reaches
  // before an output of 1 byte, and 0 is never valid. Even an empty output needs a token, so empty
  // input is refused.
  const Lz4RejectCase cases[] = {
      {"empty input", {}, kLimit, "lz4: truncated block"},
      {"literal length cut short", {0xF0, 0xFF}, kLimit, "lz4: truncated length"},
      {"literals past the input", {0x30, 'a', 'b'}, kLimit, "lz4: literals run past the input"},
      {"offset cut short", {0x10, 'a', 0x01}, kLimit, "lz4: truncated match offset"},
      {"offset of 0", {0x10, 'a', 0x00, 0x00, 0x00}, kLimit, "lz4: match offset before the start of the output"},
      {"offset before the output", {0x10, 'a', 0x02, 0x00, 0x00}, kLimit, "lz4: match offset before the start of the output"},
      {"output over the limit", rawBlock(Bytes(1000, 'z')), 999, "lz4: output exceeds the limit"},
  };
  for (const Lz4RejectCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lz4Rejection([&] { compression::lz4RawDecode(c.input, c.limit); }), c.reason);
  }
  // The limit is inclusive: the block refused at 999 above is accepted at exactly 1,000.
  EXPECT_EQ(compression::lz4RawDecode(rawBlock(Bytes(1000, 'z')), 1000), Bytes(1000, 'z'));
}

}  // namespace
