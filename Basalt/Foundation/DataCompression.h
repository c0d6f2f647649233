#pragma once
// Compression and decompression of a whole block of bytes in one call, with
// the platform's compression streams (extensions of Data).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Platform/Compression/CompressionStream.h"
#include "Platform/Foundation/Data.h"

namespace basalt {

// Data.OvCompressionOperation: the raw value is the stream operation.
enum class OvCompressionOperation : int { compress = 0, decompress = 1 };

// Data.OvCompressionAlgorithm: the raw value is the compression library's
// algorithm identifier.
enum class OvCompressionAlgorithm : std::uint32_t {
  lz4 = 0x100,
  zlib = 0x205,
  lzma = 0x306,
  lz4Raw = 0x101,
  lzfse = 0x801,
};

// Data.applyingCompression: the transformed bytes, or none. Empty input
// gives none without a log line. A stream that cannot be made logs "could
// not create compression stream!"; one that fails logs "compression failed
// with error:" and the status (the partial result is dropped), then the
// `source` when the caller names one (the file the bytes came from). Both
// lines at level error. A stream that stops making progress (truncated
// input) or would produce more than 1 GiB counts as failed. Safe on any
// thread.
std::optional<foundation::Data> applyingCompression(std::span<const std::uint8_t> data, OvCompressionAlgorithm algorithm,
                                                    OvCompressionOperation operation, std::string_view source = {});
// Data.decompressed: applyingCompression with `decompress`.
std::optional<foundation::Data> decompressed(std::span<const std::uint8_t> data, OvCompressionAlgorithm algorithm,
                                             std::string_view source = {});

// What driving one compression stream over a whole input gave.
struct CompressionPass {
  enum class Outcome { done, noStream, failed };
  Outcome outcome = Outcome::failed;
  foundation::Data output;  // when done
  compression::compression_status status = compression::COMPRESSION_STATUS_ERROR;  // when failed
  std::string reason;  // when failed: the stream's reason, if it gave one
};

// The loop behind applyingCompression, without its empty-input rule and
// its log lines (the compression tool shares it): one output buffer of
// `bufferSize` bytes reused every round; the whole input given once and
// every round finalizing; each round's output appended; repeated while the
// status is ok and the round made progress.
CompressionPass runCompressionStream(std::span<const std::uint8_t> input, compression::compression_stream_operation operation,
                                     compression::compression_algorithm algorithm, std::size_t bufferSize);

}  // namespace basalt
