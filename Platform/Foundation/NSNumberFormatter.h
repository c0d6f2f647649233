#pragma once
// Numbers as display text in the user's numeric conventions: the decimal
// separator and the thousands grouping come from LC_NUMERIC (LC_ALL, else
// LC_NUMERIC, else LANG, read when the formatter is made), through the C
// library's locale data. A locale without grouping (such as C) writes plain
// digits.

#include <cstdint>
#include <optional>
#include <string>

namespace foundation {

enum class NSNumberFormatterStyle {
  none,     // an integer (rounded half to even), no grouping
  decimal,  // grouped, up to three fraction digits, trailing zeros dropped
};

class NSNumberFormatter {
 public:
  // The user's numeric conventions (the environment's LC_NUMERIC).
  NSNumberFormatter();
  // The conventions of the named locale ("en_US.UTF-8", "C"); the C
  // conventions, with a log line, when the system has no such locale.
  explicit NSNumberFormatter(const std::string& localeName);

  NSNumberFormatterStyle numberStyle() const { return style_; }
  void setNumberStyle(NSNumberFormatterStyle style) { style_ = style; }
  const std::string& decimalSeparator() const { return decimalSeparator_; }
  const std::string& groupingSeparator() const { return groupingSeparator_; }

  // The number's text; "NaN", "∞" and "-∞" for the values that have no
  // digits.
  std::optional<std::string> stringFromNumber(std::int64_t number) const;
  std::optional<std::string> stringFromNumber(double number) const;

 private:
  void readConventions(const char* localeName);
  std::string grouped(std::string digits) const;

  NSNumberFormatterStyle style_ = NSNumberFormatterStyle::none;
  std::string decimalSeparator_ = ".";
  std::string groupingSeparator_;
  // Group sizes from the right; the last one repeats (the C library's
  // grouping string).
  std::string grouping_;
};

}  // namespace foundation
