/*
 * Compiles patterns with GRegex and reports matches as UTF-16 ranges, although GRegex itself
 * counts in UTF-8 bytes. Matching turns the requested range into byte offsets, lets GRegex walk
 * the matches in that window and maps the byte positions back through the text's offset table. The
 * compiled regex belongs to the object from withPattern until the destructor releases it.
 */
#include "Platform/Foundation/NSRegularExpression.h"

#include <glib.h>

#include "Platform/Foundation/Description.h"

namespace foundation {

std::string NSRegularExpressionError::description() const { return "invalidPattern(" + foundation::quoted(message_) + ")"; }

std::shared_ptr<NSRegularExpression> NSRegularExpression::withPattern(std::string_view pattern, Options options) {
  int flags = 0;
  if (options.caseInsensitive) flags |= G_REGEX_CASELESS;
  if (options.allowCommentsAndWhitespace) flags |= G_REGEX_EXTENDED;
  if (options.dotMatchesLineSeparators) flags |= G_REGEX_DOTALL;
  if (options.anchorsMatchLines) flags |= G_REGEX_MULTILINE;
  std::string text(pattern);
  GError* error = nullptr;
  GRegex* regex = g_regex_new(text.c_str(), static_cast<GRegexCompileFlags>(flags), static_cast<GRegexMatchFlags>(0), &error);
  if (!regex) {
    std::string message = error ? error->message : "invalid pattern";
    g_clear_error(&error);
    throw NSRegularExpressionError::invalidPattern(std::move(message));
  }
  return std::shared_ptr<NSRegularExpression>(new NSRegularExpression(std::move(text), regex));
}

NSRegularExpression::~NSRegularExpression() { g_regex_unref(regex_); }

std::vector<NSTextCheckingResult> NSRegularExpression::matches(const NSString& text, NSRange range) const {
  std::vector<NSTextCheckingResult> results;
  const std::string& utf8 = text.string();
  auto begin = text.utf8Offset(range.location);
  // contains() comes first because upperBound() adds without an overflow check. A start or end
  // between the halves of a surrogate pair has no byte offset and so gives no matches.
  auto end = text.contains(range) ? text.utf8Offset(range.upperBound()) : std::nullopt;
  if (!begin || !end) return results;
  if (!g_utf8_validate(utf8.data(), static_cast<gssize>(utf8.size()), nullptr)) return results;
  GMatchInfo* info = nullptr;
  // The subject ends at `end`, so `$` can match there and lookahead sees nothing beyond it; the
  // text before `begin` stays visible to lookbehind and `\b`.
  g_regex_match_full(regex_, utf8.c_str(), static_cast<gssize>(*end), static_cast<gint>(*begin),
                     static_cast<GRegexMatchFlags>(0), &info, nullptr);
  auto toRange = [&](gint from, gint to) {
    if (from < 0 || to < 0) return NSRange{NSRange::notFound, 0};
    // In "é1" a match of the digit covers bytes 2 to 3 and becomes {1, 1}.
    std::size_t location = text.utf16Offset(static_cast<std::size_t>(from));
    return NSRange{location, text.utf16Offset(static_cast<std::size_t>(to)) - location};
  };
  while (info && g_match_info_matches(info)) {
    NSTextCheckingResult result;
    gint from = -1;
    gint to = -1;
    g_match_info_fetch_pos(info, 0, &from, &to);
    result.range = toRange(from, to);
    gint count = g_match_info_get_match_count(info);
    // The match count leaves out trailing groups that took no part: `(a)|(b)` on "a" counts 2
    // (whole match and group 1), so the capture count of 2 extends the loop to group 2, which
    // becomes {notFound, 0}.
    for (gint group = 1; group < std::max(count, g_regex_get_capture_count(regex_) + 1); ++group) {
      from = to = -1;
      if (group < count) g_match_info_fetch_pos(info, group, &from, &to);
      result.groups.push_back(toRange(from, to));
    }
    results.push_back(std::move(result));
    if (!g_match_info_next(info, nullptr)) break;
  }
  g_match_info_free(info);
  return results;
}

std::vector<NSTextCheckingResult> NSRegularExpression::matches(const NSString& text) const {
  return matches(text, NSRange{0, text.length()});
}

}  // namespace foundation
