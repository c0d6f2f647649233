// Fuzzes the README conversion with outside text (any repository's
// Markdown): cmark with raw HTML and typography, the size cut and the
// task-list replacements. A result is always UTF-8, and a replacement never
// leaves its pattern behind.

#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/Pages/MarkdownToHTML.h"
#include "tests/fuzz/SilentLogger.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  wendaro::fuzzing::SilentLogger::installed();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto html = wendaro::markdownToHTML(text);
  if (html && !g_utf8_validate(html->data(), static_cast<gssize>(html->size()), nullptr)) __builtin_trap();
  auto fragment = wendaro::readmeFragment(text);
  if (fragment.find("<li>[ ]") != std::string::npos || fragment.find("<li>[x]") != std::string::npos) __builtin_trap();
  if (!html && fragment != "&lt;error&gt;") __builtin_trap();
  return 0;
}
