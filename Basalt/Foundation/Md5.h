#pragma once
// MD5 digests (RFC 1321) written as 32 lower-case hexadecimal digits, and
// bytes written as hexadecimal text.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace basalt {

// String.md5Hex: the digest of the text's UTF-8 bytes (no terminating zero).
std::string md5Hex(std::string_view text);

// OvUnsafeByteRepresentable.md5Hex: the digest of a byte container's bytes
// (byte vectors, arrays and Data pass as a span). Every byte counts, however
// many there are.
std::string md5Hex(std::span<const std::uint8_t> bytes);

// Every byte as two lower-case hexadecimal digits, in order; no bytes give
// the empty text.
std::string hexString(std::span<const std::uint8_t> bytes);

}  // namespace basalt
