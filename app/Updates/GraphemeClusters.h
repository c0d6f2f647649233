#pragma once
// Characters as a reader counts them (extended grapheme clusters), by a small
// rule set: CR LF, controls, combining and spacing marks, zero-width joiner
// sequences of pictographs, emoji modifiers and tags, pairs of regional
// indicators (flags) and Hangul syllable sequences. Enough to cut a preview
// without splitting a character; no Pango needed.

#include <cstddef>
#include <string_view>

namespace wendaro {

// The byte length of the first `count` characters of the UTF-8 text (the
// whole text when it has no more). The text must be valid UTF-8.
std::size_t graphemeClusterPrefixLength(std::string_view text, std::size_t count);

}  // namespace wendaro
