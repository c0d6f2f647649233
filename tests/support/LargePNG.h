#pragma once
// Pictures far larger in pixels than in bytes, for the limits of decoding.
// Link zlib where this is used.

#include <zlib.h>

#include <cstdint>
#include <string>

namespace wendaro::testing {

// A valid PNG of the size, 1-bit grey and all black, so that it takes a few
// KB whatever its size (a 16000 × 16000 one would need 1 GB once decoded).
// Rows are compressed one at a time.
inline std::string largePNGBytes(std::uint32_t width, std::uint32_t height) {
  auto be32 = [](std::uint32_t value) {
    return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                       static_cast<char>(value)};
  };
  auto chunk = [&](const std::string& type, const std::string& data) {
    std::string typed = type + data;
    auto crc = crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
    return be32(static_cast<std::uint32_t>(data.size())) + typed + be32(static_cast<std::uint32_t>(crc));
  };
  std::string header = be32(width) + be32(height) + std::string{1, 0, 0, 0, 0};  // depth 1, grey
  std::string compressed;
  z_stream stream{};
  deflateInit(&stream, 9);
  const std::string row(1 + (width + 7) / 8, '\0');
  std::string out(64 * 1024, '\0');
  for (std::uint32_t y = 0; y <= height; ++y) {
    const bool last = y == height;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
    stream.avail_in = last ? 0 : static_cast<uInt>(row.size());
    do {
      stream.next_out = reinterpret_cast<Bytef*>(out.data());
      stream.avail_out = static_cast<uInt>(out.size());
      deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
      compressed.append(out.data(), out.size() - stream.avail_out);
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", compressed) + chunk("IEND", "");
}

}  // namespace wendaro::testing
