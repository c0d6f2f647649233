#pragma once
// Constants and tables of the LZFSE block format shared by its encoder and
// decoder: block magics, limits, the value classes of the L/M/D symbols and
// the tANS (FSE) state tables built from a block's frequencies.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

namespace compression::lzfse {

inline constexpr std::uint32_t kEndMagic = 0x24787662;   // "bvx$"
inline constexpr std::uint32_t kRawMagic = 0x2D787662;   // "bvx-"
inline constexpr std::uint32_t kLzvnMagic = 0x6E787662;  // "bvxn"
inline constexpr std::uint32_t kV1Magic = 0x31787662;    // "bvx1"
inline constexpr std::uint32_t kV2Magic = 0x32787662;    // "bvx2"

inline constexpr std::size_t kRawHeaderSize = 8;
inline constexpr std::size_t kLzvnHeaderSize = 12;
inline constexpr std::size_t kV1HeaderSize = 772;
inline constexpr std::size_t kV2FixedHeaderSize = 32;

// Per LZFSE block.
inline constexpr std::uint32_t kMaxLiterals = 40000;
inline constexpr std::uint32_t kMaxMatches = 10000;
inline constexpr std::uint32_t kMaxL = 315;
inline constexpr std::uint32_t kMaxM = 2359;
inline constexpr std::uint32_t kMaxD = 262139;

// Symbol counts and state counts (powers of two) of the four tables.
inline constexpr unsigned kLiteralSymbols = 256, kLiteralStates = 1024;
inline constexpr unsigned kLSymbols = 20, kLStates = 64;
inline constexpr unsigned kMSymbols = 20, kMStates = 64;
inline constexpr unsigned kDSymbols = 64, kDStates = 256;
inline constexpr unsigned kFrequencyCount = kLSymbols + kMSymbols + kDSymbols + kLiteralSymbols;

// The value range of each L, M and D symbol: base plus `extra` more bits.
inline constexpr std::array<std::uint8_t, kLSymbols> kLExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                    0, 0, 0, 0, 0, 0, 2, 3, 5, 8};
inline constexpr std::array<std::uint32_t, kLSymbols> kLBase = {0, 1, 2,  3,  4,  5,  6,  7,  8,  9,
                                                                10, 11, 12, 13, 14, 15, 16, 20, 28, 60};
inline constexpr std::array<std::uint8_t, kMSymbols> kMExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                    0, 0, 0, 0, 0, 0, 3, 5, 8, 11};
inline constexpr std::array<std::uint32_t, kMSymbols> kMBase = {0,  1,  2,  3,  4,  5,  6,  7,  8,   9,
                                                                10, 11, 12, 13, 14, 15, 16, 24, 56, 312};
inline constexpr std::array<std::uint8_t, kDSymbols> kDExtraBits = [] {
  std::array<std::uint8_t, kDSymbols> extra{};
  for (unsigned s = 0; s < kDSymbols; ++s) extra[s] = static_cast<std::uint8_t>(s / 4);
  return extra;
}();
inline constexpr std::array<std::uint32_t, kDSymbols> kDBase = [] {
  std::array<std::uint32_t, kDSymbols> base{};
  for (unsigned s = 1; s < kDSymbols; ++s) base[s] = base[s - 1] + (1u << kDExtraBits[s - 1]);
  return base;
}();
static_assert(kDBase[63] + (1u << kDExtraBits[63]) - 1 == kMaxD);

// The symbol whose range holds `value` (the value must be within the table).
inline unsigned lSymbol(std::uint32_t value) {
  if (value < 16) return value;
  return value < 20 ? 16 : value < 28 ? 17 : value < 60 ? 18 : 19;
}
inline unsigned mSymbol(std::uint32_t value) {
  if (value < 16) return value;
  return value < 24 ? 16 : value < 56 ? 17 : value < 312 ? 18 : 19;
}
inline unsigned dSymbol(std::uint32_t value) {
  // Symbols 4g..4g+3 have g extra bits each, so group g starts at the value
  // 4 * 2^g - 4 (0, 4, 12, 28, ...).
  unsigned group = std::bit_width((value + 4) >> 2) - 1;
  unsigned groupStart = (4u << group) - 4;
  return 4 * group + ((value - groupStart) >> group);
}

// The normalised frequencies of one block, in their stored order.
struct Frequencies {
  std::array<std::uint16_t, kLSymbols> l{};
  std::array<std::uint16_t, kMSymbols> m{};
  std::array<std::uint16_t, kDSymbols> d{};
  std::array<std::uint16_t, kLiteralSymbols> literal{};

  // Visits all values in stored order (L, M, D, literal).
  template <class F>
  void forEach(F&& f) {
    for (auto& v : l) f(v);
    for (auto& v : m) f(v);
    for (auto& v : d) f(v);
    for (auto& v : literal) f(v);
  }
};

// The fields of an LZFSE block header, whichever version stores them.
struct LzfseBlockHeader {
  std::uint32_t nRawBytes = 0;
  std::uint32_t nLiterals = 0;  // padding included, a multiple of 4
  std::uint32_t nMatches = 0;
  std::uint32_t nLiteralPayloadBytes = 0;
  std::uint32_t nLmdPayloadBytes = 0;
  // Unused bits at the top of the last byte of each payload (the header
  // stores their negation).
  unsigned literalPad = 0;
  unsigned lmdPad = 0;
  std::array<std::uint16_t, 4> literalState{};
  std::uint16_t lState = 0, mState = 0, dState = 0;
  Frequencies freq;
};

inline unsigned frequencySum(std::span<const std::uint16_t> freq) {
  unsigned sum = 0;
  for (auto f : freq) sum += f;
  return sum;
}

// Number of bits a symbol of frequency f reads in the low states it owns
// (the high ones read one bit less): log2(N) - floor(log2(f)).
inline unsigned stateShift(unsigned f, unsigned stateCount) {
  return std::countr_zero(stateCount) - (std::bit_width(f) - 1);
}

// Walks the states of a table with frequencies summing to `stateCount`:
// each symbol owns a contiguous run of states in symbol order; calls
// f(state, symbol, nbits, base), the decoder reading nbits and moving to
// base + bits.
template <class F>
void forEachState(std::span<const std::uint16_t> freq, unsigned stateCount, F&& f) {
  unsigned state = 0;
  for (unsigned symbol = 0; symbol < freq.size(); ++symbol) {
    unsigned count = freq[symbol];
    if (count == 0) continue;
    unsigned k = stateShift(count, stateCount);
    unsigned j0 = ((2 * stateCount) >> k) - count;
    for (unsigned j = 0; j < count; ++j, ++state) {
      if (j < j0) {
        f(state, symbol, k, ((count + j) << k) - stateCount);
      } else {
        f(state, symbol, k - 1, (j - j0) << (k - 1));
      }
    }
  }
}

// A literal state: the symbol, and the next state base + `nbits` more bits
// (`mask` is 2^nbits - 1, so that decoders need no shift to make it).
struct LiteralDecoderEntry {
  std::uint8_t nbits;
  std::uint8_t symbol;
  std::uint16_t base;
  std::uint32_t mask;
};

// An L, M or D state: the state bits and the value's extra bits are read as
// one number of `totalBits`, the extra bits being its low part.
struct ValueDecoderEntry {
  std::uint8_t totalBits;
  std::uint8_t extraBits;
  std::uint16_t base;
  std::uint32_t valueBase;
  std::uint32_t totalMask;
  std::uint32_t extraMask;
};

inline void buildLiteralDecoderTable(std::span<const std::uint16_t> freq, LiteralDecoderEntry* table) {
  forEachState(freq, kLiteralStates, [&](unsigned state, unsigned symbol, unsigned nbits, unsigned base) {
    table[state] = {static_cast<std::uint8_t>(nbits), static_cast<std::uint8_t>(symbol), static_cast<std::uint16_t>(base),
                    (1u << nbits) - 1};
  });
}

inline void buildValueDecoderTable(std::span<const std::uint16_t> freq, unsigned stateCount, const std::uint8_t* extraBits,
                                   const std::uint32_t* valueBase, ValueDecoderEntry* table) {
  forEachState(freq, stateCount, [&](unsigned state, unsigned symbol, unsigned nbits, unsigned base) {
    const unsigned total = nbits + extraBits[symbol];
    table[state] = {static_cast<std::uint8_t>(total), extraBits[symbol], static_cast<std::uint16_t>(base), valueBase[symbol],
                    (1u << total) - 1, (1u << extraBits[symbol]) - 1};
  });
}

// Encoder side of one symbol (the inverse of forEachState): from state S
// the encoder writes the low `k` bits of S and moves to deltaK + (S >> k)
// when S >= threshold, else the low k-1 bits and deltaK1 + (S >> (k-1)).
struct EncoderSymbol {
  std::int32_t k = 0;
  std::int32_t threshold = 0;
  std::int32_t deltaK = 0;
  std::int32_t deltaK1 = 0;
};

inline void buildEncoderTable(std::span<const std::uint16_t> freq, unsigned stateCount, EncoderSymbol* table) {
  int start = 0;
  for (unsigned symbol = 0; symbol < freq.size(); ++symbol) {
    int f = freq[symbol];
    if (f == 0) {
      table[symbol] = {};
      continue;
    }
    int k = static_cast<int>(stateShift(static_cast<unsigned>(f), stateCount));
    int n = static_cast<int>(stateCount);
    table[symbol] = {k, (f << k) - n, start - f + (n >> k), start - f + ((2 * n) >> k)};
    start += f;
  }
}

}  // namespace compression::lzfse
