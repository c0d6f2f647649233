#pragma once
// The platform's streaming compression interface: a stream made for one
// operation and algorithm, then processed round by round, each round
// consuming input from `src_ptr` and writing output to `dst_ptr` (both
// advanced), until it reports the end. Algorithms: LZ4 in the platform's
// framing and raw, zlib (raw DEFLATE, level 5), LZMA (the .xz container,
// preset 6) and LZFSE (our own codec).
//
// LZ4, raw LZ4 and LZFSE transform their whole input at once and then hand
// the output out in pieces of the output buffer's size: encoders in the
// round that carries the finalize flag; decoders as soon as the stream's end
// marker has come in (raw LZ4, which has none, at the finalize flag), and
// they check block headers (raw LZ4 its sequences) as the input arrives, so
// input that is no stream of theirs fails at once. zlib and LZMA stream.
//
// A round that can make no progress (truncated zlib or LZMA input, say)
// reports ok having consumed and written nothing; callers treat that as
// the failure it is.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace compression {

enum compression_stream_operation : int {
  COMPRESSION_STREAM_ENCODE = 0,
  COMPRESSION_STREAM_DECODE = 1,
};

enum compression_stream_flags : int {
  COMPRESSION_STREAM_FINALIZE = 0x0001,
};

enum compression_status : int {
  COMPRESSION_STATUS_OK = 0,
  COMPRESSION_STATUS_ERROR = -1,
  COMPRESSION_STATUS_END = 1,
};

enum compression_algorithm : std::uint32_t {
  COMPRESSION_LZ4 = 0x100,
  COMPRESSION_LZ4_RAW = 0x101,
  COMPRESSION_ZLIB = 0x205,
  COMPRESSION_LZMA = 0x306,
  COMPRESSION_LZFSE = 0x801,
};

// A stream refuses to produce more than this (1 GiB): a corrupt or hostile
// input must not be able to exhaust memory.
inline constexpr std::size_t kDefaultOutputLimit = std::size_t(1) << 30;

class StreamCodec;

struct compression_stream {
  compression_stream();
  ~compression_stream();
  compression_stream(const compression_stream&) = delete;
  compression_stream& operator=(const compression_stream&) = delete;

  std::uint8_t* dst_ptr = nullptr;
  std::size_t dst_size = 0;
  const std::uint8_t* src_ptr = nullptr;
  std::size_t src_size = 0;
  // Not in the platform: a stream that would produce more output reports an
  // error instead. Set by init to kDefaultOutputLimit.
  std::size_t output_limit = kDefaultOutputLimit;
  std::unique_ptr<StreamCodec> state;
};

// Fails for an unknown operation or algorithm identifier, or when the
// codec cannot be set up.
compression_status compression_stream_init(compression_stream* stream, compression_stream_operation operation,
                                           compression_algorithm algorithm);
// One round; `flags` holds COMPRESSION_STREAM_FINALIZE when no more input
// follows. Once a round fails, every later one does.
compression_status compression_stream_process(compression_stream* stream, int flags);
compression_status compression_stream_destroy(compression_stream* stream);

// Not in the platform: why the stream failed (a codec's reason, naming the
// broken rule of its format), or empty.
std::string_view compression_stream_error_message(const compression_stream* stream);

}  // namespace compression
