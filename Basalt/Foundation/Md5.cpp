#include "Basalt/Foundation/Md5.h"

#include <glib.h>

#include <algorithm>

namespace basalt {

std::string md5Hex(std::string_view text) {
  return md5Hex(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string md5Hex(std::span<const std::uint8_t> bytes) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_MD5);
  // The length argument is signed (and -1 means "up to a zero byte"), so
  // bytes go in slices that any length type holds.
  constexpr std::size_t kSlice = std::size_t(1) << 30;
  for (std::size_t offset = 0; offset < bytes.size(); offset += kSlice) {
    g_checksum_update(checksum, bytes.data() + offset, static_cast<gssize>(std::min(kSlice, bytes.size() - offset)));
  }
  std::uint8_t digest[16];
  gsize length = sizeof digest;
  g_checksum_get_digest(checksum, digest, &length);
  g_checksum_free(checksum);
  return hexString({digest, length});
}

std::string hexString(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 15]);
  }
  return text;
}

}  // namespace basalt
