#pragma once
// Regular expressions (PCRE syntax through GRegex) with matches reported as
// UTF-16 ranges of the text, as the platform's expressions report them.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/NSString.h"

typedef struct _GRegex GRegex;

namespace foundation {

class NSRegularExpressionError : public ErrorType {
 public:
  static NSRegularExpressionError invalidPattern(std::string message) { return NSRegularExpressionError(std::move(message)); }
  const std::string& message() const { return message_; }
  // "invalidPattern(\"…\")"
  std::string description() const override;

 private:
  explicit NSRegularExpressionError(std::string message) : message_(std::move(message)) {}
  std::string message_;
};

struct NSTextCheckingResult {
  // The whole match.
  NSRange range;
  // The capture groups, in order; a group that took no part is {notFound, 0}.
  std::vector<NSRange> groups;
};

struct NSRegularExpressionOptions {
  bool caseInsensitive = false;
  bool allowCommentsAndWhitespace = false;
  bool dotMatchesLineSeparators = false;
  bool anchorsMatchLines = false;
};

class NSRegularExpression {
 public:
  using Options = NSRegularExpressionOptions;

  // Throws NSRegularExpressionError for a pattern that does not compile.
  static std::shared_ptr<NSRegularExpression> withPattern(std::string_view pattern, Options options = {});
  ~NSRegularExpression();
  NSRegularExpression(const NSRegularExpression&) = delete;
  NSRegularExpression& operator=(const NSRegularExpression&) = delete;

  const std::string& pattern() const { return pattern_; }

  // The matches within `range` (which must lie within the text), in text
  // order. Text that is no UTF-8 matches nothing.
  std::vector<NSTextCheckingResult> matches(const NSString& text, NSRange range) const;
  std::vector<NSTextCheckingResult> matches(const NSString& text) const;

  // Defined in Basalt/Foundation/StringUtilities.cpp
  // The text cut at the matches: gaps and matches alternate in text order;
  // empty gaps are left out when asked. The pieces are views into `text`.
  std::vector<std::string_view> pieces(std::string_view text, bool skipEmptyGaps) const;

 private:
  NSRegularExpression(std::string pattern, GRegex* regex) : pattern_(std::move(pattern)), regex_(regex) {}
  std::string pattern_;
  GRegex* regex_;
};

}  // namespace foundation
