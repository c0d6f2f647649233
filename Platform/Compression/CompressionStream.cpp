/*
 * Runs compression and decompression as a stream that the caller drives round by round.
 * Initialization picks a codec for the algorithm and direction and stores it in the stream; a
 * process call hands it the caller's buffers, counts the bytes written and turns its exceptions
 * into an error status. LZFSE and both LZ4 forms work on whole buffers, so an adapter gathers
 * their input, transforms it once and delivers the result over as many rounds as the output space
 * needs. A failure stays in the codec and fails later process calls until the stream is
 * initialized again.
 */
#include "Platform/Compression/CompressionStream.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Platform/Compression/CodecError.h"
#include "Platform/Compression/Lz4.h"
#include "Platform/Compression/Lzfse.h"
#include "Platform/Compression/StreamCodec.h"

namespace compression {
namespace {

using Transform = std::vector<std::uint8_t> (*)(std::span<const std::uint8_t> input, std::size_t outputLimit);
// Looks at the input gathered so far, from `checked` on (see
// lzfseStreamLength): the stream's length once it is whole, else none.
// Throws CodecError as soon as the input breaks the format.
using Probe = std::optional<std::size_t> (*)(std::span<const std::uint8_t> input, std::size_t& checked, std::uint64_t& output,
                                             std::size_t outputLimit);

// A codec over a whole-buffer function: gathers the input until the round
// with the finalize flag, transforms it all then, and hands the result out.
// A decoder with a probe looks at the input as it arrives: it fails at the
// first broken block and decodes as soon as the end marker is in, without
// waiting for the finalize flag (what follows the end is ignored). No codec
// gathers more input than the output limit.
class WholeBufferCodec : public StreamCodec {
 public:
  WholeBufferCodec(Transform transform, Probe probe) : transform_(transform), probe_(probe) {}

  compression_status process(compression_stream& stream, bool finalize) override {
    if (!transformed_) {
      if (!finalize) {
        // Compared by subtraction, because adding the two sizes could overflow. With a limit of
        // 100 and 60 bytes gathered, 40 more are accepted and 41 throw.
        if (stream.src_size > stream.output_limit - gathered_.size()) throw CodecError("input exceeds the limit");
        gathered_.insert(gathered_.end(), stream.src_ptr, stream.src_ptr + stream.src_size);
        stream.src_ptr += stream.src_size;
        stream.src_size = 0;
        std::optional<std::size_t> length;
        // Encoders have no probe, so their length stays empty and they wait for the finalize flag.
        if (probe_) length = probe_(gathered_, checked_, probedOutput_, stream.output_limit);
        if (!length) return COMPRESSION_STATUS_OK;
        output_ = transform_(std::span(gathered_).first(*length), stream.output_limit);
        gathered_ = {};
      } else if (gathered_.empty()) {
        // All input came in this one round, so it is transformed straight from the caller's
        // buffer, without a copy into gathered_.
        output_ = transform_({stream.src_ptr, stream.src_size}, stream.output_limit);
      } else {
        gathered_.insert(gathered_.end(), stream.src_ptr, stream.src_ptr + stream.src_size);
        output_ = transform_(gathered_, stream.output_limit);
        gathered_ = {};
      }
      stream.src_ptr += stream.src_size;
      stream.src_size = 0;
      transformed_ = true;
    } else if (stream.src_size != 0) {
      // A caller still draining output after the transform must pass a src_size of 0.
      throw CodecError("input after the end of the stream");
    }
    // Ten bytes of output with room for four at a time leave as 4, 4 and 2; only the third round
    // returns END.
    const std::size_t n = std::min(stream.dst_size, output_.size() - delivered_);
    // Either pointer may be null when there is nothing to copy, and memcpy must not be given null
    // even for zero bytes.
    if (n) std::memcpy(stream.dst_ptr, output_.data() + delivered_, n);
    stream.dst_ptr += n;
    stream.dst_size -= n;
    delivered_ += n;
    return delivered_ == output_.size() ? COMPRESSION_STATUS_END : COMPRESSION_STATUS_OK;
  }

 private:
  Transform transform_;
  Probe probe_;
  std::vector<std::uint8_t> gathered_;
  // This and probedOutput_ go to the probe by reference and persist between rounds, so it can
  // resume where it stopped.
  std::size_t checked_ = 0;
  std::uint64_t probedOutput_ = 0;
  std::vector<std::uint8_t> output_;
  std::size_t delivered_ = 0;
  bool transformed_ = false;
};

// Throws on a broken prefix as it arrives, but gives no length, so raw decoding starts only at the
// finalize flag.
std::optional<std::size_t> rawLz4Probe(std::span<const std::uint8_t> input, std::size_t& checked, std::uint64_t& output,
                                       std::size_t outputLimit) {
  lz4RawCheckPrefix(input, checked, output, outputLimit);
  return std::nullopt;  // a raw block ends only with its input
}

// Null for algorithms not handled here. The encoder lambdas drop the limit, which
// compression_stream_process still applies to the bytes they deliver.
std::unique_ptr<StreamCodec> wholeBufferCodec(compression_stream_operation operation, compression_algorithm algorithm) {
  const bool encode = operation == COMPRESSION_STREAM_ENCODE;
  auto codec = [](Transform transform, Probe probe) { return std::make_unique<WholeBufferCodec>(transform, probe); };
  switch (algorithm) {
    case COMPRESSION_LZFSE:
      if (encode) return codec([](std::span<const std::uint8_t> in, std::size_t) { return lzfseEncode(in); }, nullptr);
      return codec(lzfseDecode, lzfseStreamLength);
    case COMPRESSION_LZ4:
      if (encode) return codec([](std::span<const std::uint8_t> in, std::size_t) { return lz4FrameEncode(in); }, nullptr);
      return codec(lz4FrameDecode, lz4FrameStreamLength);
    case COMPRESSION_LZ4_RAW:
      if (encode) return codec([](std::span<const std::uint8_t> in, std::size_t) { return lz4RawEncode(in); }, nullptr);
      return codec(lz4RawDecode, rawLz4Probe);
    default: return nullptr;
  }
}

compression_status fail(StreamCodec& codec, std::string reason) {
  codec.failed = true;
  codec.error = std::move(reason);
  return COMPRESSION_STATUS_ERROR;
}

}  // namespace

compression_stream::compression_stream() = default;
compression_stream::~compression_stream() = default;

// Clears the buffer fields and restores the default limit, so callers set their own after this
// call, not before. On error the stream holds no codec, and processing it fails too.
compression_status compression_stream_init(compression_stream* stream, compression_stream_operation operation,
                                           compression_algorithm algorithm) {
  stream->dst_ptr = nullptr;
  stream->dst_size = 0;
  stream->src_ptr = nullptr;
  stream->src_size = 0;
  stream->output_limit = kDefaultOutputLimit;
  stream->state.reset();
  if (operation != COMPRESSION_STREAM_ENCODE && operation != COMPRESSION_STREAM_DECODE) return COMPRESSION_STATUS_ERROR;
  try {
    if (algorithm == COMPRESSION_ZLIB) {
      stream->state = makeDeflateCodec(operation);
    } else if (algorithm == COMPRESSION_LZMA) {
      stream->state = makeXzCodec(operation);
    } else if (auto codec = wholeBufferCodec(operation, algorithm)) {
      stream->state = std::move(codec);
    } else {
      return COMPRESSION_STATUS_ERROR;
    }
  } catch (const CodecError&) {
    return COMPRESSION_STATUS_ERROR;
  } catch (const std::bad_alloc&) {
    return COMPRESSION_STATUS_ERROR;
  }
  return COMPRESSION_STATUS_OK;
}

compression_status compression_stream_process(compression_stream* stream, int flags) {
  StreamCodec* codec = stream->state.get();
  if (!codec) return COMPRESSION_STATUS_ERROR;
  if (codec->failed) return COMPRESSION_STATUS_ERROR;
  const std::uint8_t* const dstBefore = stream->dst_ptr;
  compression_status status;
  try {
    status = codec->process(*stream, (flags & COMPRESSION_STREAM_FINALIZE) != 0);
  } catch (const CodecError& e) {
    return fail(*codec, e.reason());
  } catch (const std::bad_alloc&) {
    return fail(*codec, "out of memory");
  }
  codec->produced += static_cast<std::size_t>(stream->dst_ptr - dstBefore);
  // Checked after the write: reaching the limit exactly passes, while one byte more fails the
  // stream with the bytes already in the caller's buffer.
  if (codec->produced > stream->output_limit) return fail(*codec, "output exceeds the limit");
  return status;
}

compression_status compression_stream_destroy(compression_stream* stream) {
  stream->state.reset();
  return COMPRESSION_STATUS_OK;
}

// The view points into the codec's own string, so it ends with the codec when the stream is
// initialized again or destroyed.
std::string_view compression_stream_error_message(const compression_stream* stream) {
  return stream->state ? std::string_view(stream->state->error) : std::string_view();
}

}  // namespace compression
