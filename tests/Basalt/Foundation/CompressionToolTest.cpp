// build/tests/compression-tool: its output and exit codes.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// What one run of the tool left behind. The exit code stays -1 if the process did not start, the
// exchange with it failed or a signal ended it.
struct ToolRun {
  int exitCode = -1;
  Bytes out;
  std::string err;
};

// Runs the tool to its end with the given input. The argument array only borrows the strings'
// characters, so args must stay unchanged until the process has been started.
ToolRun runTool(const std::vector<std::string>& args, const Bytes& input) {
  std::vector<const char*> argv = {COMPRESSION_TOOL_PATH};
  for (const auto& arg : args) argv.push_back(arg.c_str());
  // GLib finds the end of the arguments by this null pointer.
  argv.push_back(nullptr);
  GError* error = nullptr;
  GSubprocess* process = g_subprocess_newv(argv.data(),
                                           static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                                                         G_SUBPROCESS_FLAGS_STDERR_PIPE),
                                           &error);
  ToolRun run;
  if (!process) {
    ADD_FAILURE() << "cannot start " << COMPRESSION_TOOL_PATH << ": " << error->message;
    g_error_free(error);
    return run;
  }
  GBytes* in = g_bytes_new(input.data(), input.size());
  GBytes* out = nullptr;
  GBytes* err = nullptr;
  // Feeds standard input and drains both output pipes together, then waits for the exit. Writing
  // all input first could block both sides once a pipe is full.
  if (g_subprocess_communicate(process, in, nullptr, &out, &err, &error)) {
    gsize size = 0;
    auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(out, &size));
    run.out.assign(data, data + size);
    auto* text = static_cast<const char*>(g_bytes_get_data(err, &size));
    run.err.assign(text, size);
    // The exit status may only be asked for after a normal exit, not after a signal.
    if (g_subprocess_get_if_exited(process)) run.exitCode = g_subprocess_get_exit_status(process);
  } else {
    ADD_FAILURE() << error->message;
    g_error_free(error);
  }
  g_bytes_unref(in);
  if (out) g_bytes_unref(out);
  if (err) g_bytes_unref(err);
  g_object_unref(process);
  return run;
}

// Repeatable input of 100,000 bytes, more than the tool's 65,536-byte read and 32,768-byte output
// buffers, so it passes through several rounds. Successive bytes step by 13 through the 11
// characters, and the start shifts by one every 97 bytes: index 0 gives 't', 1 gives the 'o' at 2,
// and 97 gives the 'u' at (1261 + 1) % 11 = 8.
Bytes sample() {
  Bytes out;
  for (int i = 0; i < 100000; ++i) out.push_back(static_cast<std::uint8_t>("tool input "[(i * 13 + i / 97) % 11]));
  return out;
}

TEST(CompressionTool, EncodesAndDecodesWithEveryAlgorithm) {
  const Bytes input = sample();
  // The same identifier in both spellings, for instance 0x205 = 2 * 256 + 5 = 517. Encoding by the
  // hexadecimal and decoding by the decimal one shows that both select the same codec.
  const std::pair<const char*, const char*> ids[] = {
      {"0x100", "256"}, {"0x101", "257"}, {"0x205", "517"}, {"0x306", "774"}, {"0x801", "2049"}};
  for (const auto& [hex, decimal] : ids) {
    SCOPED_TRACE(hex);
    ToolRun encoded = runTool({"encode", hex}, input);
    EXPECT_EQ(encoded.exitCode, 0);
    EXPECT_EQ(encoded.err, "");
    ToolRun decoded = runTool({"decode", decimal}, encoded.out);
    EXPECT_EQ(decoded.exitCode, 0);
    EXPECT_EQ(decoded.err, "");
    EXPECT_TRUE(decoded.out == input);

    // Empty input goes to the codec: its empty form decodes to nothing.
    ToolRun empty = runTool({"encode", hex}, {});
    EXPECT_EQ(empty.exitCode, 0);
    // Even no input must produce some bytes, or the decoder would have no stream end to find.
    EXPECT_FALSE(empty.out.empty());
    ToolRun nothing = runTool({"decode", hex}, empty.out);
    EXPECT_EQ(nothing.exitCode, 0);
    EXPECT_TRUE(nothing.out.empty());
  }
  const Bytes emptyLzfse = {0x62, 0x76, 0x78, 0x2D, 0, 0, 0, 0, 0x62, 0x76, 0x78, 0x24};
  // The round trip above would accept whatever form the decoder understands; this fixes the exact
  // bytes.
  EXPECT_EQ(runTool({"encode", "0x801"}, {}).out, emptyLzfse);
}

// The tool decodes standard input as it arrives: a stream's end ends it
// while the writer still holds the pipe open.
TEST(CompressionTool, DecodingEndsWithTheStreamNotWithTheInput) {
  const Bytes input = sample();
  // 0x101 is left out because a raw LZ4 block carries no end mark, so only the end of the input
  // can finish it.
  for (const char* algorithm : {"0x100", "0x205", "0x306", "0x801"}) {
    SCOPED_TRACE(algorithm);
    const Bytes encoded = runTool({"encode", algorithm}, input).out;
    const char* argv[] = {COMPRESSION_TOOL_PATH, "decode", algorithm, nullptr};
    GError* error = nullptr;
    // Standard error is not piped, so what the tool reports there shows up in the test's own
    // output.
    GSubprocess* process = g_subprocess_newv(
        argv, static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE), &error);
    ASSERT_NE(process, nullptr) << error->message;
    // The whole output fits the pipe's buffer only in part: read it beside.
    Bytes out;
    // Kept only after the output has ended and the process has been waited for, so a ready future
    // means the tool is really gone.
    std::promise<void> ended;
    std::thread reader([&] {
      GInputStream* stream = g_subprocess_get_stdout_pipe(process);
      std::uint8_t chunk[65536];
      gssize n;
      while ((n = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, nullptr)) > 0) out.insert(out.end(), chunk, chunk + n);
      g_subprocess_wait(process, nullptr, nullptr);
      ended.set_value();
    });
    GOutputStream* stdinPipe = g_subprocess_get_stdin_pipe(process);
    ASSERT_TRUE(g_output_stream_write_all(stdinPipe, encoded.data(), encoded.size(), nullptr, nullptr, nullptr));
    ASSERT_TRUE(g_output_stream_flush(stdinPipe, nullptr, nullptr));
    // Standard input stays open until the tool has ended.
    const bool endedFirst = ended.get_future().wait_for(wendaro::testing::scaledTimeout(std::chrono::seconds(20))) ==
                            std::future_status::ready;
    // Must come before the join: if the tool is still reading, this end of input lets it finish,
    // and the reader thread with it.
    g_output_stream_close(stdinPipe, nullptr, nullptr);
    reader.join();
    EXPECT_TRUE(endedFirst);
    // The reader has already waited for the process, so its exit state can be asked for.
    EXPECT_TRUE(g_subprocess_get_if_exited(process) && g_subprocess_get_exit_status(process) == 0);
    EXPECT_TRUE(out == input);
    g_object_unref(process);
  }
}

// What a streaming codec gives reaches a pipe's reader before the input
// ends: a zlib stream whose first piece is flushed to a byte boundary
// decodes that piece while the writer still holds the rest.
TEST(CompressionTool, DecodedPiecesReachThePipeAsTheyArrive) {
  // "first piece\n" flushed to a byte boundary, then "second piece\n" and the end.
  const Bytes first = {0x4a, 0xcb, 0x2c, 0x2a, 0x2e, 0x51, 0x28, 0xc8, 0x4c, 0x4d, 0x4e, 0xe5, 0x02, 0x00, 0x00, 0x00, 0xff, 0xff};
  const Bytes rest = {0x2b, 0x4e, 0x4d, 0xce, 0xcf, 0x4b, 0x81, 0x72, 0x00};
  const char* argv[] = {COMPRESSION_TOOL_PATH, "decode", "0x205", nullptr};
  GError* error = nullptr;
  GSubprocess* process = g_subprocess_newv(
      argv, static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE), &error);
  ASSERT_NE(process, nullptr) << error->message;
  std::string out;
  std::promise<void> firstPiece;
  std::thread reader([&] {
    GInputStream* stream = g_subprocess_get_stdout_pipe(process);
    char chunk[256];
    gssize n;
    bool told = false;
    while ((n = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, nullptr)) > 0) {
      out.append(chunk, static_cast<std::size_t>(n));
      // 12 is the length of "first piece\n". The flag keeps later chunks from setting the promise
      // again, which would throw.
      if (!told && out.size() >= 12) {
        told = true;
        firstPiece.set_value();
      }
    }
    g_subprocess_wait(process, nullptr, nullptr);
  });
  GOutputStream* stdinPipe = g_subprocess_get_stdin_pipe(process);
  // Expectations rather than assertions, so a failed write still reaches the close and the join
  // below.
  EXPECT_TRUE(g_output_stream_write_all(stdinPipe, first.data(), first.size(), nullptr, nullptr, nullptr));
  EXPECT_TRUE(g_output_stream_flush(stdinPipe, nullptr, nullptr));
  // The rest is held back until this wait is over, so output seen by now can come from the first
  // bytes alone.
  const bool arrived = firstPiece.get_future().wait_for(wendaro::testing::scaledTimeout(std::chrono::seconds(20))) ==
                       std::future_status::ready;
  // Sent even after a timeout, so that the tool can end and the reader can be joined.
  g_output_stream_write_all(stdinPipe, rest.data(), rest.size(), nullptr, nullptr, nullptr);
  g_output_stream_close(stdinPipe, nullptr, nullptr);
  reader.join();
  EXPECT_TRUE(arrived) << "the first piece came only with the rest";
  EXPECT_EQ(out, "first piece\nsecond piece\n");
  EXPECT_TRUE(g_subprocess_get_if_exited(process) && g_subprocess_get_exit_status(process) == 0);
  g_object_unref(process);
}

// Covers missing, unknown and surplus arguments, malformed identifiers, an unknown algorithm and
// bad data. "12ab" has no 0x and so is read as decimal, where letters are refused; 99999999999 has
// only digits but exceeds 32 bits.
TEST(CompressionTool, FailsWithOneLineAndNoOutput) {
  const Bytes text = {'n', 'o', 't', ' ', 'a', ' ', 's', 't', 'r', 'e', 'a', 'm'};
  // Half of an LZFSE stream. For 0x801 it is input that ends early; for 0x205 the same bytes are
  // simply another format.
  Bytes cut = runTool({"encode", "0x801"}, sample()).out;
  cut.resize(cut.size() / 2);
  // Bad usage ends the tool before it reads its input: give it none.
  const std::pair<std::vector<std::string>, Bytes> cases[] = {
      {{}, {}},
      {{"encode"}, {}},
      {{"squash", "0x801"}, {}},
      {{"encode", "0x801", "extra"}, {}},
      {{"encode", "0xZZ"}, {}},
      {{"encode", "12ab"}, {}},
      {{"encode", "99999999999"}, {}},
      {{"encode", "0x999"}, text},
      {{"decode", "0x801"}, text},
      {{"decode", "2049"}, cut},
      {{"decode", "0x205"}, cut},
  };
  for (const auto& [args, input] : cases) {
    std::string call;
    for (const auto& arg : args) call += arg + " ";
    SCOPED_TRACE(call);
    ToolRun run = runTool(args, input);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.out.empty());
    ASSERT_FALSE(run.err.empty());
    // The first line break must be the last character, which allows exactly one line. The
    // assertion before it keeps size() - 1 from wrapping around on an empty text.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  }
}

}  // namespace
