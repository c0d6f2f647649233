/*
 * Creates, parses, prints, compares and hashes 16-byte identifiers. A new one is filled from the
 * system's random source and then stamped with its version and variant bits. Parsing looks
 * characters up in a table built at compile time, and accepts what printing produces.
 */
#include "Platform/Foundation/UUID.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "Platform/Foundation/FatalError.h"

namespace foundation {

namespace {

// The value of each hex digit, -1 for every other byte.
constexpr std::array<std::int8_t, 256> hexValues = [] {
  std::array<std::int8_t, 256> values{};
  for (auto& value : values) value = -1;
  for (int c = '0'; c <= '9'; ++c) values[c] = static_cast<std::int8_t>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) values[c] = static_cast<std::int8_t>(c - 'A' + 10);
  for (int c = 'a'; c <= 'f'; ++c) values[c] = static_cast<std::int8_t>(c - 'a' + 10);
  return values;
}();

// Where each byte's two digits start in the text.
constexpr std::size_t digitPositions[16] = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};

}  // namespace

UUID::UUID() {
  std::size_t filled = 0;
  // `getrandom` may return fewer bytes than asked for, so each round continues behind those
  // already filled.
  while (filled < bytes_.size()) {
    ssize_t got = getrandom(bytes_.data() + filled, bytes_.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      // Identities made from anything weaker could collide across machines.
      fatalError(std::string("UUID: no random source: ") + std::strerror(errno));
    }
    filled += static_cast<std::size_t>(got);
  }
  // Only the marked bits are replaced: 0xFF becomes 0x4F here and 0xBF in byte 8.
  bytes_[6] = static_cast<std::uint8_t>((bytes_[6] & 0x0F) | 0x40);
  bytes_[8] = static_cast<std::uint8_t>((bytes_[8] & 0x3F) | 0x80);
}

std::optional<UUID> UUID::withUUIDString(std::string_view text) {
  if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return std::nullopt;
  Bytes bytes{};
  int invalid = 0;
  for (std::size_t i = 0; i < 16; ++i) {
    // The cast keeps bytes above 0x7F from becoming negative indexes.
    int high = hexValues[static_cast<unsigned char>(text[digitPositions[i]])];
    int low = hexValues[static_cast<unsigned char>(text[digitPositions[i] + 1])];
    // A -1 from either digit makes `invalid` negative for good, so one test after the loop covers
    // all 32 digits. The valid pair "6", "1" gives 6 << 4 | 1 = 0x61.
    invalid |= high | low;
    bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  if (invalid < 0) return std::nullopt;
  return UUID(bytes);
}

std::string UUID::uuidString() const {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes_.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += digits[bytes_[i] >> 4];
    text += digits[bytes_[i] & 0x0F];
  }
  return text;
}

bool operator==(const UUID& a, const UUID& b) {
  std::uint64_t a0, a1, b0, b1;
  // Copied because a byte array need not be aligned for 64-bit reads.
  std::memcpy(&a0, a.bytes_.data(), 8);
  std::memcpy(&a1, a.bytes_.data() + 8, 8);
  std::memcpy(&b0, b.bytes_.data(), 8);
  std::memcpy(&b1, b.bytes_.data() + 8, 8);
  return a0 == b0 && a1 == b1;
}

std::size_t UUID::hash() const {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  std::memcpy(&high, bytes_.data(), 8);
  std::memcpy(&low, bytes_.data() + 8, 8);
  // Without the multiplication, every identifier with two equal halves would hash the same value,
  // 0.
  return std::hash<std::uint64_t>()(high ^ (low * 0x9E3779B97F4A7C15ULL));
}

}  // namespace foundation
