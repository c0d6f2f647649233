// Wendaro: program entry.

#include "app/Shell/ApplicationMain.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

#include <cstddef>

// GLib keeps its quarks' strings in a table of 2,048 entries and, once a
// program names more quarks than that, moves them to a larger table and lets
// the first one go on purpose (lookups read the table without a lock). This
// program names more, so LeakSanitizer would report that first table, 16 KiB
// that GLib allocates in its library constructor, at every exit; GLib has no
// frame pointers, so the report's stack ends in g_malloc and no suppression
// could name it alone. The table is the first block of that size the process
// allocates: a hook watches the allocations from before any library
// constructor runs (the executable's pre-initialisers run first) until the
// executable's own constructor, which tells LeakSanitizer to ignore it.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*));

namespace {

constexpr std::size_t kQuarkTableBytes = 2048 * sizeof(char*);
const volatile void* quarkTable = nullptr;
bool watching = true;

// (This sanitizer runtime cannot remove a hook: it stays, doing nothing.)
void noteQuarkTable(const volatile void* block, std::size_t size) {
  if (watching && size == kQuarkTableBytes && !quarkTable) quarkTable = block;
}

// The runtime installs a pair of hooks or none.
void noteNothing(const volatile void*) {}

void watchAllocations(int, char**, char**) { __sanitizer_install_malloc_and_free_hooks(noteQuarkTable, noteNothing); }

__attribute__((section(".preinit_array"), used)) void (*const watchAllocationsEarly)(int, char**, char**) =
    watchAllocations;

__attribute__((constructor)) void ignoreQuarkTable() {
  watching = false;
  if (quarkTable) __lsan_ignore_object(const_cast<const void*>(quarkTable));
}

}  // namespace
#endif

int main(int argc, char* argv[]) { return wendaro::applicationMain(argc, argv); }
