// Markdown conversion and the README page: what cmark is given and what
// comes back, the task-list table, the size cut and the page bytes, and
// cmark's own pathological shapes (the test's time-out catches a hang).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Pages/MarkdownToHTML.h"
#include "tests/Basalt/Foundation/LogCapture.h"

namespace {

using wendaro::makeReadmePage;
using wendaro::markdownToHTML;
using wendaro::readmeFragment;

TEST(MarkdownToHTML, ConvertsWithRawHTMLAndTypography) {
  EXPECT_EQ(markdownToHTML(""), "");
  EXPECT_EQ(markdownToHTML("# Title\n\n\"Quoted\" -- and..."),
            "<h1>Title</h1>\n<p>\u201cQuoted\u201d \u2013 and\u2026</p>\n");
  // Raw blocks and inline HTML pass through instead of becoming comments.
  EXPECT_EQ(markdownToHTML("<p align=\"center\"><img src=\"logo.png\"></p>\n\nA <kbd>key</kbd>"),
            "<p align=\"center\"><img src=\"logo.png\"></p>\n<p>A <kbd>key</kbd></p>\n");
  // Nothing after a NUL is converted.
  EXPECT_EQ(markdownToHTML(std::string("kept\0# lost", 11)), "<p>kept</p>\n");
  EXPECT_EQ(markdownToHTML(std::string("\0# lost", 7)), "");
  // cmark passes bytes that are no UTF-8 through: no result, and a README
  // view shows the error as text.
  EXPECT_EQ(markdownToHTML("a\xff" "b"), std::nullopt);
  EXPECT_EQ(readmeFragment("a\xff" "b"), "&lt;error&gt;");
}

TEST(ReadmeFragment, TaskListsEmptyTextsAndErrors) {
  struct Row {
    std::string markdown;
    std::string fragment;
  };
  const Row rows[] = {
      {"- [ ] open\n- [x] done\n",
       "<ul>\n<li class='todo'><input type='checkbox' disabled> open</li>\n"
       "<li class='todo'><input type='checkbox' disabled checked> done</li>\n</ul>\n"},
      // Upper-case X and loose lists (a paragraph opens the item) stay text.
      {"- [X] upper\n", "<ul>\n<li>[X] upper</li>\n</ul>\n"},
      {"- [ ] loose\n\n- [x] list\n", "<ul>\n<li>\n<p>[ ] loose</p>\n</li>\n<li>\n<p>[x] list</p>\n</li>\n</ul>\n"},
      {"", ""},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(readmeFragment(row.markdown), row.fragment) << row.markdown;
    // The page the view loads is built in one go: the same bytes.
    EXPECT_EQ(wendaro::makeReadmePageOfMarkdown(row.markdown, true), makeReadmePage(row.fragment, true));
  }
  // Raw list items next to each other and a bracket that is no task.
  EXPECT_EQ(wendaro::applyingTaskListReplacements("<li>[<li>[x]<li>[ ]</li><li>[y]"),
            "<li>[<li class='todo'><input type='checkbox' disabled checked>"
            "<li class='todo'><input type='checkbox' disabled></li><li>[y]");
}

TEST(ReadmeFragment, AReadmeOverTheLimitIsCutAtALineEnd) {
  const std::size_t limit = wendaro::readmeSizeLimit;
  std::string line(99, 'a');
  line += '\n';
  std::string text;
  while (text.size() < limit + 1000) text += line;
  basalt::testing::LogCapture log;
  auto cut = wendaro::cutReadme(text);
  EXPECT_EQ(cut.size(), limit / 100 * 100);
  EXPECT_EQ(cut.back(), '\n');
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("README of " + std::to_string(text.size()) + " bytes cut to " +
                                std::to_string(cut.size()) + " bytes"),
            std::string::npos)
      << log.lines()[0];

  // Without a line end the cut keeps whole characters: "é" is two bytes,
  // and the limit falls inside one of them after the leading "x".
  std::string oneLine = "x";
  while (oneLine.size() < limit + 10) oneLine += "\xc3\xa9";
  auto characters = wendaro::cutReadme(oneLine);
  EXPECT_EQ(characters.size(), limit - 1);
  EXPECT_TRUE(readmeFragment(oneLine).ends_with("\xc3\xa9</p>\n"));

  EXPECT_EQ(wendaro::cutReadme(line).size(), line.size());
}

TEST(ReadmePage, HeaderPolicyStylesAndBody) {
  const std::string header =
      "<!DOCTYPE html>\n<html>\n  <head>\n    <meta charset=\"utf-8\" />\n"
      "    <meta name=\"viewport\" content=\"width=480\" />\n"
      "    <meta http-equiv=\"Content-Security-Policy\" content=\"object-src 'none'; frame-src 'none'; "
      "form-action 'none'; base-uri 'none'\" />";
  auto light = makeReadmePage("<p>hi</p>", false);
  auto dark = makeReadmePage("<p>hi</p>", true);
  for (const std::string* page : std::initializer_list<const std::string*>{&light, &dark, &wendaro::emptyReadmePage()}) {
    EXPECT_EQ(page->rfind(header, 0), 0u) << *page;
  }
  EXPECT_EQ(light.substr(header.size(), 25), "<style>body {\n  font-fami");
  EXPECT_TRUE(light.ends_with("}</style></head><body><p>hi</p></body></html>")) << light;
  EXPECT_EQ(light.find("prefers-color-scheme"), std::string::npos);
  EXPECT_NE(dark.find("line-height: 150%;\n}@media (prefers-color-scheme: dark) {\n  body, p, a {"), std::string::npos);
  EXPECT_TRUE(dark.ends_with("  pre {\n    background-color: #111;\n  }\n}</style></head><body><p>hi</p></body></html>"));
  // The empty page has the dark rules alone.
  const auto& empty = wendaro::emptyReadmePage();
  EXPECT_EQ(empty.substr(header.size()), "\n<style>@media (prefers-color-scheme: dark) {\n  body, p, a {\n    "
                                         "background-color: #1E2022;\n    color: white;\n  }\n  a img {\n    "
                                         "background-color: #1E2022 !important;\n    color: white;\n  }\n  "
                                         "a:link {\n    color: #0096e2;\n  }\n  a:visited {\n    color: #9d57df;\n  "
                                         "}\n  pre {\n    background-color: #111;\n  }\n}</style>\n</head><body></body></html>");
}

// cmark's pathological shapes: each must convert, in whatever time.
TEST(MarkdownToHTML, PathologicalShapesConvert) {
  const int n = 30000;
  auto repeat = [](std::string_view piece, int count) {
    std::string text;
    text.reserve(piece.size() * count);
    for (int i = 0; i < count; ++i) text += piece;
    return text;
  };
  const std::vector<std::string> inputs = {
      repeat("[", n) + "a" + repeat("]", n),
      repeat("*a **a ", n) + repeat(" a** a*", n),
      repeat("> ", n) + "a",
      repeat("- ", 1000) + "a",
      repeat("[a](b ", n),
      repeat("<a ", n),
      repeat("a_", n) + "b",
      repeat("`", n) + "a",
      repeat("[a](<b", n),
      repeat("- a\n  ", 1000) + "b",
      repeat("<!--", n),
  };
  for (const auto& input : inputs) {
    auto html = markdownToHTML(input);
    ASSERT_TRUE(html.has_value()) << input.substr(0, 20);
    EXPECT_FALSE(html->empty()) << input.substr(0, 20);
  }
}

}  // namespace
