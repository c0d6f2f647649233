#include "app/Pages/MarkdownToHTML.h"

#include <cmark.h>
#include <glib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "Basalt/console/Logger.h"

namespace wendaro {

std::optional<std::string> markdownToHTML(std::string_view markdown) {
  if (markdown.empty()) return std::string();
  const void* nul = std::memchr(markdown.data(), '\0', markdown.size());
  std::size_t length = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - markdown.data()) : markdown.size();
  // Raw HTML passes through (real READMEs need their picture blocks); the
  // view that shows the result bounds what it may do.
  char* html = cmark_markdown_to_html(markdown.data(), length, CMARK_OPT_UNSAFE | CMARK_OPT_SMART);
  if (!html) return std::nullopt;
  std::optional<std::string> result;
  std::size_t size = std::strlen(html);
  if (g_utf8_validate(html, static_cast<gssize>(size), nullptr)) result = std::string(html, size);
  std::free(html);
  return result;
}

std::string_view cutReadme(std::string_view markdown) {
  if (markdown.size() <= readmeSizeLimit) return markdown;
  std::string_view head = markdown.substr(0, readmeSizeLimit);
  std::size_t end = head.rfind('\n');
  if (end != std::string_view::npos) {
    end += 1;
  } else {
    end = readmeSizeLimit;
    // Never in the middle of a character: continuation bytes go with it.
    while (end > 0 && (static_cast<unsigned char>(markdown[end]) & 0xC0) == 0x80) --end;
  }
  basalt::console::warn("README of", markdown.size(), "bytes cut to", end, "bytes");
  return markdown.substr(0, end);
}

std::string applyingTaskListReplacements(std::string html) {
  static const std::array<std::pair<std::string_view, std::string_view>, 2> replacements{{
      {"<li>[ ]", "<li class='todo'><input type='checkbox' disabled>"},
      {"<li>[x]", "<li class='todo'><input type='checkbox' disabled checked>"},
  }};
  for (const auto& [pattern, replacement] : replacements) {
    std::size_t at = html.find(pattern);
    if (at == std::string::npos) continue;
    std::string result;
    result.reserve(html.size() + html.size() / 8);
    std::size_t from = 0;
    for (; at != std::string::npos; at = html.find(pattern, from)) {
      result.append(html, from, at - from);
      result.append(replacement);
      from = at + pattern.size();
    }
    result.append(html, from, std::string::npos);
    html = std::move(result);
  }
  return html;
}

std::string readmeFragment(std::string_view markdown) {
  auto html = markdownToHTML(cutReadme(markdown));
  // Escaped, so the word shows instead of becoming an unknown element.
  if (!html) return "&lt;error&gt;";
  return applyingTaskListReplacements(std::move(*html));
}

namespace {

constexpr std::string_view pageHeader =
    "<!DOCTYPE html>\n"
    "<html>\n"
    "  <head>\n"
    "    <meta charset=\"utf-8\" />\n"
    "    <meta name=\"viewport\" content=\"width=480\" />\n"
    // A README is anyone's HTML: no plug-ins, frames, form posts or base
    // element of its own.
    "    <meta http-equiv=\"Content-Security-Policy\" content=\"object-src 'none'; frame-src 'none'; "
    "form-action 'none'; base-uri 'none'\" />";

constexpr std::string_view baseStyleSheet =
    "body {\n  font-family: sans-serif;\n  margin:      0;\n}\nimg {\n  max-width: 100%;\n}\nli {\n  line-height: "
    "180%;\n}\nli.todo {\n  list-style: none;\n}\na {\n  text-decoration: none;\n}\npre {\n  padding:          "
    "0.8rem;\n  background-color: #F0F0F0;\n  border-radius:    0.3rem;\n}\ncode {\n  font-size: 120%;\n}\np {\n  "
    "line-height: 150%;\n}";

constexpr std::string_view darkStyleSheet =
    "@media (prefers-color-scheme: dark) {\n  body, p, a {\n    background-color: #1E2022;\n    color: white;\n  }\n  "
    "a img {\n    background-color: #1E2022 !important;\n    color: white;\n  }\n  a:link {\n    color: #0096e2;\n  "
    "}\n  a:visited {\n    color: #9d57df;\n  }\n  pre {\n    background-color: #111;\n  }\n}";

}  // namespace

std::string makeReadmePage(std::string_view fragment, bool dark) {
  std::string page;
  page.reserve(fragment.size() + pageHeader.size() + baseStyleSheet.size() + darkStyleSheet.size() + 512);
  page.append(pageHeader);
  page.append("<style>");
  page.append(baseStyleSheet);
  if (dark) page.append(darkStyleSheet);
  page.append("</style>");
  page.append("</head>");
  page.append("<body>");
  page.append(fragment);
  page.append("</body></html>");
  return page;
}

const std::string& emptyReadmePage() {
  static const std::string page =
      std::string(pageHeader) + "\n<style>" + std::string(darkStyleSheet) + "</style>\n</head><body></body></html>";
  return page;
}

const std::string& removeBrokenImagesScript() {
  static const std::string script =
      "var imgs = document.getElementsByTagName('img')\nfor (var i = 0, j = imgs.length; i < j; i++) {\n  "
      "imgs[i].onerror = function(e) {\n    this.parentNode.removeChild(this);\n  }\n}";
  return script;
}

}  // namespace wendaro
