#pragma once
// The input of the command-line tools in build/tests/, read as the
// application reads a file it did not write: a regular file (links
// followed) of at most the document limit. A FIFO, a device, a folder or a
// larger file ends the tool at once. The tools share one contract: exit
// status 2 with one line on standard error for bad arguments or an input
// that cannot be read, 1 with one line for input their parser refuses.

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Foundation/FileManager.h"

namespace wendaro::tools {

// Bad arguments, or an input that cannot be read.
inline constexpr int badInput = 2;
// Input the tool's parser refuses.
inline constexpr int refusedInput = 1;

// Prints "TOOL: TEXT" as one line on standard error and gives the status.
inline int failWith(int status, std::string_view tool, const std::string& text) {
  std::string line = std::string(tool) + ": " + text;
  for (char& c : line) {
    if (c == '\n') c = ' ';
  }
  std::fprintf(stderr, "%s\n", line.c_str());
  return status;
}

// The file's bytes; none after "TOOL: cannot read PATH: REASON".
inline std::optional<std::string> readInputFile(std::string_view tool, const std::string& path,
                                                std::size_t limit = foundation::FileManager::documentReadLimit) {
  try {
    return std::string(foundation::FileManager::default_().contentsAtPath(path, limit).textView());
  } catch (const foundation::FileManagerError& error) {
    failWith(badInput, tool, "cannot read " + path + ": " + error.message());
    return std::nullopt;
  }
}

// Standard input to its end, at most `limit` bytes; none after "TOOL:
// cannot read standard input: REASON".
inline std::optional<std::string> readStandardInput(std::string_view tool,
                                                    std::size_t limit = foundation::FileManager::documentReadLimit) {
  std::string bytes;
  char chunk[65536];
  for (;;) {
    ssize_t count = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (count == 0) return bytes;
    if (count < 0) {
      if (errno == EINTR) continue;
      failWith(badInput, tool, std::string("cannot read standard input: ") + std::strerror(errno));
      return std::nullopt;
    }
    if (static_cast<std::size_t>(count) > limit - bytes.size()) {
      failWith(badInput, tool,
               "cannot read standard input: more than the limit of " + foundation::FileManager::sizeText(limit));
      return std::nullopt;
    }
    bytes.append(chunk, static_cast<std::size_t>(count));
  }
}

}  // namespace wendaro::tools
