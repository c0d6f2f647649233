/*
 * Compares and converts values whose type is known only at run time. anyValuesEqual settles nil
 * first, then lets equatableIsEqual apply the rule of whichever side conforms; that rule switches
 * on the kind of self and comes back to anyValuesEqual for the content of an optional. The UObject
 * functions follow separate rules, built on conversion to truth values, integers and text. No
 * state is kept between calls, and a type that a numeric rule does not expect is logged and
 * compares as unequal.
 */
#include "Basalt/Foundation/LooseComparison.h"

#include <glib.h>

#include <memory>

#include "Basalt/Foundation/TextParsing.h"
#include "Basalt/console/Logger.h"

namespace basalt {

namespace {

using foundation::AnyValue;
using Kind = AnyValue::Kind;

// Returns false so that a rule can warn and give its answer in one return statement.
bool warnUnexpected(const char* message, const AnyValue& other) {
  std::string type = other.typeName();
  globalLogger()->warn(message, other, type);
  return false;
}

bool inRange(std::int64_t value, std::int64_t low, std::int64_t high) { return value >= low && value <= high; }

// Signed self against an unsigned other: equal only for a non-negative self.
bool sameValue(std::int64_t self, std::uint64_t other) { return self >= 0 && static_cast<std::uint64_t>(self) == other; }

bool isOneOf(Kind kind, std::initializer_list<Kind> kinds) {
  for (Kind k : kinds) {
    if (k == kind) return true;
  }
  return false;
}

// Brings different spellings of a character to one form: U+00E9 and the pair "e", U+0301 both
// become U+00E9. g_utf8_normalize returns null for text that is not valid UTF-8; such text is used
// as it stands, so it is compared byte by byte.
std::string normalized(const std::string& text) {
  gchar* nfc = g_utf8_normalize(text.data(), static_cast<gssize>(text.size()), G_NORMALIZE_NFC);
  if (!nfc) return text;
  std::string result(nfc);
  g_free(nfc);
  return result;
}

// The String rule of UObject.boolValue.
bool textTruth(const std::string& text) {
  // The match is exact and respects case, so "no", "False" and "00" all count as true.
  return !(text.empty() || text == "0" || text == " " || text == "NO" || text == "false" || text == "undefined");
}

}  // namespace

bool textsCanonicallyEqual(const std::string& a, const std::string& b) {
  // Identical bytes need no normalizing, which spares the usual case two allocations.
  if (a == b) return true;
  return normalized(a) == normalized(b);
}

// Int16 and UInt16 do not conform, although several rules in equatableIsEqual accept them as the
// other value. An Int16 on the left of anyValuesEqual is therefore compared by the rule of the
// right-hand side, if that side conforms.
bool conformsToEquatableType(const AnyValue& value) {
  switch (value.kind()) {
    case Kind::int_:
    case Kind::int8:
    case Kind::int32:
    case Kind::int64:
    case Kind::uint:
    case Kind::uint8:
    case Kind::uint32:
    case Kind::uint64:
    case Kind::float_:
    case Kind::double_:
    case Kind::string:
    case Kind::bool_:
    case Kind::optional:
      return true;
    case Kind::object:
      return value.object<EquatableType>() != nullptr;
    default:
      return false;
  }
}

// The accessors' results are dereferenced without a test, so each must stay behind the check of
// the kind it belongs to. A kind added to one of the lists needs the accessor of matching
// signedness.
bool equatableIsEqual(const AnyValue& self, const AnyValue& other) {
  const Kind kind = other.kind();
  switch (self.kind()) {
    case Kind::int_: {
      std::int64_t value = *self.signedInteger();
      if (isOneOf(kind, {Kind::int_, Kind::int64, Kind::int32, Kind::int16, Kind::int8})) {
        return value == *other.signedInteger();
      }
      // sameValue rejects a negative self before casting; a plain cast would wrap -1 to a huge
      // unsigned number.
      if (isOneOf(kind, {Kind::uint32, Kind::uint16, Kind::uint8})) return sameValue(value, *other.unsignedInteger());
      return warnUnexpected("compare Int w/ unexpected type:", other);
    }
    case Kind::int8: {
      std::int64_t value = *self.signedInteger();
      if (kind == Kind::int8) return value == *other.signedInteger();
      if (kind == Kind::int_) {
        std::int64_t wide = *other.signedInteger();
        // Both sides are compared at 64 bits, so an Int of 300 is not cut down to 44 and taken for
        // an Int8 of 44.
        return inRange(wide, -128, 127) && wide == value;
      }
      return warnUnexpected("compare Int8 w/ unexpected type:", other);
    }
    case Kind::int32: {
      std::int64_t value = *self.signedInteger();
      if (isOneOf(kind, {Kind::int32, Kind::int16, Kind::int8})) return value == *other.signedInteger();
      if (kind == Kind::int_) {
        std::int64_t wide = *other.signedInteger();
        return inRange(wide, INT32_MIN, INT32_MAX) && wide == value;
      }
      if (isOneOf(kind, {Kind::uint16, Kind::uint8})) return sameValue(value, *other.unsignedInteger());
      return warnUnexpected("compare Int32 w/ unexpected type:", other);
    }
    case Kind::int64: {
      std::int64_t value = *self.signedInteger();
      if (isOneOf(kind, {Kind::int64, Kind::int_, Kind::int32, Kind::int16, Kind::int8})) {
        return value == *other.signedInteger();
      }
      if (isOneOf(kind, {Kind::uint32, Kind::uint16, Kind::uint8})) return sameValue(value, *other.unsignedInteger());
      if (kind == Kind::uint64) {
        std::uint64_t wide = *other.unsignedInteger();
        // From 2^63 upward a UInt64 has no Int64 counterpart, so the answer is false without a
        // warning.
        return wide < (std::uint64_t(1) << 63) && sameValue(value, wide);
      }
      return warnUnexpected("compare Int64 w/ unexpected type:", other);
    }
    case Kind::uint8: {
      std::uint64_t value = *self.unsignedInteger();
      if (kind == Kind::uint8) return value == *other.unsignedInteger();
      if (kind == Kind::int_) {
        std::int64_t wide = *other.signedInteger();
        return inRange(wide, 0, 255) && static_cast<std::uint64_t>(wide) == value;
      }
      if (kind == Kind::uint) {
        std::uint64_t wide = *other.unsignedInteger();
        return wide <= 255 && wide == value;
      }
      return warnUnexpected("compare UInt8 w/ unexpected type:", other);
    }
    case Kind::uint:
    case Kind::uint32:
    case Kind::uint64:
      // These kinds equal only their own kind: a UInt of 5 and a UInt32 of 5 are unequal, and no
      // warning is logged.
      return kind == self.kind() && *self.unsignedInteger() == *other.unsignedInteger();
    case Kind::float_:
      return kind == Kind::float_ && *self.asFloat() == *other.asFloat();
    case Kind::double_:
      return kind == Kind::double_ && *self.asDouble() == *other.asDouble();
    case Kind::string:
      return kind == Kind::string && textsCanonicallyEqual(*self.asString(), *other.asString());
    case Kind::bool_:
      return kind == Kind::bool_ && *self.asBool() == *other.asBool();
    case Kind::optional: {
      // An optional that wraps nothing gives false here, even against nil.
      // equatableIsEqualOptional is the variant that treats those two as equal.
      const AnyValue* wrapped = self.wrapped();
      return wrapped && anyValuesEqual(*wrapped, other);
    }
    case Kind::object:
      if (auto conformer = self.object<EquatableType>()) return conformer->isEqual(other);
      return false;
    default:
      return false;
  }
}

// The comparison to use when other may be nil: nil equals only an optional that wraps nothing.
bool equatableIsEqualOptional(const AnyValue& self, const AnyValue& other) {
  if (self.kind() == Kind::optional) {
    const AnyValue* wrapped = self.wrapped();
    if (other.isNil()) return !wrapped;
    return wrapped && anyValuesEqual(*wrapped, other);
  }
  if (self.kind() == Kind::object) {
    // Goes through the virtual isEqualOptional, so a class can decide for itself what nil means.
    // An object that does not conform falls through to the last line and gives false.
    if (auto conformer = self.object<EquatableType>()) return conformer->isEqualOptional(other);
  }
  return !other.isNil() && equatableIsEqual(self, other);
}

bool anyValuesEqual(const AnyValue& a, const AnyValue& b) {
  if (a.isNil() || b.isNil()) return a.isNil() && b.isNil();
  // The left side's rule is preferred, so order matters. Int8 5 against Int64 5 warns and gives
  // false, because the Int8 rule does not know Int64; with the sides swapped, the Int64 rule
  // accepts Int8 and gives true.
  if (conformsToEquatableType(a)) return equatableIsEqual(a, b);
  if (conformsToEquatableType(b)) return equatableIsEqual(b, a);
  // The null object is one shared instance.
  if (a.isNull() && b.isNull()) return true;
  // A null identity must not count as a match, or two unrelated values without one would be equal.
  const void* identity = a.objectIdentity();
  return identity && identity == b.objectIdentity();
}

// A kind without a case of its own counts as true, as does an object that does not implement
// UObjectBoolValue. Optionals are unwrapped recursively, so the innermost value decides.
bool UObject::boolValue(const AnyValue& value) {
  switch (value.kind()) {
    case Kind::nil:
      return false;
    case Kind::bool_:
      return *value.asBool();
    case Kind::int_:
      return *value.signedInteger() != 0;
    case Kind::string:
      return textTruth(*value.asString());
    case Kind::array:
      return !value.asArray()->empty();
    case Kind::set:
      return !value.asSet()->empty();
    case Kind::optional: {
      const AnyValue* wrapped = value.wrapped();
      return wrapped && boolValue(*wrapped);
    }
    case Kind::object:
      if (auto conformer = value.object<UObjectBoolValue>()) return conformer->boolValue();
      return true;
    default:
      return true;
  }
}

// Kinds without a case of their own are converted by parsing their description. Text that does not
// parse gives 0, which the caller cannot tell from a real 0; intValueOfText keeps that difference
// by returning none.
std::int64_t UObject::intValue(const AnyValue& value) {
  switch (value.kind()) {
    case Kind::nil:
    case Kind::null:
      return 0;
    case Kind::int_:
      return *value.signedInteger();
    case Kind::bool_:
      return *value.asBool() ? 1 : 0;
    case Kind::string:
      return parseDecimalInteger(*value.asString()).value_or(0);
    default:
      return parseDecimalInteger(value.description()).value_or(0);
  }
}

std::string UObject::stringValue(const AnyValue& value) {
  switch (value.kind()) {
    case Kind::nil:
    case Kind::null:
      // Nil and the null object share this text, so the result alone does not tell them apart.
      return "<nil>";
    case Kind::string:
      return *value.asString();
    case Kind::bool_:
      return *value.asBool() ? "true" : "false";
    default:
      return value.description();
  }
}

std::optional<std::int64_t> UObject::intValueOfText(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return parseDecimalInteger(*text);
}

bool UObject::boolValueOfText(const std::optional<std::string>& text) { return text && textTruth(*text); }

// Unlike anyValuesEqual, this does not depend on which side comes first. Beyond Int and String
// pairs, two values are equal when their type names and their stringValue texts match, so distinct
// objects with the same description are equal.
bool UObject::isEqual(const AnyValue& a, const AnyValue& b) {
  if (a.isNil() || b.isNil()) return a.isNil() && b.isNil();
  if (a.kind() == Kind::int_ && b.kind() == Kind::int_) return *a.signedInteger() == *b.signedInteger();
  if (a.kind() == Kind::string && b.kind() == Kind::string) return textsCanonicallyEqual(*a.asString(), *b.asString());
  if (a.typeName() == b.typeName()) return stringValue(a) == stringValue(b);
  return false;
}

}  // namespace basalt
