#pragma once
// A README of the benchmarks' own making, shaped like the ones packages
// ship: a title and an introduction, a contents list, then sections of
// paragraphs with links, inline code and emphasis, bullet and numbered
// lists, Swift code blocks, tables and quotes. The words, the lengths and
// the order of the blocks come from a generator seeded with the size, so
// the text does not repeat itself and is the same in every run.

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace bench {

// A README of about `bytes` bytes (never more), ending after a whole block.
inline std::string generatedReadme(std::size_t bytes, const std::string& title = "Courier") {
  static const std::vector<std::string> words = {
      "request",  "response", "client",    "server",  "cache",    "session",  "token",    "header",   "body",
      "stream",   "retry",    "timeout",   "policy",  "decoder",  "encoder",  "payload",  "endpoint", "route",
      "handler",  "queue",    "task",      "actor",   "value",    "type",     "protocol", "module",   "package",
      "target",   "platform", "build",     "test",    "release",  "version",  "update",   "option",   "default",
      "error",    "result",   "closure",   "async",   "thread",   "main",     "view",     "model",    "store",
      "file",     "folder",   "path",      "key",     "record",   "field",    "method",   "call",     "chain",
      "simple",   "fast",     "small",     "typed",   "shared",   "local",    "remote",   "whole",    "each",
      "every",    "when",     "before",    "after",   "without",  "through",  "keeps",    "sends",    "reads",
      "writes",   "returns",  "waits",     "checks",  "builds",   "runs",     "uses",     "adds"};
  static const std::vector<std::string> headings = {
      "Installation", "Usage",        "Configuration", "Requests",     "Responses",      "Caching",
      "Retries",      "Errors",       "Testing",       "Logging",      "Authentication", "Streaming",
      "Decoding",     "Platforms",    "Migration",     "Performance",  "Examples",       "Contributing",
      "Design",       "Concurrency",  "Cancellation",  "Interceptors", "Uploads",        "Downloads"};
  std::mt19937 random(static_cast<std::uint32_t>(bytes));
  auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  auto word = [&] { return words[below(words.size())]; };
  auto identifier = [&] {
    std::string first = word(), second = word();
    second[0] = static_cast<char>(second[0] - 'a' + 'A');
    return first + second;
  };
  auto typeName = [&] {
    std::string name = identifier();
    name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return name;
  };
  // A sentence of 6 to 19 words, now and then with a link, inline code or
  // emphasis.
  auto sentence = [&] {
    std::string text = word();
    text[0] = static_cast<char>(text[0] - 'a' + 'A');
    const std::size_t length = 6 + below(14);
    for (std::size_t i = 1; i < length; ++i) {
      switch (below(14)) {
        case 0:
          text += " [" + word() + " " + word() + "](https://example.com/docs/" + word() + "-" + std::to_string(below(90)) + ")";
          break;
        case 1:
          text += " `" + identifier() + "()`";
          break;
        case 2:
          text += " **" + word() + "**";
          break;
        case 3:
          text += " *" + word() + "*";
          break;
        default:
          text += " " + word();
      }
    }
    return text + (below(6) == 0 ? ":" : ".");
  };
  auto paragraph = [&] {
    std::string text = sentence();
    for (std::size_t i = 0, n = 1 + below(5); i < n; ++i) text += " " + sentence();
    return text + "\n\n";
  };
  auto list = [&](bool numbered) {
    std::string text;
    for (std::size_t i = 0, n = 3 + below(5); i < n; ++i) {
      text += (numbered ? std::to_string(i + 1) + ". " : "- ") + sentence() + "\n";
      if (!numbered && below(4) == 0) text += "  - " + sentence() + "\n";
    }
    return text + "\n";
  };
  auto code = [&] {
    const std::string type = typeName();
    std::string text = "```swift\nimport Courier\n\nstruct " + type + " {\n";
    for (std::size_t i = 0, n = 1 + below(4); i < n; ++i) text += "    let " + identifier() + ": " + typeName() + "\n";
    text += "\n    func " + identifier() + "(_ " + word() + ": " + typeName() + ") async throws -> " + typeName() + " {\n";
    for (std::size_t i = 0, n = 1 + below(5); i < n; ++i) {
      text += "        let " + identifier() + " = try await " + word() + "." + identifier() + "(" + word() + ": " +
              std::to_string(below(1000)) + ")\n";
    }
    return text + "        return " + typeName() + "(" + word() + ")\n    }\n}\n```\n\n";
  };
  auto table = [&] {
    std::string text = "| " + typeName() + " | Default | Description |\n|---|:---:|---|\n";
    for (std::size_t i = 0, n = 3 + below(6); i < n; ++i) {
      text += "| `" + identifier() + "` | " + std::to_string(below(120)) + " | " + sentence() + " |\n";
    }
    return text + "\n";
  };
  auto quote = [&] { return "> **" + std::string(below(2) ? "Note" : "Important") + "**: " + sentence() + " " + sentence() + "\n\n"; };

  std::string text = "# " + title + "\n\n" + paragraph() + paragraph() + "## Contents\n\n";
  for (std::size_t i = 0; i < 6; ++i) {
    std::string heading = headings[i];
    std::string anchor = heading;
    for (char& c : anchor) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    text += "- [" + heading + "](#" + anchor + ")\n";
  }
  text += "\n";
  // Whole blocks while they fit; near the end, the smaller ones that still
  // do, until twenty in a row did not.
  int misses = 0;
  auto add = [&](const std::string& block) {
    if (text.size() + block.size() > bytes) {
      ++misses;
      return false;
    }
    text += block;
    misses = 0;
    return true;
  };
  for (std::size_t section = 0; misses < 20; ++section) {
    std::string heading = "## " + headings[section % headings.size()] +
                          (section < headings.size() ? "" : " " + std::to_string(section / headings.size() + 1)) + "\n\n";
    if (!add(heading + paragraph())) continue;
    for (std::size_t i = 0, n = 3 + below(5); i < n && misses < 20; ++i) {
      std::string block;
      switch (below(8)) {
        case 0:
          block = list(false);
          break;
        case 1:
          block = list(true);
          break;
        case 2:
        case 3:
          block = code();
          break;
        case 4:
          block = table();
          break;
        case 5:
          block = quote();
          break;
        case 6:
          block = "### " + typeName() + "\n\n" + paragraph();
          break;
        default:
          block = paragraph();
      }
      add(block);
    }
  }
  return text;
}

}  // namespace bench
