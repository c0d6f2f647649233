#pragma once
// Model state lives on the main thread. Every mutator of views, windows,
// constraints, controls and toolbars starts with APPKIT_MAIN_THREAD_ONLY():
// called from another thread, it stops the program with a message that names
// the mutator. The check is compiled in unless the build turns it off (the
// Release build does; the tests' and CI's builds keep it).

#include "Platform/Dispatch/MainThread.h"

namespace appkit::detail {
[[noreturn]] void mutatedOffMainThread(const char* mutator);
}  // namespace appkit::detail

#if WENDARO_APPKIT_MAIN_THREAD_CHECKS
#define APPKIT_MAIN_THREAD_ONLY()                                                             \
  do {                                                                                        \
    if (!::dispatch::isMainThread()) ::appkit::detail::mutatedOffMainThread(__PRETTY_FUNCTION__); \
  } while (false)
#else
#define APPKIT_MAIN_THREAD_ONLY() \
  do {                            \
  } while (false)
#endif
