#pragma once
// What the program and its Markdown converter (wendaro-markdown, a program
// of its own beside the application) say to each other. The converter is
// started for one text, which it reads from its standard input:
//
//   wendaro-markdown readme [--dark] --output-limit BYTES
//   wendaro-markdown text --output-limit BYTES [--lines LINES --line-characters CHARACTERS]
//
// "readme" converts a README as the README view shows it (its page and its
// text for screen readers, renderReadme), "text" a catalog text block (its
// HTML fragment, markdownToHTML; with a bound, only what can show within
// it). The answer goes to descriptor 3: for a
// README "PAGE TEXT\n" (their sizes in bytes, in decimal) and the page and
// the text; for a text block "FRAGMENT\n" and the fragment, or "none\n"
// when the converter gives nothing. An answer larger than the output limit
// is not written. Log lines go to the converter's standard output and
// error, which are the program's.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/Pages/MarkdownToHTML.h"

namespace wendaro::converter {

inline constexpr std::string_view programName = "wendaro-markdown";

// The descriptor the converter writes its answer to.
inline constexpr int answerDescriptor = 3;

// The converter's exit statuses besides 0.
inline constexpr int badArgumentsStatus = 2;
inline constexpr int answerTooLargeStatus = 3;
inline constexpr int outOfMemoryStatus = 4;

enum class Mode { readme, text };

std::vector<std::string> arguments(Mode mode, bool dark, std::size_t outputLimit,
                                   std::optional<ShownTextBound> bound = std::nullopt);

// What comes before the page and the text of a README's answer, and
// before the fragment of a text block's (all of it without one).
std::string readmeAnswerHead(const ReadmeRendering& rendering);
std::string fragmentAnswerHead(const std::optional<std::string>& fragment);
// None for an answer that is not one, whole and nothing after it.
std::optional<ReadmeRendering> readReadmeAnswer(std::string answer);
std::optional<std::optional<std::string>> readFragmentAnswer(std::string_view answer);
// Whether an answer of the mode is whole, and nothing after it.
bool isWholeAnswer(Mode mode, std::string_view answer);

}  // namespace wendaro::converter
