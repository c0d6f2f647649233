#pragma once
// Storage for the text and blob values bound to one statement run. They are
// handed to SQLite without a destructor (no second copy), so the copies must
// live until the statement has been stepped for the last time; the pool
// frees them all together when it goes away.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace ovlite {

class OvLiteBindPool {
 public:
  OvLiteBindPool() = default;
  ~OvLiteBindPool();
  OvLiteBindPool(const OvLiteBindPool&) = delete;
  OvLiteBindPool& operator=(const OvLiteBindPool&) = delete;

  // A copy of all the text's bytes (NULs inside included) plus a
  // terminating NUL; the binder passes the length. Null when memory runs out.
  const char* copyString(std::string_view text);
  // A copy of the bytes; an empty blob still gets a block of its own, so it
  // binds as a zero-length blob rather than as NULL. Null when memory runs out.
  const void* copyData(std::span<const std::uint8_t> bytes);

 private:
  // From SQLite's allocator, so its memory limits and fault injection cover them.
  std::vector<void*> pointers_;
};

}  // namespace ovlite
