// markdown-tool FILE [--page]: prints the HTML a README view shows for the
// Markdown file: the body fragment, or with --page the whole page as the
// view loads it in light appearance. Bad arguments or a file that cannot be
// read (no regular file, more than 64 MiB): one line on standard error and
// exit status 2. Every text is Markdown, so nothing is refused.

#include <cstdio>
#include <string>

#include "app/Pages/MarkdownToHTML.h"
#include "tests/support/ToolInput.h"

int main(int argc, char** argv) {
  constexpr const char* tool = "markdown-tool";
  std::string path;
  bool page = false;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "--page") {
      page = true;
    } else if (path.empty() && !argument.empty() && !argument.starts_with("--")) {
      path = argument;
    } else {
      path.clear();
      break;
    }
  }
  if (path.empty()) return wendaro::tools::failWith(wendaro::tools::badInput, tool, "usage: markdown-tool FILE [--page]");
  auto markdown = wendaro::tools::readInputFile(tool, path);
  if (!markdown) return wendaro::tools::badInput;
  std::string html = page ? wendaro::makeReadmePageOfMarkdown(*markdown, false) : wendaro::readmeFragment(*markdown);
  std::fwrite(html.data(), 1, html.size(), stdout);
  return 0;
}
