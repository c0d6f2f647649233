// The LZFSE decoder against the reference encoder's vectors, the crafted
// vectors, and streams built here for every rule a decoder must enforce.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Platform/Compression/CodecError.h"
#include "Platform/Compression/CompressionStream.h"
#include "Platform/Compression/Lzfse.h"
#include "tests/Platform/Compression/LzfseStreamBuilder.h"
#include "tests/Platform/Compression/LzfseTestData.h"

namespace {

using compression::lzfse::EncodedLzfseBlock;
using compression::lzfse::encodeLzfseBlock;
using compression::lzfse::StoredTriple;
using namespace wendaro::testing;

// A rejected stream throws from here, which fails the calling test.
Bytes decode(std::span<const std::uint8_t> stream) { return compression::lzfseDecode(stream, compression::kDefaultOutputLimit); }

// The decoder's reason for rejecting the stream, or "" when it accepted it.
std::string rejection(std::span<const std::uint8_t> stream, std::size_t limit = compression::kDefaultOutputLimit) {
  // The output is dropped, since only acceptance matters. Exceptions other than CodecError pass
  // through and fail the test instead of being taken for a rejection.
  try {
    compression::lzfseDecode(stream, limit);
    return "";
  } catch (const compression::CodecError& e) {
    return e.reason();
  }
}

// Appends `n` bytes copied from `distance` back, as a match does.
void copyBack(Bytes& out, std::size_t distance, std::size_t n) {
  // Copies one byte at a time, so a distance shorter than the length reads bytes that this same
  // copy has just written, as LZ matches require. The distance must be at least 1 and at most the
  // output's present size.
  for (std::size_t i = 0; i < n; ++i) out.push_back(out[out.size() - distance]);
}
void append(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

// A stream file and the digest of what it must decode to. Two streams may share a digest when they
// encode the same data differently, as the two for random-20000 do.
struct ValidVector {
  const char* file;
  // SHA-256 of the decoded output, not of the compressed file.
  const char* sha256;
};

// Tables A and B1 of the vectors' manifest.
const ValidVector kValidVectors[] = {
    {"reference/empty.bin.lzfse", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"reference/one-byte.bin.lzfse", "559aead08264d5795d3909718cdd05abd49572e84fe55590eef31a88a08fdffd"},
    {"reference/short.txt.lzfse", "cb5aefe0ff63b66b9451bc99925e581a7dc07e33ef240dd04f8f3d73aa85e5e6"},
    {"reference/run-21.bin.lzfse", "7df8e299c834de198e264c3e374bc58ecd9382252a705c183beb02f275571e3b"},
    {"reference/random-1000.bin.lzfse", "60c0d40776f8f7f0beb9d1d9eced8266dc2ccb2e2b1e2ba7ec876323733de5e0"},
    {"reference/text-4095.txt.lzfse", "cebd490651348a922c64c58b8084fcf480c88c15d929efd08d669481b3524fb8"},
    {"reference/text-4096.txt.lzfse", "0d4546f6f153e8281a4f6c00b3d4307423fb5655bd70b453febc75eac2b37da4"},
    {"reference/text-10k.txt.lzfse", "bb11a53a7700684522fc6975597a5f3b9430ee4cfdfc4785f4dbd94f620586d4"},
    {"reference/run-5000.bin.lzfse", "c526c6222044dab5674de9c4ac7f4566ebb5e4d8bf9d8ea34c9cc8a7cc3c869c"},
    {"reference/random-20000.bin.lzfse", "54196d5191dd519d1386a1d46c374b4129c5d377c18280fa797302bfc5393c75"},
    {"reference/random-20000.rawfallback.lzfse", "54196d5191dd519d1386a1d46c374b4129c5d377c18280fa797302bfc5393c75"},
    {"reference/records-200k.json.lzfse", "679ed1b21383a4012727152d686924cbf36ab7d198a78c031af5820384a6722c"},
    {"reference/random-1m.bin.lzfse", "2a055c0ce0d1727423c0e4581cbe19d9c8d43c283516477e5b32580dad4f30ec"},
    {"reference/repetitive-1m.bin.lzfse", "a11438067eb98fbd910a78a605f7fdd263610e80ec70230e3053c0e7c3306d18"},
    {"crafted/text-10k.v1.lzfse", "bb11a53a7700684522fc6975597a5f3b9430ee4cfdfc4785f4dbd94f620586d4"},
};

TEST(LzfseDecoder, DecodesEveryReferenceAndCraftedVector) {
  for (const ValidVector& v : kValidVectors) {
    SCOPED_TRACE(v.file);
    // Comparing digests keeps the large decoded files out of the test data.
    EXPECT_EQ(sha256Hex(decode(readLzfseTestFile(v.file))), v.sha256);
  }
}

TEST(LzfseDecoder, RejectsTheBrokenVectorsAndEveryVectorCutShortByOneByte) {
  EXPECT_EQ(rejection(readLzfseTestFile("crafted/invalid-bad-magic.lzfse")), "lzfse: unknown block magic");
  EXPECT_EQ(rejection(readLzfseTestFile("crafted/invalid-truncated-no-eos.lzfse")), "lzfse: stream ends without bvx$");
  EXPECT_EQ(rejection(readLzfseTestFile("crafted/invalid-truncated-payload.lzfse")), "lzfse: truncated LZFSE block");
  for (const ValidVector& v : kValidVectors) {
    SCOPED_TRACE(v.file);
    Bytes stream = readLzfseTestFile(v.file);
    // The last byte belongs to the closing bvx$, so no cut stream has a whole end block. The
    // reason may depend on how the decoder meets the cut, so any rejection will do.
    stream.pop_back();
    EXPECT_NE(rejection(stream), "");
  }
}

// "abcdefgh", the same again from 8 back, then 4 more at that distance.
EncodedLzfseBlock smallBlock() {
  // A triple holds literal count, match length and distance, and a stored distance of 0 repeats
  // the previous one. Here 8 literals, 8 bytes from 8 back and 4 more from 8 back make the 20
  // bytes declared below.
  const StoredTriple triples[] = {{8, 8, 8}, {0, 4, 0}};
  return encodeLzfseBlock(bytesOf("abcdefgh"), triples, 20);
}
const std::string_view kSmallBlockOutput = "abcdefghabcdefghabcd";

// 2,000 literals in 20 literal-only triples: both payloads span many bytes.
EncodedLzfseBlock longBlock() {
  Bytes literals;
  // 7 shares no factor with 26, so all the letters occur and the literals need real codes.
  for (int i = 0; i < 2000; ++i) literals.push_back(static_cast<std::uint8_t>('a' + (i * 7) % 26));
  std::vector<StoredTriple> triples(20, {100, 0, 0});
  // The first triple must set a distance even though it has no match, because a decoder refuses a
  // repeat distance before one was set. The other 19 triples can then keep 0.
  triples[0].d = 1;
  return encodeLzfseBlock(literals, triples, 2000);
}

// The same block can be written with either header. The bvx2 form packs its fields into few bits,
// whereas bvx1 stores them as plain integers, so cases with values too large for the packed form
// use v1Stream.
Bytes v2Stream(const EncodedLzfseBlock& block) { return LzfseStreamBuilder().v2(block).end().bytes(); }
Bytes v1Stream(const EncodedLzfseBlock& block) { return LzfseStreamBuilder().v1(block).end().bytes(); }

template <class F>
EncodedLzfseBlock changed(EncodedLzfseBlock block, F&& change) {
  // Works on a copy and recomputes nothing, so a change to one field leaves the rest of the block
  // as the encoder made it. A case that alters a payload's length must therefore correct the
  // header's count itself.
  change(block);
  return block;
}

// A serialised "bvx2" block followed by "bvx$", with its header size
// changed and the header grown or shrunk by `delta` bytes at its end.
Bytes withHeaderSizeChange(int delta) {
  Bytes stream = v2Stream(smallBlock());
  std::uint32_t headerSize;
  // The header size stands 24 bytes into the block, and the block is the first thing in the
  // stream. It is read before the edit because it marks where the header ends.
  std::memcpy(&headerSize, stream.data() + 24, 4);
  if (delta > 0) {
    // The added bytes go between the frequency tables and the payloads. Since the header size is
    // raised to match, the payloads are still found where they are, and the surplus header byte is
    // the only thing wrong.
    stream.insert(stream.begin() + headerSize, static_cast<std::size_t>(delta), 0);
  } else {
    // With delta -1 this removes the header's last byte, the range from headerSize - 1 up to
    // headerSize.
    stream.erase(stream.begin() + headerSize + delta, stream.begin() + headerSize);
  }
  headerSize = static_cast<std::uint32_t>(static_cast<int>(headerSize) + delta);
  // The data pointer is taken afresh, as the insertion may have moved the buffer.
  std::memcpy(stream.data() + 24, &headerSize, 4);
  return stream;
}

// One broken stream with the rule it breaks, which names the case in a failure, and the exact
// message that the decoder must give.
struct RejectCase {
  const char* rule;
  Bytes stream;
  const char* reason;
};

// Values are chosen so that no other rule catches them first. For example, 40004 literals is a
// multiple of 4, so only the maximum is exceeded, while 9 is small but no multiple of 4. M state
// 64, D state 256 and literal state 1024 are the first values outside tables of 64, 256 and 1024
// states. The bound on n_raw_bytes is 8 literals plus two matches of at most 2,359 bytes each, and
// the case asks for one byte more.
std::vector<RejectCase> rejectCases() {
  using B = LzfseStreamBuilder;
  // The LZVN opcode for a small literal: 0xE3 carries the count 3 in its low half, and the three
  // bytes follow.
  const Bytes abc = {0xE3, 'a', 'b', 'c'};
  // In the LZVN cases n_raw_bytes normally agrees with the opcodes, so that only the intended rule
  // breaks: 3 literals and the large match F0 00, which is 16 long, make 19. In 40 02 'a' there is
  // one literal and a match of 3 at distance 2, one more than the output holds. The payload of abc
  // and the 8-byte end opcode is 12 bytes; F0 FF gives 271 bytes from 2, under 136 for each, so
  // 136 * 12 + 1 is out of reach.
  return {
      // Stream structure.
      {"unknown block magic", B().raw("x").append(bytesOf("bvx3")).end().bytes(), "lzfse: unknown block magic"},
      {"no end block", B().raw("abc").bytes(), "lzfse: stream ends without bvx$"},
      {"partial magic", B().raw("abc").append(bytesOf("bv")).bytes(), "lzfse: truncated block magic"},
      {"raw block cut short", [] {
         // The block still declares 6 bytes, but only 4 remain after the cut.
         Bytes s = B().raw("abcdef").bytes();
         s.resize(s.size() - 2);
         return s;
       }(),
       "lzfse: truncated raw block"},
      {"LZFSE payloads cut short", B().v2(changed(smallBlock(), [](auto& b) { ++b.header.nLmdPayloadBytes; })).bytes(),
       "lzfse: truncated LZFSE block"},

      // LZVN blocks.
      {"LZVN block of 0 bytes", B().lzvn(0, {lzvnEnd()}).end().bytes(), "lzfse: LZVN block of 0 bytes"},
      {"LZVN bytes after the end opcode", B().lzvn(3, {abc, lzvnEnd(), {0}}).end().bytes(), "lzvn: bytes after the end opcode"},
      {"LZVN without end opcode", B().lzvn(3, {abc}).end().bytes(), "lzvn: payload ends without the end opcode"},
      {"LZVN end opcode cut short", B().lzvn(3, {abc, {0x06, 0, 0}}).end().bytes(), "lzvn: truncated end opcode"},
      {"LZVN ends before n_raw_bytes", B().lzvn(5, {abc, lzvnEnd()}).end().bytes(), "lzvn: block ends before producing n_raw_bytes"},
      {"LZVN produces more than n_raw_bytes", B().lzvn(2, {abc, lzvnEnd()}).end().bytes(),
       "lzvn: block produces more than n_raw_bytes"},
      {"LZVN undefined opcode 00MMM110", B().lzvn(3, {abc, {0x1E}, lzvnEnd()}).end().bytes(), "lzvn: undefined opcode"},
      {"LZVN undefined opcode 0111xxxx", B().lzvn(3, {abc, {0x7A}, lzvnEnd()}).end().bytes(), "lzvn: undefined opcode"},
      {"LZVN undefined opcode 1101xxxx", B().lzvn(3, {abc, {0xD3}, lzvnEnd()}).end().bytes(), "lzvn: undefined opcode"},
      {"LZVN small match before a distance", B().lzvn(4, {abc, {0xF1}, lzvnEnd()}).end().bytes(), "lzvn: match without a distance"},
      {"LZVN large match before a distance", B().lzvn(19, {abc, {0xF0, 0x00}, lzvnEnd()}).end().bytes(),
       "lzvn: match without a distance"},
      {"LZVN distance of 0", B().lzvn(6, {abc, {0x07, 0x00, 0x00}, lzvnEnd()}).end().bytes(), "lzvn: match without a distance"},
      {"LZVN distance before the output",
       B().lzvn(4, {{0x40, 0x02, 'a'}, lzvnEnd()}).end().bytes(), "lzvn: match distance before the start of the output"},
      {"LZVN literals past the payload", B().lzvn(9, {{0xE9, 'a', 'b'}}).end().bytes(), "lzvn: literals run past the payload"},
      {"LZVN n_raw_bytes beyond its payload", B().lzvn(136 * 12 + 1, {abc, lzvnEnd()}).end().bytes(),
       "lzfse: n_raw_bytes beyond what the block can produce"},

      // LZFSE header fields.
      {"more than 40000 literals", v2Stream(changed(smallBlock(), [](auto& b) { b.header.nLiterals = 40004; })),
       "lzfse: more than 40000 literals"},
      {"n_literals not a multiple of 4", v2Stream(changed(smallBlock(), [](auto& b) { b.header.nLiterals = 9; })),
       "lzfse: n_literals not a multiple of 4"},
      {"more than 10000 matches", v2Stream(changed(smallBlock(), [](auto& b) { b.header.nMatches = 10001; })),
       "lzfse: more than 10000 matches"},
      {"literal state out of range (v1)", v1Stream(changed(smallBlock(), [](auto& b) { b.header.literalState[2] = 1024; })),
       "lzfse: literal state out of range"},
      {"L state out of range", v2Stream(changed(smallBlock(), [](auto& b) { b.header.lState = 100; })),
       "lzfse: L, M or D state out of range"},
      {"M state out of range", v2Stream(changed(smallBlock(), [](auto& b) { b.header.mState = 64; })),
       "lzfse: L, M or D state out of range"},
      {"D state out of range", v2Stream(changed(smallBlock(), [](auto& b) { b.header.dState = 256; })),
       "lzfse: L, M or D state out of range"},
      {"payload bit count out of range (v1)", v1Stream(changed(smallBlock(), [](auto& b) { b.header.literalPad = 8; })),
       "lzfse: payload bit count out of range"},
      {"L frequencies above 64", v2Stream(changed(smallBlock(), [](auto& b) { ++b.header.freq.l[3]; })),
       "lzfse: L frequencies do not sum to 64"},
      {"M frequencies below 64", v2Stream(changed(smallBlock(), [](auto& b) { --b.header.freq.m[8]; })),
       "lzfse: M frequencies do not sum to 64"},
      {"D frequencies above 256", v1Stream(changed(smallBlock(), [](auto& b) { ++b.header.freq.d[40]; })),
       "lzfse: D frequencies do not sum to 256"},
      {"literal frequencies below 1024", v2Stream(changed(smallBlock(), [](auto& b) { --b.header.freq.literal['a']; })),
       "lzfse: literal frequencies do not sum to 1024"},
      {"header bytes after the frequency tables", withHeaderSizeChange(1), "lzfse: header holds bytes after its frequency tables"},
      {"frequency tables past the header", withHeaderSizeChange(-1), "lzfse: frequency tables run past the header"},
      {"header size below its fixed part", [] {
         Bytes s = v2Stream(smallBlock());
         // The fixed part of a bvx2 header is 32 bytes, so 31 is the largest size that is too
         // small.
         const std::uint32_t headerSize = 31;
         std::memcpy(s.data() + 24, &headerSize, 4);
         return s;
       }(),
       "lzfse: header size smaller than the header"},
      {"literal padding bits not zero", v2Stream(changed(smallBlock(), [](auto& b) {
         // The pad is the number of unused high bits in the last payload byte. It may be 0, in
         // which case the top bit would be data; raising it to at least 1 makes that bit padding
         // before it is set.
         b.header.literalPad = std::max(b.header.literalPad, 1u);
         b.literalPayload.back() |= 0x80;
       })),
       "lzfse: payload padding bits are not zero"},
      {"L/M/D padding bits not zero", v2Stream(changed(smallBlock(), [](auto& b) {
         // The same step for the L/M/D payload, which has a pad count of its own.
         b.header.lmdPad = std::max(b.header.lmdPad, 1u);
         b.lmdPayload.back() |= 0x80;
       })),
       "lzfse: payload padding bits are not zero"},
      {"n_raw_bytes beyond what the block holds", v2Stream(changed(smallBlock(), [](auto& b) { b.header.nRawBytes = 8 + 2 * 2359 + 1; })),
       "lzfse: n_raw_bytes beyond what the block can produce"},

      // LZFSE payloads and triples.
      {"read past the literal payload", v2Stream(changed(longBlock(), [](auto& b) {
         // The payload is read backwards from its end, so its first byte is needed last and its
         // loss shows only once the decoder runs out. The header's count goes down with it, or the
         // L/M/D payload behind it would be looked for one byte too far on.
         b.literalPayload.erase(b.literalPayload.begin());
         --b.header.nLiteralPayloadBytes;
       })),
       "lzfse: read past the end of the literal payload"},
      {"read past the L/M/D payload", v2Stream(changed(longBlock(), [](auto& b) {
         // This payload is read backwards as well, so the bytes are taken from its front and the
         // count is lowered by the same 9.
         b.lmdPayload.erase(b.lmdPayload.begin(), b.lmdPayload.begin() + 9);
         b.header.nLmdPayloadBytes -= 9;
       })),
       "lzfse: read past the end of the L/M/D payload"},
      {"literal lengths beyond n_literals", [] {
         // The triple asks for 8 literals where the block holds 4. Its distance is 1 because a
         // stored 0 would break the repeat rule instead.
         const StoredTriple t[] = {{8, 0, 1}};
         return v2Stream(encodeLzfseBlock(bytesOf("abcd"), t, 8));
       }(),
       "lzfse: literal lengths exceed n_literals"},
      {"n_raw_bytes above the triples' output", v2Stream(changed(smallBlock(), [](auto& b) { ++b.header.nRawBytes; })),
       "lzfse: block produces fewer bytes than n_raw_bytes"},
      {"n_raw_bytes below the triples' output", v2Stream(changed(smallBlock(), [](auto& b) { --b.header.nRawBytes; })),
       "lzfse: block produces more than n_raw_bytes"},
      {"repeat distance first, without a match", [] {
         // The match length is 0, so no byte would be copied, yet the missing distance must still
         // be refused.
         const StoredTriple t[] = {{8, 0, 0}};
         return v2Stream(encodeLzfseBlock(bytesOf("abcdefgh"), t, 8));
       }(),
       "lzfse: repeat distance before a distance was set"},
      {"repeat distance first, with a match", [] {
         // Here 4 bytes would be copied, so n_raw_bytes is 8 + 4 = 12.
         const StoredTriple t[] = {{8, 4, 0}};
         return v2Stream(encodeLzfseBlock(bytesOf("abcdefgh"), t, 12));
       }(),
       "lzfse: repeat distance before a distance was set"},
      {"repeat distance does not carry into the next block", [] {
         // The first block leaves 20 bytes of output and a distance of 8. A decoder that kept that
         // distance would copy 4 bytes without trouble and accept the stream, so this case shows
         // that each block starts with none.
         const StoredTriple t[] = {{0, 4, 0}};
         return B().v2(smallBlock()).v2(encodeLzfseBlock({}, t, 4)).end().bytes();
       }(),
       "lzfse: repeat distance before a distance was set"},
      {"distance before the output, without a match", [] {
         // Distance 9 is one more than the 8 bytes written. It is refused although the match
         // length is 0.
         const StoredTriple t[] = {{8, 0, 9}};
         return v2Stream(encodeLzfseBlock(bytesOf("abcdefgh"), t, 8));
       }(),
       "lzfse: match distance before the start of the output"},
      {"distance before the output, with a match", [] {
         // After 4 literals, distance 5 points one byte before the output.
         const StoredTriple t[] = {{4, 4, 5}};
         return v2Stream(encodeLzfseBlock(bytesOf("abcd"), t, 8));
       }(),
       "lzfse: match distance before the start of the output"},
  };
}

TEST(LzfseDecoder, RejectsEveryBrokenRuleWithItsReason) {
  for (const RejectCase& c : rejectCases()) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(rejection(c.stream), c.reason);
  }
}

// Every block kind in one stream, matches reaching into earlier blocks, and
// every LZVN opcode kind; `expected` is built beside each block.
Bytes mixedStream(Bytes& expected) {
  LzfseStreamBuilder b;
  b.raw("abcdefgh");
  append(expected, "abcdefgh");

  // nop, then a small distance with 2 literals reaching into the raw block.
  b.lzvn(6, {{0x0E}, {0x88, 0x0A, 'X', 'Y'}, lzvnEnd()});
  // 0x88 is 10 001 000 in binary: 2 literals, a match of 1 + 3 = 4, and zero high bits for the
  // distance, whose low byte 0x0A makes it 10. With 8 + 2 bytes written, 10 back is the very first
  // byte, so the match copies "abcd".
  append(expected, "XY");
  copyBack(expected, 10, 4);

  // 1 literal, 5 bytes and 3 bytes make the 9 declared. The output holds 14 bytes before this
  // block and 15 after the "Z", so distance 15 again reaches the first byte: the matches copy
  // "abcde" and then, by the repeated distance, "fgh".
  const StoredTriple triples[] = {{1, 5, 15}, {0, 3, 0}};
  const EncodedLzfseBlock block = encodeLzfseBlock(bytesOf("Z"), triples, 9);
  b.v2(block);
  append(expected, "Z");
  copyBack(expected, 15, 5);
  copyBack(expected, 15, 3);

  b.raw("123");
  append(expected, "123");

  // The same block under the other header gives different bytes, because 15 back now lands at
  // offset 12 of the output, inside the first LZVN block's match. That is why the expected bytes
  // are copied anew.
  b.v1(block);
  append(expected, "Z");
  copyBack(expected, 15, 5);
  copyBack(expected, 15, 3);

  // The opcodes produce 2 + 16 + 3 + 5 + 2 + 17 + 6 + 3 = 54 bytes, and the declared size must
  // change with them. The large forms add 16 to their second byte, so E0 00 is 16 literals and F0
  // 01 a match of 17. In A8 52 00 the low two bits of 0x52 belong to the match length, 2 + 3 = 5,
  // and its upper six bits give the distance, 20.
  b.lzvn(54, {
                 {0xE2, 'p', 'q'},                                   // small literal
                 {0xE0, 0x00}, bytesOf("ABCDEFGHIJKLMNOP"),          // large literal
                 {0x00, 0x10},                                       // small distance: M 3, D 16
                 {0x4E, 'r'},                                        // previous distance: L 1, M 4
                 {0xF2},                                             // small match: 2
                 {0xF0, 0x01},                                       // large match: 17
                 {0xA8, 0x52, 0x00, 's'},                            // medium distance: L 1, M 5, D 20
                 {0x07, 0x1E, 0x00},                                 // large distance: M 3, D 30
                 {0x16},                                             // nop
                 lzvnEnd(0x55),                                      // filler is ignored
             });
  append(expected, "pqABCDEFGHIJKLMNOP");
  copyBack(expected, 16, 3);
  append(expected, "r");
  copyBack(expected, 16, 4);
  copyBack(expected, 16, 2);
  // The match is one byte longer than its distance, so its last byte repeats the first byte that
  // it wrote itself.
  copyBack(expected, 16, 17);
  append(expected, "s");
  copyBack(expected, 20, 5);
  copyBack(expected, 30, 3);

  b.end();
  return b.bytes();
}

TEST(LzfseDecoder, AcceptsEveryBlockKindInAnyOrderWithMatchesIntoEarlierBlocks) {
  Bytes expected;
  const Bytes stream = mixedStream(expected);
  EXPECT_EQ(decode(stream), expected);

  // Bytes after "bvx$" are ignored.
  Bytes trailing = stream;
  // The junk opens with a real block magic, so a decoder that read on past the end block would try
  // to decode it and fail.
  append(trailing, "bvx2 and more that is not a block");
  EXPECT_EQ(decode(trailing), expected);
}

TEST(LzfseDecoder, RejectsTheMixedStreamCutAnywhere) {
  Bytes expected;
  const Bytes stream = mixedStream(expected);
  // Starts at 0, the empty stream, and stops one byte short of the whole. Cuts that fall exactly
  // between two blocks are included; there the only thing wrong is the missing end block.
  for (std::size_t n = 0; n < stream.size(); ++n) {
    EXPECT_NE(rejection(std::span(stream).first(n)), "") << "cut at " << n;
  }
}

TEST(LzfseDecoder, AcceptsEdgeFormsOfValidBlocks) {
  using B = LzfseStreamBuilder;
  EXPECT_EQ(decode(B().end().bytes()), Bytes());
  // A raw block of 0 bytes is valid, unlike an LZVN block of 0 bytes, which is refused.
  EXPECT_EQ(decode(B().raw("").end().bytes()), Bytes());
  EXPECT_EQ(decode(v2Stream(smallBlock())), bytesOf(kSmallBlockOutput));
  EXPECT_EQ(decode(v1Stream(smallBlock())), bytesOf(kSmallBlockOutput));

  // A literal payload shorter than the decoder's 8-byte window, with
  // bits that matter.
  const Bytes skewed = bytesOf("tool in tool");
  // Twelve literals and no match. The distance is 1 because 0 would ask to repeat a distance that
  // was never set.
  const StoredTriple literalsOnly[] = {{12, 0, 1}};
  const EncodedLzfseBlock shortPayload = encodeLzfseBlock(skewed, literalsOnly, 12);
  // Makes sure that the encoder really gave a payload of 1 to 7 bytes; otherwise the case would
  // pass without touching the short form.
  ASSERT_TRUE(shortPayload.literalPayload.size() > 0 && shortPayload.literalPayload.size() < 8);
  EXPECT_EQ(decode(v2Stream(shortPayload)), skewed);

  // A block of matches only: no literals, an empty literal payload, and its
  // literal table, never read, may even be all zeros.
  const StoredTriple matchesOnly[] = {{0, 8, 4}};
  // The match is 8 long at distance 4, so it runs over its own output and repeats "abcd" twice.
  // The four bytes have to come from a raw block in front, as this block has no literals.
  EncodedLzfseBlock block = encodeLzfseBlock({}, matchesOnly, 8);
  EXPECT_EQ(block.literalPayload.size(), 0u);
  EXPECT_EQ(decode(B().raw("abcd").v2(block).end().bytes()), bytesOf("abcdabcdabcd"));
  // An all-zero table does not sum to 1024 and would be refused in a block with literals. It is
  // allowed here only because n_literals is 0.
  block.header.freq.literal.fill(0);
  EXPECT_EQ(decode(B().raw("abcd").v2(block).end().bytes()), bytesOf("abcdabcdabcd"));
}

TEST(LzfseDecoder, RefusesOutputBeyondItsLimitBeforeDecoding) {
  const Bytes stream = readLzfseTestFile("reference/repetitive-1m.bin.lzfse");
  // The file decodes to exactly 1,048,576 bytes. A limit equal to the output is enough, and one
  // byte less is refused.
  EXPECT_EQ(compression::lzfseDecode(stream, std::size_t(1) << 20).size(), std::size_t(1) << 20);
  EXPECT_EQ(rejection(stream, (std::size_t(1) << 20) - 1), "lzfse: output exceeds the limit");
}

}  // namespace
