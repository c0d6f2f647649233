#pragma once

#include <string>
#include <typeindex>
#include <typeinfo>

namespace foundation {

// The readable (demangled) name of a type, namespaces included.
std::string typeName(const std::type_info& type);
std::string typeName(std::type_index type);

template <class T>
std::string typeName() {
  return typeName(typeid(T));
}

// The name of the dynamic type of a value.
template <class T>
std::string dynamicTypeName(const T& value) {
  return typeName(typeid(value));
}

}  // namespace foundation
