/*
 * Flushes the standard streams itself before aborting, because abort need not write out buffered
 * text.
 */
#include "Platform/Foundation/FatalError.h"

#include <cstdio>
#include <cstdlib>

namespace foundation {

void fatalError(std::string_view message) {
  std::fflush(stdout);
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::abort();
}

}  // namespace foundation
