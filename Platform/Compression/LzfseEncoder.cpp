// The LZFSE encoder. Small inputs become one raw or LZVN block; larger ones
// go through a hash-set matcher (4 candidates per 4-byte hash, lazy choice
// between overlapping matches) into L/M/D triples, which are cut into
// blocks within the format's limits and written as "bvx2" blocks.

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <vector>

#include "Platform/Compression/LittleEndian.h"
#include "Platform/Compression/Lzfse.h"
#include "Platform/Compression/LzfseBlockWriter.h"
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
// Positions after a match is found at which a longer one is looked for.
constexpr std::int32_t kLazySteps = 1;
// After 2^kSkipShift positions without a match the search steps by 2, then
// by 3, and so on: incompressible data is passed over quickly.
constexpr std::int32_t kSkipShift = 7;
// How many positions ahead the matcher fetches hash sets into the cache.
constexpr std::int32_t kPrefetchDistance = 16;
// No match starts this close to the end (the matcher reads 8 bytes ahead).
constexpr std::int32_t kEndMargin = 8;

void appendRawBlocks(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> input) {
  do {
    std::size_t n = std::min<std::size_t>(input.size(), std::numeric_limits<std::uint32_t>::max());
    appendLE32(out, kRawMagic);
    appendLE32(out, static_cast<std::uint32_t>(n));
    out.insert(out.end(), input.begin(), input.begin() + static_cast<std::ptrdiff_t>(n));
    input = input.subspan(n);
  } while (!input.empty());
}

class BlockBuilder {
 public:
  explicit BlockBuilder(std::vector<std::uint8_t>& out) : out_(out) {
    literals_.reserve(kMaxLiterals);
    triples_.reserve(kMaxMatches);
  }

  // Adds one triple with its literals, starting a new block when this one
  // would pass a limit. `d` is the true distance, 0 for literals only.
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
  std::vector<StoredTriple> triples_;  // true distances until written
  std::uint32_t rawBytes_ = 0;
};

void BlockBuilder::writeBlock() {
  // A distance equal to the previous one in the block is stored as 0; the
  // first triple of a block always carries one.
  std::uint32_t previous = 0;
  for (StoredTriple& t : triples_) {
    std::uint32_t d = t.d == 0 ? (previous == 0 ? 1 : previous) : t.d;
    t.d = d == previous ? 0 : d;
    previous = d;
  }
  appendV2Block(encodeLzfseBlock(literals_, triples_, rawBytes_), out_);
}

struct Match {
  std::int32_t start = 0;
  std::int32_t length = 0;  // 0: no match
  std::int32_t distance = 0;
  std::int32_t end() const { return start + length; }
};

// Finds matches in one segment and hands the triples to the block builder.
class Matcher {
 public:
  Matcher(const std::uint8_t* data, std::int32_t size, BlockBuilder& blocks)
      : data_(data), size_(size), blocks_(blocks), table_((std::size_t(1) << kHashBits) * kWays) {}

  void run();

 private:
  struct Entry {
    std::int32_t pos;
    std::uint32_t value;
  };

  Entry* setFor(std::uint32_t value) { return &table_[((value * 2654435761u) >> (32 - kHashBits)) * kWays]; }
  // The newest position goes first; the oldest drops out.
  static void push(Entry* set, Entry entry) {
    set[3] = set[2];
    set[2] = set[1];
    set[1] = set[0];
    set[0] = entry;
  }
  void insert(std::int32_t pos);
  Match longestAt(std::int32_t pos);
  void extendBackwards(Match& match) const;
  void emit(const Match& match);
  void emitLiterals(std::int32_t count);
  std::int32_t commonLength(std::int32_t a, std::int32_t b) const;

  const std::uint8_t* data_;
  std::int32_t size_;
  BlockBuilder& blocks_;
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
// hash; `pos` joins the set.
Match Matcher::longestAt(std::int32_t pos) {
  const std::uint32_t value = loadLE32(data_ + pos);
  Entry* set = setFor(value);
  // The sets are spread over half a megabyte: ask for one a few positions
  // ahead now, so that it is in the cache by the time it is needed.
  if (pos + kPrefetchDistance < size_ - 4) __builtin_prefetch(setFor(loadLE32(data_ + pos + kPrefetchDistance)));
  Match best;
  for (unsigned w = 0; w < kWays; ++w) {
    if (set[w].value != value) continue;
    const std::int32_t distance = pos - set[w].pos;
    if (distance <= 0 || distance > static_cast<std::int32_t>(kMaxD)) continue;
    // A candidate that differs where the best one ends cannot be longer.
    if (best.length && (best.length >= size_ - pos || data_[pos + best.length] != data_[set[w].pos + best.length])) continue;
    const std::int32_t length = kMinMatch + commonLength(pos + kMinMatch, set[w].pos + kMinMatch);
    if (length > best.length) best = {pos, length, distance};
  }
  push(set, {pos, value});
  return best;
}

void Matcher::insert(std::int32_t pos) {
  const std::uint32_t value = loadLE32(data_ + pos);
  push(setFor(value), {pos, value});
}

// Over the literals before the match, as far as they repeat too.
void Matcher::extendBackwards(Match& match) const {
  while (match.start > literalStart_ && match.start > match.distance &&
         data_[match.start - 1] == data_[match.start - 1 - match.distance]) {
    --match.start;
    ++match.length;
  }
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
  std::int32_t decideAt = 0;  // where the pending match is taken
  std::int32_t misses = 0;    // positions since the last match
  const std::int32_t limit = size_ - kEndMargin;
  std::int32_t pos = 0;
  while (pos < limit) {
    Match candidate = longestAt(pos);
    // Inside the pending match, only a match reaching past it can be longer.
    if (candidate.length && (!pending.length || candidate.end() > pending.end())) {
      extendBackwards(candidate);
      if (!pending.length) {
        pending = candidate;
        decideAt = pos + kLazySteps;
      } else if (candidate.length > pending.length) {
        // A longer match overlapping the pending one: keep the pending
        // match's head when it is still worth a triple.
        if (candidate.start - pending.start >= kMinMatch) {
          pending.length = candidate.start - pending.start;
          emit(pending);
        }
        pending = candidate;
        decideAt = pos + kLazySteps;
      }
    }
    if (pending.length && (pending.length >= kGoodMatch || pos >= decideAt || pos + 1 >= pending.end())) {
      emit(pending);
      // The match's last positions join the sets: the next match often
      // starts where this one ended.
      for (std::int32_t p = std::max(pos + 1, pending.end() - 2); p < pending.end() && p < limit; ++p) insert(p);
      pos = pending.end();
      pending = {};
      misses = 0;
      continue;
    }
    // Where nothing matches, look at fewer and fewer positions; a long step
    // stops at the limit, so that the literal runs below stay in the input.
    pos = std::min(pos + (pending.length ? 1 : 1 + (misses++ >> kSkipShift)), limit);
    if (!pending.length && pos - literalStart_ >= kLiteralRun) emitLiterals(kLiteralRun);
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
    BlockBuilder blocks(out);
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
