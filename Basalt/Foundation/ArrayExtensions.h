#pragma once
// List and set operations used to reorder, filter and compare collections
// in place. Positions are limits the caller respects (out of range stops
// the program); nothing reads or writes outside a list.

#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Platform/Foundation/AnyValue.h"
#include "Platform/Foundation/FatalError.h"

namespace basalt {

// Positions in ascending order.
using IndexSet = std::set<std::size_t>;

// Moves one element: `to` names the position before which it goes in the
// list as it was before the removal. False, and nothing moved, for equal
// positions. `from` lies in 0..<count, `to` in 0...count.
template <class T>
bool moveElement(std::vector<T>& elements, std::size_t from, std::size_t to) {
  if (from >= elements.size() || to > elements.size()) foundation::fatalError("moveElement: position out of range");
  if (from == to) return false;
  T element = std::move(elements[from]);
  elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(from));
  if (to > from) --to;
  elements.insert(elements.begin() + static_cast<std::ptrdiff_t>(to), std::move(element));
  return true;
}

template <class T, class P>
IndexSet indexesOfElements(const std::vector<T>& elements, P&& predicate) {
  IndexSet indexes;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (predicate(elements[i])) indexes.insert(indexes.end(), i);
  }
  return indexes;
}

template <class T>
std::vector<T> elementsAtIndexes(const std::vector<T>& elements, const IndexSet& indexes) {
  std::vector<T> picked;
  picked.reserve(indexes.size());
  for (std::size_t index : indexes) {
    if (index >= elements.size()) foundation::fatalError("elementsAtIndexes: position out of range");
    picked.push_back(elements[index]);
  }
  return picked;
}

// Tests every element once, front to back, then removes the matches from
// the highest position down.
template <class T, class P>
void removeElements(std::vector<T>& elements, P&& predicate) {
  if (elements.empty()) return;
  std::vector<std::size_t> matches;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (predicate(elements[i])) matches.push_back(i);
  }
  for (auto it = matches.rbegin(); it != matches.rend(); ++it) {
    elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(*it));
  }
}

// With this set as the old and `other` as the new one: the added, the kept
// and the removed members.
template <class S>
std::tuple<S, S, S> differences(const S& self, const S& other) {
  S added, kept, removed;
  for (const auto& member : other) {
    if (self.count(member)) {
      kept.insert(member);
    } else {
      added.insert(member);
    }
  }
  for (const auto& member : self) {
    if (!other.count(member)) removed.insert(member);
  }
  return {std::move(added), std::move(kept), std::move(removed)};
}

// The identity of an element that is an object reference; null otherwise.
template <class T>
const void* objectIdentity(const std::shared_ptr<T>& element) {
  return element.get();
}
inline const void* objectIdentity(const foundation::AnyValue& element) { return element.objectIdentity(); }

// Removes the elements that are the same object as one of `others`
// (identity, not equality); values that are no objects never match.
template <class T, class C>
void removeIdenticalObjects(std::vector<T>& elements, const C& others) {
  std::unordered_set<const void*> identities;
  for (const auto& other : others) {
    if (const void* identity = objectIdentity(other)) identities.insert(identity);
  }
  removeElements(elements, [&](const T& element) {
    const void* identity = objectIdentity(element);
    return identity && identities.count(identity);
  });
}

// For each object of `objects`, in order, the first position of the same
// object in the list; objects not in the list add nothing.
template <class T, class C>
IndexSet indexesOfIdenticalObjects(const std::vector<T>& elements, const C& objects) {
  IndexSet indexes;
  for (const auto& object : objects) {
    const void* identity = objectIdentity(object);
    if (!identity) continue;
    for (std::size_t i = 0; i < elements.size(); ++i) {
      if (objectIdentity(elements[i]) == identity) {
        indexes.insert(i);
        break;
      }
    }
  }
  return indexes;
}

// The elements by key, the first element of each key winning; elements
// whose key function gives none are skipped.
template <class C, class F>
auto dictionaryKeepingFirst(const C& collection, F&& keyOf) {
  using Element = std::decay_t<decltype(*std::begin(collection))>;
  using Key = typename std::decay_t<std::invoke_result_t<F&, const Element&>>::value_type;
  std::unordered_map<Key, Element> dictionary;
  dictionary.reserve(std::size(collection));
  for (const auto& element : collection) {
    auto key = keyOf(element);
    if (!key) continue;
    dictionary.try_emplace(std::move(*key), element);
  }
  return dictionary;
}

}  // namespace basalt
