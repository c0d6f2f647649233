/*
 * Writes the name of the offending mutator to stderr, flushes it so the message gets out, then
 * aborts the program.
 */
#include "Platform/AppKit/MainThreadCheck.h"

#include <cstdio>
#include <cstdlib>

namespace appkit::detail {

void mutatedOffMainThread(const char* mutator) {
  std::fprintf(stderr, "ERROR: %s was called off the main thread; views, windows, constraints, controls and toolbars "
                       "belong to the main thread\n",
               mutator);
  std::fflush(stderr);
  std::abort();
}

}  // namespace appkit::detail
