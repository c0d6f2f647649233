/*
 * Turns numbers and texts into the strings that describe and describeElement return. Both float
 * widths share one template and differ only in where exponent notation starts.
 */
#include "Platform/Foundation/Description.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace foundation {
namespace {

// Shortest round-trip text: decimal notation between 1e-4 and 2^53, with
// ".0" for whole numbers; exponent notation ("1e-05", "1e+16") outside.
template <class F>
std::string describeFloating(F value, F exponentAbove) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Zero would count as below 1e-4 and come out in exponent notation; -0.0 equals 0, so only the
  // sign bit tells them apart.
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  char buffer[64];
  F magnitude = std::fabs(value);
  bool exponent = magnitude < F(1e-4) || magnitude >= exponentAbove;
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                              exponent ? std::chars_format::scientific : std::chars_format::fixed);
  std::string text(buffer, result.ptr);
  if (!exponent && text.find('.') == std::string::npos) text += ".0";
  return text;
}

}  // namespace

std::string describeDouble(double value) { return describeFloating(value, 9007199254740992.0); }

// The bound is 2^24 here, above which a float no longer holds every whole number.
std::string describeFloat(float value) { return describeFloating(value, 16777216.0f); }

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char esc[12];
          std::snprintf(esc, sizeof esc, "\\u{%x}", static_cast<unsigned>(c));
          out += esc;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

}  // namespace foundation
