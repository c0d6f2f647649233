// Fuzzes the reading of a snapshot file as the snapshot store reads it: the
// file read as every file the program did not just write (a regular file up
// to the document limit), then decoded as the kit decodes picture bytes. The
// kit's own decoder is the GIF one (frames composed onto the logical
// screen); other formats go to GTK's loaders, which are not ours to fuzz. A
// picture it gives has frames whose pixels fill their rows.

#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Platform/AppKit/Graphics/GIFCodec.h"
#include "Platform/Foundation/FileManager.h"

namespace {

std::string file;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // In the temporary folder (TMPDIR), which the fuzzing script removes.
  gchar* folder = g_dir_make_tmp("wendaro-snapshot-fuzz-XXXXXX", nullptr);
  if (!folder) std::abort();
  file = std::string(folder) + "/snapshot.png";
  g_free(folder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!g_file_set_contents(file.c_str(), reinterpret_cast<const gchar*>(data), static_cast<gssize>(size), nullptr)) return 0;
  using foundation::FileManager;
  foundation::Data bytes;
  try {
    bytes = FileManager::default_().contentsAtPath(file, FileManager::documentReadLimit);
  } catch (const foundation::FileManagerError&) {
    __builtin_trap();  // a regular file within the limit is always read
  }
  if (bytes.size() != size) __builtin_trap();
  if (!appkit::gif::looksLikeGIF(bytes.span())) return 0;
  std::string error;
  auto animation = appkit::gif::decode(bytes.span(), &error);
  if (!animation) return 0;
  for (const auto& frame : animation->frames) {
    if (frame.width < 1 || frame.height < 1 || frame.bytesPerRow < frame.width * 4) __builtin_trap();
    if (frame.rgba.size() < static_cast<std::size_t>(frame.bytesPerRow) * static_cast<std::size_t>(frame.height)) __builtin_trap();
  }
  return 0;
}
