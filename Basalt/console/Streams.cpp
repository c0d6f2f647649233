/*
 * Reduces the text and byte forms of writing and ending a stream to the one virtual write that
 * takes a list of chunks.
 */
#include "Basalt/console/Streams.h"

namespace basalt {

void WritableByteStreamType::write(std::string_view text, const WriteCompletion& done) {
  write(ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), done);
}

void WritableByteStreamType::write(ByteView bytes, const WriteCompletion& done) {
  write(std::span<const ByteView>(&bytes, 1), done);
}

void end(WritableByteStreamType& stream, std::optional<ByteView> chunk, const WriteCompletion& done) {
  if (!chunk) {
    // The stream is still open while done runs.
    if (done) done();
    stream.close();
    return;
  }
  stream.write(std::span<const ByteView>(&*chunk, 1), [&] {
    if (done) done();
    stream.close();
  });
}

void end(WritableByteStreamType& stream, std::string_view text, const WriteCompletion& done) {
  // An empty text still counts as a chunk, so it goes through write.
  end(stream, ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), done);
}

}  // namespace basalt
