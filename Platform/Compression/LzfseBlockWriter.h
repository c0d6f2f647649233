#pragma once
// Coding of one LZFSE block from its literals and L/M/D triples: the
// frequency tables fitted to them, the two backward tANS bit streams and
// the packed "bvx2" header.

#include <cstdint>
#include <span>
#include <vector>

#include "Platform/Compression/LzfseFormat.h"

namespace compression::lzfse {

// A triple as the block stores it: l literals, then m bytes copied from d
// back; d == 0 repeats the previous distance of the block.
struct StoredTriple {
  std::uint32_t l;
  std::uint32_t m;
  std::uint32_t d;
};

struct EncodedLzfseBlock {
  LzfseBlockHeader header;
  std::vector<std::uint8_t> literalPayload;
  std::vector<std::uint8_t> lmdPayload;
};

// Codes the literals (padded with zeros to a multiple of 4) and the
// triples, every value within its table (l <= 315, m <= 2359, d <= 262139),
// at most 10000 triples and 40000 literals. Nothing checks that the triples
// make sense: the header states `nRawBytes` as given.
EncodedLzfseBlock encodeLzfseBlock(std::span<const std::uint8_t> literals, std::span<const StoredTriple> triples,
                                   std::uint32_t nRawBytes);

// Appends the block as "bvx2": the header fields as they stand (payload
// sizes included) and then both payloads.
void appendV2Block(const EncodedLzfseBlock& block, std::vector<std::uint8_t>& out);

}  // namespace compression::lzfse
