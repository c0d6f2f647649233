#pragma once
// Markdown to HTML with cmark, and the README page built around the result.
// Nothing here touches a view: any thread may call it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace wendaro {

// The HTML fragment of Markdown text: empty for an empty text (cmark is not
// asked), nothing when cmark gives no result or no UTF-8. Only the bytes
// before the first NUL are converted. Raw HTML of the text stays HTML, and
// quotes, dashes and ellipses become typographic ones.
std::optional<std::string> markdownToHTML(std::string_view markdown);

// A README longer than this is cut before it is converted.
inline constexpr std::size_t readmeSizeLimit = 4 * 1024 * 1024;

// The Markdown cut to `limit` bytes: after the last line end within the
// limit, or at the last UTF-8 character boundary when there is none. A cut
// gives one warn line naming `what`, with both lengths.
std::string_view cutMarkdown(std::string_view markdown, std::size_t limit, std::string_view what);

// The README cut to `readmeSizeLimit` bytes: after the last line end within
// the limit, or at the last UTF-8 character boundary when there is none.
// A cut gives one warn line with both lengths.
std::string_view cutReadme(std::string_view markdown);

// Turns the list items that open with "[ ]" or "[x]" into disabled
// checkboxes without a bullet.
std::string applyingTaskListReplacements(std::string html);

// What a README view shows in its body: the cut text converted, with the
// task-list replacements; "<error>" as visible text when conversion fails.
std::string readmeFragment(std::string_view markdown);

// The complete page around a fragment: header, content policy, the base
// style sheet, the dark rules only when `dark`, then the body.
std::string makeReadmePage(std::string_view fragment, bool dark);

// makeReadmePage of readmeFragment, built in one buffer: what the README
// view loads.
std::string makeReadmePageOfMarkdown(std::string_view markdown, bool dark);

// The page shown before any README: only the dark rules, which apply
// through their media query, and an empty body.
const std::string& emptyReadmePage();

// The user script of README views: pictures that fail to load leave the
// page instead of showing broken-image marks.
const std::string& removeBrokenImagesScript();

}  // namespace wendaro
