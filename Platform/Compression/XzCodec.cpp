// LZMA (0x306): the .xz container, written at preset 6 with a CRC64 check
// as the platform does; read with any preset and check.

#include <lzma.h>

#include <string>

#include "Platform/Compression/CodecError.h"
#include "Platform/Compression/StreamCodec.h"

namespace compression {
namespace {

// Preset 6 needs about 9 MiB to decode and preset 9 about 65 MiB; a stream
// that asks for more than this is refused rather than trusted.
constexpr std::uint64_t kDecoderMemoryLimit = std::uint64_t(128) << 20;

const char* reasonOf(lzma_ret ret) {
  switch (ret) {
    case LZMA_MEM_ERROR: return "out of memory";
    case LZMA_MEMLIMIT_ERROR: return "stream needs more memory than allowed";
    case LZMA_FORMAT_ERROR: return "not an xz stream";
    case LZMA_OPTIONS_ERROR: return "unsupported options";
    case LZMA_DATA_ERROR: return "corrupt data";
    default: return "error";
  }
}

class XzCodec : public StreamCodec {
 public:
  explicit XzCodec(compression_stream_operation operation) {
    lzma_ret ret = operation == COMPRESSION_STREAM_ENCODE ? lzma_easy_encoder(&s_, 6, LZMA_CHECK_CRC64)
                                                          : lzma_stream_decoder(&s_, kDecoderMemoryLimit, 0);
    if (ret != LZMA_OK) throw CodecError(std::string("xz: could not set up a stream: ") + reasonOf(ret));
  }
  ~XzCodec() override { lzma_end(&s_); }

  compression_status process(compression_stream& stream, bool finalize) override {
    if (ended_) return COMPRESSION_STATUS_END;
    s_.next_in = stream.src_ptr;
    s_.avail_in = stream.src_size;
    s_.next_out = stream.dst_ptr;
    s_.avail_out = stream.dst_size;
    lzma_ret ret = lzma_code(&s_, finalize ? LZMA_FINISH : LZMA_RUN);
    stream.dst_ptr += stream.dst_size - s_.avail_out;
    stream.dst_size = s_.avail_out;
    stream.src_ptr = s_.next_in;
    stream.src_size = s_.avail_in;
    switch (ret) {
      case LZMA_STREAM_END: ended_ = true; return COMPRESSION_STATUS_END;
      case LZMA_OK:
      case LZMA_BUF_ERROR: return COMPRESSION_STATUS_OK;  // progress, or none possible
      default: throw CodecError(std::string("xz: ") + reasonOf(ret));
    }
  }

 private:
  lzma_stream s_ = LZMA_STREAM_INIT;
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<StreamCodec> makeXzCodec(compression_stream_operation operation) {
  return std::make_unique<XzCodec>(operation);
}

}  // namespace compression
