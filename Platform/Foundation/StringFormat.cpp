/*
 * Builds a text from a format and a typed argument list in one pass from left to right. Plain runs
 * are copied; each conversion is scanned, mapped to a Kind and matched with one argument, whose
 * own type must agree before anything is printed. Whatever cannot be matched is copied unchanged
 * and sets a flag, so a bad format yields readable output and one warning at the end, not a
 * failure.
 */
#include "Platform/Foundation/StringFormat.h"

#include <mutex>
#include <optional>
#include <unordered_set>

#include "Platform/Foundation/Description.h"
#include "Platform/Foundation/NSLog.h"

namespace foundation {
namespace {

enum class Kind { text, int32, uint32, int64, uint64, unknown };

// Length letters decide the width: "%d" is int32, "%ld" and "%lld" are both int64, and "%l@" is
// unknown.
Kind kindOf(char conversion, int longs) {
  switch (conversion) {
    case '@': return longs == 0 ? Kind::text : Kind::unknown;
    case 'd':
    case 'i': return longs == 0 ? Kind::int32 : Kind::int64;
    case 'u': return longs == 0 ? Kind::uint32 : Kind::uint64;
    default: return Kind::unknown;
  }
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Appends the argument as the conversion prints it; false when it is of
// another kind.
bool appendArgument(std::string& out, Kind kind, const FormatArgument& argument) {
  if (kind == Kind::text) {
    if (!argument.isText()) return false;
    out.append(argument.text());
    return true;
  }
  if (argument.isText()) return false;
  // The integer conversions read as many bits as printf does: 32 without
  // a length, 64 with "l" or "ll".
  std::int64_t value = argument.integer();
  switch (kind) {
    // Narrowing keeps the low 32 bits: 4294967295 prints as -1 with "%d", and -1 prints as
    // 4294967295 with "%u".
    case Kind::int32: out += std::to_string(static_cast<std::int32_t>(value)); break;
    case Kind::uint32: out += std::to_string(static_cast<std::uint32_t>(value)); break;
    case Kind::int64: out += std::to_string(value); break;
    case Kind::uint64: out += std::to_string(static_cast<std::uint64_t>(value)); break;
    default: return false;
  }
  return true;
}

void warnOnce(std::string_view format) {
  static std::mutex mutex;
  static auto* warned = new std::unordered_set<std::string>();
  {
    // The lock covers only the set, so it is already released when NSLog runs.
    std::lock_guard lock(mutex);
    if (!warned->emplace(format).second) return;
  }
  NSLog("WARN: format text does not fit its arguments, unmatched conversions kept as written: " + foundation::quoted(format));
}

}  // namespace

std::string stringWithFormat(std::string_view format, std::span<const FormatArgument> arguments) {
  std::string out;
  out.reserve(format.size() + 16);
  const std::size_t n = format.size();
  std::size_t nextArgument = 0;
  bool unmatched = false;
  std::size_t i = 0;
  while (i < n) {
    std::size_t percent = format.find('%', i);
    if (percent == std::string_view::npos) {
      out.append(format.substr(i));
      break;
    }
    out.append(format.substr(i, percent - i));
    std::size_t j = percent + 1;
    if (j < n && format[j] == '%') {
      out += '%';
      i = j + 1;
      continue;
    }

    // %[position$][flags][width][.precision][length]conversion
    std::optional<std::size_t> position;
    bool supported = true;
    // Digits are scanned ahead with k because only a following "$" makes them a position. In "%5d"
    // j stays put, and the loops below read the 5 as a width. The cap keeps a long digit run from
    // overflowing.
    std::size_t k = j, value = 0;
    while (k < n && isDigit(format[k])) {
      value = std::min<std::size_t>(value * 10 + static_cast<std::size_t>(format[k] - '0'), 1'000'000);
      ++k;
    }
    if (k > j && k < n && format[k] == '$') {
      position = value;
      j = k + 1;
    }
    while (j < n && (format[j] == '-' || format[j] == '+' || format[j] == ' ' || format[j] == '#' || format[j] == '0' ||
                     format[j] == '\'')) {
      supported = false;
      ++j;
    }
    while (j < n && (isDigit(format[j]) || format[j] == '*')) {
      supported = false;
      ++j;
    }
    if (j < n && format[j] == '.') {
      supported = false;
      ++j;
      while (j < n && (isDigit(format[j]) || format[j] == '*')) ++j;
    }
    int longs = 0;
    while (j < n && (format[j] == 'l' || format[j] == 'h' || format[j] == 'q' || format[j] == 'L' || format[j] == 'z' ||
                     format[j] == 't' || format[j] == 'j')) {
      // A third "l" or any other length letter makes the conversion unsupported, but scanning goes
      // on so that the whole of it is kept as written.
      if (format[j] == 'l' && longs < 2) {
        ++longs;
      } else {
        supported = false;
      }
      ++j;
    }
    if (j >= n || !(isLetter(format[j]) || format[j] == '@')) {
      // No conversion character: a lone or trailing "%" and what followed it.
      unmatched = true;
      out.append(format.substr(percent, j - percent));
      // The stopping character is not consumed: it may be a "%" that starts the next conversion.
      i = j;
      continue;
    }
    const std::string_view spec = format.substr(percent, j + 1 - percent);
    i = j + 1;

    std::optional<std::size_t> index;
    if (!position) {
      // Positional conversions leave this counter alone: in "%2$@ %@" the second conversion takes
      // the first argument.
      index = nextArgument++;
    } else if (*position >= 1) {
      // Positions count from 1, so "%0$@" leaves the index empty and is kept as written.
      index = *position - 1;
    }
    Kind kind = supported ? kindOf(format[j], longs) : Kind::unknown;
    // The order matters: the index is checked before it is used, and appendArgument adds nothing
    // when it returns false, so the conversion text never follows a partial result.
    if (kind == Kind::unknown || !index || *index >= arguments.size() ||
        !appendArgument(out, kind, arguments[*index])) {
      unmatched = true;
      out.append(spec);
    }
  }
  if (unmatched) warnOnce(format);
  return out;
}

}  // namespace foundation
