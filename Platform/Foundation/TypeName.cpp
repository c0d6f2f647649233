/*
 * Turns compiler type names into readable ones: both overloads pass name() to one helper, which
 * returns the mangled text when demangling fails.
 */
#include "Platform/Foundation/TypeName.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace foundation {

namespace {
std::string demangle(const char* mangled) {
  int status = 0;
  // __cxa_demangle allocates its result with malloc, so free must release it.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}
}  // namespace

std::string typeName(const std::type_info& type) { return demangle(type.name()); }

std::string typeName(std::type_index type) { return demangle(type.name()); }

}  // namespace foundation
