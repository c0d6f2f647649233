#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

namespace basalt {

// Elements kept in the order of a comparator; among elements it does not
// order, the earlier-added comes first. Every insertion sorts the whole
// storage again (stable), which suits the short lists it is made for.
template <class T>
class OvSortedArray {
 public:
  using Comparator = std::function<bool(const T&, const T&)>;

  template <class Sequence>
  OvSortedArray(const Sequence& elements, Comparator comparator)
      : comparator(std::move(comparator)), storage(std::begin(elements), std::end(elements)) {
    std::stable_sort(storage.begin(), storage.end(), this->comparator);
  }
  // Ordered by the elements' own less-than.
  template <class Sequence>
  explicit OvSortedArray(const Sequence& elements) : OvSortedArray(elements, std::less<T>()) {}

  explicit OvSortedArray(std::initializer_list<T> elements) : OvSortedArray(std::vector<T>(elements)) {}
  OvSortedArray(std::initializer_list<T> elements, Comparator comparator)
      : OvSortedArray(std::vector<T>(elements), std::move(comparator)) {}

  void insert(T element) {
    storage.push_back(std::move(element));
    std::stable_sort(storage.begin(), storage.end(), comparator);
  }

  std::size_t size() const { return storage.size(); }
  bool empty() const { return storage.empty(); }
  const T& operator[](std::size_t position) const { return storage.at(position); }
  auto begin() const { return storage.begin(); }
  auto end() const { return storage.end(); }

  Comparator comparator;
  std::vector<T> storage;
};

}  // namespace basalt
