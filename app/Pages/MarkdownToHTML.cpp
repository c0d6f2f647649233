#include "app/Pages/MarkdownToHTML.h"

#include <cmark.h>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>

#include "Basalt/console/Logger.h"
#include "app/Data/Utilities/FileHelpers.h"

namespace wendaro {

namespace {

// cmark's HTML of the text before its first NUL; null when cmark gives
// nothing. The caller frees it.
char* cmarkHTML(std::string_view markdown) {
  const void* nul = std::memchr(markdown.data(), '\0', markdown.size());
  std::size_t length = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - markdown.data()) : markdown.size();
  // Raw HTML passes through (real READMEs need their picture blocks); the
  // view that shows the result bounds what it may do.
  return cmark_markdown_to_html(markdown.data(), length, CMARK_OPT_UNSAFE | CMARK_OPT_SMART);
}

}  // namespace

std::optional<std::string> markdownToHTML(std::string_view markdown) {
  if (markdown.empty()) return std::string();
  char* html = cmarkHTML(markdown);
  if (!html) return std::nullopt;
  std::optional<std::string> result;
  std::string_view text(html);
  if (isUTF8(text)) result = std::string(text);
  std::free(html);
  return result;
}

std::string_view cutMarkdown(std::string_view markdown, std::size_t limit, std::string_view what) {
  if (markdown.size() <= limit) return markdown;
  std::string_view head = markdown.substr(0, limit);
  std::size_t end = head.rfind('\n');
  if (end != std::string_view::npos) {
    end += 1;
  } else {
    end = limit;
    // Never in the middle of a character: continuation bytes go with it.
    while (end > 0 && (static_cast<unsigned char>(markdown[end]) & 0xC0) == 0x80) --end;
  }
  basalt::console::warn(std::string(what) + " of", markdown.size(), "bytes cut to", end, "bytes");
  return markdown.substr(0, end);
}

std::string_view cutReadme(std::string_view markdown) { return cutMarkdown(markdown, readmeSizeLimit, "README"); }

namespace {

constexpr std::string_view taskPrefix = "<li>[";
constexpr std::string_view openTask = "<li>[ ]";
constexpr std::string_view doneTask = "<li>[x]";

// Appends the HTML with the task-list items replaced.
void appendWithTaskLists(std::string& out, std::string_view html) {
  std::size_t from = 0;
  for (std::size_t at = html.find(taskPrefix); at != std::string_view::npos; at = html.find(taskPrefix, at + 1)) {
    std::string_view rest = html.substr(at);
    std::string_view replacement;
    if (rest.starts_with(openTask)) {
      replacement = "<li class='todo'><input type='checkbox' disabled>";
    } else if (rest.starts_with(doneTask)) {
      replacement = "<li class='todo'><input type='checkbox' disabled checked>";
    } else {
      continue;
    }
    out.append(html.substr(from, at - from));
    out.append(replacement);
    from = at + openTask.size();
    at = from - 1;
  }
  out.append(html.substr(from));
}

// Appends what the README view's body shows for the text.
void appendReadmeFragment(std::string& out, std::string_view markdown) {
  markdown = cutReadme(markdown);
  if (markdown.empty()) return;
  char* html = cmarkHTML(markdown);
  std::string_view text = html ? std::string_view(html) : std::string_view();
  if (html && isUTF8(text)) {
    appendWithTaskLists(out, text);
  } else {
    // Escaped, so the word shows instead of becoming an unknown element.
    out.append("&lt;error&gt;");
  }
  std::free(html);
}

}  // namespace

std::string applyingTaskListReplacements(std::string html) {
  if (html.find(taskPrefix) == std::string::npos) return html;
  std::string result;
  result.reserve(html.size() + html.size() / 8);
  appendWithTaskLists(result, html);
  return result;
}

std::string readmeFragment(std::string_view markdown) {
  std::string fragment;
  appendReadmeFragment(fragment, markdown);
  return fragment;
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

namespace {

std::string pageAround(bool dark, std::size_t fragmentSize, const std::function<void(std::string&)>& appendFragment) {
  std::string page;
  page.reserve(fragmentSize + pageHeader.size() + baseStyleSheet.size() + darkStyleSheet.size() + 512);
  page.append(pageHeader);
  page.append("<style>");
  page.append(baseStyleSheet);
  if (dark) page.append(darkStyleSheet);
  page.append("</style>");
  page.append("</head>");
  page.append("<body>");
  appendFragment(page);
  page.append("</body></html>");
  return page;
}

}  // namespace

std::string makeReadmePage(std::string_view fragment, bool dark) {
  return pageAround(dark, fragment.size(), [&](std::string& page) { page.append(fragment); });
}

std::string makeReadmePageOfMarkdown(std::string_view markdown, bool dark) {
  // One buffer for the page: cmark's HTML is about as long as the text,
  // task-list items grow a little.
  return pageAround(dark, markdown.size() + markdown.size() / 4,
                    [&](std::string& page) { appendReadmeFragment(page, markdown); });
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
