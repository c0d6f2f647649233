// markdown-tool FILE [--page]: prints the HTML a README view shows for the
// Markdown file: the body fragment, or with --page the whole page as the
// view loads it in light appearance.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "app/Pages/MarkdownToHTML.h"

int main(int argc, char** argv) {
  std::string path;
  bool page = false;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "--page") {
      page = true;
    } else if (path.empty() && !argument.starts_with("--")) {
      path = argument;
    } else {
      path.clear();
      break;
    }
  }
  if (path.empty()) {
    std::cerr << "usage: markdown-tool FILE [--page]\n";
    return 2;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::cerr << "markdown-tool: cannot read " << path << "\n";
    return 1;
  }
  std::string markdown((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::cout << (page ? wendaro::makeReadmePageOfMarkdown(markdown, false) : wendaro::readmeFragment(markdown));
  return 0;
}
