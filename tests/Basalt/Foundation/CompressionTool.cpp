// compression-tool encode|decode ALGORITHM-ID
//
// Encodes or decodes standard input to standard output with the platform's
// compression stream and a 32,768-byte output buffer. The input is handed to
// the stream as it arrives and the output written as the stream gives it:
// the round for the last piece carries the finalize flag (also for empty
// input, so the codecs' empty forms can be checked), and the stream's end
// ends the tool, whatever input may follow. A stream that can make no
// progress on the finalize round is as truncated as in
// Data.applyingCompression. The identifier is hexadecimal with "0x" or
// decimal (0x801 or 2049).
//
// Exit status 2 with one line on standard error for bad arguments, an
// unknown algorithm or standard input that cannot be read; 1 for input the
// codec refuses and for output that cannot be written. Nothing else is
// printed on standard output after a failure than what the stream gave
// before it.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Compression/CompressionStream.h"
#include "tests/support/ToolInput.h"

namespace {

using namespace compression;
using wendaro::tools::badInput;
using wendaro::tools::failWith;
using wendaro::tools::refusedInput;

constexpr const char* tool = "compression-tool";
constexpr std::size_t kBufferSize = 32768;

bool parseIdentifier(const std::string& text, std::uint32_t& identifier) {
  const bool hex = text.starts_with("0x") || text.starts_with("0X");
  const std::string digits = hex ? text.substr(2) : text;
  if (digits.empty() || digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos) {
    return false;
  }
  errno = 0;
  unsigned long long value = std::strtoull(digits.c_str(), nullptr, hex ? 16 : 10);
  if (errno != 0 || value > 0xFFFFFFFFull) return false;
  identifier = static_cast<std::uint32_t>(value);
  return true;
}

// Flushed at once: a reader of a pipe gets each piece as the stream gives it.
bool writeAll(const std::uint8_t* bytes, std::size_t count) {
  if (count == 0) return true;
  return std::fwrite(bytes, 1, count, stdout) == count && std::fflush(stdout) == 0;
}

// Closes the stream however the tool ends.
struct StreamGuard {
  compression_stream& stream;
  ~StreamGuard() { compression_stream_destroy(&stream); }
};

}  // namespace

int main(int argc, char** argv) {
  const char* usage = "usage: compression-tool encode|decode ALGORITHM-ID";
  if (argc != 3) return failWith(badInput, tool, usage);
  const std::string_view mode = argv[1];
  if (mode != "encode" && mode != "decode") return failWith(badInput, tool, usage);
  std::uint32_t identifier = 0;
  if (!parseIdentifier(argv[2], identifier)) return failWith(badInput, tool, std::string("not an algorithm identifier: ") + argv[2]);

  compression_stream stream;
  const auto operation = mode == "encode" ? COMPRESSION_STREAM_ENCODE : COMPRESSION_STREAM_DECODE;
  if (compression_stream_init(&stream, operation, static_cast<compression_algorithm>(identifier)) != COMPRESSION_STATUS_OK) {
    char text[64];
    std::snprintf(text, sizeof text, "unknown algorithm identifier: 0x%x", identifier);
    return failWith(badInput, tool, text);
  }
  StreamGuard guard{stream};
  auto failed = [&](std::string_view reason) {
    std::fflush(stdout);
    char status[32];
    std::snprintf(status, sizeof status, "%d", static_cast<int>(COMPRESSION_STATUS_ERROR));
    return failWith(refusedInput, tool, std::string(mode == "encode" ? "encoding" : "decoding") + " failed (status " + status +
                                            "): " + std::string(reason));
  };

  std::vector<std::uint8_t> input(65536);
  std::vector<std::uint8_t> buffer(kBufferSize);
  for (bool last = false; !last;) {
    ssize_t count = ::read(STDIN_FILENO, input.data(), input.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return failWith(badInput, tool, std::string("cannot read standard input: ") + std::strerror(errno));
    }
    last = count == 0;
    stream.src_ptr = input.data();
    stream.src_size = static_cast<std::size_t>(count);
    for (;;) {
      stream.dst_ptr = buffer.data();
      stream.dst_size = buffer.size();
      const std::size_t before = stream.src_size;
      compression_status status = compression_stream_process(&stream, last ? COMPRESSION_STREAM_FINALIZE : 0);
      const std::size_t written = buffer.size() - stream.dst_size;
      if (status == COMPRESSION_STATUS_ERROR) return failed(compression_stream_error_message(&stream));
      if (!writeAll(buffer.data(), written)) return failWith(refusedInput, tool, "could not write standard output");
      if (status == COMPRESSION_STATUS_END) {
        if (std::fflush(stdout) != 0) return failWith(refusedInput, tool, "could not write standard output");
        return 0;
      }
      const bool progress = written > 0 || stream.src_size != before;
      // The library may answer input that ends early with rounds that
      // neither consume nor write; repeating them would never end.
      if (!progress && last) return failed("no progress (the input ends early)");
      if (!progress && stream.src_size > 0) return failed("no progress");
      // More input is needed once this piece is in and the output drained.
      if (!last && stream.src_size == 0 && written < buffer.size()) break;
    }
  }
  return failed("no progress (the input ends early)");
}
