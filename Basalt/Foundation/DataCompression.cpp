/*
 * Sends a whole block of bytes through a compression stream and hands back the result in one
 * piece. The loop reports how it ended in a CompressionPass and logs nothing. applyingCompression
 * chooses the buffer size and turns that outcome into bytes or a logged none.
 */
#include "Basalt/Foundation/DataCompression.h"

#include <algorithm>
#include <vector>

#include "Basalt/console/Logger.h"

namespace basalt {
namespace {

constexpr std::size_t kBufferSize = 32768;
constexpr std::size_t kSmallInput = 512;

}  // namespace

CompressionPass runCompressionStream(std::span<const std::uint8_t> input, compression::compression_stream_operation operation,
                                     compression::compression_algorithm algorithm, std::size_t bufferSize) {
  using namespace compression;
  CompressionPass pass;
  compression_stream stream;
  if (compression_stream_init(&stream, operation, algorithm) != COMPRESSION_STATUS_OK) {
    pass.outcome = CompressionPass::Outcome::noStream;
    return pass;
  }
  std::vector<std::uint8_t> buffer(bufferSize);
  std::vector<std::uint8_t>& result = pass.output.mutableBytes();
  // A first guess that saves reallocations, not a limit: 512 input bytes reserve 512, 3000 reserve
  // 1000, and the inserts below grow the result as needed.
  result.reserve(input.size() <= kSmallInput ? input.size() : input.size() / 3);
  stream.src_ptr = input.data();
  stream.src_size = input.size();
  compression_status status;
  do {
    // The library moves these fields on, so the output side is reset each round. The source fields
    // are left alone, so the next round continues where this one stopped.
    stream.dst_ptr = buffer.data();
    stream.dst_size = buffer.size();
    const std::uint8_t* const srcBefore = stream.src_ptr;
    status = compression_stream_process(&stream, COMPRESSION_STREAM_FINALIZE);
    // dst_size now holds the room left: a buffer of 32768 with 768 left means 32000 bytes were
    // written.
    const std::size_t written = buffer.size() - stream.dst_size;
    result.insert(result.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(written));
    // The library may answer input that ends early with rounds that neither
    // consume nor write; repeating them would never end.
    if (status == COMPRESSION_STATUS_OK && written == 0 && stream.src_ptr == srcBefore) {
      // Ends the loop and leads into the failed branch, where the reason set here keeps the
      // library's message from replacing it.
      status = COMPRESSION_STATUS_ERROR;
      pass.reason = "no progress (the input ends early)";
    }
  } while (status == COMPRESSION_STATUS_OK);
  if (status == COMPRESSION_STATUS_END) {
    pass.outcome = CompressionPass::Outcome::done;
  } else {
    pass.outcome = CompressionPass::Outcome::failed;
    pass.status = status;
    if (pass.reason.empty()) pass.reason = compression_stream_error_message(&stream);
    pass.output = {};
  }
  // Both endings of the loop pass here, so a stream that was made is released; its error message
  // has to be read before this.
  compression_stream_destroy(&stream);
  return pass;
}

std::optional<foundation::Data> applyingCompression(std::span<const std::uint8_t> data, OvCompressionAlgorithm algorithm,
                                                    OvCompressionOperation operation, std::string_view source) {
  // Also keeps the buffer size passed below from being 0, which would leave a round no room to
  // write.
  if (data.empty()) return std::nullopt;
  CompressionPass pass = runCompressionStream(data, static_cast<compression::compression_stream_operation>(operation),
                                              static_cast<compression::compression_algorithm>(algorithm),
                                              std::min(data.size(), kBufferSize));
  switch (pass.outcome) {
    case CompressionPass::Outcome::done: return std::move(pass.output);
    case CompressionPass::Outcome::noStream: console::error("could not create compression stream!"); break;
    case CompressionPass::Outcome::failed:
      if (source.empty()) {
        console::error("compression failed with error:", pass.status);
      } else {
        console::error("compression failed with error:", pass.status, source);
      }
      break;
  }
  return std::nullopt;
}

std::optional<foundation::Data> decompressed(std::span<const std::uint8_t> data, OvCompressionAlgorithm algorithm,
                                             std::string_view source) {
  return applyingCompression(data, algorithm, OvCompressionOperation::decompress, source);
}

}  // namespace basalt
