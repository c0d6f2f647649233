#pragma once
// Folding hashes of several fields into one, in field order.

#include <cstddef>
#include <functional>

namespace ovlite::detail {

inline void hashCombine(std::size_t& seed, std::size_t value) {
  seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template <class T>
void hashField(std::size_t& seed, const T& value) {
  hashCombine(seed, std::hash<T>()(value));
}

}  // namespace ovlite::detail
