#pragma once
// LZVN, the byte-oriented code inside "bvxn" blocks of an LZFSE stream.

#include <cstdint>
#include <span>
#include <vector>

namespace compression::lzvn {

// Decodes one block payload into [out, end): it must end with the end
// opcode as its last 8 bytes and produce exactly end - out bytes. Matches
// may reach back to `streamStart` (earlier blocks). Throws CodecError.
void decode(std::span<const std::uint8_t> payload, const std::uint8_t* streamStart, std::uint8_t* out, std::uint8_t* end);

// The opcodes of the whole input, end opcode included (no block header).
std::vector<std::uint8_t> encode(std::span<const std::uint8_t> input);

}  // namespace compression::lzvn
