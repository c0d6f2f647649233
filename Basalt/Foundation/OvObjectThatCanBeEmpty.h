#pragma once
// Things that can be empty, and the removal of the empty ones from a list.

#include <concepts>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace basalt {

// Refers weakly to an object, so lists of holders do not keep their
// objects alive.
template <class T>
struct OvWeakHolder {
  std::weak_ptr<T> weak;

  OvWeakHolder() = default;
  explicit OvWeakHolder(const std::shared_ptr<T>& object) : weak(object) {}

  // The object while it lives, else null.
  std::shared_ptr<T> value() const { return weak.lock(); }
  void setValue(const std::shared_ptr<T>& object) { weak = object; }

  // The function's result for the living object, none without calling it
  // when the object is gone. The object stays alive during the call.
  template <class F>
  auto map(F&& function) const -> std::optional<std::invoke_result_t<F, T&>> {
    if (auto object = weak.lock()) return function(*object);
    return std::nullopt;
  }
  // The function's (optional) result unchanged, none when the object is gone.
  template <class F>
  auto flatMap(F&& function) const -> std::invoke_result_t<F, T&> {
    if (auto object = weak.lock()) return function(*object);
    return std::nullopt;
  }

  bool isEmpty() const { return weak.expired(); }
};

// Emptiness per kind: containers and texts without elements, a view whose
// start and end coincide, an absent optional (a present one is never empty,
// whatever it holds), a weak holder whose object is gone.
template <class T>
bool isEmpty(const std::vector<T>& value) {
  return value.empty();
}
template <class T>
bool isEmpty(const std::set<T>& value) {
  return value.empty();
}
template <class T>
bool isEmpty(const std::unordered_set<T>& value) {
  return value.empty();
}
inline bool isEmpty(const std::string& value) { return value.empty(); }
inline bool isEmpty(std::string_view value) { return value.empty(); }
template <class T>
bool isEmpty(const std::optional<T>& value) {
  return !value.has_value();
}
template <class T>
bool isEmpty(const OvWeakHolder<T>& value) {
  return value.isEmpty();
}

template <class T>
concept OvObjectThatCanBeEmpty = requires(const T& value) {
  { isEmpty(value) } -> std::convertible_to<bool>;
};

// Removes every empty element, walking from the last to the first; the
// others keep their order.
template <OvObjectThatCanBeEmpty T>
void removeEmptyElements(std::vector<T>& elements) {
  for (std::size_t i = elements.size(); i-- > 0;) {
    if (isEmpty(elements[i])) elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

}  // namespace basalt
