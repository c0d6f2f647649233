#pragma once
// LZFSE, the codec of the repository cache file: our own encoder and a
// strict decoder of its block stream (raw, LZVN and LZFSE blocks, ended by
// "bvx$").

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace compression {

// Encodes a whole buffer the way the platform does: below 8 bytes one raw
// block; below 4,096 bytes one LZVN block when it is smaller than the input,
// else a raw block; from 4,096 bytes LZFSE blocks (never raw: there is no
// caller buffer to overflow). Empty input gives an empty raw block and the end.
std::vector<std::uint8_t> lzfseEncode(std::span<const std::uint8_t> input);

// Decodes a whole stream. Blocks of every kind may come in any order and
// matches may reach into earlier blocks; bytes after "bvx$" are ignored.
// Throws CodecError when the input breaks any rule of the format (the reason
// names it) or would decode to more than `maxOutput` bytes. Never reads or
// writes outside its buffers, whatever the input.
std::vector<std::uint8_t> lzfseDecode(std::span<const std::uint8_t> input, std::size_t maxOutput);

// For a stream still arriving: walks its blocks from `checked` (where the
// first block not yet walked starts; 0 at first) as far as whole blocks lie
// in `input`, checking each as the decoder does and adding its size to
// `output`. Gives the stream's length once its "bvx$" is in, else none.
// Throws CodecError at the first block that breaks the format, or when the
// output would pass `maxOutput`.
std::optional<std::size_t> lzfseStreamLength(std::span<const std::uint8_t> input, std::size_t& checked,
                                             std::uint64_t& output, std::size_t maxOutput);

}  // namespace compression
