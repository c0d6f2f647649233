#pragma once
// Equality of property-list values as the platform's dictionaries compare
// them: numbers (and truth values, as 0 and 1) by value whatever their
// width or kind, texts, dates and data exactly, arrays and dictionaries
// element by element.

#include "Platform/Foundation/AnyValue.h"

namespace tove {

bool propertyListsEqual(const foundation::AnyValue& a, const foundation::AnyValue& b);
bool propertyListsEqual(const foundation::AnyDictionary& a, const foundation::AnyDictionary& b);

}  // namespace tove
