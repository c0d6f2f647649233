// Fuzzes the reading of a snapshot file as the snapshot store reads it: the
// file read as every file the program did not just write (a regular file up
// to the document limit) and the picture decoded from its bytes. A picture
// it gives has pixels.

#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Platform/AppKit/NSImage.h"
#include "Platform/Foundation/URL.h"

namespace {

std::string file;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/wendaro-snapshot-fuzz-XXXXXX";
  if (!g_mkdtemp(pattern)) std::abort();
  file = std::string(pattern) + "/snapshot.png";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!g_file_set_contents(file.c_str(), reinterpret_cast<const gchar*>(data), static_cast<gssize>(size), nullptr)) return 0;
  auto image = appkit::NSImage::withContentsOf(foundation::URL::fileURLWithPath(file));
  if (image && (image->size().width < 1 || image->size().height < 1)) __builtin_trap();
  return 0;
}
