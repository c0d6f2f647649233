// The LZFSE encoder: every test input comes back through our decoder, in
// the block kinds the platform's encoder chooses.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Platform/Compression/CompressionStream.h"
#include "Platform/Compression/Lzfse.h"
#include "Platform/Compression/LzfseFormat.h"
#include "tests/Platform/Compression/LzfseTestData.h"

namespace {

using namespace wendaro::testing;
using Bytes = std::vector<std::uint8_t>;

Bytes roundTrip(const Bytes& input, Bytes* encoded = nullptr) {
  Bytes stream = compression::lzfseEncode(input);
  Bytes output = compression::lzfseDecode(stream, compression::kDefaultOutputLimit);
  if (encoded) *encoded = std::move(stream);
  return output;
}

std::set<std::string> kindsOf(const Bytes& stream) {
  auto kinds = lzfseBlockKinds(stream);
  return {kinds.begin(), kinds.end()};
}

struct Input {
  const char* name;
  std::set<std::string> kinds;  // the reference encoder's, from the manifest
};

const Input kInputs[] = {
    {"empty.bin", {"bvx-", "bvx$"}},
    {"one-byte.bin", {"bvx-", "bvx$"}},
    {"short.txt", {"bvxn", "bvx$"}},
    {"run-21.bin", {"bvxn", "bvx$"}},
    {"random-1000.bin", {"bvx-", "bvx$"}},
    {"text-4095.txt", {"bvxn", "bvx$"}},
    {"text-4096.txt", {"bvx2", "bvx$"}},
    {"text-10k.txt", {"bvx2", "bvx$"}},
    {"run-5000.bin", {"bvx2", "bvx$"}},
    {"random-20000.bin", {"bvx2", "bvx$"}},
    {"records-200k.json", {"bvx2", "bvx$"}},
    {"random-1m.bin", {"bvx2", "bvx$"}},
    {"repetitive-1m.bin", {"bvx2", "bvx$"}},
};

TEST(LzfseEncoder, EveryTestInputComesBackInTheReferenceBlockKinds) {
  for (const Input& in : kInputs) {
    SCOPED_TRACE(in.name);
    const Bytes input = lzfseInput(in.name);
    Bytes encoded;
    EXPECT_EQ(roundTrip(input, &encoded), input);
    EXPECT_EQ(kindsOf(encoded), in.kinds);
  }
}

TEST(LzfseEncoder, RegeneratedInputsMatchTheManifest) {
  EXPECT_EQ(sha256Hex(lzfseInput("random-1m.bin")), "2a055c0ce0d1727423c0e4581cbe19d9c8d43c283516477e5b32580dad4f30ec");
  EXPECT_EQ(sha256Hex(lzfseInput("repetitive-1m.bin")), "a11438067eb98fbd910a78a605f7fdd263610e80ec70230e3053c0e7c3306d18");
}

TEST(LzfseEncoder, WritesThePlatformsSmallStreamsAndSwitchPoints) {
  // Empty input: a raw block of length 0, then the end.
  EXPECT_EQ(compression::lzfseEncode({}), Bytes({0x62, 0x76, 0x78, 0x2D, 0, 0, 0, 0, 0x62, 0x76, 0x78, 0x24}));
  // Below 8 bytes always raw, however repetitive.
  EXPECT_EQ(kindsOf(compression::lzfseEncode(Bytes(7, 'a'))), std::set<std::string>({"bvx-", "bvx$"}));
  // From 8 bytes LZVN, when it is smaller than the input.
  EXPECT_EQ(kindsOf(compression::lzfseEncode(Bytes(8, 'a'))), std::set<std::string>({"bvx-", "bvx$"}));
  EXPECT_EQ(kindsOf(compression::lzfseEncode(Bytes(20, 'a'))), std::set<std::string>({"bvxn", "bvx$"}));
  EXPECT_EQ(kindsOf(compression::lzfseEncode(Bytes(4095, 'a'))), std::set<std::string>({"bvxn", "bvx$"}));
  // From 4,096 bytes LZFSE, even for incompressible data.
  Bytes random = lzfseInput("random-20000.bin");
  random.resize(4096);
  EXPECT_EQ(kindsOf(compression::lzfseEncode(random)), std::set<std::string>({"bvx2", "bvx$"}));
}

TEST(LzfseEncoder, CompressesTheRecordsAsWellAsTheReference) {
  // The reference encoder writes 39,971 bytes.
  EXPECT_LE(compression::lzfseEncode(lzfseInput("records-200k.json")).size(), 41000u);
}

// Inputs that push the encoder's block cutting and value tables.
TEST(LzfseEncoder, SyntheticInputsComeBack) {
  const Bytes random = lzfseInput("random-1m.bin");
  auto slice = [&](std::size_t n) { return Bytes(random.begin(), random.begin() + static_cast<std::ptrdiff_t>(n)); };
  std::vector<std::pair<const char*, Bytes>> inputs;

  // A match 200,000 bytes back: distances in the top classes.
  Bytes far = slice(200000);
  far.insert(far.end(), random.begin(), random.begin() + 200000);
  inputs.emplace_back("repeat from far back", far);

  // Distances just past the LZVN and mid-range class limits, short matches.
  Bytes mid;
  for (std::size_t gap : {1535u, 1536u, 16383u, 16384u, 65535u, 65536u}) {
    Bytes part = slice(gap);
    mid.insert(mid.end(), part.begin(), part.end());
    mid.insert(mid.end(), part.begin(), part.begin() + 40);
  }
  inputs.emplace_back("distances at class limits", mid);

  // All 256 byte values, rising runs of each: many block-local symbols.
  Bytes runs;
  for (int len = 1; runs.size() < 300000; ++len) {
    for (int b = 0; b < 256; ++b) runs.insert(runs.end(), static_cast<std::size_t>(len % 50 + 1), static_cast<std::uint8_t>(b));
  }
  inputs.emplace_back("runs of every byte value", runs);

  // Short repeats every few bytes: more than 10,000 triples per block.
  Bytes dense;
  for (std::size_t i = 0; dense.size() < 400000; ++i) {
    dense.push_back(random[i]);
    if (i % 3 == 0 && dense.size() >= 8) {
      const Bytes repeat(dense.end() - 8, dense.end() - 4);
      dense.insert(dense.end(), repeat.begin(), repeat.end());
    }
  }
  inputs.emplace_back("dense short matches", dense);

  for (const auto& [name, input] : inputs) {
    SCOPED_TRACE(name);
    EXPECT_EQ(roundTrip(input), input);
  }
}

// Incompressible input makes the matcher step over more and more positions;
// its last step can land past the end, and the literals flushed there must
// stop at the end too. Some length in every stretch of one step lands so.
TEST(LzfseEncoder, IncompressibleTailsOfEveryLengthComeBack) {
  const Bytes random = lzfseInput("random-1m.bin");
  for (std::size_t n = 30000; n < 30400; ++n) {
    const Bytes input(random.begin(), random.begin() + static_cast<std::ptrdiff_t>(n));
    ASSERT_EQ(roundTrip(input), input) << n << " bytes";
  }
}

// The value of every L, M and D maps to a class whose range holds it.
TEST(LzfseFormat, EveryValueFallsInItsClass) {
  using namespace compression::lzfse;
  for (std::uint32_t v = 0; v <= kMaxL; ++v) {
    unsigned s = lSymbol(v);
    ASSERT_TRUE(kLBase[s] <= v && v < kLBase[s] + (1u << kLExtraBits[s])) << v;
  }
  for (std::uint32_t v = 0; v <= kMaxM; ++v) {
    unsigned s = mSymbol(v);
    ASSERT_TRUE(kMBase[s] <= v && v < kMBase[s] + (1u << kMExtraBits[s])) << v;
  }
  for (std::uint32_t v = 0; v <= kMaxD; ++v) {
    unsigned s = dSymbol(v);
    ASSERT_TRUE(s < kDSymbols && kDBase[s] <= v && v < kDBase[s] + (1u << kDExtraBits[s])) << v;
  }
}

}  // namespace
