/*
 * Writes byte chunks to a replaceable stdio handle held in an atomic. A null handle means closed:
 * flush then does nothing, and a write with bytes throws.
 */
#include "Basalt/console/FileOutputStream.h"

#include <algorithm>

namespace basalt {

bool FileOutputStream::ownsHandle() const {
  std::FILE* h = handle();
  return h != ::stdin && h != ::stdout && h != ::stderr;
}

void FileOutputStream::close() {
  if (!ownsHandle()) return;
  // The exchange hands the handle to one caller, so a repeated close finds null and does not call
  // fclose again.
  if (std::FILE* h = handle_.exchange(nullptr)) std::fclose(h);
}

void FileOutputStream::flush() {
  if (std::FILE* h = handle()) std::fflush(h);
}

void FileOutputStream::write(std::span<const ByteView> chunks, const WriteCompletion& done) {
  bool hasBytes = std::any_of(chunks.begin(), chunks.end(), [](ByteView c) { return !c.empty(); });
  if (!hasBytes) {
    if (done) done();
    return;
  }
  std::FILE* h = handle();
  if (!h) throw Error(Error::Closed);
  for (ByteView chunk : chunks) {
    if (chunk.empty()) continue;
    // The chunk is written as one item, so any result but 1 means it was incomplete.
    if (std::fwrite(chunk.data(), chunk.size(), 1, h) != 1) {
      if (done) done();
      throw Error(Error::WriteFailed);
    }
  }
  if (done) done();
}

FileOutputStream::LineLock::LineLock(std::FILE* handle) : handle_(handle) {
  if (handle_) flockfile(handle_);
}

FileOutputStream::LineLock::~LineLock() {
  if (handle_) funlockfile(handle_);
}

}  // namespace basalt
