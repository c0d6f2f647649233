// zlib (0x205): raw DEFLATE (RFC 1951) without the zlib header and trailer,
// written at level 5 as the platform does.

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <string>

#include "Platform/Compression/CodecError.h"
#include "Platform/Compression/StreamCodec.h"

namespace compression {
namespace {

// Wraps one zlib z_stream for either direction, chosen at construction and fixed after. Each
// process() call lends the caller's buffers to zlib, makes one deflate or inflate call, and moves
// the caller's pointers and sizes by what zlib used. Window, history and pending output stay in
// `z_` between calls.
class DeflateCodec : public StreamCodec {
 public:
  explicit DeflateCodec(compression_stream_operation operation) : encode_(operation == COMPRESSION_STREAM_ENCODE) {
    // Negative window bits select raw DEFLATE; 15 means a 32 KiB window.
    int ret = encode_ ? deflateInit2(&z_, 5, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) : inflateInit2(&z_, -15);
    if (ret != Z_OK) throw CodecError("zlib: could not set up a stream");
  }
  ~DeflateCodec() override {
    if (encode_) {
      deflateEnd(&z_);
    } else {
      inflateEnd(&z_);
    }
  }

  compression_status process(compression_stream& stream, bool finalize) override {
    // Once the end is reached, later calls touch neither zlib nor the buffers, so trailing input
    // stays unconsumed.
    if (ended_) return COMPRESSION_STATUS_END;
    // zlib counts in 32 bits: larger buffers go in slices.
    const uInt in = static_cast<uInt>(std::min<std::size_t>(stream.src_size, UINT_MAX));
    const uInt out = static_cast<uInt>(std::min<std::size_t>(stream.dst_size, UINT_MAX));
    z_.next_in = const_cast<Bytef*>(stream.src_ptr);
    z_.avail_in = in;
    z_.next_out = stream.dst_ptr;
    z_.avail_out = out;
    // Z_FINISH must wait for the slice that empties the input; given earlier, it would end the
    // stream before the remaining bytes went in.
    const bool lastSlice = in == stream.src_size;
    int ret = encode_ ? deflate(&z_, finalize && lastSlice ? Z_FINISH : Z_NO_FLUSH) : inflate(&z_, Z_NO_FLUSH);
    stream.src_ptr += in - z_.avail_in;
    stream.src_size -= in - z_.avail_in;
    stream.dst_ptr += out - z_.avail_out;
    stream.dst_size -= out - z_.avail_out;
    switch (ret) {
      case Z_STREAM_END: ended_ = true; return COMPRESSION_STATUS_END;
      case Z_OK:
      case Z_BUF_ERROR: return COMPRESSION_STATUS_OK;  // progress, or none possible
      default: throw CodecError(std::string("zlib: ") + (z_.msg ? z_.msg : "error " + std::to_string(ret)));
    }
  }

 private:
  z_stream z_{};
  bool encode_;
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<StreamCodec> makeDeflateCodec(compression_stream_operation operation) {
  return std::make_unique<DeflateCodec>(operation);
}

}  // namespace compression
