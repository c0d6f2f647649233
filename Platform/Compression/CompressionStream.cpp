#include "Platform/Compression/CompressionStream.h"

#include <algorithm>
#include <cstring>
#include <new>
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

// A codec over a whole-buffer function: gathers the input until the round
// with the finalize flag, transforms it all then, and hands the result out.
class WholeBufferCodec : public StreamCodec {
 public:
  explicit WholeBufferCodec(Transform transform) : transform_(transform) {}

  compression_status process(compression_stream& stream, bool finalize) override {
    if (!transformed_) {
      if (!finalize) {
        gathered_.insert(gathered_.end(), stream.src_ptr, stream.src_ptr + stream.src_size);
      } else if (gathered_.empty()) {
        output_ = transform_({stream.src_ptr, stream.src_size}, stream.output_limit);
      } else {
        gathered_.insert(gathered_.end(), stream.src_ptr, stream.src_ptr + stream.src_size);
        output_ = transform_(gathered_, stream.output_limit);
        gathered_ = {};
      }
      stream.src_ptr += stream.src_size;
      stream.src_size = 0;
      if (!finalize) return COMPRESSION_STATUS_OK;
      transformed_ = true;
    } else if (stream.src_size != 0) {
      throw CodecError("input after the end of the stream");
    }
    const std::size_t n = std::min(stream.dst_size, output_.size() - delivered_);
    if (n) std::memcpy(stream.dst_ptr, output_.data() + delivered_, n);
    stream.dst_ptr += n;
    stream.dst_size -= n;
    delivered_ += n;
    return delivered_ == output_.size() ? COMPRESSION_STATUS_END : COMPRESSION_STATUS_OK;
  }

 private:
  Transform transform_;
  std::vector<std::uint8_t> gathered_;
  std::vector<std::uint8_t> output_;
  std::size_t delivered_ = 0;
  bool transformed_ = false;
};

Transform wholeBufferTransform(compression_stream_operation operation, compression_algorithm algorithm) {
  const bool encode = operation == COMPRESSION_STREAM_ENCODE;
  switch (algorithm) {
    case COMPRESSION_LZFSE:
      if (encode) return [](std::span<const std::uint8_t> in, std::size_t) { return lzfseEncode(in); };
      return lzfseDecode;
    case COMPRESSION_LZ4:
      if (encode) return [](std::span<const std::uint8_t> in, std::size_t) { return lz4FrameEncode(in); };
      return lz4FrameDecode;
    case COMPRESSION_LZ4_RAW:
      if (encode) return [](std::span<const std::uint8_t> in, std::size_t) { return lz4RawEncode(in); };
      return lz4RawDecode;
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
    } else if (Transform transform = wholeBufferTransform(operation, algorithm)) {
      stream->state = std::make_unique<WholeBufferCodec>(transform);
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
  if (codec->produced > stream->output_limit) return fail(*codec, "output exceeds the limit");
  return status;
}

compression_status compression_stream_destroy(compression_stream* stream) {
  stream->state.reset();
  return COMPRESSION_STATUS_OK;
}

std::string_view compression_stream_error_message(const compression_stream* stream) {
  return stream->state ? std::string_view(stream->state->error) : std::string_view();
}

}  // namespace compression
