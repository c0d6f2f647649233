#pragma once
// The base of the pages, blocks and views that show one model object. Its
// `object` decides when a subclass must show something new (objectDidChange)
// or nothing at all (objectDidClear). Code that knows a controller only as an
// NSViewController sets and clears the object through representedObject.

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "Basalt/Foundation/LooseComparison.h"
#include "Basalt/UI/AppKit/ViewControllers/OvViewControllerBase.h"
#include "Platform/Foundation/AnyValue.h"

namespace wendaro {

// How an object travels as a loosely comparable value. Class objects go by
// reference and texts by value, so setting the same instance or an equal
// text again is no change; any other value (a URL, a record, a list) is
// boxed anew each time and so is never the same as another.
template <class Object>
struct ObjectValueBridge {
  static foundation::AnyValue value(const Object& object) { return foundation::AnyValue(std::make_shared<Object>(object)); }
  static std::optional<Object> object(const foundation::AnyValue& value) {
    if (auto boxed = value.object<Object>()) return *boxed;
    return std::nullopt;
  }
};

template <class T>
struct ObjectValueBridge<std::shared_ptr<T>> {
  static foundation::AnyValue value(const std::shared_ptr<T>& object) { return foundation::AnyValue(object); }
  static std::optional<std::shared_ptr<T>> object(const foundation::AnyValue& value) {
    if (auto object = value.object<T>()) return object;
    return std::nullopt;
  }
};

template <>
struct ObjectValueBridge<std::string> {
  static foundation::AnyValue value(const std::string& text) { return foundation::AnyValue(text); }
  static std::optional<std::string> object(const foundation::AnyValue& value) {
    if (const auto* text = value.asString()) return *text;
    return std::nullopt;
  }
};

template <class Object>
class ObjectViewControllerBase : public basalt::OvViewControllerBase {
 public:
  using Bridge = ObjectValueBridge<Object>;

  ObjectViewControllerBase() = default;

  const std::optional<Object>& object() const { return object_; }
  // Stores the value, then runs the change or clear hooks at once.
  virtual void setObject(std::optional<Object> object) {
    auto previous = std::exchange(object_, std::move(object));
    objectDidSet(previous);
  }
  // Changes the object in place and writes it back through setObject.
  void modifyObject(const std::function<void(std::optional<Object>&)>& change) {
    auto value = object_;
    change(value);
    setObject(std::move(value));
  }

  // Show the object / show nothing.
  virtual void objectDidChange(const Object&) {}
  virtual void objectDidClear() {}
  // For subclasses that must know the previous object; the base calls the
  // simpler hooks.
  virtual void handleObjectChange(const Object& object, const std::optional<Object>& /*previous*/) {
    objectDidChange(object);
  }
  virtual void handleObjectClear(const Object& /*previous*/) { objectDidClear(); }

  bool isSameObject(const Object& a, const Object& b) const {
    return basalt::anyValuesEqual(Bridge::value(a), Bridge::value(b));
  }

  // The object as a value, nil without one; a value that is nil or of
  // another type clears the object.
  foundation::AnyValue representedObject() const override {
    return object_ ? Bridge::value(*object_) : foundation::AnyValue();
  }
  void setRepresentedObject(const foundation::AnyValue& value) override { setObject(Bridge::object(value)); }
  void representedObjectDidChange(const foundation::AnyValue&, const foundation::AnyValue&) override {}

 private:
  void objectDidSet(const std::optional<Object>& previous) {
    if (!object_) {
      if (previous) handleObjectClear(*previous);
      return;
    }
    if (previous && isSameObject(*previous, *object_)) return;
    // A hook may assign again: it gets its own copy of what it was given.
    Object shown = *object_;
    handleObjectChange(shown, previous);
  }

  std::optional<Object> object_;
};

}  // namespace wendaro
