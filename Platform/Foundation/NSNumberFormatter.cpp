/*
 * Turns numbers into display text by a locale's conventions, which the constructors load once
 * through readConventions. Both stringFromNumber overloads take the digits of the magnitude, pass
 * the integer part through grouped and put the sign on last, so grouping sees digits only. The
 * style is read at each call, so a change applies from the next number on.
 */
#include "Platform/Foundation/NSNumberFormatter.h"

#include <langinfo.h>
#include <locale.h>

#include <climits>
#include <cmath>
#include <cstdio>

#include "Platform/Foundation/NSLog.h"

namespace foundation {

NSNumberFormatter::NSNumberFormatter() { readConventions(""); }

NSNumberFormatter::NSNumberFormatter(const std::string& localeName) { readConventions(localeName.c_str()); }

void NSNumberFormatter::readConventions(const char* localeName) {
  // This makes a separate locale object; the locale of the process stays as it is.
  locale_t numeric = newlocale(LC_NUMERIC_MASK, localeName, static_cast<locale_t>(0));
  if (!numeric) {
    // An unknown name in the environment falls back like any program does.
    NSLog(std::string("NSNumberFormatter: no locale \"") + (*localeName ? localeName : "(environment)") +
          "\"; using C conventions");
    return;
  }
  const char* radix = nl_langinfo_l(RADIXCHAR, numeric);
  if (radix && *radix) decimalSeparator_ = radix;
  const char* separator = nl_langinfo_l(THOUSEP, numeric);
  groupingSeparator_ = separator ? separator : "";
  const char* grouping = nl_langinfo_l(GROUPING, numeric);
  grouping_ = grouping ? grouping : "";
  // The nl_langinfo_l strings belong to the locale object, so they had to be copied into the
  // members before this.
  freelocale(numeric);
}

std::string NSNumberFormatter::grouped(std::string digits) const {
  if (style_ != NSNumberFormatterStyle::decimal || groupingSeparator_.empty() || grouping_.empty()) return digits;
  std::string result;
  std::size_t end = digits.size();
  std::size_t index = 0;
  int size = 0;
  while (end > 0) {
    // Once the sizes run out, the last one stays in force. With "," and a single size of 3,
    // "1234567" yields ",567", then ",234", and the remaining "1" goes in front whole:
    // "1,234,567".
    if (index < grouping_.size()) size = static_cast<unsigned char>(grouping_[index++]);
    // CHAR_MAX (or a zero size) ends the grouping: the rest stays whole.
    if (size <= 0 || size == CHAR_MAX || static_cast<std::size_t>(size) >= end) {
      result.insert(0, digits, 0, end);
      break;
    }
    result.insert(0, digits, end - size, size);
    result.insert(0, groupingSeparator_);
    end -= size;
  }
  return result;
}

std::optional<std::string> NSNumberFormatter::stringFromNumber(std::int64_t number) const {
  // The magnitude as unsigned, so the smallest value has its digits too.
  std::uint64_t magnitude = number < 0 ? 0 - static_cast<std::uint64_t>(number) : static_cast<std::uint64_t>(number);
  std::string text = grouped(std::to_string(magnitude));
  return number < 0 ? "-" + text : text;
}

std::optional<std::string> NSNumberFormatter::stringFromNumber(double number) const {
  if (std::isnan(number)) return "NaN";
  if (std::isinf(number)) return number < 0 ? "-∞" : "∞";
  int fractionDigits = style_ == NSNumberFormatterStyle::decimal ? 3 : 0;
  double rounded = fractionDigits == 0 ? std::nearbyint(number) : number;
  // The largest double has 309 integer digits, so the point, three decimals and the terminator fit
  // as well.
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.*f", fractionDigits, std::fabs(rounded));
  std::string fixed = buffer;
  std::string integer = fixed.substr(0, fixed.find('.'));
  std::string fraction = fixed.find('.') == std::string::npos ? "" : fixed.substr(fixed.find('.') + 1);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  std::string text = grouped(integer);
  if (!fraction.empty()) text += decimalSeparator_ + fraction;
  // The sign depends on the digits left: -0.0004 in decimal style is cut down to "0" and gets no
  // minus.
  bool negative = std::signbit(rounded) && (integer != "0" || !fraction.empty());
  return negative ? "-" + text : text;
}

}  // namespace foundation
