#pragma once
// String(format:) without a locale, over a typed argument list.
//
// Format texts come from string tables, which translators write, so a text
// may ask for more or other arguments than the caller passes. The text is
// therefore never handed to a printf-family function: each conversion is
// matched against the arguments that exist, and one that cannot be served
// stays in the result as written (the first such text is logged once).
//
// Conversions: %@ (a text), %d %i %u (32 bits, as printf reads them),
// %ld %li %lu %lld %lli %llu (64 bits), %% and the positional forms
// (%2$@, %1$ld) that let a translation reorder its arguments. Every other
// conversion (flags, widths, %s, %n, ...) counts as unknown. A conversion
// without a position takes the next argument in order, unknown ones
// included, as printf would.

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace foundation {

// One argument of a format: a text (the object a %@ conversion prints) or
// an integer. The text is referenced, not copied: arguments live for the
// call only.
class FormatArgument {
 public:
  FormatArgument(std::string_view text) : text_(text), isText_(true) {}
  FormatArgument(const std::string& text) : text_(text), isText_(true) {}
  FormatArgument(const char* text) : text_(text), isText_(true) {}
  template <std::integral I>
    requires(!std::same_as<I, bool> && !std::same_as<I, char>)
  FormatArgument(I value) : integer_(static_cast<std::int64_t>(value)), isText_(false) {}

  bool isText() const { return isText_; }
  std::string_view text() const { return text_; }
  std::int64_t integer() const { return integer_; }

 private:
  std::string_view text_;
  std::int64_t integer_ = 0;
  bool isText_;
};

std::string stringWithFormat(std::string_view format, std::span<const FormatArgument> arguments);
inline std::string stringWithFormat(std::string_view format, std::initializer_list<FormatArgument> arguments) {
  return stringWithFormat(format, std::span<const FormatArgument>(arguments.begin(), arguments.size()));
}

}  // namespace foundation
