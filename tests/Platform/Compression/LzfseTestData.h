#pragma once
// The LZFSE test vectors (tests/data/lzfse): reference encoder output,
// crafted streams, and their uncompressed inputs.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace wendaro::testing {

// tests/data/lzfse of the source tree. Throws std::runtime_error naming the
// folder when it is missing.
std::filesystem::path lzfseTestDataDir();

// A file of that folder, by its path inside it; throws when it is missing.
std::vector<std::uint8_t> readLzfseTestFile(const std::string& relativePath);

// An uncompressed input by name: read from inputs/, or regenerated for the
// two 1 MiB inputs that are not stored (random-1m.bin, repetitive-1m.bin).
std::vector<std::uint8_t> lzfseInput(const std::string& name);

std::string sha256Hex(std::span<const std::uint8_t> bytes);

// The block magics of an LZFSE stream in order, "bvx$" last (walking the
// headers only; the stream must be well-formed).
std::vector<std::string> lzfseBlockKinds(std::span<const std::uint8_t> stream);

}  // namespace wendaro::testing
