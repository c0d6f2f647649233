/*
 * Turns whole buffers into LZ4 blocks and back, framed or raw, with liblz4 doing the block coding
 * and this code the sizes, headers and limits. The two prefix walkers serve input that is still
 * growing: the caller keeps `checked` and `output` between calls, and both move on together only
 * past complete units, so each call resumes at the first unfinished one. Failures leave as
 * CodecError through fail().
 */
#include "Platform/Compression/Lz4.h"

#include <lz4.h>

#include <algorithm>
#include <string>

#include "Platform/Compression/CodecError.h"
#include "Platform/Compression/LittleEndian.h"

namespace compression {
namespace {

constexpr std::uint32_t kLz4CompressedMagic = 0x31347662;    // "bv41"
constexpr std::uint32_t kLz4UncompressedMagic = 0x2D347662;  // "bv4-"
constexpr std::uint32_t kLz4EndMagic = 0x24347662;           // "bv4$"
// Match offsets are 16 bits wide, so no match reaches further back than 65,535 bytes and a longer
// dictionary would add nothing.
constexpr std::size_t kDictionarySize = 64 * 1024;
// An LZ4 block cannot stand for more than 255 bytes per byte it holds (a
// run of 255 extension bytes adds 255 to one length), plus a little.
constexpr std::uint64_t kMaxExpansion = 255;

[[noreturn]] void fail(const std::string& reason) { throw CodecError("lz4: " + reason); }

// The size check comes before the cast because liblz4 takes its sizes as int.
std::size_t blockBound(std::size_t size) {
  if (size > LZ4_MAX_INPUT_SIZE) fail("input too large for one block");
  return static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(size)));
}

// Compresses into `out` from `at`; gives the compressed size.
std::size_t compressBlock(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& out, std::size_t at) {
  // Grows `out` to the worst case so that the compressor cannot run out of room, then trims it to
  // the bytes written; anything in `out` before `at` is kept.
  out.resize(at + blockBound(input.size()));
  int n = LZ4_compress_default(reinterpret_cast<const char*>(input.data()), reinterpret_cast<char*>(out.data() + at),
                               static_cast<int>(input.size()), static_cast<int>(out.size() - at));
  if (n <= 0) fail("compression failed");
  out.resize(at + static_cast<std::size_t>(n));
  return static_cast<std::size_t>(n);
}

// The decoded size of a raw block, from its sequences: a token (literal
// length and match length nibbles, 15 meaning "more bytes follow, each
// added, until one is not 255"), the literals, then a 16-bit offset and the
// match length's extra bytes; the last sequence has literals only.
std::uint64_t rawDecodedSize(std::span<const std::uint8_t> input, std::size_t maxOutput) {
  const std::uint8_t* ip = input.data();
  const std::uint8_t* const end = ip + input.size();
  // Example: a nibble of 15 followed by bytes 255 and 3 gives 15 + 255 + 3 = 273. A nibble of 15
  // followed by 0 gives exactly 15, so the extra byte is needed even then.
  auto length = [&](std::uint64_t n) {
    if (n != 15) return n;
    std::uint8_t b;
    do {
      if (ip == end) fail("truncated length");
      b = *ip++;
      n += b;
    } while (b == 255);
    return n;
  };
  std::uint64_t produced = 0;
  for (;;) {
    if (ip == end) fail("truncated block");
    const std::uint8_t token = *ip++;
    const std::uint64_t literals = length(token >> 4);
    // Compares lengths rather than pointers: `ip + literals` could point past the buffer before it
    // was tested.
    if (static_cast<std::uint64_t>(end - ip) < literals) fail("literals run past the input");
    ip += literals;
    produced += literals;
    // Input that ends right after literals is the one valid end of a block; running out anywhere
    // else throws.
    if (ip == end) break;
    if (end - ip < 2) fail("truncated match offset");
    const std::uint16_t offset = loadLE16(ip);
    ip += 2;
    if (offset == 0 || offset > produced) fail("match offset before the start of the output");
    // Match lengths are stored less 4, the shortest match: a nibble of 0 copies 4 bytes, and the
    // 273 above would copy 277.
    produced += length(token & 15) + 4;
    // Stops walking as soon as the limit is passed; the check after the loop reports it, and also
    // covers the exit after final literals.
    if (produced > maxOutput) break;
  }
  if (produced > maxOutput) fail("output exceeds the limit");
  return produced;
}

}  // namespace

// Empty input skips the loop and gives just the 4-byte end marker.
std::vector<std::uint8_t> lz4FrameEncode(std::span<const std::uint8_t> input) {
  std::vector<std::uint8_t> out;
  out.reserve(input.size() / 2 + 64);
  std::vector<std::uint8_t> block;
  for (std::size_t offset = 0; offset < input.size(); offset += kLz4FrameBlockSize) {
    auto chunk = input.subspan(offset, std::min(kLz4FrameBlockSize, input.size() - offset));
    std::size_t encoded = compressBlock(chunk, block, 0);
    // A tie is stored too: the compressed form has a 12-byte header against 8, so equal payloads
    // would come out larger.
    if (encoded < chunk.size()) {
      appendLE32(out, kLz4CompressedMagic);
      appendLE32(out, static_cast<std::uint32_t>(chunk.size()));
      appendLE32(out, static_cast<std::uint32_t>(encoded));
      out.insert(out.end(), block.begin(), block.end());
    } else {
      appendLE32(out, kLz4UncompressedMagic);
      appendLE32(out, static_cast<std::uint32_t>(chunk.size()));
      out.insert(out.end(), chunk.begin(), chunk.end());
    }
  }
  appendLE32(out, kLz4EndMagic);
  return out;
}

std::vector<std::uint8_t> lz4FrameDecode(std::span<const std::uint8_t> input, std::size_t maxOutput) {
  std::vector<std::uint8_t> out;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t avail = input.size() - pos;
    if (avail == 0) fail("stream ends without bv4$");
    if (avail < 4) fail("truncated block magic");
    const std::uint8_t* p = input.data() + pos;
    const std::uint32_t magic = loadLE32(p);
    if (magic == kLz4EndMagic) return out;
    if (magic != kLz4CompressedMagic && magic != kLz4UncompressedMagic) fail("unknown block magic");
    const std::size_t headerSize = magic == kLz4CompressedMagic ? 12 : 8;
    if (avail < headerSize) fail("truncated block header");
    const std::uint32_t decoded = loadLE32(p + 4);
    // A stored block has a single size field, used for both sizes, so the step to the next block
    // is the same for either kind.
    const std::uint32_t encoded = magic == kLz4CompressedMagic ? loadLE32(p + 8) : decoded;
    if (avail - headerSize < encoded) fail("truncated block");
    // `out` never grows past `maxOutput`, because each block passes this test before it is added;
    // the subtraction therefore cannot wrap.
    if (decoded > maxOutput - out.size()) fail("output exceeds the limit");
    const std::size_t at = out.size();
    if (magic == kLz4UncompressedMagic) {
      out.insert(out.end(), p + headerSize, p + headerSize + decoded);
    } else {
      // Bounds the allocation below by the bytes really present: 10 encoded bytes may declare at
      // most 255 * 10 + 16 = 2,566. The second test keeps the casts to int in range.
      if (decoded > kMaxExpansion * encoded + 16 || decoded > LZ4_MAX_INPUT_SIZE) {
        fail("declared size beyond what the block can hold");
      }
      // Must come before the pointers into `out` are taken, since growing can move the buffer and
      // the dictionary lies in it, directly before the new block. The first block has `at` 0 and
      // so an empty dictionary.
      out.resize(at + decoded);
      const std::size_t dictionary = std::min(at, kDictionarySize);
      int n = LZ4_decompress_safe_usingDict(reinterpret_cast<const char*>(p + headerSize),
                                            reinterpret_cast<char*>(out.data() + at), static_cast<int>(encoded),
                                            static_cast<int>(decoded), reinterpret_cast<const char*>(out.data() + at - dictionary),
                                            static_cast<int>(dictionary));
      if (n < 0 || static_cast<std::uint32_t>(n) != decoded) fail("block does not decode to its declared size");
    }
    pos += headerSize + encoded;
  }
}

std::optional<std::size_t> lz4FrameStreamLength(std::span<const std::uint8_t> input, std::size_t& checked,
                                                std::uint64_t& output, std::size_t maxOutput) {
  for (;;) {
    const std::size_t avail = input.size() - checked;
    // Too few bytes is no error here, unlike in lz4FrameDecode: more may arrive, and as `checked`
    // has not moved, the next call reads this header again.
    if (avail < 4) return std::nullopt;
    const std::uint8_t* p = input.data() + checked;
    const std::uint32_t magic = loadLE32(p);
    if (magic == kLz4EndMagic) return checked + 4;
    if (magic != kLz4CompressedMagic && magic != kLz4UncompressedMagic) fail("unknown block magic");
    const std::size_t headerSize = magic == kLz4CompressedMagic ? 12 : 8;
    if (avail < headerSize) return std::nullopt;
    const std::uint32_t decoded = loadLE32(p + 4);
    const std::uint32_t encoded = magic == kLz4CompressedMagic ? loadLE32(p + 8) : decoded;
    if (magic == kLz4CompressedMagic && (decoded > kMaxExpansion * encoded + 16 || decoded > LZ4_MAX_INPUT_SIZE)) {
      fail("declared size beyond what the block can hold");
    }
    // Tested before waiting for the payload, so a block declaring too much fails on its header
    // alone. The min keeps the subtraction from wrapping if `output` is already above the limit.
    if (decoded > maxOutput - std::min<std::uint64_t>(output, maxOutput)) fail("output exceeds the limit");
    if (avail - headerSize < encoded) return std::nullopt;
    output += decoded;
    checked += headerSize + encoded;
  }
}

void lz4RawCheckPrefix(std::span<const std::uint8_t> input, std::size_t& checked, std::uint64_t& output,
                       std::size_t maxOutput) {
  const std::uint8_t* const end = input.data() + input.size();
  for (;;) {
    // A working cursor: returning early drops its progress, and the next call walks the unfinished
    // sequence again from its token.
    const std::uint8_t* ip = input.data() + checked;
    if (ip == end) return;
    // A length whose bytes are not all in yet: wait for them.
    auto length = [&](std::uint64_t n) -> std::optional<std::uint64_t> {
      if (n != 15) return n;
      std::uint8_t b;
      do {
        if (ip == end) return std::nullopt;
        b = *ip++;
        n += b;
      } while (b == 255);
      return n;
    };
    const std::uint8_t token = *ip++;
    const auto literals = length(token >> 4);
    if (!literals || static_cast<std::uint64_t>(end - ip) < *literals) return;
    ip += *literals;
    // The literals may be the block's last sequence; only a match after
    // them shows it is not.
    if (end - ip < 2) return;
    const std::uint16_t offset = loadLE16(ip);
    ip += 2;
    // The sequence's own literals count, since they are output before its match: with nothing
    // produced yet and 3 literals, offsets 1 to 3 are valid.
    if (offset == 0 || offset > output + *literals) fail("match offset before the start of the output");
    const auto match = length(token & 15);
    if (!match) return;
    output += *literals + *match + 4;
    if (output > maxOutput) fail("output exceeds the limit");
    // Reached only when the token, literals, offset and match length are all in, so `output` never
    // counts a sequence twice.
    checked = static_cast<std::size_t>(ip - input.data());
  }
}

std::vector<std::uint8_t> lz4RawEncode(std::span<const std::uint8_t> input) {
  std::vector<std::uint8_t> out;
  compressBlock(input, out, 0);
  return out;
}

std::vector<std::uint8_t> lz4RawDecode(std::span<const std::uint8_t> input, std::size_t maxOutput) {
  if (input.size() > LZ4_MAX_INPUT_SIZE) fail("input too large for one block");
  // The block does not carry its decoded size, so this walk finds it; the buffer is then allocated
  // once at exactly that size, with `maxOutput` already enforced.
  const std::uint64_t size = rawDecodedSize(input, maxOutput);
  if (size > LZ4_MAX_INPUT_SIZE) fail("output too large for one block");
  std::vector<std::uint8_t> out(size);
  // An empty vector's data() may be null, so a block that decodes to nothing gets this byte's
  // address as its destination, with capacity 0.
  std::uint8_t none = 0;
  int n = LZ4_decompress_safe(reinterpret_cast<const char*>(input.data()), reinterpret_cast<char*>(size ? out.data() : &none),
                              static_cast<int>(input.size()), static_cast<int>(size));
  if (n < 0 || static_cast<std::uint64_t>(n) != size) fail("block does not decode");
  return out;
}

}  // namespace compression
