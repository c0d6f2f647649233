/*
 * Turns one LZVN payload back into raw bytes. A table built at compile time maps each opcode byte
 * to a kind, and the decode loop uses that kind to extract a literal count, a match length and
 * perhaps a new distance. Shared steps then copy the literals first and the match second. The
 * distance carries over from opcode to opcode within a call, and a failed check throws with
 * earlier output already written.
 */
#include <array>
#include <cstring>
#include <string>

#include "Platform/Compression/CodecError.h"
#include "Platform/Compression/LittleEndian.h"
#include "Platform/Compression/Lzvn.h"

namespace compression::lzvn {
namespace {

[[noreturn]] void fail(const char* reason) { throw CodecError(std::string("lzvn: ") + reason); }

enum class Kind : std::uint8_t {
  end,
  nop,
  undefined,
  smallLiteral,
  largeLiteral,
  smallMatch,
  largeMatch,
  smallDistance,
  mediumDistance,
  largeDistance,
  previousDistance,
};

// The order of tests matters because the patterns overlap: 0x06 and 0xF6 both end in 110, so exact
// bytes go first, then the high nibble, and the low three bits decide only what is left.
constexpr Kind kindOf(std::uint8_t b) {
  if (b == 0x06) return Kind::end;
  if (b == 0x0E || b == 0x16) return Kind::nop;
  switch (b & 0xF0) {
    case 0xF0: return b == 0xF0 ? Kind::largeMatch : Kind::smallMatch;
    case 0xE0: return b == 0xE0 ? Kind::largeLiteral : Kind::smallLiteral;
    case 0x70:
    case 0xD0: return Kind::undefined;
    case 0xA0:
    case 0xB0: return Kind::mediumDistance;
    default: break;
  }
  switch (b & 0x07) {
    case 0x07: return Kind::largeDistance;
    // 00MMM110 other than end and nop is unassigned.
    case 0x06: return (b >> 6) == 0 ? Kind::undefined : Kind::previousDistance;
    default: return Kind::smallDistance;
  }
}

constexpr auto kKinds = [] {
  std::array<Kind, 256> kinds{};
  for (unsigned b = 0; b < 256; ++b) kinds[b] = kindOf(static_cast<std::uint8_t>(b));
  return kinds;
}();

}  // namespace

void decode(std::span<const std::uint8_t> payload, const std::uint8_t* streamStart, std::uint8_t* out, std::uint8_t* end) {
  const std::uint8_t* ip = payload.data();
  const std::uint8_t* const ie = ip + payload.size();
  std::size_t distance = 0;  // none yet in this block
  for (;;) {
    if (ip == ie) fail("payload ends without the end opcode");
    const std::uint8_t b = *ip;
    const std::size_t avail = static_cast<std::size_t>(ie - ip);
    std::size_t opcodeSize = 1, literals = 0, match = 0, newDistance = 0;
    bool setsDistance = false;
    switch (kKinds[b]) {
      case Kind::end:
        // The seven bytes after 0x06 are counted but their values are not examined.
        if (avail < 8) fail("truncated end opcode");
        if (avail > 8) fail("bytes after the end opcode");
        if (out != end) fail("block ends before producing n_raw_bytes");
        return;
      case Kind::nop: ++ip; continue;
      case Kind::undefined: fail("undefined opcode");
      case Kind::smallLiteral: literals = b & 0x0F; break;
      case Kind::largeLiteral:
        if (avail < 2) fail("truncated opcode");
        // Counts 0 to 15 are left to the one-byte form, so this byte covers 16 to 271.
        literals = ip[1] + 16u;
        opcodeSize = 2;
        break;
      case Kind::smallMatch: match = b & 0x0F; break;
      case Kind::largeMatch:
        if (avail < 2) fail("truncated opcode");
        match = ip[1] + 16u;
        opcodeSize = 2;
        break;
      case Kind::smallDistance:
        if (avail < 2) fail("truncated opcode");
        literals = b >> 6;
        match = ((b >> 3) & 7) + 3u;
        // Low bits 6 and 7 select other kinds, so the largest distance here is 5 * 256 + 255 =
        // 1535.
        newDistance = (static_cast<std::size_t>(b & 7) << 8) | ip[1];
        setsDistance = true;
        opcodeSize = 2;
        break;
      case Kind::mediumDistance: {
        if (avail < 3) fail("truncated opcode");
        unsigned word = loadLE16(ip + 1);
        literals = (b >> 3) & 3;
        // The length's low two bits sit in the word: 0xA9 with word 0x1F42 gives 1 literal, match
        // (4 | 2) + 3 = 9 and distance 2000.
        match = (((b & 7u) << 2) | (word & 3u)) + 3;
        newDistance = word >> 2;
        setsDistance = true;
        opcodeSize = 3;
        break;
      }
      case Kind::largeDistance:
        if (avail < 3) fail("truncated opcode");
        literals = b >> 6;
        match = ((b >> 3) & 7) + 3u;
        newDistance = loadLE16(ip + 1);
        setsDistance = true;
        opcodeSize = 3;
        break;
      case Kind::previousDistance:
        literals = b >> 6;
        match = ((b >> 3) & 7) + 3u;
        break;
    }
    ip += opcodeSize;
    if (literals) {
      if (static_cast<std::size_t>(ie - ip) < literals) fail("literals run past the payload");
      if (static_cast<std::size_t>(end - out) < literals) fail("block produces more than n_raw_bytes");
      std::memcpy(out, ip, literals);
      ip += literals;
      out += literals;
    }
    if (setsDistance) distance = newDistance;
    if (match) {
      // Catches both a reuse before any distance was set and an encoded distance of zero.
      if (distance == 0) fail("match without a distance");
      // Measured after the literals were copied, so a match may start inside them.
      if (distance > static_cast<std::size_t>(out - streamStart)) fail("match distance before the start of the output");
      if (static_cast<std::size_t>(end - out) < match) fail("block produces more than n_raw_bytes");
      const std::uint8_t* from = out - distance;
      if (distance >= match) {
        std::memcpy(out, from, match);
      } else {
        // Source and destination overlap, so bytes must go forward one at a time: distance 1 with
        // match 5 repeats the last byte five times.
        for (std::size_t i = 0; i < match; ++i) out[i] = from[i];
      }
      out += match;
    }
  }
}

}  // namespace compression::lzvn
