#pragma once
// A model object for list views: an ordered array, a lazily built arranged
// view of it, and one change callback called after every change. For the
// thread that owns the list view.

#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "Basalt/Foundation/ArrayExtensions.h"
#include "Platform/Foundation/FatalError.h"

namespace basalt {

template <class T>
class OvArrayController {
 public:
  using ChangeCallback = std::function<void(OvArrayController<T>& controller)>;

  explicit OvArrayController(std::vector<T> objects) : objects_(std::move(objects)) {}
  OvArrayController() : OvArrayController(std::vector<T>{}) {}
  virtual ~OvArrayController() = default;

  const std::vector<T>& objects() const { return objects_; }
  // Stores the array, empties the arranged cache and announces the change.
  void setObjects(std::vector<T> objects) {
    objects_ = std::move(objects);
    objectsChanged();
  }
  // Changes the array in place; announced like `setObjects`.
  template <class F>
  void modifyObjects(F&& change) {
    change(objects_);
    objectsChanged();
  }

  // Built by `rearrangeObjects` on first use after a change.
  const std::vector<T>& arrangedObjects() {
    if (!_arrangedObjects) rearrangeObjects();
    return *_arrangedObjects;
  }
  std::size_t count() { return arrangedObjects().size(); }
  // The arranged object at the index.
  const T& operator[](std::size_t index) {
    const auto& arranged = arrangedObjects();
    if (index >= arranged.size()) foundation::fatalError("OvArrayController: index out of range");
    return arranged[index];
  }
  // Replaces the element of `objects` at the index.
  void replace(std::size_t index, T object) {
    checkIndex(index, objects_.size());
    modifyObjects([&](std::vector<T>& objects) { objects[index] = std::move(object); });
  }

  // The single change observer; replaces the previous one.
  void onChange(ChangeCallback callback) { cbChange = std::move(callback); }
  virtual void didChange() {
    if (cbChange) cbChange(*this);
  }
  // Makes the arranged view; the base copies `objects`.
  virtual void rearrangeObjects() { _arrangedObjects = objects_; }

  void insert(T object, std::size_t index) {
    checkIndex(index, objects_.size() + 1);
    _arrangedObjects.reset();
    modifyObjects([&](std::vector<T>& objects) {
      objects.insert(objects.begin() + static_cast<std::ptrdiff_t>(index), std::move(object));
    });
  }
  void removeAt(std::size_t index) {
    checkIndex(index, objects_.size());
    _arrangedObjects.reset();
    modifyObjects([&](std::vector<T>& objects) { objects.erase(objects.begin() + static_cast<std::ptrdiff_t>(index)); });
  }
  // Moves with `moveElement`; announced also when nothing moved.
  bool move(std::size_t from, std::size_t to) {
    checkIndex(from, objects_.size());
    checkIndex(to, objects_.size() + 1);
    _arrangedObjects.reset();
    bool moved = false;
    modifyObjects([&](std::vector<T>& objects) { moved = moveElement(objects, from, to); });
    return moved;
  }
  // Removes the objects from the index to the end; nothing (and no
  // announcement) for an index at or beyond the end.
  void removeObjects(std::size_t from) {
    if (from >= objects_.size()) return;
    _arrangedObjects.reset();
    modifyObjects([&](std::vector<T>& objects) {
      objects.erase(objects.begin() + static_cast<std::ptrdiff_t>(from), objects.end());
    });
  }

 protected:
  std::optional<std::vector<T>> _arrangedObjects;
  ChangeCallback cbChange;

 private:
  static void checkIndex(std::size_t index, std::size_t limit) {
    if (index >= limit) foundation::fatalError("OvArrayController: index out of range");
  }
  void objectsChanged() {
    _arrangedObjects.reset();
    didChange();
  }

  std::vector<T> objects_;
};

}  // namespace basalt
