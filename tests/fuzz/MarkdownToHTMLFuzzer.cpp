// Fuzzes the README conversion with outside text (any repository's
// Markdown): GitHub's Markdown with raw HTML and typography, heading ids,
// the table bound, the size cut and the text for screen readers, and the
// README shown as plain text when its conversion runs out of its budget. A
// result is always UTF-8, within its limit.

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
  if (!html && fragment != "&lt;error&gt;") __builtin_trap();
  auto rendering = wendaro::renderReadme(text, false);
  if (rendering.text.size() > wendaro::readmeTextLimit) __builtin_trap();
  if (!g_utf8_validate(rendering.text.data(), static_cast<gssize>(rendering.text.size()), nullptr)) __builtin_trap();
  const std::string_view cut = wendaro::cutReadme(text);
  auto plain = wendaro::renderReadmeAsPlainText(cut, true);
  if (plain.page.size() > wendaro::readmePageLimit(cut.size())) __builtin_trap();
  if (plain.text.size() > wendaro::readmeTextLimit || !plain.text.starts_with(wendaro::plainTextLine)) __builtin_trap();
  for (const auto& part : {plain.page, plain.text}) {
    if (!g_utf8_validate(part.data(), static_cast<gssize>(part.size()), nullptr)) __builtin_trap();
  }
  return 0;
}
