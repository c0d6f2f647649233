// The LZVN encoder for inputs under 4,096 bytes: a greedy matcher with one
// candidate per hash, and the opcode choices that keep each match short to
// write (previous distance when it repeats, else the smallest distance form).

#include <algorithm>
#include <vector>

#include "Platform/Compression/LittleEndian.h"
#include "Platform/Compression/Lzvn.h"

namespace compression::lzvn {
namespace {

constexpr unsigned kHashBits = 12;
constexpr std::size_t kMinMatch = 4;
constexpr std::size_t kMaxDistance = 65535;
constexpr std::size_t kMaxLargeLiteral = 271;
constexpr std::size_t kMaxSmallMatch = 15, kMaxLargeMatch = 271;

class Writer {
 public:
  std::vector<std::uint8_t> out;

  void byte(unsigned b) { out.push_back(static_cast<std::uint8_t>(b)); }
  void bytes(const std::uint8_t* p, std::size_t n) { out.insert(out.end(), p, p + n); }

  // Literal opcodes for `n` bytes.
  void literals(const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
      std::size_t chunk;
      if (n >= 16) {
        chunk = std::min(n, kMaxLargeLiteral);
        byte(0xE0);
        byte(static_cast<unsigned>(chunk - 16));
      } else {
        chunk = n;
        byte(0xE0 | static_cast<unsigned>(chunk));
      }
      bytes(p, chunk);
      p += chunk;
      n -= chunk;
    }
  }

  // Match opcodes that reuse the current distance.
  void matchOnly(std::size_t m) {
    while (m > 0) {
      if (m >= 16) {
        std::size_t chunk = std::min(m, kMaxLargeMatch);
        byte(0xF0);
        byte(static_cast<unsigned>(chunk - 16));
        m -= chunk;
      } else {
        byte(0xF0 | static_cast<unsigned>(std::min(m, kMaxSmallMatch)));
        m = 0;
      }
    }
  }

  // `n` literals, then a match of `m` (>= 4) bytes at `distance`.
  void sequence(const std::uint8_t* lit, std::size_t n, std::size_t m, std::size_t distance) {
    // Up to 3 literals ride in the match opcode; the rest go first.
    if (n > 3) {
      literals(lit, n - 3);
      lit += n - 3;
      n = 3;
    }
    if (n == 0 && distance == previous_) {
      matchOnly(m);
      return;
    }
    const auto l = static_cast<unsigned>(n);
    // The LLMMMxxx forms hold matches of 3 to 10 - 2L bytes.
    std::size_t first = std::min<std::size_t>(m, 10 - 2 * l);
    if (distance == previous_) {
      byte((l << 6) | static_cast<unsigned>((first - 3) << 3) | 6);
      bytes(lit, n);
    } else if (distance < 1536) {
      byte((l << 6) | static_cast<unsigned>((first - 3) << 3) | static_cast<unsigned>(distance >> 8));
      byte(static_cast<unsigned>(distance & 0xFF));
      bytes(lit, n);
    } else if (distance < 16384) {
      first = std::min<std::size_t>(m, 34);
      const auto code = static_cast<unsigned>(first - 3);
      byte(0xA0 | (l << 3) | (code >> 2));
      std::uint8_t word[2];
      storeLE16(word, static_cast<std::uint16_t>((distance << 2) | (code & 3)));
      bytes(word, 2);
      bytes(lit, n);
    } else {
      byte((l << 6) | static_cast<unsigned>((first - 3) << 3) | 7);
      std::uint8_t word[2];
      storeLE16(word, static_cast<std::uint16_t>(distance));
      bytes(word, 2);
      bytes(lit, n);
    }
    previous_ = distance;
    matchOnly(m - first);
  }

  void end() {
    byte(0x06);
    out.insert(out.end(), 7, 0);
  }

 private:
  std::size_t previous_ = 0;
};

}  // namespace

std::vector<std::uint8_t> encode(std::span<const std::uint8_t> input) {
  const std::uint8_t* data = input.data();
  const std::size_t size = input.size();
  Writer writer;
  writer.out.reserve(size + size / 8 + 16);
  std::vector<std::size_t> table(std::size_t(1) << kHashBits, 0);  // position + 1
  std::size_t pos = 0, literalStart = 0;
  while (pos + kMinMatch <= size) {
    const std::uint32_t value = loadLE32(data + pos);
    std::size_t& slot = table[(value * 2654435761u) >> (32 - kHashBits)];
    const std::size_t candidate = slot;
    slot = pos + 1;
    if (candidate == 0 || pos + 1 - candidate > kMaxDistance || loadLE32(data + candidate - 1) != value) {
      ++pos;
      continue;
    }
    std::size_t from = candidate - 1, start = pos, end = pos + kMinMatch;
    while (end < size && data[end] == data[from + (end - start)]) ++end;
    while (start > literalStart && from > 0 && data[start - 1] == data[from - 1]) {
      --start;
      --from;
    }
    writer.sequence(data + literalStart, start - literalStart, end - start, start - from);
    pos = literalStart = end;
  }
  writer.literals(data + literalStart, size - literalStart);
  writer.end();
  return std::move(writer.out);
}

}  // namespace compression::lzvn
