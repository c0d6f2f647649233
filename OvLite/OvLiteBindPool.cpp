/*
 * Copies text and blob values into SQLite-allocated blocks and records each block, so that the
 * pool's destructor can free them together.
 */
#include "OvLite/OvLiteBindPool.h"

#include <sqlite3.h>

#include <cstring>

namespace ovlite {

OvLiteBindPool::~OvLiteBindPool() {
  for (void* block : pointers_) sqlite3_free(block);
}

const char* OvLiteBindPool::copyString(std::string_view text) {
  // Growing the vector first means the later push_back can't throw, so a freshly allocated block
  // is never left without an owner.
  pointers_.reserve(pointers_.size() + 1);
  auto* block = static_cast<char*>(sqlite3_malloc64(text.size() + 1));
  if (!block) return nullptr;
  std::memcpy(block, text.data(), text.size());
  block[text.size()] = '\0';
  pointers_.push_back(block);
  return block;
}

const void* OvLiteBindPool::copyData(std::span<const std::uint8_t> bytes) {
  pointers_.reserve(pointers_.size() + 1);
  void* block = sqlite3_malloc64(bytes.empty() ? 1 : bytes.size());
  if (!block) return nullptr;
  if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
  pointers_.push_back(block);
  return block;
}

}  // namespace ovlite
