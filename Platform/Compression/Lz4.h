#pragma once
// LZ4 in the platform's two forms, over liblz4.
//
// Framed: a sequence of blocks, each "bv41" + decoded size + encoded size
// (u32 LE) + one LZ4 block, or "bv4-" + size + the bytes themselves, ended
// by "bv4$". Raw: one LZ4 block alone, its decoded size not stored.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace compression {

// Input bytes per framed block; every block is compressed on its own.
inline constexpr std::size_t kLz4FrameBlockSize = std::size_t(1) << 20;

// Blocks that do not shrink are stored as "bv4-" blocks.
std::vector<std::uint8_t> lz4FrameEncode(std::span<const std::uint8_t> input);
// Accepts blocks of any size, each decoded with up to 64 KiB of the output
// before it as dictionary; checks every declared size. Bytes after "bv4$"
// are ignored. Throws CodecError when the input is not a valid frame or
// would decode to more than `maxOutput` bytes.
std::vector<std::uint8_t> lz4FrameDecode(std::span<const std::uint8_t> input, std::size_t maxOutput);

// For a frame still arriving: walks its block headers from `checked` (where
// the first block not yet walked starts; 0 at first) as far as whole blocks
// lie in `input`, adding their declared sizes to `output`. Gives the frame's
// length once its "bv4$" is in, else none. Throws CodecError at a header
// the decoder would refuse or when the output would pass `maxOutput`.
std::optional<std::size_t> lz4FrameStreamLength(std::span<const std::uint8_t> input, std::size_t& checked,
                                                std::uint64_t& output, std::size_t maxOutput);

std::vector<std::uint8_t> lz4RawEncode(std::span<const std::uint8_t> input);
// The decoded size comes from walking the block's sequences first, which
// also checks their lengths and match offsets. Throws CodecError.
std::vector<std::uint8_t> lz4RawDecode(std::span<const std::uint8_t> input, std::size_t maxOutput);
// For a raw block still arriving (its end is the end of the input): walks
// its sequences from `checked` as far as whole sequences with a match lie in
// `input`, adding their output to `output`. Throws CodecError at a match
// offset before the start of the output or when the output would pass
// `maxOutput`.
void lz4RawCheckPrefix(std::span<const std::uint8_t> input, std::size_t& checked, std::uint64_t& output,
                       std::size_t maxOutput);

}  // namespace compression
