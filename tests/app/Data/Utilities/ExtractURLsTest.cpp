#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Data/Utilities/ExtractURLs.h"

namespace wendaro {
namespace {

std::vector<std::string> links(std::string_view text) {
  std::vector<std::string> texts;
  for (const auto& url : extractURLs(text)) texts.push_back(url.absoluteString());
  return texts;
}

using Links = std::vector<std::string>;

TEST(ExtractURLs, FindsLinksInTextOrder) {
  struct Case {
    std::string text;
    Links expected;
  };
  const Case cases[] = {
      {"", {}},
      {"no links here, just www and http: words", {}},
      // Markdown: an image inside a link, a badge, a plain link, repeats kept.
      {"[![b](https://h/b.svg)](https://h/ci) see https://h/doc and ![s](https://h/s.png) https://h/doc",
       {"https://h/b.svg", "https://h/ci", "https://h/doc", "https://h/s.png", "https://h/doc"}},
      // Brackets opened inside a link belong to it.
      {"(see https://en.wikipedia.org/wiki/Foo_(bar))", {"https://en.wikipedia.org/wiki/Foo_(bar)"}},
      {"[https://h/a[1]]", {"https://h/a%5B1%5D"}},
      // Trailing sentence punctuation is not part of a link.
      {"Go to https://h/a. Or https://h/b, https://h/c; https://h/d: https://h/e!? done", 
       {"https://h/a", "https://h/b", "https://h/c", "https://h/d", "https://h/e"}},
      {"https://h/a.b,c", {"https://h/a.b,c"}},
      // So are Markdown's emphasis marks around a link; inside it they stay.
      {"**https://h/a.png** _https://h/b_ ~~https://h/c~~ https://h/d_e*f",
       {"https://h/a.png", "https://h/b", "https://h/c", "https://h/d_e*f"}},
      // Ends: white space, quotes, angle brackets, control and non-ASCII characters.
      {"<a href=\"https://h/x\">https://h/y</a>", {"https://h/x", "https://h/y"}},
      {"'https://h/q'`https://h/r`", {"https://h/q", "https://h/r"}},
      {"https://h/\xE4\xBD\xA0 https://h/z\tx", {"https://h/", "https://h/z"}},
      // Bare www hosts are read as http, at word starts only.
      {"visit www.example.org/path.", {"http://www.example.org/path"}},
      {"WWW.Example.org", {"http://WWW.Example.org"}},
      {"awww.example.org mail@www.example.org", {}},
      // Any scheme written with "//".
      {"ftp://files.h/a and ssh://git@h:22/r", {"ftp://files.h/a", "ssh://git@h:22/r"}},
      {"1https://h/a", {"https://h/a"}},
      {"://h/a and https:// alone", {}},
      // What a URL cannot hold is escaped rather than lost.
      {"https://img.h/badge/a|b-c%zz{d}.svg", {"https://img.h/badge/a%7Cb-c%25zz%7Bd%7D.svg"}},
      {"https://h/a#b#c", {"https://h/a#b%23c"}},
      {"http://[::1]:8080/x", {"http://[::1]:8080/x"}},
  };
  for (const auto& c : cases) EXPECT_EQ(links(c.text), c.expected) << c.text;
}

TEST(ExtractURLs, LongPathologicalRuns) {
  // Runs that make a naive finder look back or ahead again and again.
  const std::size_t n = 100'000;
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += "x:// ";
  text += std::string(n, '(') + "https://h/" + std::string(n, ')') + " ";
  text += std::string(n, 'w') + ". " + std::string(n, '.');
  EXPECT_EQ(links(text), Links{"https://h/"});
}

}  // namespace
}  // namespace wendaro
