#pragma once
// The codec behind a compression stream (internal to the stream).

#include <memory>
#include <string>

#include "Platform/Compression/CompressionStream.h"

namespace compression {

class StreamCodec {
 public:
  virtual ~StreamCodec() = default;

  // One round over the stream's buffers, advancing its pointers. Throws
  // CodecError when the input is bad.
  virtual compression_status process(compression_stream& stream, bool finalize) = 0;

  std::size_t produced = 0;
  bool failed = false;
  std::string error;
};

// Each throws CodecError when its library cannot set up a stream.
std::unique_ptr<StreamCodec> makeDeflateCodec(compression_stream_operation operation);
std::unique_ptr<StreamCodec> makeXzCodec(compression_stream_operation operation);

}  // namespace compression
