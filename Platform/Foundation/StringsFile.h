#pragma once
// String tables in the ".strings" format that localised bundles carry:
//
//   /* comment */  // comment to the end of the line
//   "key" = "text";
//   plainKey = "text";
//   "key";                      (the key maps to itself)
//
// Texts are quoted (escapes \" \\ \n \t \r and \Uxxxx, where a surrogate
// pair of two \U escapes makes one character) or unquoted runs of ASCII
// letters, digits and _ $ / : . -. A later entry for the same key wins.
// Files are UTF-8 (with or without byte-order mark) or UTF-16 with a
// byte-order mark in either byte order; tables hold UTF-8.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "Platform/Foundation/Error.h"

namespace foundation {

// Hashes texts so that a table can be searched with a string_view.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>()(text); }
};

using StringsTable = std::unordered_map<std::string, std::string, TextHash, std::equal_to<>>;

// Why a file is no strings table, and on which line (counted from 1).
class StringsFileError : public ErrorType {
 public:
  StringsFileError(std::size_t line, std::string reason) : line_(line), reason_(std::move(reason)) {}

  std::size_t line() const { return line_; }
  const std::string& reason() const { return reason_; }
  // "line 3: unterminated string"
  std::string description() const override;
  // "<file>:3: unterminated string", the form of the log line.
  std::string describeIn(std::string_view file) const;

 private:
  std::size_t line_;
  std::string reason_;
};

// Throws StringsFileError for a file that is not a well-formed table
// (syntax, an unterminated string or comment, invalid UTF-8 or UTF-16).
// Runs in time linear in the size of the file.
StringsTable parseStringsFile(std::span<const std::uint8_t> bytes);

}  // namespace foundation
