// Markdown conversion and the README page: GitHub's Markdown as the
// converter writes it (tables, strikethrough, bare links, task lists,
// footnotes, filtered tags, heading ids), the bound on what tables may
// cost, the size cut, the text a screen reader gets and the page bytes, and
// pathological shapes (the test's time-out catches a hang).

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/Pages/MarkdownToHTML.h"
#include "tests/Basalt/Foundation/LogCapture.h"

namespace {

using wendaro::makeReadmePage;
using wendaro::markdownToHTML;
using wendaro::plainTextLine;
using wendaro::readmeFragment;
using wendaro::readmePageLimit;
using wendaro::readmeTextLimit;
using wendaro::renderReadmeAsPlainText;

std::string repeat(std::string_view piece, std::size_t count) {
  std::string text;
  text.reserve(piece.size() * count);
  for (std::size_t i = 0; i < count; ++i) text += piece;
  return text;
}

std::size_t occurrences(std::string_view text, std::string_view piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

struct Sample {
  const char* name;
  std::string markdown;
  std::string html;
};

TEST(MarkdownToHTML, WritesGitHubsMarkdown) {
  const std::string table =
      "<table>\n<thead>\n<tr>\n<th align=\"left\">Platform</th>\n<th align=\"center\">Minimum</th>\n"
      "<th align=\"right\">Notes</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td align=\"left\">iOS</td>\n"
      "<td align=\"center\">13.0</td>\n<td align=\"right\">a | b</td>\n</tr>\n<tr>\n"
      "<td align=\"left\">macOS \u2013 Intel</td>\n<td align=\"center\">10.15</td>\n"
      "<td align=\"right\">\u201cquoted\u201d</td>\n</tr>\n</tbody>\n</table>\n";
  for (const auto& sample : std::vector<Sample>{
           {"a table: alignment, an escaped pipe, typography in cells, nothing of the delimiter row",
            "| Platform | Minimum | Notes |\n|:---|:---:|---:|\n| iOS | 13.0 | a \\| b |\n"
            "| macOS -- Intel | 10.15 | \"quoted\" |\n",
            table},
           {"a table inside a list item", "1. Add it:\n\n   | a | b |\n   |---|---|\n   | 1 | 2 |\n",
            "<ol>\n<li>\n<p>Add it:</p>\n<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n<tbody>\n"
            "<tr>\n<td>1</td>\n<td>2</td>\n</tr>\n</tbody>\n</table>\n</li>\n</ol>\n"},
           {"strikethrough", "~~old~~ and ~gone~", "<p><del>old</del> and <del>gone</del></p>\n"},
           {"bare links keep their text as written",
            "See https://example.com/a--b and www.example.com.",
            "<p>See <a href=\"https://example.com/a--b\">https://example.com/a--b</a> and "
            "<a href=\"http://www.example.com\">www.example.com</a>.</p>\n"},
           {"a tight task list, upper-case X ticked", "- [ ] open\n- [x] done\n- [X] upper\n",
            "<ul>\n<li><input type=\"checkbox\" disabled=\"\" /> open</li>\n"
            "<li><input type=\"checkbox\" checked=\"\" disabled=\"\" /> done</li>\n"
            "<li><input type=\"checkbox\" checked=\"\" disabled=\"\" /> upper</li>\n</ul>\n"},
           {"a loose task list", "- [ ] loose\n\n- [x] list\n",
            "<ul>\n<li><input type=\"checkbox\" disabled=\"\" /> \n<p>loose</p>\n</li>\n"
            "<li><input type=\"checkbox\" checked=\"\" disabled=\"\" /> \n<p>list</p>\n</li>\n</ul>\n"},
           {"a footnote", "Note[^n].\n\n[^n]: The *note*.\n",
            "<p>Note<sup class=\"footnote-ref\"><a href=\"#fn-n\" id=\"fnref-n\" data-footnote-ref>1</a></sup>.</p>\n"
            "<section class=\"footnotes\" data-footnotes>\n<ol>\n<li id=\"fn-n\">\n<p>The <em>note</em>. "
            "<a href=\"#fnref-n\" class=\"footnote-backref\" data-footnote-backref aria-label=\"Back to content\">"
            "\u21a9</a></p>\n</li>\n</ol>\n</section>\n"},
           {"a contents link and the heading it leads to", "- [Getting Started](#getting-started)\n\n## Getting Started\n",
            "<ul>\n<li><a href=\"#getting-started\">Getting Started</a></li>\n</ul>\n"
            "<h2 id=\"getting-started\">\nGetting Started\n</h2>\n"},
           {"filtered tags show as text; other raw HTML passes",
            "<script>alert(1)</script>\n\nA <kbd>key</kbd>, <iframe src=\"x\"></iframe> and <style>p{}</style>",
            "&lt;script>alert(1)&lt;/script>\n<p>A <kbd>key</kbd>, &lt;iframe src=\"x\">&lt;/iframe> and "
            "&lt;style>p{}&lt;/style></p>\n"},
           {"a centred picture block", "<p align=\"center\"><img src=\"logo.png\"></p>\n\n# Title",
            "<p align=\"center\"><img src=\"logo.png\"></p>\n<h1 id=\"title\">\nTitle\n</h1>\n"},
       }) {
    EXPECT_EQ(markdownToHTML(sample.markdown), sample.html) << sample.name;
  }
}

TEST(MarkdownToHTML, HeadingsGetGitHubsIds) {
  auto ids = [](const std::string& markdown) {
    std::vector<std::string> found;
    std::string html = markdownToHTML(markdown).value_or("");
    for (std::size_t at = html.find("<h"); at != std::string::npos; at = html.find("<h", at + 1)) {
      std::size_t id = html.find(" id=\"", at);
      std::size_t end = html.find('>', at);
      if (id == std::string::npos || id > end) {
        found.push_back("(none)");
      } else {
        found.push_back(html.substr(id + 5, html.find('"', id + 5) - id - 5));
      }
    }
    return found;
  };
  using Ids = std::vector<std::string>;
  // Lower case, blanks to hyphens, punctuation and symbols dropped, the
  // text of code and links kept, a picture's alt text not.
  EXPECT_EQ(ids("# Getting Started!\n## `swift build` & [Run](x) it ![logo](l.png)\n"),
            (Ids{"getting-started", "swift-build--run-it-"}));
  // Repeats count up, and a slug given once is taken: "a-1" written after
  // two "A" is "a-1-1".
  EXPECT_EQ(ids("# A\n# A\n# A\n# a-1\n"), (Ids{"a", "a-1", "a-2", "a-1-1"}));
  // Letters of any script, lower-cased; marks and "_" stay; emoji go.
  EXPECT_EQ(ids("## Über Straße 😀 x_y\n## ÉCOLE\n"), (Ids{"über-straße--x_y", "école"}));
  // "--" and "..." as GitHub reads them, not as typography shows them; a
  // dash typed as such is dropped.
  EXPECT_EQ(ids("## Swift 5.5 -- 5.9\n## a --- b \u2013 c\n## Don't wait...\n"),
            (Ids{"swift-55----59", "a-----b--c", "dont-wait"}));
  // A setext heading over two lines, in a list and in a quote.
  EXPECT_EQ(ids("Two\nlines\n===\n\n- ### Item head\n> ## Quoted\n"), (Ids{"twolines", "item-head", "quoted"}));
  // Nothing to make an id of: no id (a second one is "-1", as GitHub has it).
  EXPECT_EQ(ids("# 😀\n# !\n"), (Ids{"(none)", "-1"}));
  // Raw HTML headings are the README's own.
  EXPECT_EQ(ids("<h2>Raw</h2>\n"), (Ids{"(none)"}));
  EXPECT_EQ(wendaro::headingSlug("Café & Co."), "café--co");
}

TEST(MarkdownToHTML, EmptyTextsNulsAndBytesThatAreNoUTF8) {
  EXPECT_EQ(markdownToHTML(""), "");
  EXPECT_EQ(markdownToHTML("# Title\n\n\"Quoted\" -- and..."),
            "<h1 id=\"title\">\nTitle\n</h1>\n<p>\u201cQuoted\u201d \u2013 and\u2026</p>\n");
  // Nothing after a NUL is converted.
  EXPECT_EQ(markdownToHTML(std::string("kept\0# lost", 11)), "<p>kept</p>\n");
  EXPECT_EQ(markdownToHTML(std::string("\0# lost", 7)), "");
  // Bytes that are no UTF-8 pass through the converter: no result, and a
  // README view shows the error as text.
  EXPECT_EQ(markdownToHTML("a\xff" "b"), std::nullopt);
  EXPECT_EQ(markdownToHTML("# a\xff" "b"), std::nullopt);
  EXPECT_EQ(readmeFragment("a\xff" "b"), "&lt;error&gt;");
  EXPECT_EQ(readmeFragment(""), "");
}

// Within a bound of lines of so many characters, what can show is kept and
// the rest left out, the kept text ending with "…" where it was cut: each
// block and line break starts a line, text wraps at the bound's width,
// links and emphasis keep their markup up to the cut.
TEST(MarkdownToHTML, ATextPastItsShownBoundIsCutWithAnEllipsis) {
  using wendaro::ShownTextBound;
  struct Case {
    const char* name;
    std::string markdown;
    ShownTextBound bound;
    std::string html;
  };
  for (const auto& c : std::vector<Case>{
           {"fits", "One *two*.\n\nThree.\n", {10, 2}, "<p>One <em>two</em>.</p>\n<p>Three.</p>\n"},
           {"wraps within a paragraph", "abcdefghij klmno", {5, 2}, "<p>abcdefghij\u2026</p>\n"},
           {"multi-byte characters count once", "\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4", {2, 2}, "<p>\u00e4\u00e4\u00e4\u00e4\u2026</p>\n"},
           {"a block past the last line", "one\n\ntwo\n\nthree\n", {10, 2}, "<p>one</p>\n<p>two</p>\n<p>\u2026</p>\n"},
           {"a line break past the last line", "one\\\ntwo\\\nthree\n", {10, 2}, "<p>one<br />\ntwo\u2026</p>\n"},
           {"inside a link", "[abcdef](https://e.example/a) after", {4, 1}, "<p><a href=\"https://e.example/a\">abcd\u2026</a></p>\n"},
           {"list items start lines", "- a\n- b\n- c\n", {10, 2}, "<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n<p>\u2026</p>\n"},
           {"code keeps its first lines", "```\n1\n2\n3\n```\n", {10, 2}, "<pre><code>1\n2\u2026\n</code></pre>\n"},
           {"the addresses of links are not shown", "[a](https://e.example/a) [b](https://e.example/b)", {3, 1},
            "<p><a href=\"https://e.example/a\">a</a> <a href=\"https://e.example/b\">b</a></p>\n"},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(markdownToHTML(c.markdown, c.bound), c.html);
  }
  // Plain text: the same lines, a line feed ending one.
  EXPECT_EQ(wendaro::cutToShownText("abc\ndef\nghi", {5, 2}), "abc\ndef\u2026");
  EXPECT_EQ(wendaro::cutToShownText("abcdefghijkl", {5, 2}), "abcdefghij\u2026");
  EXPECT_EQ(wendaro::cutToShownText("abc\ndef\n\n", {5, 2}), "abc\ndef\n\n") << "nothing shown was cut";
  EXPECT_EQ(wendaro::cutToShownText("a" + std::string(100000, '\n') + "x", {5, 3}), "a\u2026");
}

// The converter keeps its extensions' inline trigger characters in
// process-wide tables that each parse clears at its end: parses on several
// threads at once must each still see strikethrough and bare links.
TEST(MarkdownToHTML, ParsesOnSeveralThreadsAtOnceAgree) {
  const std::string markdown = repeat("~~old~~ https://example.com/x a|b\n\n", 200) + "| a |\n|---|\n| b |\n";
  const std::string expected = *markdownToHTML(markdown);
  ASSERT_EQ(occurrences(expected, "<del>"), 200u);
  ASSERT_EQ(occurrences(expected, "<a href"), 200u);
  std::vector<std::thread> threads;
  std::vector<int> wrong(4, 0);
  for (std::size_t t = 0; t < wrong.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 100; ++i) wrong[t] += markdownToHTML(markdown) != expected;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

// The bound is found without parsing: it must never be below what the
// converter makes. Each shape counts the cells the converter wrote.
TEST(MarkdownTableBound, IsNeverBelowTheCellsTheConverterMakes) {
  const std::vector<std::string> shapes = {
      "| a | b |\n|---|---|\n| 1 | 2 |\n",
      "a|b\n-|-\n1\n2|3|4\n\nafter\n",
      "| a |\n| - |\nrow\n> quote\n- item\n",
      "- a|b\n  -|-\n  x|y\n\n  z|w\n",
      "> a|b\n> :-:|--:\n> x|y\n>\n> z\n",
      "1. x|y\n   ---|---\n   1|2\n",
      "a|b|c\r\n-|-|-\r\n1|2|3\r\n4|5|6\r\n",
      "a |\tb\n--|\t--\n1\t|2\n",
      "h|e|ad\n--|--|--\nrow\nrow\n\nh|d\n--|--\nrow\n",
      "| a | b |\n| --- | --- |\n" + repeat("x\n", 50),
      "| " + repeat("h | ", 40) + "\n|" + repeat("---|", 40) + "\n" + repeat("| c |\n", 30),
      "[^n]: a|b\n    -|-\n    c|d\n\nx[^n]\n",
      "* a|b\n  -|-\n+ c|d\n  -|-\n",
  };
  for (const auto& shape : shapes) {
    std::string html = markdownToHTML(shape).value_or("");
    std::size_t cells = occurrences(html, "<td") + occurrences(html, "<th");
    std::size_t columns = 0;
    for (std::size_t at = html.find("<tr>"); at != std::string::npos; at = html.find("<tr>", at + 1)) {
      std::string_view row(html.data() + at, html.find("</tr>", at) - at);
      columns = std::max(columns, occurrences(row, "<td") + occurrences(row, "<th"));
    }
    auto bound = wendaro::markdownTableBound(shape);
    EXPECT_GT(cells, 0u) << shape;
    EXPECT_GE(bound.cells, cells) << shape;
    EXPECT_GE(bound.columns, columns) << shape;
  }
  EXPECT_EQ(wendaro::markdownTableBound("Text - with -- dashes\n\n---\n").cells, 2u);
}

// A header of 1,000 columns and 2,000 one-letter rows: 8 KB that the
// converter would make two million cells of. Past the bound the tables
// show as text, after one warn line.
TEST(MarkdownTableBound, ATextOverTheBoundShowsItsTablesAsText) {
  const std::string hostile = "|" + repeat("a|", 1000) + "\n|" + repeat("-|", 1000) + "\n" + repeat("a\n", 2000);
  basalt::testing::LogCapture log;
  auto html = markdownToHTML(hostile);
  ASSERT_TRUE(html);
  EXPECT_EQ(html->find("<table>"), std::string::npos);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("tables shown as text"), std::string::npos) << log.lines()[0];
  // Within the bound, many tables are tables.
  log.clear();
  html = markdownToHTML(repeat("| a | b |\n|---|---|\n| 1 | 2 |\n\n", 1000));
  EXPECT_EQ(occurrences(*html, "<table>"), 1000u);
  EXPECT_TRUE(log.lines().empty());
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

// What a screen reader gets of a README: its text in reading order, a block
// a line.
TEST(ReadmeRendering, TheTextForScreenReadersIsTheReadmeInReadingOrder) {
  const std::string markdown =
      "<p align=\"center\"><img src=\"logo.png\" alt=\"Net Kit logo\"> &amp; friends</p>\n\n"
      "# Net Kit\n\nA *fast* [networking](https://example.com) library -- with `async` calls.[^1]\n"
      "Second line.\n\n"
      "## Contents\n\n- [Install](#install)\n- [Use](#use)\n\n"
      "1. First\n2. Second\n\n- [ ] open\n- [x] done\n\n"
      "| Platform | Version |\n|---|---|\n| iOS | 13 |\n|  | 14 |\n\n"
      "```swift\nlet kit = NetKit()\n```\n\n> ~~Old~~ quote\n\n---\n\n[^1]: A note.\n";
  auto rendering = wendaro::renderReadme(markdown, false);
  EXPECT_EQ(rendering.text,
            "Net Kit logo & friends\n"
            "Net Kit\n"
            "A fast networking library \u2013 with async calls.[1] Second line.\n"
            "Contents\n"
            "\u2022 Install\n\u2022 Use\n"
            "1. First\n2. Second\n"
            "\u2610 open\n\u2611 done\n"
            "Platform\tVersion\niOS\t13\n\t14\n"
            "let kit = NetKit()\n"
            "Old quote\n"
            "[1] A note.");
  EXPECT_EQ(rendering.page, wendaro::makeReadmePageOfMarkdown(markdown, false));

  // Cut to the limit, never inside a character.
  auto longText = wendaro::renderReadme(repeat("\u00e9", wendaro::readmeTextLimit), false).text;
  EXPECT_EQ(longText.size(), wendaro::readmeTextLimit);
  longText = wendaro::renderReadme("x" + repeat("\u00e9", wendaro::readmeTextLimit), false).text;
  EXPECT_EQ(longText.size(), wendaro::readmeTextLimit - 1);
  EXPECT_EQ(wendaro::renderReadme("", true).text, "");
  EXPECT_EQ(wendaro::renderReadme("", true).page, makeReadmePage("", true));
}

// A README is rendered on a worker thread, which may still be at it while
// the process exits: what the rendering uses outlives the exit handlers.
// Here a rendering runs in an exit handler registered before anything the
// renderings make for themselves, so it runs after whatever of that the
// exit takes apart; it exits with 3 when its page or text lacks a part.
void renderAfterTheExitHandlers() {
  std::atexit(+[] {
    const auto rendering =
        wendaro::renderReadme("~~Old~~ www.example.com\n\n| a |\n|---|\n| b |\n\n<b>Bold</b> &amp; more\n", false);
    const bool whole = rendering.page.find("<del>Old</del>") != std::string::npos &&
                       rendering.page.find("href=\"http://www.example.com\"") != std::string::npos &&
                       rendering.page.find("<table>") != std::string::npos &&
                       rendering.text.find("Bold & more") != std::string::npos;
    if (!whole) {
      std::fputs(("not whole: " + rendering.page + "\n" + rendering.text + "\n").c_str(), stderr);
      std::_Exit(3);
    }
  });
  (void)wendaro::renderReadme("# Made\n\n~~now~~ <i>and</i> &amp;\n", false);
  std::exit(0);
}

TEST(ReadmeRendering, ARenderingWhileTheProcessExitsIsWhole) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(renderAfterTheExitHandlers(), ::testing::ExitedWithCode(0), "");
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
  EXPECT_EQ(light.substr(header.size(), 7), "<style>");
  EXPECT_TRUE(light.ends_with("}</style></head><body><p>hi</p></body></html>")) << light;
  EXPECT_EQ(light.find("prefers-color-scheme"), std::string::npos);
  EXPECT_NE(dark.find("}@media (prefers-color-scheme: dark) {\n  body, p, a {"), std::string::npos);
  EXPECT_TRUE(dark.ends_with("}\n}</style></head><body><p>hi</p></body></html>"));
  // The empty page has the dark rules alone.
  const auto& empty = wendaro::emptyReadmePage();
  EXPECT_EQ(empty.substr(header.size(), 47), "\n<style>@media (prefers-color-scheme: dark) {\n ");
  EXPECT_TRUE(empty.ends_with("}\n}</style>\n</head><body></body></html>"));
  EXPECT_EQ(empty.find("body {"), std::string::npos);
}

// A README's page is at most ten times the README plus the allowance for
// its head and styles, whatever its Markdown: a footnote links back only to
// its first ten references, links write at most the page's limit of
// targets, and a page that would still be larger keeps the blocks that fit,
// then says it was cut (in its text for screen readers too), after one
// warn line.
TEST(ReadmePage, IsBoundedByTheReadme) {
  const auto notes = readmeFragment(repeat("x[^a] ", 30) + "\n\n[^a]: note\n");
  EXPECT_EQ(occurrences(notes, "data-footnote-ref>"), 30u);
  EXPECT_EQ(occurrences(notes, "class=\"footnote-backref\""), 10u);
  EXPECT_EQ(notes.find("readme-cut"), std::string::npos);

  const std::string cutLine = "<p class=\"readme-cut\">The README was cut: the rest of it is too large to show.</p>\n";
  const std::string before = "# Title\n\nIntro.\n\n", after = "\n\nAfter.\n";
  struct Case {
    const char* what;
    std::string markdown;
  };
  for (const Case& c : std::vector<Case>{
           {"200,000 references to one footnote", repeat("x[^a] ", 200000) + "\n\n[^a]: note\n"},
           {"quotes nested 100,000 deep", repeat(">", 100000) + " a"},
           {"lists nested 50,000 deep", repeat("- ", 50000) + "a"},
           {"quotes and lists nested", repeat("> - ", 20000) + "a"},
           {"a table of footnote references", "|a|\n|-|\n" + repeat("|[^a]|\n", 20000) + "\n[^a]: note"},
       }) {
    SCOPED_TRACE(c.what);
    const std::string markdown = before + c.markdown + after;
    basalt::testing::LogCapture log;
    const auto rendering = wendaro::renderReadme(markdown, false);
    EXPECT_LE(rendering.page.size(), 10 * markdown.size() + wendaro::readmePageAllowance);
    EXPECT_TRUE(rendering.page.ends_with(cutLine + "</body></html>")) << rendering.page.substr(rendering.page.size() - 200);
    EXPECT_NE(rendering.page.find("<h1 id=\"title\">\nTitle\n</h1>\n<p>Intro.</p>\n"), std::string::npos);
    EXPECT_EQ(rendering.page.find("After."), std::string::npos);
    EXPECT_EQ(rendering.text, "Title\nIntro.\nThe README was cut: the rest of it is too large to show.");
    std::size_t cuts = 0;
    for (const auto& line : log.lines()) cuts += line.find("bytes: cut after 2 blocks") != std::string::npos;
    EXPECT_EQ(cuts, 1u) << log.lines().size();
  }

  // A label of a 100 KB address used 500 times: the links up to the
  // limit, the rest as their text.
  basalt::testing::LogCapture log;
  const std::string address = "http://example.com/" + repeat("a", 100000);
  const std::string markdown = "[x]: " + address + "\n\n" + repeat("[x] ", 500);
  const auto links = *markdownToHTML(markdown);
  const std::size_t linked = occurrences(links, "<a href");
  EXPECT_EQ(linked, wendaro::readmePageLimit(markdown.size()) / address.size());
  EXPECT_EQ(occurrences(links, ">x</a>"), linked);
  // Every use's text, and the "x" of each link's address.
  EXPECT_EQ(occurrences(links, "x"), 500 + linked);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find(std::to_string(500 - linked) + " of them shown as text"), std::string::npos)
      << log.lines()[0];
}

// A label whose address the parse would copy into its uses past the
// bound (100 KB into 1,000 uses; 200,000 uses would take 20 GB) is no
// link: its uses show as their text, wherever the definition stands.
TEST(ReadmePage, ALongReferenceUsedOftenIsNoLink) {
  const std::string definition = "[x]: http://example.com/" + repeat("a", 100000);
  const std::string uses = repeat("[x] ", 1000);
  struct Case {
    const char* what;
    std::string markdown;
  };
  for (const Case& c : std::vector<Case>{
           {"defined first", definition + "\n\n" + uses + "\n"},
           {"defined last, no line end", uses + "\n\n" + definition},
           {"defined last, ending in a carriage return", uses + "\r\r" + definition + "\r"},
           {"defined in a quote", uses + "\n\n> " + definition + "\n"},
       }) {
    SCOPED_TRACE(c.what);
    basalt::testing::LogCapture log;
    const auto html = *markdownToHTML(c.markdown);
    EXPECT_EQ(occurrences(html, "<a "), 0u);
    EXPECT_EQ(occurrences(html, "[x]"), 1000u);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("uses, shown as text: 1"), std::string::npos) << log.lines()[0];
  }
  // A short one used as often stays a link.
  const auto html = *markdownToHTML("[x]: http://example.com/a\n\n" + uses);
  EXPECT_EQ(occurrences(html, "<a href=\"http://example.com/a\">x</a>"), 1000u);
}

// A paragraph full of mail addresses would take gigabytes to search for
// bare links: past the bound, every bare link is text; up to it, links.
TEST(ReadmePage, ManyMailAddressesAreText) {
  for (std::size_t count : {wendaro::maximumBareLinkAts, wendaro::maximumBareLinkAts + 1}) {
    SCOPED_TRACE(count);
    basalt::testing::LogCapture log;
    const auto html = *markdownToHTML("See www.example.com or " + repeat("a@b.cc ", count));
    const bool linked = count <= wendaro::maximumBareLinkAts;
    // (The converter links the first thousand of a paragraph's addresses.)
    EXPECT_EQ(occurrences(html, "<a href=\"mailto:a@b.cc\">"), linked ? 1001u : 0u);
    EXPECT_EQ(occurrences(html, "<a href=\"http://www.example.com\">"), linked ? 1u : 0u);
    EXPECT_EQ(log.lines().size(), linked ? 0u : 1u);
  }
}

// Pathological shapes, of CommonMark and of GitHub's extensions: each must
// convert, in whatever time.
TEST(MarkdownToHTML, PathologicalShapesConvert) {
  const int n = 30000;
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
      "|" + repeat("a|", n) + "\n|" + repeat("-|", n) + "\n",
      "a|b\n-|-\n" + repeat("a|b\n", n),
      repeat("~~a ", n) + repeat("a~~ ", n),
      repeat("a@", n),
      repeat("www.", n),
      repeat("http://", n),
      repeat("[^a]", n) + "\n\n[^a]: b\n",
      repeat("- [ ] ", 1000) + "a",
  };
  for (const auto& input : inputs) {
    auto html = markdownToHTML(input);
    ASSERT_TRUE(html.has_value()) << input.substr(0, 20);
    EXPECT_FALSE(html->empty()) << input.substr(0, 20);
  }
}

// A README past its conversion's budget as plain text: its line, then the
// text as written (escaped, before its first NUL, U+FFFD for what is no
// UTF-8), in the page and for screen readers; both within their limits.
TEST(ReadmePage, PlainTextUnderItsLine) {
  const std::string line = "<p class=\"readme-plain\">" + std::string(plainTextLine) + "</p>\n<pre class=\"readme-plain\">";
  struct Case {
    std::string markdown;
    std::string shown;  // in the pre block
    std::string read;   // after the line and a line end
  };
  for (const auto& c : std::vector<Case>{
           {"# <b>Bold</b> & *more*\n", "# &lt;b&gt;Bold&lt;/b&gt; &amp; *more*\n", "# <b>Bold</b> & *more*\n"},
           {std::string("before\0after", 12), "before", "before"},
           {"bad \xff byte", "bad \uFFFD byte", "bad \uFFFD byte"},
           {"", "", ""},
       }) {
    SCOPED_TRACE(c.markdown);
    for (bool dark : {false, true}) {
      auto plain = renderReadmeAsPlainText(c.markdown, dark);
      EXPECT_NE(plain.page.find(line + c.shown + "</pre>\n</body></html>"), std::string::npos) << plain.page;
      EXPECT_EQ(plain.page.find("prefers-color-scheme: dark) {\n  body, p, a") != std::string::npos, dark);
      EXPECT_EQ(plain.text, std::string(plainTextLine) + "\n" + c.read);
    }
  }
  // Four bytes a character at most, well within the page's limit; the text
  // for screen readers is cut at a character.
  std::string markup;
  while (markup.size() < 300'000) markup += "<\u00e9";
  auto plain = renderReadmeAsPlainText(markup, false);
  EXPECT_LE(plain.page.size(), readmePageLimit(markup.size()));
  EXPECT_NE(plain.page.find("&lt;\u00e9&lt;\u00e9</pre>"), std::string::npos);
  EXPECT_LE(plain.text.size(), readmeTextLimit);
  EXPECT_GT(plain.text.size(), readmeTextLimit - 3);
  EXPECT_TRUE(g_utf8_validate(plain.text.data(), static_cast<gssize>(plain.text.size()), nullptr));
}

}  // namespace
