/*
 * Compares property-list values in depth, with numbers and truth values matched by value rather
 * than by stored kind, so true, 1 and 1.0 are equal. Containers recurse through the two overloads,
 * which call each other.
 */
#include "ToveCore/Accounts/PropertyListEquality.h"

#include <cmath>

namespace tove {

using foundation::AnyValue;

namespace {

bool isNumeric(const AnyValue& value) { return value.isNumber() || value.kind() == AnyValue::Kind::bool_; }

// Truth values count as the signed integers 0 and 1.
std::optional<std::int64_t> signedOf(const AnyValue& value) {
  if (auto flag = value.asBool()) return *flag ? 1 : 0;
  return value.signedInteger();
}

// Integers are tried before floating-point readings. A value with no reading gives NAN, which
// equals nothing, itself included.
long double realOf(const AnyValue& value) {
  if (auto number = signedOf(value)) return static_cast<long double>(*number);
  if (auto number = value.unsignedInteger()) return static_cast<long double>(*number);
  if (auto number = value.asDouble()) return *number;
  if (auto number = value.asFloat()) return *number;
  return NAN;
}

bool numbersEqual(const AnyValue& a, const AnyValue& b) {
  auto sa = signedOf(a), sb = signedOf(b);
  auto ua = a.unsignedInteger(), ub = b.unsignedInteger();
  if (sa && sb) return *sa == *sb;
  if (ua && ub) return *ua == *ub;
  // The sign is checked before the cast, because -1 would otherwise turn into 18446744073709551615
  // and match that unsigned value.
  if (sa && ub) return *sa >= 0 && static_cast<std::uint64_t>(*sa) == *ub;
  if (ua && sb) return *sb >= 0 && static_cast<std::uint64_t>(*sb) == *ua;
  // A floating-point number is involved; long double holds every 64-bit
  // integer exactly.
  return realOf(a) == realOf(b);
}

}  // namespace

bool propertyListsEqual(const AnyValue& a, const AnyValue& b) {
  // Runs before the kind check, which would reject an integer 1 against a double 1.0. A number
  // against a string ends here as unequal.
  if (isNumeric(a) || isNumeric(b)) return isNumeric(a) && isNumeric(b) && numbersEqual(a, b);
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case AnyValue::Kind::array: {
      const auto& x = *a.asArray();
      const auto& y = *b.asArray();
      if (&x == &y) return true;
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i) {
        if (!propertyListsEqual(x[i], y[i])) return false;
      }
      return true;
    }
    case AnyValue::Kind::dictionary:
      return propertyListsEqual(*a.asDictionary(), *b.asDictionary());
    default:
      return a == b;
  }
}

bool propertyListsEqual(const foundation::AnyDictionary& a, const foundation::AnyDictionary& b) {
  if (&a == &b) return true;
  if (a.size() != b.size()) return false;
  auto x = a.begin();
  auto y = b.begin();
  // Equal sizes keep y within bounds. Walking in step relies on both dictionaries yielding their
  // keys in the same order.
  for (; x != a.end(); ++x, ++y) {
    if (x->first != y->first || !propertyListsEqual(x->second, y->second)) return false;
  }
  return true;
}

}  // namespace tove
