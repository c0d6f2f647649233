#pragma once
// The Markdown text of the benchmarks that convert or show Markdown: about
// 30 KB of headings, paragraphs with emphasis, code and links, lists and
// task lists, and code blocks.

#include <string>

namespace bench {

inline const std::string& markdownSample30k() {
  static const std::string text = [] {
    std::string out;
    for (int i = 0; out.size() < 30000; ++i) {
      std::string n = std::to_string(i);
      out += "## Section " + n + "\n\nPackages that *gather* the **useful** parts of `Module" + n +
             "` with [a guide](https://example.org/guide/" + n + ") and plain words that run on for a while.\n\n"
             "- first item\n- [ ] a task\n- [x] done task\n  - nested " + n + "\n\n"
             "```swift\nlet value = " + n + "\nprint(value)\n```\n\n";
    }
    return out;
  }();
  return text;
}

}  // namespace bench
