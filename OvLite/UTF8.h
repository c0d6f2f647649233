#pragma once
// Column texts are not checked by SQLite: bytes that are no UTF-8 are each
// replaced by U+FFFD, as the platform's strings do. NUL is valid UTF-8.

#include <string>
#include <string_view>

namespace ovlite::detail {

// The text unchanged when it is valid UTF-8, else repaired.
std::string repairedUTF8(std::string_view bytes);

}  // namespace ovlite::detail
