// The LZFSE encoder. Small inputs become one raw or LZVN block; larger ones
// go through a hash-set matcher (4 candidates per 4-byte hash, lazy choice
// between overlapping matches) into L/M/D triples, which are cut into
// blocks within the format's limits and written as "bvx2" blocks with
// tANS-coded literals and triples.

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <vector>

#include "Platform/Compression/LittleEndian.h"
#include "Platform/Compression/Lzfse.h"
#include "Platform/Compression/LzfseFormat.h"
#include "Platform/Compression/Lzvn.h"

namespace compression {
namespace {

using namespace lzfse;

constexpr std::size_t kLzvnThreshold = 4096;
constexpr std::size_t kRawThreshold = 8;
// Positions are 32-bit; longer inputs are matched in segments of this size.
constexpr std::size_t kSegmentSize = std::size_t(1) << 30;
constexpr unsigned kHashBits = 14;
constexpr unsigned kWays = 4;
constexpr std::int32_t kMinMatch = 4;
// A match this long is taken at once instead of looking for a longer one.
constexpr std::int32_t kGoodMatch = 40;
// Literals without a match are written out in runs of this many.
constexpr std::int32_t kLiteralRun = 8 * static_cast<std::int32_t>(kMaxL);
// No match starts this close to the end (the matcher reads 8 bytes ahead).
constexpr std::int32_t kEndMargin = 8;

void appendLE32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  std::uint8_t bytes[4];
  storeLE32(bytes, value);
  out.insert(out.end(), bytes, bytes + 4);
}

void appendRawBlocks(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> input) {
  do {
    std::size_t n = std::min<std::size_t>(input.size(), std::numeric_limits<std::uint32_t>::max());
    appendLE32(out, kRawMagic);
    appendLE32(out, static_cast<std::uint32_t>(n));
    out.insert(out.end(), input.begin(), input.begin() + static_cast<std::ptrdiff_t>(n));
    input = input.subspan(n);
  } while (!input.empty());
}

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

inline void encodeSymbol(std::uint32_t& state, const EncoderSymbol& e, BitWriter& bits) {
  auto s = static_cast<std::int32_t>(state);
  if (s >= e.threshold) {
    bits.write(static_cast<std::uint32_t>(s) & ((1u << e.k) - 1), static_cast<unsigned>(e.k));
    state = static_cast<std::uint32_t>(e.deltaK + (s >> e.k));
  } else {
    bits.write(static_cast<std::uint32_t>(s) & ((1u << (e.k - 1)) - 1), static_cast<unsigned>(e.k - 1));
    state = static_cast<std::uint32_t>(e.deltaK1 + (s >> (e.k - 1)));
  }
}

// The prefix code of one stored frequency: (code, bit count).
std::pair<std::uint32_t, unsigned> frequencyCode(unsigned v) {
  if (v < 2) return {v ? 2u : 0u, 2};
  if (v < 4) return {v == 2 ? 1u : 5u, 3};
  if (v < 8) return {3u + ((v - 4) << 3), 5};
  if (v < 24) return {7u + ((v - 8) << 4), 8};
  return {15u + ((v - 24) << 4), 14};
}

struct Triple {
  std::uint32_t l;
  std::uint32_t m;
  std::uint32_t d;  // 0: literals only, any distance will do
};

class BlockWriter {
 public:
  explicit BlockWriter(std::vector<std::uint8_t>& out) : out_(out) {
    literals_.reserve(kMaxLiterals);
    triples_.reserve(kMaxMatches);
  }

  // Adds one triple with its literals, starting a new block when this one
  // would pass a limit.
  void add(const std::uint8_t* literals, std::uint32_t l, std::uint32_t m, std::uint32_t d) {
    if (triples_.size() == kMaxMatches || literals_.size() + l > kMaxLiterals - 3) flush();
    literals_.insert(literals_.end(), literals, literals + l);
    triples_.push_back({l, m, d});
    rawBytes_ += l + m;
  }

  void flush() {
    if (triples_.empty()) return;
    writeBlock();
    literals_.clear();
    triples_.clear();
    rawBytes_ = 0;
  }

 private:
  void writeBlock();

  std::vector<std::uint8_t>& out_;
  std::vector<std::uint8_t> literals_;
  std::vector<Triple> triples_;
  std::uint32_t rawBytes_ = 0;
};

void BlockWriter::writeBlock() {
  // Literals are padded to groups of four for the four interleaved states.
  while (literals_.size() % 4 != 0) literals_.push_back(0);
  const auto nLiterals = static_cast<std::uint32_t>(literals_.size());
  const auto nMatches = static_cast<std::uint32_t>(triples_.size());

  // A distance equal to the previous one in the block is sent as 0; the
  // first triple of a block always carries one.
  std::vector<std::uint32_t> dFields(nMatches);
  std::uint32_t previous = 0;
  for (std::uint32_t i = 0; i < nMatches; ++i) {
    std::uint32_t d = triples_[i].d;
    if (d == 0) d = previous == 0 ? 1 : previous;
    dFields[i] = d == previous ? 0 : d;
    previous = d;
  }

  std::array<std::uint32_t, kLiteralSymbols> literalCounts{};
  std::array<std::uint32_t, kLSymbols> lCounts{};
  std::array<std::uint32_t, kMSymbols> mCounts{};
  std::array<std::uint32_t, kDSymbols> dCounts{};
  for (auto b : literals_) ++literalCounts[b];
  for (std::uint32_t i = 0; i < nMatches; ++i) {
    ++lCounts[lSymbol(triples_[i].l)];
    ++mCounts[mSymbol(triples_[i].m)];
    ++dCounts[dSymbol(dFields[i])];
  }
  Frequencies freq;
  normalize(literalCounts, kLiteralStates, freq.literal);
  normalize(lCounts, kLStates, freq.l);
  normalize(mCounts, kMStates, freq.m);
  normalize(dCounts, kDStates, freq.d);

  std::array<EncoderSymbol, kLiteralSymbols> literalEnc;
  std::array<EncoderSymbol, kLSymbols> lEnc;
  std::array<EncoderSymbol, kMSymbols> mEnc;
  std::array<EncoderSymbol, kDSymbols> dEnc;
  buildEncoderTable(freq.literal, kLiteralStates, literalEnc.data());
  buildEncoderTable(freq.l, kLStates, lEnc.data());
  buildEncoderTable(freq.m, kMStates, mEnc.data());
  buildEncoderTable(freq.d, kDStates, dEnc.data());

  // Both payloads are written backwards: the decoder reads them from the end.
  BitWriter literalBits(nLiterals * 10 / 8 + 8);
  std::array<std::uint32_t, 4> literalState{};
  for (std::uint32_t i = nLiterals; i > 0; i -= 4) {
    literalBits.flush();
    for (int j = 3; j >= 0; --j) encodeSymbol(literalState[j], literalEnc[literals_[i - 4 + j]], literalBits);
  }
  const unsigned literalPad = literalBits.finish();

  BitWriter lmdBits(8 + nMatches * 7 + 8);
  lmdBits.skipZeroBytes(8);
  std::uint32_t lState = 0, mState = 0, dState = 0;
  for (std::uint32_t i = nMatches; i-- > 0;) {
    lmdBits.flush();
    const Triple& t = triples_[i];
    unsigned ls = lSymbol(t.l), ms = mSymbol(t.m), ds = dSymbol(dFields[i]);
    lmdBits.write(dFields[i] - kDBase[ds], kDExtraBits[ds]);
    encodeSymbol(dState, dEnc[ds], lmdBits);
    lmdBits.write(t.m - kMBase[ms], kMExtraBits[ms]);
    encodeSymbol(mState, mEnc[ms], lmdBits);
    lmdBits.write(t.l - kLBase[ls], kLExtraBits[ls]);
    encodeSymbol(lState, lEnc[ls], lmdBits);
  }
  const unsigned lmdPad = lmdBits.finish();

  BitWriter tableBits(kFrequencyCount * 14 / 8 + 8);
  freq.forEach([&](std::uint16_t& value) {
    auto [code, n] = frequencyCode(value);
    tableBits.write(code, n);
    tableBits.flush();
  });
  tableBits.finish();

  const std::uint64_t headerSize = kV2FixedHeaderSize + tableBits.size();
  const std::uint64_t nLiteralPayload = literalBits.size(), nLmdPayload = lmdBits.size();
  const std::uint64_t w0 = nLiterals | (nLiteralPayload << 20) | (std::uint64_t(nMatches) << 40) |
                           (std::uint64_t(7 - literalPad) << 60);
  const std::uint64_t w1 = literalState[0] | (std::uint64_t(literalState[1]) << 10) |
                           (std::uint64_t(literalState[2]) << 20) | (std::uint64_t(literalState[3]) << 30) |
                           (nLmdPayload << 40) | (std::uint64_t(7 - lmdPad) << 60);
  const std::uint64_t w2 = headerSize | (std::uint64_t(lState) << 32) | (std::uint64_t(mState) << 42) |
                           (std::uint64_t(dState) << 52);

  std::uint8_t header[kV2FixedHeaderSize];
  storeLE32(header, kV2Magic);
  storeLE32(header + 4, rawBytes_);
  storeLE64(header + 8, w0);
  storeLE64(header + 16, w1);
  storeLE64(header + 24, w2);
  out_.insert(out_.end(), header, header + kV2FixedHeaderSize);
  out_.insert(out_.end(), tableBits.bytes().begin(), tableBits.bytes().end());
  out_.insert(out_.end(), literalBits.bytes().begin(), literalBits.bytes().end());
  out_.insert(out_.end(), lmdBits.bytes().begin(), lmdBits.bytes().end());
}

struct Match {
  std::int32_t start = 0;
  std::int32_t length = 0;  // 0: no match
  std::int32_t distance = 0;
  std::int32_t end() const { return start + length; }
};

// Finds matches in one segment and hands the triples to the block writer.
class Matcher {
 public:
  Matcher(const std::uint8_t* data, std::int32_t size, BlockWriter& blocks)
      : data_(data), size_(size), blocks_(blocks), table_(std::size_t(1) << kHashBits << 2) {}

  void run();

 private:
  struct Entry {
    std::int32_t pos;
    std::uint32_t value;
  };

  Match longestAt(std::int32_t pos);
  void emit(const Match& match);
  void emitLiterals(std::int32_t count);
  std::int32_t commonLength(std::int32_t a, std::int32_t b) const;

  const std::uint8_t* data_;
  std::int32_t size_;
  BlockWriter& blocks_;
  std::vector<Entry> table_;
  std::int32_t literalStart_ = 0;
};

std::int32_t Matcher::commonLength(std::int32_t a, std::int32_t b) const {
  std::int32_t n = 0;
  const std::int32_t max = size_ - a;
  while (n + 8 <= max) {
    std::uint64_t diff = loadLE64(data_ + a + n) ^ loadLE64(data_ + b + n);
    if (diff) return n + (std::countr_zero(diff) >> 3);
    n += 8;
  }
  while (n < max && data_[a + n] == data_[b + n]) ++n;
  return n;
}

// The longest match at `pos` among the four last positions with the same
// hash, extended backwards over pending literals; `pos` joins the set.
Match Matcher::longestAt(std::int32_t pos) {
  const std::uint32_t value = loadLE32(data_ + pos);
  Entry* set = &table_[((value * 2654435761u) >> (32 - kHashBits)) * kWays];
  Match best;
  for (unsigned w = 0; w < kWays; ++w) {
    if (set[w].value != value) continue;
    const std::int32_t distance = pos - set[w].pos;
    if (distance <= 0 || distance > static_cast<std::int32_t>(kMaxD)) continue;
    const std::int32_t length = kMinMatch + commonLength(pos + kMinMatch, set[w].pos + kMinMatch);
    if (length > best.length) best = {pos, length, distance};
  }
  set[3] = set[2];
  set[2] = set[1];
  set[1] = set[0];
  set[0] = {pos, value};
  if (best.length) {
    while (best.start > literalStart_ && best.start > best.distance &&
           data_[best.start - 1] == data_[best.start - 1 - best.distance]) {
      --best.start;
      ++best.length;
    }
  }
  return best;
}

void Matcher::emitLiterals(std::int32_t count) {
  while (count > 0) {
    auto l = static_cast<std::uint32_t>(std::min<std::int32_t>(count, kMaxL));
    blocks_.add(data_ + literalStart_, l, 0, 0);
    literalStart_ += static_cast<std::int32_t>(l);
    count -= static_cast<std::int32_t>(l);
  }
}

void Matcher::emit(const Match& match) {
  std::int32_t literals = match.start - literalStart_;
  while (literals > static_cast<std::int32_t>(kMaxL)) {
    emitLiterals(kMaxL);
    literals -= kMaxL;
  }
  auto l = static_cast<std::uint32_t>(literals);
  auto m = static_cast<std::uint32_t>(match.length);
  auto d = static_cast<std::uint32_t>(match.distance);
  const std::uint8_t* lit = data_ + literalStart_;
  while (m > kMaxM) {
    blocks_.add(lit, l, kMaxM, d);
    lit += l;
    l = 0;
    m -= kMaxM;
  }
  blocks_.add(lit, l, m, d);
  literalStart_ = match.end();
}

void Matcher::run() {
  for (auto& e : table_) e = {std::numeric_limits<std::int32_t>::min() / 2, 0};
  Match pending;
  const std::int32_t limit = size_ - kEndMargin;
  std::int32_t pos = 0;
  while (pos < limit) {
    Match candidate = longestAt(pos);
    if (candidate.length) {
      if (!pending.length) {
        pending = candidate;
      } else if (candidate.length > pending.length) {
        // A longer match overlapping the pending one: keep the pending
        // match's head when it is still worth a triple.
        if (candidate.start - pending.start >= kMinMatch) {
          pending.length = candidate.start - pending.start;
          emit(pending);
        }
        pending = candidate;
      }
    }
    if (pending.length >= kGoodMatch) {
      emit(pending);
      pos = pending.end();
      pending = {};
      continue;
    }
    ++pos;
    if (pending.length && pos >= pending.end()) {
      emit(pending);
      pending = {};
    } else if (!pending.length && pos - literalStart_ >= kLiteralRun) {
      emitLiterals(kLiteralRun);
    }
  }
  if (pending.length) emit(pending);
  emitLiterals(size_ - literalStart_);
}

}  // namespace

std::vector<std::uint8_t> lzfseEncode(std::span<const std::uint8_t> input) {
  std::vector<std::uint8_t> out;
  if (input.size() < kRawThreshold) {
    appendRawBlocks(out, input);
  } else if (input.size() < kLzvnThreshold) {
    std::vector<std::uint8_t> payload = lzvn::encode(input);
    if (payload.size() < input.size()) {
      appendLE32(out, kLzvnMagic);
      appendLE32(out, static_cast<std::uint32_t>(input.size()));
      appendLE32(out, static_cast<std::uint32_t>(payload.size()));
      out.insert(out.end(), payload.begin(), payload.end());
    } else {
      appendRawBlocks(out, input);
    }
  } else {
    out.reserve(input.size() / 2);
    BlockWriter blocks(out);
    for (std::size_t offset = 0; offset < input.size(); offset += kSegmentSize) {
      std::size_t n = std::min(kSegmentSize, input.size() - offset);
      Matcher(input.data() + offset, static_cast<std::int32_t>(n), blocks).run();
      blocks.flush();
    }
  }
  appendLE32(out, kEndMagic);
  return out;
}

}  // namespace compression
