#pragma once
// A value of any type that remembers its kind exactly: the word-size integer
// `Int` is told apart from `Int64` and from every other width, `Float` from
// `Double`, an optional that holds a value from the value itself, an array
// from a set. Property lists, JSON, user defaults and notifications carry
// their values in it; loose comparison of such values lives in Basalt.
//
// Arrays, sets and dictionaries share their storage between copies and are
// copied when a shared one is changed. Object references keep the object
// alive (`std::shared_ptr`) and compare by identity.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <variant>
#include <vector>

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Description.h"
#include "Platform/Foundation/TypeName.h"

namespace foundation {

class AnyValue;
using AnyArray = std::vector<AnyValue>;
// Text keys only: what property lists, JSON objects, user defaults and user
// information dictionaries use.
using AnyDictionary = std::map<std::string, AnyValue>;

class AnyValue {
 public:
  enum class Kind : std::uint8_t {
    nil,     // no value (an absent optional)
    null,    // the null object: a placeholder for a missing value in collections and JSON
    int_,    // word-size signed integer (64 bits)
    int8,
    int16,
    int32,
    int64,
    uint,    // word-size unsigned integer (64 bits)
    uint8,
    uint16,
    uint32,
    uint64,
    float_,
    double_,
    bool_,
    string,
    date,
    data,
    optional,  // an optional that is itself the value (present, or holding none)
    array,
    set,
    dictionary,
    object,  // a reference to an instance of a class
  };

  AnyValue() = default;
  AnyValue(std::nullptr_t) {}
  AnyValue(bool value) : kind_(Kind::bool_), storage_(value) {}
  // Plain C++ integers are the word-size kinds; other widths have factories.
  AnyValue(int value) : kind_(Kind::int_), storage_(std::int64_t(value)) {}
  AnyValue(long value) : kind_(Kind::int_), storage_(std::int64_t(value)) {}
  AnyValue(long long value) : kind_(Kind::int_), storage_(std::int64_t(value)) {}
  AnyValue(unsigned value) : kind_(Kind::uint), storage_(std::uint64_t(value)) {}
  AnyValue(unsigned long value) : kind_(Kind::uint), storage_(std::uint64_t(value)) {}
  AnyValue(unsigned long long value) : kind_(Kind::uint), storage_(std::uint64_t(value)) {}
  AnyValue(char) = delete;
  AnyValue(signed char) = delete;
  AnyValue(unsigned char) = delete;
  AnyValue(short) = delete;
  AnyValue(unsigned short) = delete;
  AnyValue(double value) : kind_(Kind::double_), storage_(value) {}
  AnyValue(float value) : kind_(Kind::float_), storage_(double(value)) {}
  // A null pointer gives nil.
  AnyValue(const char* text) {
    if (!text) return;
    kind_ = Kind::string;
    storage_ = std::string(text);
  }
  AnyValue(std::string text) : kind_(Kind::string), storage_(std::move(text)) {}
  AnyValue(std::string_view text) : kind_(Kind::string), storage_(std::string(text)) {}
  AnyValue(Date date) : kind_(Kind::date), storage_(date) {}
  AnyValue(Data data) : kind_(Kind::data), storage_(std::move(data)) {}
  AnyValue(AnyArray array);
  AnyValue(AnyDictionary dictionary);
  template <class T>
    requires(!std::is_same_v<T, AnyValue> && std::is_constructible_v<AnyValue, const T&>)
  AnyValue(const std::vector<T>& elements) : AnyValue(AnyArray(elements.begin(), elements.end())) {}
  template <class T>
    requires(!std::is_same_v<T, AnyValue> && std::is_constructible_v<AnyValue, const T&>)
  AnyValue(const std::map<std::string, T>& entries) : AnyValue(AnyDictionary(entries.begin(), entries.end())) {}
  // The value when present, else nil (a Swift optional passed where an
  // optional of any value is expected).
  template <class T>
    requires std::is_constructible_v<AnyValue, const T&>
  AnyValue(const std::optional<T>& value) : AnyValue(value ? AnyValue(*value) : AnyValue()) {}
  // An object reference; a null pointer gives nil.
  template <class T>
  AnyValue(std::shared_ptr<T> object);

  static AnyValue int8(std::int8_t value) { return AnyValue(Kind::int8, std::int64_t(value)); }
  static AnyValue int16(std::int16_t value) { return AnyValue(Kind::int16, std::int64_t(value)); }
  static AnyValue int32(std::int32_t value) { return AnyValue(Kind::int32, std::int64_t(value)); }
  static AnyValue int64(std::int64_t value) { return AnyValue(Kind::int64, value); }
  static AnyValue uint8(std::uint8_t value) { return AnyValue(Kind::uint8, std::uint64_t(value)); }
  static AnyValue uint16(std::uint16_t value) { return AnyValue(Kind::uint16, std::uint64_t(value)); }
  static AnyValue uint32(std::uint32_t value) { return AnyValue(Kind::uint32, std::uint64_t(value)); }
  static AnyValue uint64(std::uint64_t value) { return AnyValue(Kind::uint64, value); }
  // The null object.
  static AnyValue null() {
    AnyValue value;
    value.kind_ = Kind::null;
    return value;
  }
  // An optional as a value of its own; wrapping nil gives an optional that
  // holds none.
  static AnyValue optional(AnyValue wrapped);
  // A set: equal elements (by ==) are kept once, the first one wins.
  static AnyValue set(AnyArray elements);

  Kind kind() const { return kind_; }
  bool isNil() const { return kind_ == Kind::nil; }
  bool isNull() const { return kind_ == Kind::null; }
  bool isSignedInteger() const { return kind_ >= Kind::int_ && kind_ <= Kind::int64; }
  bool isUnsignedInteger() const { return kind_ >= Kind::uint && kind_ <= Kind::uint64; }
  bool isInteger() const { return isSignedInteger() || isUnsignedInteger(); }
  bool isNumber() const { return isInteger() || kind_ == Kind::float_ || kind_ == Kind::double_; }

  // Exact kinds: each gives nothing for a value of any other kind.
  std::optional<std::int64_t> signedInteger() const;  // Int, Int8, Int16, Int32, Int64
  std::optional<std::uint64_t> unsignedInteger() const;  // UInt, UInt8, UInt16, UInt32, UInt64
  std::optional<bool> asBool() const;
  std::optional<double> asDouble() const;
  std::optional<float> asFloat() const;
  const std::string* asString() const { return kind_ == Kind::string ? &std::get<std::string>(storage_) : nullptr; }
  const Date* asDate() const { return kind_ == Kind::date ? &std::get<Date>(storage_) : nullptr; }
  const Data* asData() const { return kind_ == Kind::data ? &std::get<Data>(storage_) : nullptr; }
  const AnyArray* asArray() const;
  const AnyArray* asSet() const;  // the elements of a set, in insertion order
  const AnyDictionary* asDictionary() const;
  // The value an optional holds; null for any other kind and for an
  // optional that holds none.
  const AnyValue* wrapped() const;
  // The object as `T`, when it is an instance of `T` or of a class derived
  // (publicly) from `T` as it was stored; else null.
  template <class T>
  std::shared_ptr<T> object() const;
  // The address of the referenced object; null for other kinds.
  const void* objectIdentity() const;

  // Numbers as JSON and property lists hand them on: any integer or
  // floating-point kind whose value the target type represents exactly.
  std::optional<std::int64_t> numberAsInt64() const;
  std::optional<double> numberAsDouble() const;

  // In place changes; a shared collection is copied first. The value must be
  // of the kind (else fatalError).
  AnyArray& mutableArray();
  AnyDictionary& mutableDictionary();

  // A dictionary's entry (nil when missing or not a dictionary).
  const AnyValue& operator[](const std::string& key) const;
  // An array's element (nil when out of range or not an array).
  const AnyValue& operator[](std::size_t index) const;

  // The description as Swift prints a value: texts as they are, inside
  // collections quoted; "Optional(…)"; "<null>" for the null object.
  std::string description() const;
  // The name of the value's type as Swift prints it ("Int", "Double",
  // "Optional<String>", "Array<Any>"), the class name for an object.
  std::string typeName() const;

  // Strict equality: the same kind and the same value; objects by identity,
  // floating-point numbers by ==, so not-a-number differs from itself.
  friend bool operator==(const AnyValue& a, const AnyValue& b);
  std::size_t hash() const;

 private:
  // What the type an object was stored as can do: one table per type, so
  // that each value holds a pointer to it (values are many: a catalog's
  // document tree, an outline's items).
  struct ObjectType {
    // The type the pointer was stored as (what `pointer` points to).
    const std::type_info* storedType;
    void (*throwPointer)(void*);
    std::string (*describe)(const void*);
  };
  template <class Plain>
  static const ObjectType& objectType();
  struct ObjectRef {
    std::shared_ptr<void> pointer;
    const std::type_info* dynamicType = nullptr;
    const ObjectType* type = nullptr;
    friend bool operator==(const ObjectRef& a, const ObjectRef& b) { return a.pointer == b.pointer; }
  };
  using Storage = std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, std::string, Date, Data,
                               std::shared_ptr<const AnyArray>, std::shared_ptr<const AnyDictionary>,
                               std::shared_ptr<const AnyValue>, ObjectRef>;

  AnyValue(Kind kind, Storage storage) : kind_(kind), storage_(std::move(storage)) {}

  Kind kind_ = Kind::nil;
  Storage storage_;
};

template <class Plain>
const AnyValue::ObjectType& AnyValue::objectType() {
  static const ObjectType type{
      &typeid(Plain),
      [](void* pointer) { throw static_cast<Plain*>(pointer); },
      [](const void* pointer) -> std::string {
        const auto& value = *static_cast<const Plain*>(pointer);
        if constexpr (HasDescription<Plain>) {
          return std::string(value.description());
        } else if constexpr (std::is_polymorphic_v<Plain>) {
          return foundation::typeName(typeid(value));
        } else {
          return foundation::typeName<Plain>();
        }
      },
  };
  return type;
}

template <class T>
AnyValue::AnyValue(std::shared_ptr<T> object) {
  if (!object) return;
  using Plain = std::remove_cv_t<T>;
  ObjectRef ref;
  if constexpr (std::is_polymorphic_v<Plain>) {
    ref.dynamicType = &typeid(*object);
  } else {
    ref.dynamicType = &typeid(Plain);
  }
  ref.type = &objectType<Plain>();
  ref.pointer = std::const_pointer_cast<Plain>(std::shared_ptr<const Plain>(std::move(object)));
  kind_ = Kind::object;
  storage_ = std::move(ref);
}

template <class T>
std::shared_ptr<T> AnyValue::object() const {
  if (kind_ != Kind::object) return nullptr;
  const auto& ref = std::get<ObjectRef>(storage_);
  // Asked for the type it was stored as: no conversion (the common case,
  // and a throw costs microseconds).
  if (*ref.type->storedType == typeid(std::remove_cv_t<T>)) return std::static_pointer_cast<T>(ref.pointer);
  // The stored pointer is thrown as its own type and caught as T*, which the
  // language converts to any public base: the one cast that works without
  // knowing the stored type here.
  try {
    ref.type->throwPointer(ref.pointer.get());
  } catch (T* converted) {
    return std::shared_ptr<T>(ref.pointer, converted);
  } catch (...) {
  }
  return nullptr;
}

}  // namespace foundation

template <>
struct std::hash<foundation::AnyValue> {
  std::size_t operator()(const foundation::AnyValue& value) const noexcept { return value.hash(); }
};
