#pragma once
// Lets test failures show any-values by their descriptions.

#include <ostream>

#include "Platform/Foundation/AnyValue.h"

namespace foundation {
inline void PrintTo(const AnyValue& value, std::ostream* out) { *out << value.typeName() << " " << value.description(); }
}  // namespace foundation
