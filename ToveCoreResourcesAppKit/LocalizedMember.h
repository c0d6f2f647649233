#pragma once
// How the members of Localized.h are made (private to the framework). Each
// source file of a table defines `stringsTable`, the table's name ("" for the
// default table), before it uses these macros.
//
// A member's text is a function-local static: the first call runs its
// initialiser exactly once, whatever the number of threads calling, and
// initialisers nest (a copy runs its source's, a lookup the bundle's).

#include <initializer_list>
#include <string>
#include <string_view>

#include "Platform/Foundation/FunctionRef.h"
#include "Platform/Foundation/StringFormat.h"

namespace Localized::detail {

// The text of `key` in `table` of Bundle::toveCoreResources() as it is now;
// the key itself when the table, the key or the localisation is missing.
std::string lookUp(std::string_view key, std::string_view table);

// The text of `key`, looked up now, formatted with the arguments.
std::string format(std::string_view key, std::string_view table, std::initializer_list<foundation::FormatArgument> arguments);

}  // namespace Localized::detail

#define TOVE_LOOKUP_MEMBER(name, key)                                                         \
  const std::string& name() {                                                                 \
    static const std::string text = ::Localized::detail::lookUp(key, stringsTable);           \
    return text;                                                                              \
  }

#define TOVE_ALIAS_MEMBER(name, source)        \
  const std::string& name() {                  \
    static const std::string text = source();  \
    return text;                               \
  }

// A settable member is written in place, so references handed out earlier
// see the new text. A write runs the lookup first if it has not run.
#define TOVE_SETTABLE_MEMBER(name, setter, modifier, key)                                     \
  namespace {                                                                                 \
  std::string& name##Text() {                                                                 \
    static std::string text = ::Localized::detail::lookUp(key, stringsTable);                 \
    return text;                                                                              \
  }                                                                                           \
  }                                                                                           \
  const std::string& name() { return name##Text(); }                                          \
  void setter(std::string text) { name##Text() = std::move(text); }                           \
  void modifier(foundation::FunctionRef<void(std::string&)> change) { change(name##Text()); }
