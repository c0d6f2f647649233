/*
 * Supplies the LZFSE tests with input data and with helpers to check results. An input is either
 * rebuilt in memory from a fixed seed or pattern, or read from the test data folder, whose
 * presence is checked on each read so that a missing folder or file throws. The digest helper lets
 * a test confirm that rebuilt bytes are the expected ones. The block walker hops from header to
 * header without decoding any payload.
 */
#include "tests/Platform/Compression/LzfseTestData.h"

#include <glib.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace wendaro::testing {
namespace {

// The generator the test inputs were made with (see gen_inputs.py).
class SplitMix64 {
 public:
  explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    state_ += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::vector<std::uint8_t> bytes(std::size_t n) {
    std::vector<std::uint8_t> out;
    out.reserve(n + 8);
    // Each draw adds eight bytes, low byte first, so the loop can overshoot by up to seven: for n
    // = 10 it makes 16 and the resize keeps 10.
    while (out.size() < n) {
      std::uint64_t v = next();
      for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    out.resize(n);
    return out;
  }

 private:
  std::uint64_t state_;
};

// Copies instead of casting because fields may be unaligned. There is no bounds check: the caller
// must have four bytes at that offset.
std::uint32_t le32(std::span<const std::uint8_t> s, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, s.data() + at, 4);
  return v;
}
std::uint64_t le64(std::span<const std::uint8_t> s, std::size_t at) {
  std::uint64_t v;
  std::memcpy(&v, s.data() + at, 8);
  return v;
}

}  // namespace

std::filesystem::path lzfseTestDataDir() {
  const std::filesystem::path dir = WENDARO_LZFSE_TESTDATA_DIR;
  if (!std::filesystem::is_directory(dir)) {
    throw std::runtime_error("LZFSE test data missing: no folder " + dir.string());
  }
  return dir;
}

std::vector<std::uint8_t> readLzfseTestFile(const std::string& relativePath) {
  const std::filesystem::path path = lzfseTestDataDir() / relativePath;
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("LZFSE test data missing: no file " + path.string());
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> lzfseInput(const std::string& name) {
  constexpr std::size_t kMiB = std::size_t(1) << 20;
  if (name == "random-1m.bin") return SplitMix64(0x4C5A465345).bytes(kMiB);
  if (name == "repetitive-1m.bin") {
    static constexpr char kLine[] = "repeat me: the same forty byte line ...\n";
    std::vector<std::uint8_t> out(kMiB, 0);
    // Only the first half gets the line, the rest stays zero. The modulus 40 leaves out the
    // literal's terminating NUL.
    for (std::size_t i = 0; i < kMiB / 2; ++i) out[i] = static_cast<std::uint8_t>(kLine[i % 40]);
    return out;
  }
  return readLzfseTestFile("inputs/" + name);
}

std::string sha256Hex(std::span<const std::uint8_t> bytes) {
  gchar* text = g_compute_checksum_for_data(G_CHECKSUM_SHA256, bytes.data(), bytes.size());
  std::string hex(text);
  g_free(text);
  return hex;
}

std::vector<std::string> lzfseBlockKinds(std::span<const std::uint8_t> stream) {
  std::vector<std::string> kinds;
  std::size_t pos = 0;
  while (pos + 4 <= stream.size()) {
    std::string magic(reinterpret_cast<const char*>(stream.data() + pos), 4);
    // Recorded before it is recognised, so an unknown magic ends the list.
    kinds.push_back(magic);
    if (magic == "bvx$") break;
    if (magic == "bvx-") {
      pos += 8 + le32(stream, pos + 4);
    } else if (magic == "bvxn") {
      pos += 12 + le32(stream, pos + 8);
    } else if (magic == "bvx1") {
      pos += 772 + std::size_t(le32(stream, pos + 20)) + le32(stream, pos + 24);
    } else if (magic == "bvx2") {
      // The header size, in the low 32 bits at offset 24, already covers the magic; the two 20-bit
      // payload sizes are added to it.
      pos += (le64(stream, pos + 24) & 0xFFFFFFFF) + ((le64(stream, pos + 8) >> 20) & 0xFFFFF) +
             ((le64(stream, pos + 16) >> 40) & 0xFFFFF);
    } else {
      break;
    }
  }
  return kinds;
}

}  // namespace wendaro::testing
