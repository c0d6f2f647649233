#pragma once
// Byte streams that loggers write to.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace basalt {

using ByteView = std::span<const std::uint8_t>;
// Called after the chunks were written; it may throw, and its error is then
// the write's error.
using WriteCompletion = std::function<void()>;

class StreamType {
 public:
  virtual ~StreamType() = default;
};

class WritableStreamType : public virtual StreamType {
 public:
  virtual void close() = 0;
};

class WritableByteStreamType : public virtual WritableStreamType {
 public:
  // Writes the chunks in order, then calls `done`; throws on failure.
  virtual void write(std::span<const ByteView> chunks, const WriteCompletion& done) = 0;

  // The text's UTF-8 bytes (or the bytes) as one chunk.
  void write(std::string_view text, const WriteCompletion& done = {});
  void write(ByteView bytes, const WriteCompletion& done = {});
};

template <class W>
class GWritableStreamType : public virtual WritableStreamType {
 public:
  using WriteType = W;
  virtual void write(std::span<const W> chunks, const WriteCompletion& done) = 0;
  void write(const W& chunk) { write(std::span<const W>(&chunk, 1), WriteCompletion{}); }
};

// Writes the last chunk, if any, with a completion that calls `done` and then
// closes the stream; without a chunk, calls `done` and closes at once.
void end(WritableByteStreamType& stream, std::optional<ByteView> chunk = std::nullopt, const WriteCompletion& done = {});
void end(WritableByteStreamType& stream, std::string_view text, const WriteCompletion& done = {});

template <class W>
void end(GWritableStreamType<W>& stream, const std::optional<W>& chunk = std::nullopt, const WriteCompletion& done = {}) {
  if (!chunk) {
    if (done) done();
    stream.close();
    return;
  }
  stream.write(std::span<const W>(&*chunk, 1), [&] {
    if (done) done();
    stream.close();
  });
}

}  // namespace basalt
