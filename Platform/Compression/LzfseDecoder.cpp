// The LZFSE decoder. It first walks the block headers (checking every field
// and that every block lies inside the input) to size the output once, then
// decodes the blocks into it. A cached file is outside input: any rule the
// format states is checked and a broken one is an error, never a guess.

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "Platform/Compression/CodecError.h"
#include "Platform/Compression/LittleEndian.h"
#include "Platform/Compression/Lzfse.h"
#include "Platform/Compression/LzfseFormat.h"
#include "Platform/Compression/Lzvn.h"

namespace compression {
namespace {

using namespace lzfse;

[[noreturn]] void fail(const char* reason) { throw CodecError(std::string("lzfse: ") + reason); }

// Room behind the output for copies that move whole 16-byte chunks.
constexpr std::size_t kSlack = 64;
// The most output one LZVN payload byte can stand for (a 2-byte large match
// copies 271 bytes).
constexpr std::uint64_t kMaxLzvnExpansion = 136;

// A "bvx1" or "bvx2" header and its size.
struct LzfseHeader : LzfseBlockHeader {
  std::size_t headerSize = 0;
};

struct Block {
  std::uint32_t magic = 0;
  std::size_t offset = 0;
  std::size_t size = 0;
  std::uint64_t nRaw = 0;
  LzfseHeader lzfse;  // for "bvx1" and "bvx2" only
};

LzfseHeader parseV1Header(const std::uint8_t* p, std::size_t avail) {
  if (avail < kV1HeaderSize) fail("truncated block header");
  LzfseHeader h;
  h.nRawBytes = loadLE32(p + 4);
  h.nLiterals = loadLE32(p + 12);
  h.nMatches = loadLE32(p + 16);
  h.nLiteralPayloadBytes = loadLE32(p + 20);
  h.nLmdPayloadBytes = loadLE32(p + 24);
  auto literalBits = static_cast<std::int32_t>(loadLE32(p + 28));
  for (unsigned i = 0; i < 4; ++i) h.literalState[i] = loadLE16(p + 32 + 2 * i);
  auto lmdBits = static_cast<std::int32_t>(loadLE32(p + 40));
  h.lState = loadLE16(p + 44);
  h.mState = loadLE16(p + 46);
  h.dState = loadLE16(p + 48);
  if (literalBits < -7 || literalBits > 0 || lmdBits < -7 || lmdBits > 0) fail("payload bit count out of range");
  h.literalPad = static_cast<unsigned>(-literalBits);
  h.lmdPad = static_cast<unsigned>(-lmdBits);
  const std::uint8_t* table = p + 50;
  h.freq.forEach([&](std::uint16_t& value) {
    value = loadLE16(table);
    table += 2;
  });
  h.headerSize = kV1HeaderSize;
  return h;
}

// The 360 frequencies of a v2 header, each in a prefix code of 2 to 14
// bits, read from the least significant bit of the first byte on. They must
// end inside the last header byte.
void unpackFrequencies(const std::uint8_t* p, std::size_t size, Frequencies& freq) {
  std::size_t pos = 0;
  std::uint32_t acc = 0;
  unsigned bits = 0;
  freq.forEach([&](std::uint16_t& value) {
    while (bits <= 24 && pos < size) {
      acc |= static_cast<std::uint32_t>(p[pos++]) << bits;
      bits += 8;
    }
    unsigned n;
    if ((acc & 1) == 0) {
      n = 2;
      value = static_cast<std::uint16_t>((acc >> 1) & 1);
    } else if ((acc & 2) == 0) {
      n = 3;
      value = static_cast<std::uint16_t>(2 + ((acc >> 2) & 1));
    } else if ((acc & 4) == 0) {
      n = 5;
      value = static_cast<std::uint16_t>(4 + ((acc >> 3) & 3));
    } else if ((acc & 8) == 0) {
      n = 8;
      value = static_cast<std::uint16_t>(8 + ((acc >> 4) & 15));
    } else {
      n = 14;
      value = static_cast<std::uint16_t>(24 + ((acc >> 4) & 1023));
    }
    if (n > bits) fail("frequency tables run past the header");
    acc >>= n;
    bits -= n;
  });
  if (pos != size || bits >= 8) fail("header holds bytes after its frequency tables");
}

LzfseHeader parseV2Header(const std::uint8_t* p, std::size_t avail) {
  if (avail < kV2FixedHeaderSize) fail("truncated block header");
  LzfseHeader h;
  h.nRawBytes = loadLE32(p + 4);
  const std::uint64_t w0 = loadLE64(p + 8), w1 = loadLE64(p + 16), w2 = loadLE64(p + 24);
  auto field = [](std::uint64_t word, unsigned shift, unsigned width) {
    return static_cast<std::uint32_t>((word >> shift) & ((std::uint64_t(1) << width) - 1));
  };
  h.nLiterals = field(w0, 0, 20);
  h.nLiteralPayloadBytes = field(w0, 20, 20);
  h.nMatches = field(w0, 40, 20);
  h.literalPad = 7 - field(w0, 60, 3);
  for (unsigned i = 0; i < 4; ++i) h.literalState[i] = static_cast<std::uint16_t>(field(w1, 10 * i, 10));
  h.nLmdPayloadBytes = field(w1, 40, 20);
  h.lmdPad = 7 - field(w1, 60, 3);
  h.headerSize = field(w2, 0, 32);
  h.lState = static_cast<std::uint16_t>(field(w2, 32, 10));
  h.mState = static_cast<std::uint16_t>(field(w2, 42, 10));
  h.dState = static_cast<std::uint16_t>(field(w2, 52, 10));
  if (h.headerSize < kV2FixedHeaderSize) fail("header size smaller than the header");
  if (h.headerSize > avail) fail("truncated block header");
  unpackFrequencies(p + kV2FixedHeaderSize, h.headerSize - kV2FixedHeaderSize, h.freq);
  return h;
}

// A table must give out all its states. A table that is never read may be
// all zeros (a block without literals, say), which the states never touch.
void checkFrequencies(std::span<const std::uint16_t> freq, unsigned stateCount, bool used, const char* reason) {
  unsigned sum = frequencySum(freq);
  if (sum != stateCount && (sum != 0 || used)) fail(reason);
}

void checkHeader(const LzfseHeader& h) {
  if (h.nLiterals > kMaxLiterals) fail("more than 40000 literals");
  if (h.nLiterals % 4 != 0) fail("n_literals not a multiple of 4");
  if (h.nMatches > kMaxMatches) fail("more than 10000 matches");
  for (auto state : h.literalState) {
    if (state >= kLiteralStates) fail("literal state out of range");
  }
  if (h.lState >= kLStates || h.mState >= kMStates || h.dState >= kDStates) fail("L, M or D state out of range");
  checkFrequencies(h.freq.l, kLStates, h.nMatches > 0, "L frequencies do not sum to 64");
  checkFrequencies(h.freq.m, kMStates, h.nMatches > 0, "M frequencies do not sum to 64");
  checkFrequencies(h.freq.d, kDStates, h.nMatches > 0, "D frequencies do not sum to 256");
  checkFrequencies(h.freq.literal, kLiteralStates, h.nLiterals > 0, "literal frequencies do not sum to 1024");
  if (h.nRawBytes > std::uint64_t(h.nLiterals) + std::uint64_t(h.nMatches) * kMaxM) {
    fail("n_raw_bytes beyond what the block can produce");
  }
}

// The pad bits above the last meaningful bit of a payload must be zero.
void checkPadding(const std::uint8_t* payload, std::uint32_t size, unsigned pad) {
  if (pad == 0) return;
  if (size == 0 || (payload[size - 1] >> (8 - pad)) != 0) fail("payload padding bits are not zero");
}

// The block at `pos` (input remains there), its header checked and the
// block lying within the input; "bvx$" gives a block of that magic alone.
Block scanBlock(std::span<const std::uint8_t> input, std::size_t pos) {
  const std::size_t avail = input.size() - pos;
  if (avail < 4) fail("truncated block magic");
  const std::uint8_t* p = input.data() + pos;
  Block block;
  block.magic = loadLE32(p);
  block.offset = pos;
  switch (block.magic) {
    case kEndMagic: block.size = 4; break;
    case kRawMagic:
      if (avail < kRawHeaderSize) fail("truncated block header");
      block.nRaw = loadLE32(p + 4);
      if (avail - kRawHeaderSize < block.nRaw) fail("truncated raw block");
      block.size = kRawHeaderSize + block.nRaw;
      break;
    case kLzvnMagic: {
      if (avail < kLzvnHeaderSize) fail("truncated block header");
      block.nRaw = loadLE32(p + 4);
      const std::uint32_t payload = loadLE32(p + 8);
      if (avail - kLzvnHeaderSize < payload) fail("truncated LZVN block");
      if (block.nRaw == 0) fail("LZVN block of 0 bytes");
      if (block.nRaw > kMaxLzvnExpansion * payload) fail("n_raw_bytes beyond what the block can produce");
      block.size = kLzvnHeaderSize + payload;
      break;
    }
    case kV1Magic:
    case kV2Magic: {
      LzfseHeader& h = block.lzfse;
      h = block.magic == kV1Magic ? parseV1Header(p, avail) : parseV2Header(p, avail);
      checkHeader(h);
      if (avail - h.headerSize < std::uint64_t(h.nLiteralPayloadBytes) + h.nLmdPayloadBytes) fail("truncated LZFSE block");
      checkPadding(p + h.headerSize, h.nLiteralPayloadBytes, h.literalPad);
      checkPadding(p + h.headerSize + h.nLiteralPayloadBytes, h.nLmdPayloadBytes, h.lmdPad);
      block.nRaw = h.nRawBytes;
      block.size = h.headerSize + h.nLiteralPayloadBytes + h.nLmdPayloadBytes;
      break;
    }
    default: fail("unknown block magic");
  }
  return block;
}

// How many bytes the block at `p` needs to be whole, from as much of its
// header as `avail` holds (4 when not even the magic is there). A header
// that breaks the format is left for scanBlock to name.
std::uint64_t wholeBlockSize(const std::uint8_t* p, std::size_t avail) {
  if (avail < 4) return 4;
  switch (loadLE32(p)) {
    case kRawMagic: return avail < kRawHeaderSize ? kRawHeaderSize : kRawHeaderSize + std::uint64_t(loadLE32(p + 4));
    case kLzvnMagic: return avail < kLzvnHeaderSize ? kLzvnHeaderSize : kLzvnHeaderSize + std::uint64_t(loadLE32(p + 8));
    case kV1Magic:
      return avail < kV1HeaderSize ? kV1HeaderSize
                                   : kV1HeaderSize + std::uint64_t(loadLE32(p + 20)) + std::uint64_t(loadLE32(p + 24));
    case kV2Magic: {
      if (avail < kV2FixedHeaderSize) return kV2FixedHeaderSize;
      const std::uint64_t w0 = loadLE64(p + 8), w1 = loadLE64(p + 16), w2 = loadLE64(p + 24);
      const std::uint64_t headerSize = std::max<std::uint64_t>(w2 & 0xFFFFFFFF, kV2FixedHeaderSize);
      return headerSize + ((w0 >> 20) & 0xFFFFF) + ((w1 >> 40) & 0xFFFFF);
    }
    default: return 4;
  }
}

// Walks the blocks up to "bvx$", checking their headers and that each lies
// within the input; gives the blocks and their total output.
std::vector<Block> scanBlocks(std::span<const std::uint8_t> input, std::size_t maxOutput, std::uint64_t& total) {
  std::vector<Block> blocks;
  std::size_t pos = 0;
  total = 0;
  for (;;) {
    if (pos == input.size()) fail("stream ends without bvx$");
    Block block = scanBlock(input, pos);
    if (block.magic == kEndMagic) return blocks;
    total += block.nRaw;
    if (total > maxOutput) fail("output exceeds the limit");
    pos += block.size;
    blocks.push_back(block);
  }
}

// Reads a payload's bits from its last meaningful bit downwards: `left`
// counts the meaningful bits not yet read. A group of reads (at most 57
// bits) loads the 8 payload bytes that hold the group's bits, then takes
// each value at its offset from that word, independently of the others,
// and moves `left` down past the group. Two scalars, so that the decoding
// loops keep them in registers.
struct BackwardBitReader {
  const std::uint8_t* bytes;
  std::int64_t left;

  // A payload shorter than 8 bytes is copied into `spare`.
  static BackwardBitReader over(const std::uint8_t* payload, std::size_t size, unsigned pad, std::uint8_t (&spare)[8]) {
    if (size < 8) {
      std::memset(spare, 0, 8);
      std::memcpy(spare, payload, size);
      payload = spare;
    }
    return {payload, 8 * static_cast<std::int64_t>(size) - pad};
  }

  // The word whose bits [0, top) end at the current position: the byte it
  // starts at is at most (left - 57) / 8, so it holds the next 57 bits, and
  // never past the payload's last 8 bytes.
  struct Word {
    std::uint64_t bits;
    unsigned top;
  };
  Word word() const {
    const std::int64_t byte = std::max<std::int64_t>((left - 57) >> 3, 0);
    return {loadLE64(bytes + byte), static_cast<unsigned>(left - 8 * byte)};
  }
  // The bits under `mask` (2^n - 1) that end `end` bits below the current
  // position; end <= 57 and end <= left. (The shift is 64 only when nothing
  // is read, and then the mask is 0.)
  static std::uint32_t at(Word w, unsigned end, std::uint32_t mask) {
    return static_cast<std::uint32_t>(w.bits >> ((w.top - end) & 63)) & mask;
  }
};

struct Scratch {
  std::array<LiteralDecoderEntry, kLiteralStates> literalTable;
  std::array<ValueDecoderEntry, kLStates> lTable;
  std::array<ValueDecoderEntry, kMStates> mTable;
  std::array<ValueDecoderEntry, kDStates> dTable;
  alignas(16) std::uint8_t literals[kMaxLiterals + kSlack];
  std::uint8_t literalSpare[8];
  std::uint8_t lmdSpare[8];
};

// Copies n bytes in 16-byte chunks, writing up to 15 bytes beyond.
inline void wildCopy16(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
  std::uint8_t* const end = to + n;
  do {
    std::memcpy(to, from, 16);
    to += 16;
    from += 16;
  } while (to < end);
}

// Copies a match forwards, byte by byte in effect: a distance shorter than
// the match repeats the last `distance` bytes.
inline void copyMatch(std::uint8_t* to, std::size_t distance, std::size_t n) {
  const std::uint8_t* from = to - distance;
  if (distance >= 16) {
    wildCopy16(to, from, n);
  } else if (distance >= 8) {
    std::uint8_t* const end = to + n;
    while (to < end) {
      std::memcpy(to, from, 8);
      to += 8;
      from += 8;
    }
  } else if (distance == 1) {
    std::memset(to, *from, n);
  } else {
    for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
  }
}

void decodeLzfseBlock(const LzfseHeader& h, const std::uint8_t* block, const std::uint8_t* streamStart, std::uint8_t* out,
                      std::uint8_t* blockEnd, Scratch& s) {
  const std::uint8_t* literalPayload = block + h.headerSize;
  const std::uint8_t* lmdPayload = literalPayload + h.nLiteralPayloadBytes;

  buildLiteralDecoderTable(h.freq.literal, s.literalTable.data());
  buildValueDecoderTable(h.freq.l, kLStates, kLExtraBits.data(), kLBase.data(), s.lTable.data());
  buildValueDecoderTable(h.freq.m, kMStates, kMExtraBits.data(), kMBase.data(), s.mTable.data());
  buildValueDecoderTable(h.freq.d, kDStates, kDExtraBits.data(), kDBase.data(), s.dTable.data());

  {
    BackwardBitReader bits = BackwardBitReader::over(literalPayload, h.nLiteralPayloadBytes, h.literalPad, s.literalSpare);
    const LiteralDecoderEntry* table = s.literalTable.data();
    unsigned s0 = h.literalState[0], s1 = h.literalState[1], s2 = h.literalState[2], s3 = h.literalState[3];
    for (std::uint8_t *lit = s.literals, *end = s.literals + h.nLiterals; lit < end; lit += 4) {
      const auto w = bits.word();
      const LiteralDecoderEntry e0 = table[s0], e1 = table[s1], e2 = table[s2], e3 = table[s3];
      const unsigned end0 = e0.nbits, end1 = end0 + e1.nbits, end2 = end1 + e2.nbits, end3 = end2 + e3.nbits;
      if (end3 > bits.left) fail("read past the end of the literal payload");
      bits.left -= end3;
      lit[0] = e0.symbol;
      lit[1] = e1.symbol;
      lit[2] = e2.symbol;
      lit[3] = e3.symbol;
      s0 = e0.base + BackwardBitReader::at(w, end0, e0.mask);
      s1 = e1.base + BackwardBitReader::at(w, end1, e1.mask);
      s2 = e2.base + BackwardBitReader::at(w, end2, e2.mask);
      s3 = e3.base + BackwardBitReader::at(w, end3, e3.mask);
    }
  }

  BackwardBitReader bits = BackwardBitReader::over(lmdPayload, h.nLmdPayloadBytes, h.lmdPad, s.lmdSpare);
  const ValueDecoderEntry* lTable = s.lTable.data();
  const ValueDecoderEntry* mTable = s.mTable.data();
  const ValueDecoderEntry* dTable = s.dTable.data();
  unsigned lState = h.lState, mState = h.mState, dState = h.dState;
  const std::uint8_t* lit = s.literals;
  const std::uint8_t* const litEnd = s.literals + h.nLiterals;
  std::size_t distance = 0;  // none yet in this block
  for (std::uint32_t i = 0; i < h.nMatches; ++i) {
    const auto w = bits.word();
    const ValueDecoderEntry &el = lTable[lState], &em = mTable[mState], &ed = dTable[dState];
    const unsigned endL = el.totalBits, endM = endL + em.totalBits, endD = endM + ed.totalBits;
    if (endD > bits.left) fail("read past the end of the L/M/D payload");
    bits.left -= endD;
    const std::uint32_t xl = BackwardBitReader::at(w, endL, el.totalMask);
    const std::uint32_t xm = BackwardBitReader::at(w, endM, em.totalMask);
    const std::uint32_t xd = BackwardBitReader::at(w, endD, ed.totalMask);
    lState = el.base + (xl >> el.extraBits);
    mState = em.base + (xm >> em.extraBits);
    dState = ed.base + (xd >> ed.extraBits);
    const std::size_t l = el.valueBase + (xl & el.extraMask);
    const std::size_t m = em.valueBase + (xm & em.extraMask);
    const std::size_t d = ed.valueBase + (xd & ed.extraMask);

    if (d != 0) {
      distance = d;
    } else if (distance == 0) {
      fail("repeat distance before a distance was set");
    }
    if (l > static_cast<std::size_t>(litEnd - lit)) fail("literal lengths exceed n_literals");
    if (l + m > static_cast<std::size_t>(blockEnd - out)) fail("block produces more than n_raw_bytes");
    wildCopy16(out, lit, l);
    out += l;
    lit += l;
    if (distance > static_cast<std::size_t>(out - streamStart)) fail("match distance before the start of the output");
    copyMatch(out, distance, m);
    out += m;
  }
  if (out != blockEnd) fail("block produces fewer bytes than n_raw_bytes");
}

}  // namespace

std::optional<std::size_t> lzfseStreamLength(std::span<const std::uint8_t> input, std::size_t& checked,
                                             std::uint64_t& output, std::size_t maxOutput) {
  for (;;) {
    const std::size_t avail = input.size() - checked;
    if (avail < wholeBlockSize(input.data() + checked, avail)) return std::nullopt;
    const Block block = scanBlock(input, checked);
    checked += block.size;
    if (block.magic == kEndMagic) return checked;
    output += block.nRaw;
    if (output > maxOutput) fail("output exceeds the limit");
  }
}

std::vector<std::uint8_t> lzfseDecode(std::span<const std::uint8_t> input, std::size_t maxOutput) {
  std::uint64_t total = 0;
  const std::vector<Block> blocks = scanBlocks(input, maxOutput, total);
  std::vector<std::uint8_t> output(total + kSlack);
  std::uint8_t* const start = output.data();
  std::uint8_t* out = start;
  std::unique_ptr<Scratch> scratch;
  for (const Block& block : blocks) {
    const std::uint8_t* p = input.data() + block.offset;
    std::uint8_t* const blockEnd = out + block.nRaw;
    switch (block.magic) {
      case kRawMagic: std::memcpy(out, p + kRawHeaderSize, block.nRaw); break;
      case kLzvnMagic: lzvn::decode({p + kLzvnHeaderSize, block.size - kLzvnHeaderSize}, start, out, blockEnd); break;
      default:
        if (!scratch) scratch = std::make_unique<Scratch>();
        decodeLzfseBlock(block.lzfse, p, start, out, blockEnd, *scratch);
        break;
    }
    out = blockEnd;
  }
  output.resize(total);
  return output;
}

}  // namespace compression
