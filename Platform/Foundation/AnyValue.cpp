/*
 * Builds, reads, compares, hashes and prints values that pair a kind tag with a variant. The kind
 * decides which alternative the variant holds, so each accessor checks the kind before std::get,
 * which throws on a mismatch. Several kinds share an alternative: all signed integers sit in
 * int64, all unsigned ones in uint64, Float in double, and a set in the same array type as an
 * array. Collections are held through shared pointers, so copying a value is cheap and the mutable
 * accessors split off a private copy first. Equality and hash must change together, since sets are
 * deduplicated and compared through both.
 */
#include "Platform/Foundation/AnyValue.h"

#include <cmath>
#include <limits>
#include <unordered_set>

#include "Platform/Foundation/FatalError.h"

namespace foundation {

namespace {

// The lookups return references, so a miss needs a nil that outlives the call. It is never
// destroyed, which keeps such references valid during process exit too.
const AnyValue& nilValue() {
  static const AnyValue& nil = *new AnyValue();  // lives for the process
  return nil;
}

// The result depends on the order of the calls, because the seed is shifted into the sum; callers
// that need order independence must add up their hashes first.
std::size_t combine(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// Inside collections texts are quoted, as Swift's debug descriptions show them.
std::string elementDescription(const AnyValue& value) {
  if (const auto* text = value.asString()) return foundation::quoted(*text);
  return value.description();
}

}  // namespace

AnyValue::AnyValue(AnyArray array)
    : kind_(Kind::array), storage_(std::make_shared<const AnyArray>(std::move(array))) {}

AnyValue::AnyValue(AnyDictionary dictionary)
    : kind_(Kind::dictionary), storage_(std::make_shared<const AnyDictionary>(std::move(dictionary))) {}

// Wrapping nil stores an empty pointer, which wrapped() reports as null. Only plain nil is folded
// this way: an optional that holds none is itself a value, so wrapping it again gives a nested
// optional.
AnyValue AnyValue::optional(AnyValue wrapped) {
  if (wrapped.isNil()) return AnyValue(Kind::optional, std::shared_ptr<const AnyValue>());
  return AnyValue(Kind::optional, std::make_shared<const AnyValue>(std::move(wrapped)));
}

AnyValue AnyValue::set(AnyArray elements) {
  AnyArray unique;
  unique.reserve(elements.size());
  std::unordered_set<AnyValue> seen;
  for (auto& element : elements) {
    // The insert copies the element into `seen` before the move, so the later lookups still
    // compare against intact values. Elements keep their first-seen order: 3, 1, 3 becomes 3, 1.
    if (seen.insert(element).second) unique.push_back(std::move(element));
  }
  return AnyValue(Kind::set, std::make_shared<const AnyArray>(std::move(unique)));
}

std::optional<std::int64_t> AnyValue::signedInteger() const {
  if (!isSignedInteger()) return std::nullopt;
  return std::get<std::int64_t>(storage_);
}

std::optional<std::uint64_t> AnyValue::unsignedInteger() const {
  if (!isUnsignedInteger()) return std::nullopt;
  return std::get<std::uint64_t>(storage_);
}

std::optional<bool> AnyValue::asBool() const {
  if (kind_ != Kind::bool_) return std::nullopt;
  return std::get<bool>(storage_);
}

std::optional<double> AnyValue::asDouble() const {
  if (kind_ != Kind::double_) return std::nullopt;
  return std::get<double>(storage_);
}

std::optional<float> AnyValue::asFloat() const {
  if (kind_ != Kind::float_) return std::nullopt;
  // The double was widened from a float, so narrowing it gives back the same number.
  return static_cast<float>(std::get<double>(storage_));
}

const AnyArray* AnyValue::asArray() const {
  return kind_ == Kind::array ? std::get<std::shared_ptr<const AnyArray>>(storage_).get() : nullptr;
}

const AnyArray* AnyValue::asSet() const {
  return kind_ == Kind::set ? std::get<std::shared_ptr<const AnyArray>>(storage_).get() : nullptr;
}

const AnyDictionary* AnyValue::asDictionary() const {
  return kind_ == Kind::dictionary ? std::get<std::shared_ptr<const AnyDictionary>>(storage_).get() : nullptr;
}

// Null has two causes here, another kind or an optional that holds none; check kind() to tell them
// apart.
const AnyValue* AnyValue::wrapped() const {
  return kind_ == Kind::optional ? std::get<std::shared_ptr<const AnyValue>>(storage_).get() : nullptr;
}

const void* AnyValue::objectIdentity() const {
  return kind_ == Kind::object ? std::get<ObjectRef>(storage_).pointer.get() : nullptr;
}

// Converts only without loss: 3.0 gives 3, while 3.5, infinity, not-a-number and unsigned values
// above the int64 maximum give nothing. Booleans are not numbers here and give nothing either.
std::optional<std::int64_t> AnyValue::numberAsInt64() const {
  if (auto value = signedInteger()) return value;
  if (auto value = unsignedInteger()) {
    if (*value <= std::uint64_t(std::numeric_limits<std::int64_t>::max())) return std::int64_t(*value);
    return std::nullopt;
  }
  if (kind_ == Kind::double_ || kind_ == Kind::float_) {
    double value = std::get<double>(storage_);
    // 2^63 itself is out of range; every double below it converts exactly.
    if (std::isfinite(value) && value == std::trunc(value) && value >= -9223372036854775808.0 &&
        value < 9223372036854775808.0) {
      return static_cast<std::int64_t>(value);
    }
  }
  return std::nullopt;
}

// Floating-point kinds pass through unchanged, infinity and not-a-number included. Integers must
// survive the round trip: 9007199254740993 (2^53 + 1) becomes 9007199254740992 as a double, so it
// gives nothing.
std::optional<double> AnyValue::numberAsDouble() const {
  if (kind_ == Kind::double_ || kind_ == Kind::float_) return std::get<double>(storage_);
  if (auto value = signedInteger()) {
    double converted = static_cast<double>(*value);
    // The largest int64 rounds up to 2^63, and casting that back would be undefined, so the range
    // is tested before the cast. The unsigned branch does the same with 2^64.
    if (converted < 9223372036854775808.0 && static_cast<std::int64_t>(converted) == *value) return converted;
    return std::nullopt;
  }
  if (auto value = unsignedInteger()) {
    double converted = static_cast<double>(*value);
    if (converted < 18446744073709551616.0 && static_cast<std::uint64_t>(converted) == *value) return converted;
    return std::nullopt;
  }
  return std::nullopt;
}

// The reference is good for changes only until this value is next copied: the copy shares the
// storage, and a write through the old reference would show in both. Call this again after
// copying.
AnyArray& AnyValue::mutableArray() {
  if (kind_ != Kind::array && kind_ != Kind::set) fatalError("mutableArray of a value that is no array");
  auto& shared = std::get<std::shared_ptr<const AnyArray>>(storage_);
  // Copies one level only; nested collections stay shared until they are changed through their own
  // mutable accessor.
  if (shared.use_count() > 1) shared = std::make_shared<const AnyArray>(*shared);
  return const_cast<AnyArray&>(*shared);
}

AnyDictionary& AnyValue::mutableDictionary() {
  if (kind_ != Kind::dictionary) fatalError("mutableDictionary of a value that is no dictionary");
  auto& shared = std::get<std::shared_ptr<const AnyDictionary>>(storage_);
  if (shared.use_count() > 1) shared = std::make_shared<const AnyDictionary>(*shared);
  return const_cast<AnyDictionary&>(*shared);
}

// A miss gives nil, not an error, so lookups can be chained: value["a"]["b"] is nil when "a" is
// missing. The reference points into this value's storage and must not outlive it.
const AnyValue& AnyValue::operator[](const std::string& key) const {
  const auto* dictionary = asDictionary();
  if (!dictionary) return nilValue();
  auto it = dictionary->find(key);
  return it == dictionary->end() ? nilValue() : it->second;
}

// Sets are not indexed, although they are stored as arrays: asArray() is null for them, so the
// result is nil.
const AnyValue& AnyValue::operator[](std::size_t index) const {
  const auto* array = asArray();
  if (!array || index >= array->size()) return nilValue();
  return (*array)[index];
}

std::string AnyValue::description() const {
  switch (kind_) {
    case Kind::nil:
      return "nil";
    case Kind::null:
      return "<null>";
    case Kind::int_:
    case Kind::int8:
    case Kind::int16:
    case Kind::int32:
    case Kind::int64:
      return std::to_string(std::get<std::int64_t>(storage_));
    case Kind::uint:
    case Kind::uint8:
    case Kind::uint16:
    case Kind::uint32:
    case Kind::uint64:
      return std::to_string(std::get<std::uint64_t>(storage_));
    case Kind::float_:
      return describeFloat(static_cast<float>(std::get<double>(storage_)));
    case Kind::double_:
      return describeDouble(std::get<double>(storage_));
    case Kind::bool_:
      return std::get<bool>(storage_) ? "true" : "false";
    case Kind::string:
      return std::get<std::string>(storage_);
    case Kind::date:
      return std::get<Date>(storage_).description();
    case Kind::data:
      return std::get<Data>(storage_).description();
    // Prints Optional("a") for a held text and plain nil for an optional that holds none, so the
    // latter looks the same as the nil kind.
    case Kind::optional: {
      const AnyValue* inner = wrapped();
      return inner ? "Optional(" + elementDescription(*inner) + ")" : "nil";
    }
    case Kind::array:
    case Kind::set: {
      std::string text = "[";
      bool first = true;
      for (const auto& element : *std::get<std::shared_ptr<const AnyArray>>(storage_)) {
        if (!first) text += ", ";
        first = false;
        text += elementDescription(element);
      }
      return text + "]";
    }
    case Kind::dictionary: {
      const auto& dictionary = *asDictionary();
      // An empty dictionary prints as [:], which tells it apart from an empty array or set,
      // printed as [].
      if (dictionary.empty()) return "[:]";
      std::string text = "[";
      bool first = true;
      for (const auto& [key, value] : dictionary) {
        if (!first) text += ", ";
        first = false;
        text += foundation::quoted(key) + ": " + elementDescription(value);
      }
      return text + "]";
    }
    case Kind::object: {
      const auto& ref = std::get<ObjectRef>(storage_);
      // `describe` casts the pointer back to the type it was stored as, so it must come from the
      // same ObjectRef as the pointer.
      return ref.type->describe(ref.pointer.get());
    }
  }
  return "nil";
}

std::string AnyValue::typeName() const {
  switch (kind_) {
    case Kind::nil: return "nil";
    case Kind::null: return "NSNull";
    case Kind::int_: return "Int";
    case Kind::int8: return "Int8";
    case Kind::int16: return "Int16";
    case Kind::int32: return "Int32";
    case Kind::int64: return "Int64";
    case Kind::uint: return "UInt";
    case Kind::uint8: return "UInt8";
    case Kind::uint16: return "UInt16";
    case Kind::uint32: return "UInt32";
    case Kind::uint64: return "UInt64";
    case Kind::float_: return "Float";
    case Kind::double_: return "Double";
    case Kind::bool_: return "Bool";
    case Kind::string: return "String";
    case Kind::date: return "Date";
    case Kind::data: return "Data";
    case Kind::optional: {
      const AnyValue* inner = wrapped();
      // With nothing held the wrapped type is not known, so Any stands in for it.
      return "Optional<" + (inner ? inner->typeName() : std::string("Any")) + ">";
    }
    case Kind::array: return "Array<Any>";
    case Kind::set: return "Set<AnyHashable>";
    case Kind::dictionary: return "Dictionary<String, Any>";
    // Names the class found when the object was stored, which for a polymorphic object may be
    // derived from the pointer's type.
    case Kind::object: return foundation::typeName(*std::get<ObjectRef>(storage_).dynamicType);
  }
  return "nil";
}

bool operator==(const AnyValue& a, const AnyValue& b) {
  using Kind = AnyValue::Kind;
  // Kinds are never converted, so Int 1 differs from Int64 1 and from Double 1.0. Past this line
  // both variants hold the same alternative.
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case Kind::nil:
    case Kind::null:
      return true;
    case Kind::float_:
    case Kind::double_:
      return std::get<double>(a.storage_) == std::get<double>(b.storage_);
    case Kind::optional: {
      const AnyValue* x = a.wrapped();
      const AnyValue* y = b.wrapped();
      return (!x && !y) || (x && y && *x == *y);
    }
    case Kind::array:
      return *a.asArray() == *b.asArray();
    case Kind::set: {
      const auto& x = *a.asSet();
      const auto& y = *b.asSet();
      if (x.size() != y.size()) return false;
      // Elements of a set are distinct, so with equal sizes it is enough that each element of one
      // is in the other. A set holding not-a-number does not even equal itself, since that element
      // is never found.
      std::unordered_set<AnyValue> members(x.begin(), x.end());
      for (const auto& element : y) {
        if (!members.count(element)) return false;
      }
      return true;
    }
    case Kind::dictionary:
      return *a.asDictionary() == *b.asDictionary();
    case Kind::object:
      return a.objectIdentity() == b.objectIdentity();
    default:
      // Reached by booleans, integers, texts, dates and data, whose stored values compare
      // directly.
      return a.storage_ == b.storage_;
  }
}

std::size_t AnyValue::hash() const {
  // Equal values must hash alike. Starting from the kind is allowed because values of different
  // kinds are never equal.
  std::size_t seed = std::hash<int>()(static_cast<int>(kind_));
  switch (kind_) {
    case Kind::nil:
    case Kind::null:
      return seed;
    case Kind::float_:
    case Kind::double_: {
      double value = std::get<double>(storage_);
      // 0.0 and -0.0 are equal by ==, so both are hashed as 0.0.
      return combine(seed, std::hash<double>()(value == 0 ? 0.0 : value));
    }
    case Kind::bool_:
      return combine(seed, std::get<bool>(storage_));
    case Kind::string:
      return combine(seed, std::hash<std::string>()(std::get<std::string>(storage_)));
    case Kind::date:
      return combine(seed, std::hash<Date>()(std::get<Date>(storage_)));
    case Kind::data:
      return combine(seed, std::hash<Data>()(std::get<Data>(storage_)));
    case Kind::optional: {
      const AnyValue* inner = wrapped();
      return inner ? combine(seed, inner->hash()) : seed;
    }
    case Kind::array:
      for (const auto& element : *asArray()) seed = combine(seed, element.hash());
      return seed;
    case Kind::set: {
      // Order-independent, as set equality is.
      std::size_t sum = 0;
      for (const auto& element : *asSet()) sum += element.hash();
      return combine(seed, sum);
    }
    case Kind::dictionary:
      // The map iterates in key order, so equal dictionaries feed their entries in the same
      // sequence however they were filled.
      for (const auto& [key, value] : *asDictionary()) {
        seed = combine(combine(seed, std::hash<std::string>()(key)), value.hash());
      }
      return seed;
    case Kind::object:
      return combine(seed, std::hash<const void*>()(objectIdentity()));
    default:
      // Only integer kinds get here; a new kind needs its own case above, or std::get would throw
      // for it.
      if (isSignedInteger()) return combine(seed, std::hash<std::int64_t>()(std::get<std::int64_t>(storage_)));
      return combine(seed, std::hash<std::uint64_t>()(std::get<std::uint64_t>(storage_)));
  }
}

}  // namespace foundation
