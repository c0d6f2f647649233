// compression-tool encode|decode ALGORITHM-ID
//
// Encodes or decodes standard input to standard output with the platform's
// compression stream, driven by the same loop as Data.applyingCompression
// with a 32,768-byte buffer. Unlike that function it hands empty input to
// the codec too, so the codecs' empty forms can be checked. The identifier
// is hexadecimal with "0x" or decimal (0x801 or 2049). Failures print one
// line on standard error, nothing on standard output, and exit non-zero.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "Basalt/Foundation/DataCompression.h"

namespace {

constexpr std::size_t kBufferSize = 32768;

int usage() {
  std::fputs("usage: compression-tool encode|decode ALGORITHM-ID\n", stderr);
  return 2;
}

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return usage();
  const std::string_view mode = argv[1];
  if (mode != "encode" && mode != "decode") return usage();
  std::uint32_t identifier = 0;
  if (!parseIdentifier(argv[2], identifier)) {
    std::fprintf(stderr, "compression-tool: not an algorithm identifier: %s\n", argv[2]);
    return 2;
  }

  std::vector<std::uint8_t> input;
  std::uint8_t chunk[65536];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0) input.insert(input.end(), chunk, chunk + n);
  if (std::ferror(stdin)) {
    std::fputs("compression-tool: could not read standard input\n", stderr);
    return 1;
  }

  const auto operation = mode == "encode" ? compression::COMPRESSION_STREAM_ENCODE : compression::COMPRESSION_STREAM_DECODE;
  basalt::CompressionPass pass =
      basalt::runCompressionStream(input, operation, static_cast<compression::compression_algorithm>(identifier), kBufferSize);
  switch (pass.outcome) {
    case basalt::CompressionPass::Outcome::noStream:
      std::fprintf(stderr, "compression-tool: unknown algorithm identifier: 0x%x\n", identifier);
      return 2;
    case basalt::CompressionPass::Outcome::failed:
      std::fprintf(stderr, "compression-tool: %s failed (status %d): %s\n", mode == "encode" ? "encoding" : "decoding",
                   static_cast<int>(pass.status), pass.reason.c_str());
      return 1;
    case basalt::CompressionPass::Outcome::done: break;
  }
  const auto& bytes = pass.output.bytes();
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
    std::fputs("compression-tool: could not write standard output\n", stderr);
    return 1;
  }
  return 0;
}
