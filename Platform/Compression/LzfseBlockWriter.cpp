#include "Platform/Compression/LzfseBlockWriter.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "Platform/Compression/LittleEndian.h"

namespace compression::lzfse {
namespace {

// Scales symbol counts to frequencies summing to `stateCount`: rounded to
// nearest, at least 1 for every symbol that occurs. A small excess or any
// shortfall goes to the most frequent symbol; a large excess is taken from
// all symbols in passes of growing weight. An empty table gets all states
// on symbol 0, so that every table sums to its state count.
void normalize(std::span<const std::uint32_t> counts, unsigned stateCount, std::span<std::uint16_t> freq) {
  std::uint64_t total = 0;
  for (auto c : counts) total += c;
  std::fill(freq.begin(), freq.end(), 0);
  if (total == 0) {
    freq[0] = static_cast<std::uint16_t>(stateCount);
    return;
  }
  int sum = 0;
  std::size_t largest = 0;
  for (std::size_t s = 0; s < counts.size(); ++s) {
    if (counts[s] == 0) continue;
    auto f = static_cast<int>((std::uint64_t(counts[s]) * stateCount + total / 2) / total);
    f = std::max(f, 1);
    freq[s] = static_cast<std::uint16_t>(f);
    sum += f;
    if (f > freq[largest]) largest = s;
  }
  int excess = sum - static_cast<int>(stateCount);
  if (excess <= 0 || excess < freq[largest] / 4) {
    freq[largest] = static_cast<std::uint16_t>(freq[largest] - excess);
    return;
  }
  for (int shift = 3; excess > 0; shift = std::max(shift - 1, 0)) {
    for (auto& f : freq) {
      if (f <= 1) continue;
      int take = std::min(excess, (f - 1) >> shift);
      f = static_cast<std::uint16_t>(f - take);
      excess -= take;
      if (excess == 0) break;
    }
  }
}

// Appends bits to a byte buffer, least significant bit first. Callers
// flush before at most 56 bits of writes.
class BitWriter {
 public:
  explicit BitWriter(std::size_t capacity) : bytes_(capacity + 8) {}

  void write(std::uint64_t value, unsigned n) {
    window_ |= value << count_;
    count_ += n;
  }
  void flush() {
    storeLE64(bytes_.data() + size_, window_);
    unsigned whole = count_ >> 3;
    size_ += whole;
    window_ = whole == 8 ? 0 : window_ >> (8 * whole);
    count_ &= 7;
  }
  // Ends the stream at a byte boundary; gives the number of pad bits.
  unsigned finish() {
    flush();
    unsigned pad = 0;
    if (count_ > 0) {
      pad = 8 - count_;
      bytes_[size_++] = static_cast<std::uint8_t>(window_);
      window_ = 0;
      count_ = 0;
    }
    bytes_.resize(size_);
    return pad;
  }
  std::vector<std::uint8_t>& bytes() { return bytes_; }
  std::size_t size() const { return size_; }
  // For the L/M/D payload, which starts with zero bytes.
  void skipZeroBytes(std::size_t n) {
    std::memset(bytes_.data() + size_, 0, n);
    size_ += n;
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t size_ = 0;
  std::uint64_t window_ = 0;
  unsigned count_ = 0;
};

// Branch-free: which of the two cases applies is as good as random.
inline void encodeSymbol(std::uint32_t& state, const EncoderSymbol& e, BitWriter& bits) {
  const auto s = static_cast<std::int32_t>(state);
  const bool low = s < e.threshold;
  const int n = e.k - low;
  bits.write(static_cast<std::uint32_t>(s) & ((1u << n) - 1), static_cast<unsigned>(n));
  state = static_cast<std::uint32_t>((low ? e.deltaK1 : e.deltaK) + (s >> n));
}

// The prefix code of one stored frequency: (code, bit count).
std::pair<std::uint32_t, unsigned> frequencyCode(unsigned v) {
  if (v < 2) return {v ? 2u : 0u, 2};
  if (v < 4) return {v == 2 ? 1u : 5u, 3};
  if (v < 8) return {3u + ((v - 4) << 3), 5};
  if (v < 24) return {7u + ((v - 8) << 4), 8};
  return {15u + ((v - 24) << 4), 14};
}

}  // namespace

EncodedLzfseBlock encodeLzfseBlock(std::span<const std::uint8_t> literalBytes, std::span<const StoredTriple> triples,
                                   std::uint32_t nRawBytes) {
  // Literals are padded to groups of four for the four interleaved states.
  std::vector<std::uint8_t> literals(literalBytes.begin(), literalBytes.end());
  while (literals.size() % 4 != 0) literals.push_back(0);
  const auto nLiterals = static_cast<std::uint32_t>(literals.size());
  const auto nMatches = static_cast<std::uint32_t>(triples.size());

  std::array<std::uint32_t, kLiteralSymbols> literalCounts{};
  std::array<std::uint32_t, kLSymbols> lCounts{};
  std::array<std::uint32_t, kMSymbols> mCounts{};
  std::array<std::uint32_t, kDSymbols> dCounts{};
  for (auto b : literals) ++literalCounts[b];
  for (const StoredTriple& t : triples) {
    ++lCounts[lSymbol(t.l)];
    ++mCounts[mSymbol(t.m)];
    ++dCounts[dSymbol(t.d)];
  }
  EncodedLzfseBlock block;
  LzfseBlockHeader& h = block.header;
  h.nRawBytes = nRawBytes;
  h.nLiterals = nLiterals;
  h.nMatches = nMatches;
  normalize(literalCounts, kLiteralStates, h.freq.literal);
  normalize(lCounts, kLStates, h.freq.l);
  normalize(mCounts, kMStates, h.freq.m);
  normalize(dCounts, kDStates, h.freq.d);

  std::array<EncoderSymbol, kLiteralSymbols> literalEnc;
  std::array<EncoderSymbol, kLSymbols> lEnc;
  std::array<EncoderSymbol, kMSymbols> mEnc;
  std::array<EncoderSymbol, kDSymbols> dEnc;
  buildEncoderTable(h.freq.literal, kLiteralStates, literalEnc.data());
  buildEncoderTable(h.freq.l, kLStates, lEnc.data());
  buildEncoderTable(h.freq.m, kMStates, mEnc.data());
  buildEncoderTable(h.freq.d, kDStates, dEnc.data());

  // Both payloads are written backwards: the decoder reads them from the end.
  BitWriter literalBits(nLiterals * 10 / 8 + 8);
  std::array<std::uint32_t, 4> literalState{};
  for (std::uint32_t i = nLiterals; i > 0; i -= 4) {
    literalBits.flush();
    for (int j = 3; j >= 0; --j) encodeSymbol(literalState[j], literalEnc[literals[i - 4 + j]], literalBits);
  }
  h.literalPad = literalBits.finish();
  for (unsigned j = 0; j < 4; ++j) h.literalState[j] = static_cast<std::uint16_t>(literalState[j]);

  // The L/M/D payload starts with 8 zero bytes: decoders that refill a
  // 64-bit register backwards need them to stay inside the payload.
  BitWriter lmdBits(8 + nMatches * 7 + 8);
  lmdBits.skipZeroBytes(8);
  std::uint32_t lState = 0, mState = 0, dState = 0;
  for (std::uint32_t i = nMatches; i-- > 0;) {
    lmdBits.flush();
    const StoredTriple& t = triples[i];
    unsigned ls = lSymbol(t.l), ms = mSymbol(t.m), ds = dSymbol(t.d);
    lmdBits.write(t.d - kDBase[ds], kDExtraBits[ds]);
    encodeSymbol(dState, dEnc[ds], lmdBits);
    lmdBits.write(t.m - kMBase[ms], kMExtraBits[ms]);
    encodeSymbol(mState, mEnc[ms], lmdBits);
    lmdBits.write(t.l - kLBase[ls], kLExtraBits[ls]);
    encodeSymbol(lState, lEnc[ls], lmdBits);
  }
  h.lmdPad = lmdBits.finish();
  h.lState = static_cast<std::uint16_t>(lState);
  h.mState = static_cast<std::uint16_t>(mState);
  h.dState = static_cast<std::uint16_t>(dState);

  block.literalPayload = std::move(literalBits.bytes());
  block.lmdPayload = std::move(lmdBits.bytes());
  h.nLiteralPayloadBytes = static_cast<std::uint32_t>(block.literalPayload.size());
  h.nLmdPayloadBytes = static_cast<std::uint32_t>(block.lmdPayload.size());
  return block;
}

void appendV2Block(const EncodedLzfseBlock& block, std::vector<std::uint8_t>& out) {
  const LzfseBlockHeader& h = block.header;
  Frequencies freq = h.freq;
  BitWriter tableBits(kFrequencyCount * 14 / 8 + 8);
  freq.forEach([&](std::uint16_t& value) {
    auto [code, n] = frequencyCode(value);
    tableBits.write(code, n);
    tableBits.flush();
  });
  tableBits.finish();

  const std::uint64_t headerSize = kV2FixedHeaderSize + tableBits.size();
  const std::uint64_t w0 = h.nLiterals | (std::uint64_t(h.nLiteralPayloadBytes) << 20) |
                           (std::uint64_t(h.nMatches) << 40) | (std::uint64_t(7 - h.literalPad) << 60);
  const std::uint64_t w1 = h.literalState[0] | (std::uint64_t(h.literalState[1]) << 10) |
                           (std::uint64_t(h.literalState[2]) << 20) | (std::uint64_t(h.literalState[3]) << 30) |
                           (std::uint64_t(h.nLmdPayloadBytes) << 40) | (std::uint64_t(7 - h.lmdPad) << 60);
  const std::uint64_t w2 = headerSize | (std::uint64_t(h.lState) << 32) | (std::uint64_t(h.mState) << 42) |
                           (std::uint64_t(h.dState) << 52);

  std::uint8_t header[kV2FixedHeaderSize];
  storeLE32(header, kV2Magic);
  storeLE32(header + 4, h.nRawBytes);
  storeLE64(header + 8, w0);
  storeLE64(header + 16, w1);
  storeLE64(header + 24, w2);
  out.insert(out.end(), header, header + kV2FixedHeaderSize);
  out.insert(out.end(), tableBits.bytes().begin(), tableBits.bytes().end());
  out.insert(out.end(), block.literalPayload.begin(), block.literalPayload.end());
  out.insert(out.end(), block.lmdPayload.begin(), block.lmdPayload.end());
}

}  // namespace compression::lzfse
