#pragma once
// Text operations against character sets (which look at Unicode scalars),
// ISO Latin 1 bytes and UTF-16 ranges. Texts and text slices alike are
// string views; a range is counted within the view.

#include <optional>
#include <string>
#include <string_view>

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/NSString.h"

namespace basalt {

// Whether a scalar of the text is in the set; false for the empty text.
bool containsAny(std::string_view text, const foundation::CharacterSet& set);
// Without the leading run of scalars in the set.
std::string trimmingLeading(std::string_view text, const foundation::CharacterSet& set);
// Without the trailing run of scalars in the set.
std::string trimmingTrailing(std::string_view text, const foundation::CharacterSet& set);
// One byte per character; none when a character lies beyond U+00FF.
std::optional<foundation::Data> latin1Data(std::string_view text);
// The part of the text a UTF-16 range covers; none when the range does not
// fit the text (or cuts a surrogate pair).
std::optional<std::string> substringForRange(std::string_view text, foundation::NSRange range);

}  // namespace basalt
